// The upgrade with the real service, and inside the console's start-up.
#include "upgrade_fixture.h"

#include "startup/startup_fixture.h"
#include "support/RealService.h"
#include "core/ServiceControl.h"
#include "platform/LinuxServiceManager.h"
#include "startup/Startup.h"
#include "startup/frmFirstRun.h"
#include "startup/frmMainMenu.h"

#include <QFileInfo>
#include <QLabel>
#include <optional>

namespace tv::upgradetest {
namespace {

// The real service at work: up to 15 seconds.
bool waitLong(const std::function<bool()>& done) {
    return waitFor(done, 15000);
}

const QString kSettings = QStringLiteral("Software\\Tallyvane\\Settings");
// The machine name must match the MName in the queries of this file: under another name
// serviceWorking would find no row of this service and the waits would run out.
const QString kArguments = QStringLiteral("--machine PRINTSRV --poll 0.1 --start-delay 0.1");

// Each call opens stat.mdb through a connection of its own, apart from the console's
// StatConnection. The folder must end with its separator, as the file name is simply appended. A
// missing row gives "<no row>", which equals neither "-1" nor "1", so a comparison fails with a
// readable text.
QString statValue(const QString& folder, const QString& sql) {
    db::Connection c;
    c.setDataSource(folder + QStringLiteral("stat.mdb"));
    c.open();
    db::Recordset rs = c.query(sql);
    return rs.eof() ? QStringLiteral("<no row>") : rs.value(0).toString();
}

// The service has started and holds plog.mdb once its row reads "completed".
bool serviceWorking(const QString& folder) {
    // Before the service has written its row this compares "<no row>" with "-1" and gives false,
    // so polling may begin right after the start.
    return statValue(folder, QStringLiteral("Select Shutdown from Services where MName = 'PRINTSRV'")) ==
           QLatin1String("-1");
}

class RealServiceUpgradeTest : public UpgradeTest {
protected:
    // The order matters: the signature describes the 5.3 database before a service has touched it,
    // and the service is started only after this server's row exists. A failed ASSERT here ends
    // the set-up, and the test body is then not run.
    void SetUp() override {
        UpgradeTest::SetUp();
        ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
        platform().clock = std::make_unique<RealClock>();
        install(OldVersion::V53);
        before = signature(plog());
        RealService::setMachineString(env, kSettings, QStringLiteral("DBPath"), env.dbFolder());
        service.emplace(env, kMonitorServiceName, kArguments);
        service->failIfStuck = true;
        manager = &service->manager();
        open(); // this server's Services row
        // SVC_OK is not taken as proof that the database is held; the wait that follows is. The
        // pid is read after it, so firstPid belongs to a service already at work.
        ASSERT_EQ(manager->start(kMonitorServiceName, {QStringLiteral("--db-folder"), env.dbFolder()}), SVC_OK);
        ASSERT_TRUE(waitLong([this] { return serviceWorking(env.dbFolder()); }));
        firstPid = manager->pidOf(kMonitorServiceName);
    }
    void TearDown() override {
        // The service was built on env, so it goes before the base class takes the environment
        // down. From here on manager points to nothing.
        service.reset();
        UpgradeTest::TearDown();
    }
    // The result of the query is not looked at: if it leaves s alone, the answer stays Unknown and
    // a comparison with Running fails.
    ServiceState state() {
        ServiceState s = ServiceState::Unknown;
        manager->query(kMonitorServiceName, s);
        return s;
    }
    std::optional<RealService> service;
    LinuxServiceManager* manager = nullptr;
    pid_t firstPid = 0;
    QStringList before;
};

TEST_F(RealServiceUpgradeTest, TheServiceIsStoppedForTheStepsAndRunsAndAnswersAfter) {
    // The returned text is the version found, not the one reached: the failing upgrade in the next
    // test returns 5.3 too. Success shows in the Ver column below.
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    EXPECT_TRUE(env.prompts().records().empty()) << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(state(), ServiceState::Running);
    EXPECT_NE(manager->pidOf(kMonitorServiceName), firstPid) << "stopped and started again";
    EXPECT_EQ(statValue(env.dbFolder(), QStringLiteral("Select StartAck from Services where MName = 'PRINTSRV'")),
              QStringLiteral("1"));
    // The steps need the database exclusively; afterwards the console must share it again, or the
    // restarted service could not open it.
    EXPECT_EQ(MainConnection->mode(), db::Mode::ShareDenyNone);
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select distinct Ver from StartUp")), "5.72");
}

TEST_F(RealServiceUpgradeTest, ASecondHolderOfTheDatabaseChangesNothingAndTheServiceRunsAgain) {
    // This connection shares the file, yet staying open is enough to make the exclusive opening
    // fail.
    db::Connection other;
    other.setDataSource(plog());
    other.setMode(db::Mode::ShareDenyNone);
    other.open();
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    const QStringList shown = env.prompts().messageTexts();
    // An ASSERT, because the two texts are then read by index.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("There was an error attempting to connect exclusively")));
    EXPECT_TRUE(
        shown[1].startsWith(QStringLiteral("Tallyvane was unable to upgrade this installation to Version 5.7.")));
    EXPECT_EQ(state(), ServiceState::Running);
    EXPECT_TRUE(waitLong([this] { return serviceWorking(env.dbFolder()); }));
    // Both connections are given up before the file is compared with the signature taken ahead of
    // the service's first start.
    other.close();
    MainConnection.reset();
    EXPECT_EQ(bag(signature(plog())), bag(before));
}

// --- inside the start-up ----------------------------------------------------------------------------------------

class StartUpUpgradeTest : public startuptest::StartupTest {
protected:
    // The instance lock is released before and after each test, so a start-up does not meet one
    // left in this process by an earlier test.
    void SetUp() override {
        StartupTest::SetUp();
        ReleaseInstanceLock();
        env.systemInfo().fileVersions[env.programFolder() + QStringLiteral("spoolward")] = QStringLiteral("5.7.0.4");
        QFile loc(env.programFolder() + kDbLocFile);
        ASSERT_TRUE(loc.open(QIODevice::WriteOnly));
        loc.write("x\r\n \r\n");
    }
    void TearDown() override {
        service.reset();
        StartupTest::TearDown();
        ReleaseInstanceLock();
    }
    void writeFixture(OldVersion v) {
        // WriteOldVersion hands back an error text, empty on success. An ASSERT in a helper leaves
        // the helper alone; the calling test goes on.
        ASSERT_EQ(fixtures::WriteOldVersion(env.programFolder() + QStringLiteral("tplog.mdb"),
                                            env.dbFolder() + QStringLiteral("plog.mdb"), v),
                  QString());
        // QFile::copy does not overwrite, so a second call on the same folder would fail here.
        ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tstat.mdb"),
                                env.dbFolder() + QStringLiteral("stat.mdb")));
    }
    // isLoaded has to come first: get creates a form that is not loaded.
    bool mainWindowShown() { return Forms::isLoaded<frmMainMenu>() && Forms::get<frmMainMenu>().isVisible(); }
    std::optional<RealService> service;
};

