// The real spoolward, run through the Linux service manager on a temporary database folder, answering the
// console's requests. Real waits, a few seconds at most.
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "startup/Startup.h"
#include "platform/LinuxServiceManager.h"

#include "RealServiceTest.h"
#include "support/IppResponder.h"
#include "support/RealService.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace tv {
namespace {

const QString kName = QStringLiteral("Tallyvane");
const QString kMachine = QStringLiteral("SPOOLTEST");

// Gone, or a zombie waiting for init.
bool alive(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains(") Z");
}

class SpoolwardTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
        ASSERT_TRUE(env.installDatabases());
        platform().clock = std::make_unique<RealClock>();
        DBFolder = env.dbFolder();
        MachineName = kMachine;

        printers = env.root() + QStringLiteral("printers.txt");
        writePrinters({QStringLiteral("Laser A"), QStringLiteral("Inkjet B")});
        setMachineValue(QStringLiteral("Software\\Tallyvane\\Settings"), QStringLiteral("DBPath"), env.dbFolder());
        service.emplace(
            env, kName,
            QStringLiteral("--machine %1 --printers-file \"%2\" --poll 0.1 --start-delay 0.1").arg(kMachine, printers));
        manager = &service->manager();
        OpenDatabase();
        ASSERT_TRUE(MainConnection->isOpen());
        MainConnection->execute(QStringLiteral("Insert into StartUp (MName, StopPending) values ('SPOOLTEST', '1')"));
    }

    void setMachineValue(const QString& key, const QString& name, const QString& text) {
        RealService::setMachineString(env, key, name, text);
    }
    void writePrinters(const QStringList& names) {
        QFile f(printers);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(names.join(QLatin1Char('\n')).toUtf8());
    }
    QVariant servicesValue(const QString& column) {
        db::Recordset rs =
            StatConnection->query(QStringLiteral("Select %1 from Services where MName='%2'").arg(column, kMachine));
        return rs.eof() ? QVariant() : rs.value(0);
    }
    ServiceState state() {
        ServiceState s = ServiceState::Unknown;
        EXPECT_EQ(manager->query(kName, s), SVC_OK);
        return s;
    }
    // Started through the console's own call, then waited for until its start sequence is complete.
    void startService() {
        StartBackendService(kName);
        ASSERT_EQ(state(), ServiceState::Running);
        ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("Shutdown")).toInt() == -1; }))
            << "Shutdown never reached -1";
    }
    bool exclusiveOpenSucceeds() {
        db::Connection c;
        c.setDataSource(DBFolder + QStringLiteral("plog.mdb"));
        c.setMode(db::Mode::ShareExclusive);
        try {
            c.open();
            return true;
        } catch (const db::Error&) {
            return false;
        }
    }

    std::optional<RealService> service; // never leaves a process behind, whatever the test did
    LinuxServiceManager* manager = nullptr;
    QString printers;
};

TEST_F(SpoolwardTest, AnswersTheStopAndStartHandshake) {
    startService();
    MainConnection->close();
    EXPECT_FALSE(exclusiveOpenSucceeds()); // the service holds its shared lock
    MainConnection->open();

    EXPECT_TRUE(RequestServicesStop(kMachine));
    EXPECT_EQ(servicesValue(QStringLiteral("StopAck")).toInt(), 1);
    EXPECT_TRUE(OpenDatabaseExclusive());

    OpenDatabase(); // back to a shared connection, so the service can take its lock again
    EXPECT_TRUE(RequestServicesStart(kMachine));
    EXPECT_EQ(servicesValue(QStringLiteral("StartAck")).toInt(), 1);
    EXPECT_EQ(servicesValue(QStringLiteral("StopPending")).toInt(), 1); // never cleared by the service
    MainConnection->close();
    EXPECT_FALSE(exclusiveOpenSucceeds());
    EXPECT_TRUE(env.prompts().records().empty());
}

