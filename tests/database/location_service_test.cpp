// The move with the real service: it follows the database to its new folder and answers there, lets go
// of the old one completely, and stays with the old one when the move cannot be made.
#include "location_fixture.h"

#include "support/RealService.h"
#include "core/ServiceControl.h"

#include <QFileInfo>
#include <csignal>
#include <functional>
#include <optional>

namespace tv::locationtest {
namespace {

// The real service at work: up to 15 seconds.
bool waitLong(const std::function<bool()>& done) {
    return waitFor(done, 15000);
}

const QString kArguments = QStringLiteral("--machine PRINTSRV --poll 0.1 --start-delay 0.1");

class RealServiceMoveTest : public LocationTest {
protected:
    void SetUp() override {
        LocationTest::SetUp();
        ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
        platform().clock = std::make_unique<RealClock>();
        service.emplace(env, kMonitorServiceName, kArguments);
        service->failIfStuck = true;
        manager = &service->manager();
        ASSERT_EQ(manager->start(kMonitorServiceName, MonitorServiceArguments()), SVC_OK);
        ASSERT_TRUE(waitLong([this] { return working(env.dbFolder()); }));
        firstPid = manager->pidOf(kMonitorServiceName);
    }
    void TearDown() override {
        service.reset();
        LocationTest::TearDown();
    }
    // The service has started in the folder, holds its plog.mdb and answered the last start request there.
    static bool working(const QString& folder) {
        return text(folder + QStringLiteral("stat.mdb"),
                    QStringLiteral("Select Shutdown, StartAck from Services where MName = 'PRINTSRV'")) == "-1|1";
    }
    // Nobody holds the database: it opens exclusively.
    static bool released(const QString& plog) {
        db::Connection c;
        try {
            c.open(plog, db::Mode::ShareExclusive);
            return true;
        } catch (const db::Error&) {
            return false;
        }
    }
    ServiceState state() {
        ServiceState s = ServiceState::Unknown;
        manager->query(kMonitorServiceName, s);
        return s;
    }
    std::optional<RealService> service;
    LinuxServiceManager* manager = nullptr;
    pid_t firstPid = 0;
};

TEST_F(RealServiceMoveTest, TheServiceFollowsTheDatabaseIntoAFolderWithBlanksAQuoteAndAnUmlaut) {
    ASSERT_FALSE(released(oldPlog())) << "the service holds the old database before the move";
    const QString target = folder(QStringLiteral("Neuer Ordner 'Drück' 2"));
    env.prompts().expect(Answer::Yes); // the folder is made
    migrate(true, true);
    apply(target);
    EXPECT_EQ(env.prompts().records().size(), 1u) << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dbPath(), target);
    EXPECT_EQ(state(), ServiceState::Running);
    EXPECT_NE(manager->pidOf(kMonitorServiceName), firstPid);
    EXPECT_TRUE(waitLong([&] { return working(target); }));
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintJobs")), "3");
    MainConnection->close();
    EXPECT_TRUE(released(oldPlog())) << "neither the console nor the service holds the old database";
}

// The console's half-second waits pass at once, so a service that does not end within the stop's polls is met in
// seconds; the start's brief sleeps are real, and the test's hook sees each of them.
class ImpatientClock : public RealClock {
public:
    void pause(double) override { processEvents(); }
    void sleep(double seconds) override {
        if (onSleep)
            onSleep();
        RealClock::sleep(seconds);
    }
    std::function<void()> onSleep;
};

// The service cannot act on its stop during the move (it is held as a slow print server would have held it):
// the move goes on after "Error Stopping", and the start waits for the old process to end and starts the
// service on the new database.
TEST_F(RealServiceMoveTest, AServiceSlowToEndRunsOnTheNewDatabaseAfterTheMove) {
    auto clock = std::make_unique<ImpatientClock>();
    ImpatientClock& impatient = *clock;
    platform().clock = std::move(clock);
    ASSERT_EQ(::kill(firstPid, SIGSTOP), 0);
    // It goes on a second into the start's wait, and ends then.
    int sleeps = 0;
    impatient.onSleep = [&] {
        if (++sleeps == 10)
            ::kill(firstPid, SIGCONT);
    };
    const QString target = folder(QStringLiteral("after a slow stop"));
    env.prompts().expect(Answer::Yes).expect(Answer::Ok, [](const PromptRecord& r) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Error Stopping Tallyvane Service."))) << r.text.toStdString();
    });
    migrate(true, true);
    apply(target);
    ::kill(firstPid, SIGCONT); // in any case
    EXPECT_EQ(env.prompts().records().size(), 2u) << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dbPath(), target);
    EXPECT_TRUE(waitLong([&] { return working(target); }));
    EXPECT_EQ(state(), ServiceState::Running);
    EXPECT_NE(manager->pidOf(kMonitorServiceName), firstPid);
    MainConnection->close();
    EXPECT_TRUE(released(oldPlog()));
}

TEST_F(RealServiceMoveTest, TheServiceJoinsAnotherServersDatabase) {
    const QString target = existing(QStringLiteral("shared by ALPHA"), {QStringLiteral("ALPHA")});
    env.prompts().expect(Answer::Yes).expect(Answer::Ok);
    migrate(true, false);
    apply(target);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Migrating into existing database"));
    EXPECT_EQ(dbPath(), target);
    EXPECT_TRUE(waitLong([&] { return working(target); }));
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), QStringLiteral("Select MName from RegInfo order by 1")),
              "ALPHA;PRINTSRV");
    MainConnection->close();
    EXPECT_TRUE(released(oldPlog()));
}

TEST_F(RealServiceMoveTest, WithoutItsTemplateTheMoveIsNotMadeAndTheServiceWorksOnInTheOldFolder) {
    QFile::remove(env.programFolder() + QStringLiteral("tplog.mdb"));
    const QString target = folder(QStringLiteral("no template"));
    ASSERT_TRUE(QDir().mkpath(target));
    env.prompts().expect(Answer::Ok);
    migrate(true, true);
    apply(target);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("The database could not be moved to ")));
    EXPECT_EQ(dbPath(), env.dbFolder());
    EXPECT_EQ(state(), ServiceState::Running);
    EXPECT_TRUE(waitLong([&] { return working(env.dbFolder()); }));
    EXPECT_FALSE(released(oldPlog()));
    EXPECT_TRUE(QDir(target).isEmpty());
}

} // namespace
} // namespace tv::locationtest
