// A whole first run against the real service: the console registers it, starts it, waits for its
// completion signal in the Services row, and opens the main window; the next start goes straight there.
#include "startup_fixture.h"

#include "core/ServiceControl.h"
#include "platform/LinuxServiceManager.h"
#include "startup/Startup.h"
#include "startup/frmFirstRun.h"
#include "startup/frmMainMenu.h"
#include "startup/frmWaitingPreMainForm.h"

#include <QElapsedTimer>
#include <QThread>
#include "support/RealService.h"
#include <optional>

namespace tv::startuptest {
namespace {

class FirstRunIntegrationTest : public StartupTest {
protected:
    std::optional<RealService> service;
    LinuxServiceManager* manager = nullptr;

    void SetUp() override {
        StartupTest::SetUp();
        ReleaseInstanceLock();
        platform().clock = std::make_unique<RealClock>();
        platform().systemInfo = std::make_unique<LinuxSystemInfo>();
        services = nullptr; // the fake of the fixture is replaced

        QFile printers(env.root() + QStringLiteral("printers.txt"));
        ASSERT_TRUE(printers.open(QIODevice::WriteOnly));
        printers.write("Front Desk\n");
        printers.close();
        // The first run registers the service itself; here only its own name for this server and short delays, so
        // its start completes in about a second.
        service.emplace(env, kMonitorServiceName,
                        QStringLiteral("--machine PRINTSRV --start-delay 0.3 --poll 0.2 --printers-file '") +
                            printers.fileName() + QStringLiteral("'"),
                        false, 1000);
        service->failIfStuck = true;
        manager = &service->manager();
        QFile loc(env.programFolder() + kDbLocFile);
        ASSERT_TRUE(loc.open(QIODevice::WriteOnly));
        loc.write("x\r\n \r\n");
    }

    void TearDown() override {
        service.reset();
        StartupTest::TearDown();
        ReleaseInstanceLock();
    }
};

TEST_F(FirstRunIntegrationTest, AWholeFirstRunEndsWithTheServiceCompletedAndTheMainWindowOpen) {
    answerCreate();
    QElapsedTimer took;
    took.start();
    Main();

    EXPECT_TRUE(env.prompts().records().empty());
    const QString logs = env.programFolder() + QStringLiteral("DBLogs/");
    EXPECT_EQ(scalar(logs + QStringLiteral("stat.mdb"), QStringLiteral("Select Shutdown from Services where "
                                                                       "MName='PRINTSRV'")),
              QStringLiteral("-1"));
    const pid_t pid = manager->pidOf(kMonitorServiceName);
    EXPECT_GT(pid, 0);
    ServiceState state = ServiceState::Unknown;
    EXPECT_EQ(manager->query(kMonitorServiceName, state), SVC_OK);
    EXPECT_EQ(state, ServiceState::Running);
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
    ASSERT_TRUE(Forms::isLoaded<frmMainMenu>());
    EXPECT_TRUE(Forms::get<frmMainMenu>().isVisible());
    EXPECT_LT(took.elapsed(), 15000);
    // The next start: no set-up, no service start, straight to the main window.
    newProcess();
    ReleaseInstanceLock();
    env.modals().forget<frmJoinOrCreateDB>(); // the set-up must not run again
    Main();
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(manager->pidOf(kMonitorServiceName), pid);
    ASSERT_TRUE(Forms::isLoaded<frmMainMenu>());
    EXPECT_TRUE(Forms::get<frmMainMenu>().isVisible());

    // The machine restarts and the service is gone: the next start of the console starts it again.
    ASSERT_EQ(manager->stop(kMonitorServiceName), SVC_OK);
    QElapsedTimer gone;
    gone.start();
    while (manager->pidOf(kMonitorServiceName) != 0 && gone.elapsed() < 5000)
        QThread::msleep(50);
    ASSERT_EQ(manager->pidOf(kMonitorServiceName), 0);
    newProcess();
    ReleaseInstanceLock();
    env.eventLog().entries.clear();
    Main();
    EXPECT_TRUE(env.prompts().records().empty());
    const pid_t again = manager->pidOf(kMonitorServiceName);
    EXPECT_GT(again, 0);
    EXPECT_NE(again, pid);
    EXPECT_EQ(manager->query(kMonitorServiceName, state), SVC_OK);
    EXPECT_EQ(state, ServiceState::Running);
    // It answered the start request: it holds its databases again.
    EXPECT_EQ(scalar(logs + QStringLiteral("stat.mdb"), QStringLiteral("Select StartAck from Services where "
                                                                       "MName='PRINTSRV'")),
              QStringLiteral("1"));
    EXPECT_EQ(env.eventLog().texts().filter(QStringLiteral("Tallyvane started it")).size(), 1);
}

} // namespace
} // namespace tv::startuptest