// The console ended after the service had released its databases for a stop that never came: the next start
// of a console asks the running service back, and it takes them up again.
TEST_F(SpoolwardTest, ARunningServiceLeftWithoutItsDatabasesIsAskedBackAtStartUp) {
    startService();
    EXPECT_TRUE(RequestServicesStop(kMachine));
    MainConnection->close();
    ASSERT_TRUE(exclusiveOpenSucceeds()) << "the service still holds plog.mdb";

    MainConnection->open();
    StartServiceAtStartUp();
    EXPECT_EQ(servicesValue(QStringLiteral("StartAck")).toInt(), 1);
    MainConnection->close();
    EXPECT_FALSE(exclusiveOpenSucceeds());
    MainConnection->open();

    // Asked again while it holds them, it answers at once (within a poll or two).
    QElapsedTimer answer;
    answer.start();
    StartServiceAtStartUp();
    EXPECT_EQ(servicesValue(QStringLiteral("StartAck")).toInt(), 1);
    EXPECT_LT(answer.elapsed(), 3000);
    EXPECT_TRUE(env.eventLog().texts().isEmpty());
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(SpoolwardTest, ARetrievalRequestAddsTheMissingPrinters) {
    MainConnection->execute(QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, "
                                           "PSize, PTray, PResolution, ClrsAvail, POrder) values ('laser a', 0.10, 0, "
                                           "-9, -9, -9, 0, 2, 1)"));
    startService();
    StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=13"));
    ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("RefreshPrinters")).toInt() == 9; }));

    db::Recordset rs = MainConnection->query(
        QStringLiteral("Select PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, PResolution, ClrsAvail, "
                       "POrder from PrintCost order by PrinterName"));
    QStringList rows;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << rs.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    // The known printer keeps its own row (names compare without case); the new one has a complete row.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Inkjet B|0.05|-1|-9|-9|-9|0|0|1"),
                                 QStringLiteral("laser a|0.1|0|-9|-9|-9|0|2|1")}));
}

TEST_F(SpoolwardTest, EachRetrievalGivesEveryPrinterItsBytesPerPageRow) {
    auto bppa = [&] {
        db::Recordset rs =
            MainConnection->query(QStringLiteral("Select PrinterName, BytesPerPage from BPPA order by PrinterName"));
        QStringList out;
        for (; !rs.eof(); rs.moveNext())
            out << rs.value(0).toString() + QLatin1Char('|') + rs.value(1).toString();
        return out;
    };
    auto retrieve = [&] {
        StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=13"));
        ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("RefreshPrinters")).toInt() == 9; }));
    };
    auto addByHand = [&](const QString& name) {
        MainConnection->execute(QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, "
                                               "PSize, PTray, PResolution, ClrsAvail, POrder) values ('%1', 0.05, 0, "
                                               "-9, -9, -9, 0, 0, 1)")
                                    .arg(name));
    };
    MainConnection->execute(QStringLiteral("Update StartUp set BPPADefault=70000 where MName='SPOOLTEST'"));
    addByHand(QStringLiteral("laser a"));
    MainConnection->execute(QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values ('Laser A', 1234)"));
    startService();
    retrieve();
    // The found printer and the one already known get this server's default; the existing row keeps its figure.
    EXPECT_EQ(bppa(), QStringList({QStringLiteral("Inkjet B|70000"), QStringLiteral("Laser A|1234")}));

    // A printer added by hand gets its row at the next retrieval; a server without its row gives the first-run
    // default.
    MainConnection->execute(QStringLiteral("Delete from StartUp where MName='SPOOLTEST'"));
    addByHand(QStringLiteral("Hand C"));
    retrieve();
    EXPECT_EQ(bppa(), QStringList({QStringLiteral("Hand C|65748"), QStringLiteral("Inkjet B|70000"),
                                   QStringLiteral("Laser A|1234")}));
}

TEST_F(SpoolwardTest, CompressesWhenDueWithABackupAndMovesTheDateOn) {
    startService();
    const QDateTime due = QDateTime::currentDateTime().addDays(-4).addSecs(-60);
    db::Command c(*StatConnection, QStringLiteral("Update Services set Compress=?, CFreq=3, CBu=1 where MName=?"));
    c.bind(0, due).bind(1, kMachine);
    c.execute();
    ASSERT_TRUE(
        waitFor([&] { return servicesValue(QStringLiteral("Compress")).toString() != db::dateTimeToText(due); }));

    // Two periods on: the first date after now.
    EXPECT_EQ(servicesValue(QStringLiteral("Compress")).toString(), db::dateTimeToText(due.addDays(6)));
    db::Connection backup;
    backup.setDataSource(DBFolder + QStringLiteral("plog.mdb-BU"));
    ASSERT_NO_THROW(backup.open());
    EXPECT_TRUE(TableExists(QStringLiteral("PrintCost"), &backup));
}