// A console that has run before, on a database of 5.3 with its real service running: the start-up upgrades the
// database, the service runs again, and the main window opens.
TEST_F(StartUpUpgradeTest, AnInstalledConsoleUpgradesItsDatabaseAndOpensTheMainWindow) {
    platform().clock = std::make_unique<RealClock>();
    platform().systemInfo = std::make_unique<LinuxSystemInfo>();
    writeFixture(OldVersion::V53);
    setString(RegRoot::LocalMachine, startuptest::kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    setString(RegRoot::LocalMachine, startuptest::kSettings, QStringLiteral("DBPath"), env.dbFolder());
    service.emplace(env, kMonitorServiceName, kArguments);
    service->failIfStuck = true;
    ASSERT_EQ(service->manager().start(kMonitorServiceName, {QStringLiteral("--db-folder"), env.dbFolder()}), SVC_OK);
    // Nothing here calls open() to make the server's row, as the fixture above does, so the wait
    // also asks for exactly one row.
    ASSERT_TRUE(waitLong([this] {
        return statValue(env.dbFolder(), QStringLiteral("Select count(*) from Services")) == QLatin1String("1") &&
               serviceWorking(env.dbFolder());
    }));

    Main();
    EXPECT_TRUE(env.prompts().records().empty()) << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(mainWindowShown());
    // group_concat joins the versions of all rows, so this also proves there is one row: two would
    // read "5.72,5.72".
    EXPECT_EQ(
        scalar(env.dbFolder() + QStringLiteral("plog.mdb"), QStringLiteral("Select group_concat(Ver) from StartUp")),
        QStringLiteral("5.72"));
    ServiceState s = ServiceState::Unknown;
    service->manager().query(kMonitorServiceName, s);
    EXPECT_EQ(s, ServiceState::Running);
    EXPECT_EQ(statValue(env.dbFolder(), QStringLiteral("Select StartAck from Services where MName = 'PRINTSRV'")),
              QStringLiteral("1"));
}

// A first run that joins a database of 5.5 upgrades it before its tables are checked, and says so.
TEST_F(StartUpUpgradeTest, AFirstRunJoiningAFiveFiveDatabaseUpgradesItFirst) {
    writeFixture(OldVersion::V55);
    answerJoin(env.dbFolder());
    services->add(kMonitorServiceName, ServiceState::Stopped);
    // The first run's set-up stores its two default reports after the tables are checked.
    qint64 reportsAtUpgrade = -1;
    // The hook runs for the upgrade's statements, and the guard keeps the count of the first. The
    // joined database brings 2 reports; the set-up adds its 2 later, which makes the 4 at the end.
    // A first count of 4 would mean the set-up had gone ahead of the upgrade.
    UpgradeStatementHook = [&](const QString&) {
        if (reportsAtUpgrade < 0)
            reportsAtUpgrade =
                MainConnection->query(QStringLiteral("Select count(*) from MemorizedReports")).getInt64(0);
    };
    QString notice;
    // The notice is overwritten on each pass while the form is visible, so what remains is the
    // last text the operator saw.
    env.clock().onProcessEvents = [&] {
        if (Forms::isLoaded<frmFirstRun>() && Forms::get<frmFirstRun>().isVisible())
            notice = Forms::get<frmFirstRun>().lblFirstWait->text();
        // The fake service's completion signal, once it was started.
        if (services->service(kMonitorServiceName).state == ServiceState::Running && StatConnection &&
            StatConnection->isOpen())
            StatConnection->execute(QStringLiteral("Update Services set Shutdown=-1 where MName='PRINTSRV'"));
    };
    Main();
    // Both handlers hold references to locals of this test and must not outlive it.
    env.clock().onProcessEvents = nullptr;
    UpgradeStatementHook = nullptr;

    EXPECT_TRUE(env.prompts().records().empty()) << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reportsAtUpgrade, 2);
    EXPECT_EQ(notice, QStringLiteral("Upgrading old database format"));
    EXPECT_TRUE(mainWindowShown());
    const QString plog = env.dbFolder() + QStringLiteral("plog.mdb");
    EXPECT_EQ(scalar(plog, QStringLiteral("Select group_concat(MName || ':' || Ver) from StartUp")),
              QStringLiteral("PRINTSRV:5.72"));
    // In LIKE the underscore stands for exactly one character: TempTable1 would be counted,
    // TempTable12 would not.
    EXPECT_EQ(scalar(plog, QStringLiteral("Select count(*) from sqlite_master where name like 'TempTable_'")),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(plog, QStringLiteral("Select count(*) from MemorizedReports")), QStringLiteral("4"));
}

} // namespace
} // namespace tv::upgradetest
