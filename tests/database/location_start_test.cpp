// A start whose stored database folder lies on a share that is not mounted: the console says so, makes nothing
// there, and "Database Location" leads it to a database that works.
#include "startup/startup_fixture.h"

#include "core/Database.h"
#include "core/ServiceControl.h"
#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmMigrateDatabase.h"
#include "startup/Startup.h"
#include "startup/frmMainMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>

namespace tv::startuptest {
namespace {

// The fixture prepares the program folder, and the test then runs Main() with a stored DBPath that
// lies below a configured but unmounted mount point. It checks the messages and menu state of that
// start, then opens the settings form from the menu and applies a folder that holds databases.
// Both halves run in one process, so the second builds on the forms and registry values the first
// has left.
class StartWithoutDatabaseTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        ReleaseInstanceLock();
        env.systemInfo().fileVersions[env.programFolder() + QStringLiteral("spoolward")] = QStringLiteral("5.7.0.4");
        // The file is closed when loc goes out of scope at the end of SetUp, so its bytes are on
        // disk before the test body calls Main().
        QFile loc(env.programFolder() + kDbLocFile);
        ASSERT_TRUE(loc.open(QIODevice::WriteOnly));
        loc.write("x\r\n \r\n");
    }
    void TearDown() override {
        StartupTest::TearDown();
        ReleaseInstanceLock();
    }
};

TEST_F(StartWithoutDatabaseTest, AFolderOnAnUnmountedShareIsNotMadeAndAnotherDatabaseIsJoined) {
    // The mount point itself exists, so creating the folder below it would succeed on the local
    // disk. The last two checks rule that out.
    const QString point = env.root() + QStringLiteral("mnt/nas");
    ASSERT_TRUE(QDir().mkpath(point));
    env.mounts().configure(QStringLiteral("//nas/data"), point, QStringLiteral("cifs"));
    const QString gone = point + QStringLiteral("/tallyvane/");
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath"), gone);
    // The service is added as stopped, so the Running state checked at the end must have come
    // about during the test.
    services->add(kMonitorServiceName, ServiceState::Stopped);

    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    Main();
    const QStringList atStart = env.prompts().messageTexts();
    ASSERT_EQ(atStart.size(), 2);
    EXPECT_EQ(atStart[0], QStringLiteral("There was an error connecting to the Database. Please goto Preferences then "
                                         "Database Settings to correct."));
    EXPECT_TRUE(atStart[1].contains(QStringLiteral("which /etc/fstab names but which is not mounted")));
    ASSERT_TRUE(Forms::isLoaded<frmMainMenu>());
    frmMainMenu& main = Forms::get<frmMainMenu>();
    EXPECT_FALSE(main.mnuServiceManagement->isEnabled());
    EXPECT_FALSE(main.mnuToolbar->isEnabled());
    // This item is the way out of the failed start. Triggering a disabled QAction does nothing, so
    // the test stops here if it is disabled.
    ASSERT_TRUE(main.mnuDSAccess->isEnabled());

    // The screen says the stored folder is gone, and the operator names one that holds a database.
    ASSERT_TRUE(env.installDatabases());
    env.prompts().expect(Answer::Ok);
    main.mnuDSAccess->trigger();
    ASSERT_TRUE(Forms::isLoaded<frmAccessSettings>());
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Path Not Found"));
    frmAccessSettings& screen = Forms::get<frmAccessSettings>();
    screen.fldAccessPath->setText(env.dbFolder());
    screen.cmdApply_Click();

    // Two messages from the start and "Path Not Found" make three, so applying the new folder
    // showed none.
    EXPECT_EQ(env.prompts().messageTexts().size(), 3) << env.prompts().messageTexts().join('\n').toStdString();
    EXPECT_FALSE(DBConnectFailed);
    ASSERT_TRUE(MainConnection && MainConnection->isOpen());
    EXPECT_EQ(MainConnection->dataSource(), env.dbFolder() + QStringLiteral("plog.mdb"));
    EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath")), env.dbFolder());
    EXPECT_TRUE(main.mnuServiceManagement->isEnabled());
    EXPECT_TRUE(main.mnuToolbar->isEnabled());
    EXPECT_EQ(services->service(kMonitorServiceName).state, ServiceState::Running);
    EXPECT_EQ(
        scalar(env.dbFolder() + QStringLiteral("plog.mdb"),
               QStringLiteral("Select count(*) from StartUp where MName = '") + MachineKey() + QStringLiteral("'")),
        QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QDir(point).isEmpty()) << "nothing was made under the mount point";
}

} // namespace
} // namespace tv::startuptest