TEST_F(SpoolwardTest, StoppingThroughTheServiceManagerEndsTheProcess) {
    startService();
    const pid_t pid = manager->pidOf(kName);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(manager->start(kName), SVC_ALREADY_RUNNING);

    StopBackendService(kName);
    EXPECT_EQ(state(), ServiceState::Stopped);
    EXPECT_TRUE(waitFor([&] { return !alive(pid); }));
    EXPECT_EQ(manager->stop(kName), SVC_NOT_ACTIVE);
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select StopPending from StartUp")).value(0).toString(),
              QStringLiteral("1"));
}

// The real service with a print server that holds every request for a minute: the console's stop request and
// its stop through the service manager are answered within seconds all the same.
class SlowPrintServerTest : public RealServiceTest {
protected:
    void SetUp() override { useService(printServer.server(), kMachine); }
    // Waits until the service has sent a request that the print server now holds.
    bool requestHeld() {
        printServer.delayMs = 60000;
        const int before = printServer.requests;
        return waitFor([&] { return printServer.requests > before; });
    }

    IppResponder printServer{[](ipp_t*) {}};
};

TEST_F(SlowPrintServerTest, AHeldRequestHoldsNeitherTheStopRequestNorTheStop) {
    StartBackendService(kName);
    ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("Shutdown")).toInt() == -1; }));

    ASSERT_TRUE(requestHeld());
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(RequestServicesStop(kMachine));
    EXPECT_LT(t.elapsed(), 8000);
    printServer.delayMs = 0;
    EXPECT_TRUE(RequestServicesStart(kMachine));

    ASSERT_TRUE(requestHeld());
    t.restart();
    StopBackendService(kName);
    EXPECT_LT(t.elapsed(), 8000);
    ServiceState s = ServiceState::Unknown;
    EXPECT_EQ(service->manager().query(kName, s), SVC_OK);
    EXPECT_EQ(s, ServiceState::Stopped);
    EXPECT_TRUE(env.prompts().records().empty());
}

class ServiceManagerTest : public EnvTest {
protected:
    ServiceManagerTest() : manager(env.settings(), env.root() + QStringLiteral("run"), 300) {}
    ~ServiceManagerTest() override {
        if (const pid_t pid = manager.pidOf(kName))
            ::kill(pid, SIGKILL);
    }
    ServiceState state(const QString& name = kName) {
        ServiceState s = ServiceState::Unknown;
        EXPECT_EQ(manager.query(name, s), SVC_OK);
        return s;
    }
    LinuxServiceManager manager;
};

TEST_F(ServiceManagerTest, StatesFollowTheProcess) {
    ASSERT_EQ(manager.registerService(kName, QStringLiteral(TV_BIN_DIR "/spoolward")), SVC_OK);
    ASSERT_EQ(manager.start(kName), SVC_OK);
    ASSERT_TRUE(waitFor([&] { return state() == ServiceState::Running; }));
    EXPECT_EQ(state(QStringLiteral("TALLYVANE")), ServiceState::Running); // names ignore case

    // A process that cannot act on the signal yet stays "stop pending" after the bounded wait.
    const pid_t pid = manager.pidOf(kName);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    EXPECT_EQ(manager.stop(kName), SVC_OK);
    EXPECT_EQ(state(), ServiceState::StopPending);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return state() == ServiceState::Stopped; }));
    // The pid file goes before the process has finished exiting (slow under the sanitizers).
    EXPECT_TRUE(waitFor([&] { return !alive(pid); }));
}

TEST_F(ServiceManagerTest, AnUnregisteredServiceCannotBeOpened) {
    ServiceState s = ServiceState::Running;
    EXPECT_FALSE(manager.isRegistered(kName));
    EXPECT_EQ(manager.query(kName, s), SVC_DOES_NOT_EXIST);
    EXPECT_EQ(s, ServiceState::Unknown);
    EXPECT_EQ(manager.start(kName), SVC_DOES_NOT_EXIST);
    EXPECT_EQ(manager.stop(kName), SVC_DOES_NOT_EXIST);
    // Names become keys and file names: nothing that could leave the run folder.
    for (const char* bad : {"", "..", "a/b", "a\\b", "x y"})
        EXPECT_EQ(manager.registerService(QString::fromUtf8(bad), QStringLiteral("/bin/true")), SVC_INVALID_NAME)
            << bad;
}

TEST_F(ServiceManagerTest, RegistrationIsTheApplicationValueOfTheServicesParameters) {
    ASSERT_EQ(manager.registerService(kName, QStringLiteral("/opt/tv/spoolward")), SVC_OK);
    RegValue v;
    ASSERT_EQ(env.settings().queryValue(RegRoot::LocalMachine,
                                        QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tallyvane\\Parameters"),
                                        QStringLiteral("Application"), v),
              REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("/opt/tv/spoolward"));
    ServiceState s = ServiceState::Unknown;
    EXPECT_EQ(manager.query(kName, s), SVC_OK);
    EXPECT_EQ(s, ServiceState::Stopped);
    ServiceConfig config;
    EXPECT_EQ(manager.queryConfig(kName, config), SVC_OK);
    EXPECT_EQ(config.program, QStringLiteral("/opt/tv/spoolward"));
    EXPECT_FALSE(config.account.isEmpty());
}

TEST_F(ServiceManagerTest, AProgramThatCannotRunDoesNotStart) {
    const QString notExecutable = env.root() + QStringLiteral("plain.txt");
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString& program : {notExecutable, QStringLiteral("relative/spoolward"), env.root() + "missing"}) {
        ASSERT_EQ(manager.registerService(kName, program), SVC_OK);
        EXPECT_NE(manager.start(kName), SVC_OK) << program.toStdString();
        ServiceState s = ServiceState::Unknown;
        manager.query(kName, s);
        EXPECT_EQ(s, ServiceState::Stopped);
    }
}

TEST_F(ServiceManagerTest, APidFileOfAnotherProcessIsNotTakenForTheService) {
    ASSERT_EQ(manager.registerService(kName, QStringLiteral(TV_BIN_DIR "/spoolward")), SVC_OK);
    QDir().mkpath(manager.runDir());
    // This very test process: alive, but neither the program nor the start time match.
    QFile pid(manager.runDir() + QStringLiteral("tallyvane.pid"));
    ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
    pid.write("pid " + QByteArray::number(::getpid()) + "\nstart 1\nprogram " +
              QFile::encodeName(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).canonicalFilePath()) +
              "\nstopping 0\n");
    pid.close();

    ServiceState s = ServiceState::Unknown;
    EXPECT_EQ(manager.query(kName, s), SVC_OK);
    EXPECT_EQ(s, ServiceState::Stopped);
    EXPECT_EQ(manager.stop(kName), SVC_NOT_ACTIVE); // and it gets no signal
    EXPECT_FALSE(pid.exists());
}

// A planted pid file with the real start time of a process: the process counts as the service only when its
// executable is the registered program, whatever the file's program line says.
TEST_F(ServiceManagerTest, APlantedPidFileWithTheRealStartTimeIsNotTakenForTheService) {
    ASSERT_EQ(manager.registerService(kName, QStringLiteral(TV_BIN_DIR "/spoolward")), SVC_OK);
    QDir().mkpath(manager.runDir());
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const pid_t sleeping = pid_t(sleeper.processId());
    auto startTime = [](pid_t pid) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray line = f.readAll();
        return line.mid(line.lastIndexOf(')') + 2).split(' ').value(19);
    };
    const QByteArray sleepExe = QFile::encodeName(QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath());
    const QByteArray spoolward =
        QFile::encodeName(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).canonicalFilePath());
    struct Case {
        const char* label;
        pid_t pid;
        QByteArray program;
    };
    std::vector<Case> cases = {{"another program named as itself", sleeping, sleepExe},
                               {"another program named as the service", sleeping, spoolward}};
    // A kernel thread has no executable to read.
    char link[16];
    if (QFileInfo::exists(QStringLiteral("/proc/2/stat")) && ::readlink("/proc/2/exe", link, sizeof link) < 0)
        cases.push_back({"a kernel thread", 2, spoolward});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile pid(manager.runDir() + QStringLiteral("tallyvane.pid"));
        ASSERT_TRUE(pid.open(QIODevice::WriteOnly | QIODevice::Truncate));
        pid.write("pid " + QByteArray::number(c.pid) + "\nstart " + startTime(c.pid) + "\nprogram " + c.program +
                  "\nstopping 0\n");
        pid.close();
        EXPECT_EQ(state(), ServiceState::Stopped);
        EXPECT_EQ(manager.pidOf(kName), 0);
    }
    // And a stop signals nobody.
    QFile pid(manager.runDir() + QStringLiteral("tallyvane.pid"));
    ASSERT_TRUE(pid.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pid.write("pid " + QByteArray::number(sleeping) + "\nstart " + startTime(sleeping) + "\nprogram " + sleepExe +
              "\nstopping 0\n");
    pid.close();
    EXPECT_EQ(manager.stop(kName), SVC_NOT_ACTIVE);
    EXPECT_FALSE(sleeper.waitForFinished(200));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}

} // namespace
} // namespace tv
