// The settings every start reads, the first-run set-up, its dialog, and the first-run wait for the service.
#include "startup_fixture.h"

#include "core/Database.h"
#include "core/ServiceControl.h"
#include "core/Translator.h"
#include "startup/frmFirstRun.h"
#include "startup/frmWaitingPreMainForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace tv::startuptest {
namespace {

// Runs the start-up's settings step, the create-or-join dialog and the first-run wait inside the
// fixture's environment, and checks what each leaves behind. A test first queues the answers to
// the questions it expects, then makes the call, then reads back the settings, the database files,
// the recorded messages and the start-up's globals such as DBFolder and MainConnection. Those
// globals outlive a call, so a test that plays several starts calls newProcess() between them
// where the earlier state would matter. The wait is driven by the fixture's clock, on which tests
// schedule changes that happen while the call under test is still running.
const QString kEventLogKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\System");
const QString kProvidersKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Print\\Providers");
const QString kParametersKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tallyvane\\Parameters");

using FirstRunTest = StartupTest;

// Plays two starts in one test, because the second only means something against the settings that
// the first really stored. The create answer is queued before InitializeSettings, which opens the
// dialog from inside the call.
TEST_F(FirstRunTest, CreateBuildsDBLogsStoresTheSettingsAndASecondStartRunsNoSetUp) {
    answerCreate();
    bool firstRun = false;
    InitializeSettings(firstRun);

    const QString logs = env.programFolder() + QStringLiteral("DBLogs/");
    EXPECT_TRUE(firstRun);
    // The marker keeps what this start found, while the stored value checked below is already "0".
    // The two differ during a first run and agree again at the second start, where the marker is
    // "0" as well.
    EXPECT_EQ(FirstRunMarker, QStringLiteral("1"));
    EXPECT_EQ(DBFolder, logs);
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("plog.mdb")));
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("stat.mdb")));
    EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath")), logs);
    EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun")), QStringLiteral("0"));
    EXPECT_EQ(value(RegRoot::CurrentUser, kSettings, QStringLiteral("FirstRun")), QStringLiteral("0"));
    EXPECT_EQ(value(RegRoot::LocalMachine, kParametersKey, QStringLiteral("Application")),
              env.programFolder() + QStringLiteral("spoolward"));
    EXPECT_TRUE(services->isRegistered(kMonitorServiceName));
    // The fake manager lists the service under a lower-case key, so this lookup must use
    // "tallyvane" even though the registration is checked through kMonitorServiceName.
    EXPECT_EQ(services->services.value(QStringLiteral("tallyvane")).program,
              env.programFolder() + QStringLiteral("spoolward"));
    // 2097152 is 2 * 1024 * 1024. The "dword:" prefix is how value() shows a number, so these
    // checks cover the stored type as well as the amount.
    EXPECT_EQ(value(RegRoot::LocalMachine, kEventLogKey, QStringLiteral("MaxSize")), QStringLiteral("dword:2097152"));
    EXPECT_EQ(value(RegRoot::LocalMachine, kProvidersKey, QStringLiteral("EventLog")), QStringLiteral("dword:4"));
    EXPECT_EQ(DefaultBytesPerPage, 65748);
    EXPECT_EQ(BytesPerPageSwitch, 1);
    EXPECT_EQ(MachineName, QStringLiteral("PRINTSRV"));
    EXPECT_EQ(DomainName, QStringLiteral("WORKGROUP"));
    EXPECT_EQ(PDCName, QString()); // no controller for a workgroup
    EXPECT_EQ(BackgroundColor, 12632256);

    // The new database is open, with this server's rows, its groups and the two default reports.
    ASSERT_TRUE(MainConnection && MainConnection->isOpen());
    const QString plog = logs + QStringLiteral("plog.mdb");
    EXPECT_EQ(scalar(plog, QStringLiteral("Select count(*) from StartUp where MName='PRINTSRV'")), QStringLiteral("1"));
    EXPECT_EQ(scalar(plog, QStringLiteral("Select count(*) from Relation where GroupName='<Local> Users'")),
              QStringLiteral("2"));
    EXPECT_EQ(scalar(plog, QStringLiteral("Select count(*) from MemorizedReports")), QStringLiteral("2"));
    // The notice stays up for the start-up to close.
    ASSERT_TRUE(Forms::isLoaded<frmFirstRun>());
    EXPECT_TRUE(Forms::get<frmFirstRun>().isVisible());
    EXPECT_EQ(Forms::get<frmFirstRun>().lblFirstWait->text(), QStringLiteral("The database is being constructed..."));
    EXPECT_FALSE(Forms::isLoaded<frmJoinOrCreateDB>());

    newProcess();
    env.modals().forget<frmJoinOrCreateDB>(); // the set-up must not run again
    // The number of registrations so far is remembered and compared after the second start, so the
    // check holds however many calls the first start made.
    const int registrations = int(services->calls.filter(QStringLiteral("register")).size());
    bool second = false;
    InitializeSettings(second);
    EXPECT_FALSE(second);
    EXPECT_EQ(FirstRunMarker, QStringLiteral("0"));
    EXPECT_EQ(DBFolder, logs);
    // newProcess() has dropped the connection of the first start, so an open one here could only
    // come from the second InitializeSettings.
    EXPECT_FALSE(MainConnection && MainConnection->isOpen()); // the start-up opens it, not the settings
    EXPECT_EQ(services->calls.filter(QStringLiteral("register")).size(), registrations);
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
}

TEST_F(FirstRunTest, AnInterruptedSetUpIsNotRepeated) {
    // The value is "0" from the moment the set-up began; whatever happened after, the next start is no first run.
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_FALSE(firstRun);
    // No DBPath was stored in this test, so the start has no folder to offer and leaves DBFolder
    // empty instead of falling back to DBLogs.
    EXPECT_EQ(DBFolder, QString());
}

// A stored "1" has to lead to the same set-up as a missing value, and has to be turned into "0" by
// it, or the next start would run the set-up again.
TEST_F(FirstRunTest, FirstRunOneCountsAsAFirstRun) {
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("1"));
    answerCreate();
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_TRUE(firstRun);
    EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun")), QStringLiteral("0"));
}

// Only an absent FirstRun, "" or "1" starts the set-up. A value of another type or text is an earlier run: no
// set-up (whose Create would replace DBPath), one message naming the file and the value, and DBPath kept.
TEST_F(FirstRunTest, AFirstRunValueOfAnotherTypeIsReportedOnceAndStartsNoSetUp) {
    const QString file = env.machineDir() + QStringLiteral("registry.ini");
    // Each case stores its own FirstRun, says whether the set-up must run, and gives the part of
    // the message that quotes the value. The quoted part shows type and content, so the number 1
    // appears as "dword:1" and is told apart from the text "1", which does start the set-up.
    const struct Case {
        const char* name;
        std::function<void()> store;
        bool setUp;
        const char* reported; // "" for no message
    } cases[] = {
        {"absent", [] {}, true, ""},
        {"empty text", [&] { setString(RegRoot::LocalMachine, kSettings, "FirstRun", ""); }, true, ""},
        {"one", [&] { setString(RegRoot::LocalMachine, kSettings, "FirstRun", "1"); }, true, ""},
        {"zero", [&] { setString(RegRoot::LocalMachine, kSettings, "FirstRun", "0"); }, false, ""},
        {"dword 0", [&] { setDword(RegRoot::LocalMachine, kSettings, "FirstRun", 0); }, false, "holds dword:0,"},
        {"dword 1", [&] { setDword(RegRoot::LocalMachine, kSettings, "FirstRun", 1); }, false, "holds dword:1,"},
        {"another text", [&] { setString(RegRoot::LocalMachine, kSettings, "FirstRun", "yes"); }, false,
         "holds sz:yes,"},
        {"binary",
         [&] {
             // DBPath is written first so that the file exists and ends inside the settings key;
             // the raw line appended after it then belongs to that key. The message shows this
             // value as "?".
             setString(RegRoot::LocalMachine, kSettings, "DBPath", "/srv/kept/");
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("FirstRun=binary:00\n");
         },
         false, "holds ?,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProcess();
        // Removing the file and storing DBPath again gives each case a clean start. Without it,
        // the "absent" state and the kept path would depend on what the case before had written.
        QFile::remove(file);
        setString(RegRoot::LocalMachine, kSettings, "DBPath", "/srv/kept/");
        c.store();
        if (c.setUp)
            answerCreate();
        else
            env.modals().forget<frmJoinOrCreateDB>(); // no set-up here
        env.prompts().clearRecords();
        // The first character decides: an empty string starts with the terminating zero, so no
        // message is expected for it. The answer has to be queued before the call, since the
        // message appears during it.
        if (*c.reported)
            env.prompts().expect(Answer::Ok);
        bool firstRun = false;
        InitializeSettings(firstRun);
        EXPECT_EQ(firstRun, c.setUp);
        // A set-up that ends in Create stores a new DBPath, so the checks below, that the old path
        // is kept, apply only to the cases without one.
        if (c.setUp)
            continue;
        EXPECT_EQ(DBFolder, QStringLiteral("/srv/kept/"));
        EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, "DBPath"), QStringLiteral("/srv/kept/"));
        if (*c.reported) {
            ASSERT_EQ(env.prompts().records().size(), 1u);
            EXPECT_TRUE(env.prompts().last().text.contains(QLatin1String(c.reported)))
                << env.prompts().last().text.toStdString();
            EXPECT_TRUE(env.prompts().last().text.contains(file));
        } else {
            EXPECT_TRUE(env.prompts().records().empty());
        }
    }
}

TEST_F(FirstRunTest, CreateKeepsADatabaseAlreadyInDBLogs) {
    const QString logs = env.programFolder() + QStringLiteral("DBLogs/");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tplog.mdb"), logs + QStringLiteral("plog.mdb")));
    // QFile::copy carries the permissions of the source over to the copy. The owner's write
    // permission is set explicitly so that the next line can add its table even if the template is
    // read-only.
    QFile::setPermissions(logs + QStringLiteral("plog.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    // The extra table marks this very file. If the set-up copied the template over it, the table
    // would be gone, which a check for the file's existence alone would not show.
    exec(logs + QStringLiteral("plog.mdb"), QStringLiteral("Create table Kept (x integer)"));

    answerCreate();
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_EQ(DBFolder, logs);
    EXPECT_EQ(scalar(logs + QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from sqlite_master where "
                                                                       "name='Kept'")),
              QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("stat.mdb"))); // the missing one is copied
}

// Joining stores the folder with exactly one final separator, copies nothing over the databases that are there,
// and still makes DBLogs.
TEST_F(FirstRunTest, JoinStoresTheFolderAndCopiesNothingOverItsDatabases) {
    // The folder is typed once with the database's file name and once without the final separator.
    // Both must end as the same stored folder, env.dbFolder(), which has one separator at its end.
    for (const QString& typed : {env.dbFolder() + QStringLiteral("plog.mdb"), env.dbFolder().chopped(1)}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_TRUE(env.installDatabases());
        exec(env.dbFolder() + QStringLiteral("plog.mdb"), QStringLiteral("Create table Kept (x integer)"));
        exec(env.dbFolder() + QStringLiteral("stat.mdb"), QStringLiteral("Create table KeptToo (x integer)"));
        // Deleting the key takes away the FirstRun and DBPath stored by the pass before, so the
        // second spelling is also joined in a real first run.
        env.settings().deleteKey(RegRoot::LocalMachine, kSettings);

        answerJoin(typed);
        bool firstRun = false;
        InitializeSettings(firstRun);

        EXPECT_TRUE(firstRun);
        EXPECT_EQ(DBFolder, env.dbFolder());
        EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath")), env.dbFolder());
        EXPECT_EQ(scalar(env.dbFolder() + QStringLiteral("plog.mdb"),
                         QStringLiteral("Select count(*) from sqlite_master where name='Kept'")),
                  QStringLiteral("1"));
        EXPECT_EQ(scalar(env.dbFolder() + QStringLiteral("stat.mdb"),
                         QStringLiteral("Select count(*) from sqlite_master where name='KeptToo'")),
                  QStringLiteral("1"));
        EXPECT_TRUE(QDir(env.programFolder() + QStringLiteral("DBLogs")).exists());
        // DBLogs is made even when joining, but it must stay without a plog.mdb: a copy there
        // would be a second database beside the joined one.
        EXPECT_FALSE(QFile::exists(env.programFolder() + QStringLiteral("DBLogs/plog.mdb")));
        EXPECT_EQ(Forms::get<frmFirstRun>().lblFirstWait->text(),
                  QStringLiteral("Connecting to Existing Tallyvane Database"));
        // Ends this pass's start, so that the next one does not begin with its connections and
        // forms still in place.
        newProcess();
    }
}

// A folder whose database cannot serve is turned down at the question with its reason; nothing of it is kept,
// and the operator can still choose another way.
TEST_F(FirstRunTest, AJoinThatCannotServeReturnsToTheQuestionWithNothingSaved) {
    ASSERT_TRUE(env.installDatabases());
    QFile damaged(env.dbFolder() + QStringLiteral("plog.mdb"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists under the right name, so looking for it is not enough to turn it down. 4096
    // bytes of 0x01 do not begin with the header of an SQLite database, so the fault shows only
    // when the content is read.
    damaged.write(QByteArray(4096, '\x01'));
    damaged.close();
    // The list is taken after the damage is done and compared at the end, so any file that the
    // refused join had added to the folder or removed from it would show.
    const QStringList before = QDir(env.dbFolder()).entryList(QDir::Files);
    // The handler runs while InitializeSettings waits for the dialog. It refuses and then succeeds
    // with the same dialog, which proves that a refusal leads back to the question and does not
    // end the set-up.
    env.modals().expect<frmJoinOrCreateDB>([this](frmJoinOrCreateDB& d) {
        d.show();
        d.optCreateJoin[1]->click();
        d.txtDBLocation->setText(env.dbFolder());
        // One answer is queued, for the refusal only. The second Continue, after the switch to
        // Create, is expected to ask nothing.
        env.prompts().expect(Answer::Ok);
        d.cmdContinue_Click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts().records().size(), 1u);
        EXPECT_EQ(
            env.prompts().last().text,
            QStringLiteral("'") + env.dbFolder() +
                QStringLiteral("' cannot be joined: its plog.mdb is damaged or is not a database.\r\n\r\n"
                               "Nothing has been saved. Please choose another folder, or create a new database."));
        // "<absent>" is what value() gives for a setting that does not exist. It is checked
        // between the two presses, because the successful Create stores DBPath afterwards.
        EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath")), QStringLiteral("<absent>"));
        d.optCreateJoin[0]->click();
        d.cmdContinue_Click();
        EXPECT_TRUE(d.isHidden());
    });
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath")),
              env.programFolder() + QStringLiteral("DBLogs/"));
    EXPECT_EQ(QDir(env.dbFolder()).entryList(QDir::Files), before);
}

// Joining copies nothing over existing files but does fill in a missing stat.mdb. The open
// StatConnection shows that the copy is usable and not merely present.
TEST_F(FirstRunTest, AJoinedFolderWithoutStatGetsTheTemplate) {
    ASSERT_TRUE(env.installDatabases());
    QFile::remove(env.dbFolder() + QStringLiteral("stat.mdb"));
    answerJoin(env.dbFolder());
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_TRUE(QFile::exists(env.dbFolder() + QStringLiteral("stat.mdb")));
    EXPECT_TRUE(StatConnection && StatConnection->isOpen());
}

// An older database that is joined is upgraded before its tables are checked.
TEST_F(FirstRunTest, AJoinedDatabaseIsUpgradedBeforeItsTablesAreChecked) {
    ASSERT_TRUE(env.installDatabases());
    QStringList order;
    QString rowsAtUpgrade;
    // The hook stands in for the real upgrade and counts the StartUp rows at that moment. It finds
    // 0, while one row for this server is there after the call, so the upgrade ran before the row
    // was added.
    RunDatabaseUpgradesHook = [&] {
        order << QStringLiteral("upgrade");
        rowsAtUpgrade = MainConnection->query(QStringLiteral("Select count(*) from StartUp")).value(0).toString();
        return QStringLiteral("5.5");
    };
    SyncGroupsHook = [&](db::Connection&) { order << QStringLiteral("sync"); };
    answerJoin(env.dbFolder());
    bool firstRun = false;
    InitializeSettings(firstRun);

    EXPECT_EQ(rowsAtUpgrade, QStringLiteral("0"));
    // Only the first entry is checked, because the group sync hook writes to the same list and may
    // follow the upgrade.
    EXPECT_EQ(order.first(), QStringLiteral("upgrade"));
    EXPECT_EQ(scalar(env.dbFolder() + QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from StartUp")),
              QStringLiteral("1"));
    // The start-up takes the same version text without upgrading again.
    EXPECT_EQ(RunDatabaseUpgradesOnce(), QStringLiteral("5.5"));
    // The call just above returned the text without running the hook again, so the list still
    // holds one upgrade.
    EXPECT_EQ(order.count(QStringLiteral("upgrade")), 1);
}

TEST_F(FirstRunTest, AReadOnlyMachineRootIsReportedAndNothingOpensWithoutAFolder) {
    // Read and execute for the owner let the folder be listed and entered, but no file can be
    // created in it. The failure therefore comes from the file system itself and not from a fake.
    ASSERT_TRUE(QFile::setPermissions(env.machineDir(), QFile::ReadOwner | QFile::ExeOwner));
    // Two answers for two failed writes: the settings of the program and the spooler's log
    // setting. Both live under the machine root, while the user's root stays writable.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    bool firstRun = false;
    InitializeSettings(firstRun);

    const auto& shown = env.prompts().records();
    // The count is asserted and not merely expected, because the lines below index both records.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Tallyvane cannot store its settings in ") +
                                         env.settings().fileOf(RegRoot::LocalMachine)))
        << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].title, QStringLiteral("Unable to set Server's Log Spooler Events setting"));
    // No FirstRun was stored, which would otherwise mean a first run. When the settings cannot be
    // written the start reports none, runs no set-up and makes no DBLogs.
    EXPECT_FALSE(firstRun);
    EXPECT_EQ(DBFolder, QString());
    EXPECT_FALSE(MainConnection && MainConnection->isOpen());
    EXPECT_FALSE(QDir(env.programFolder() + QStringLiteral("DBLogs")).exists());
    // The user's settings are still kept.
    EXPECT_EQ(value(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar")), QStringLiteral("1"));
}

TEST_F(FirstRunTest, AFailedCopyNamesThePathThatFailed) {
    // DBLogs cannot be made: a file stands in its place.
    QFile blocker(env.programFolder() + QStringLiteral("DBLogs"));
    // Creating the file is enough: a folder cannot be made under a name that a file already holds,
    // so both copies into DBLogs fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Up to three messages are answered, but only the first two are checked: one for plog.mdb and
    // one for stat.mdb, in that order, each naming the full path.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok).expect(Answer::Ok);
    answerCreate();
    bool firstRun = false;
    InitializeSettings(firstRun);

    const QString logs = env.programFolder() + QStringLiteral("DBLogs/");
    const auto& shown = env.prompts().records();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Folder Creation Error"));
    EXPECT_EQ(shown[0].text, QStringLiteral("The DB file couldn't be created at ") + logs +
                                 QStringLiteral("plog.mdb possibly because it already exists or you do not have "
                                                "permissions over the root folder."));
    EXPECT_EQ(shown[1].title, QStringLiteral("Folder Creation Error"));
    EXPECT_TRUE(shown[1].text.contains(logs + QStringLiteral("stat.mdb")));
    EXPECT_FALSE(MainConnection && MainConnection->isOpen());
}

// One size of the system log before and after a set-up. An empty "before" means that the value
// does not exist; "after" is in the text form that value() gives.
struct LogSizeCase {
    const char* label;
    std::optional<uint32_t> before;
    QString after;
};

// The size is a minimum, not a fixed setting: 65536 is below 2097152 and is raised to it, while
// 5000000 is above it and must stay.
TEST_F(FirstRunTest, TheSystemLogSizeIsRaisedOnlyWhenSmaller) {
    const LogSizeCase cases[] = {
        {"absent", std::nullopt, QStringLiteral("dword:2097152")},
        {"smaller", 65536, QStringLiteral("dword:2097152")},
        {"equal", 2097152, QStringLiteral("dword:2097152")},
        {"larger", 5000000, QStringLiteral("dword:5000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both trees are cleared so that each case starts as a first run and sees only the MaxSize
        // it stores itself, not the one left by the case before.
        env.settings().deleteKey(RegRoot::LocalMachine, QStringLiteral("SYSTEM"));
        env.settings().deleteKey(RegRoot::LocalMachine, QStringLiteral("Software"));
        if (c.before)
            setDword(RegRoot::LocalMachine, kEventLogKey, QStringLiteral("MaxSize"), *c.before);
        answerCreate();
        bool firstRun = false;
        InitializeSettings(firstRun);
        EXPECT_EQ(value(RegRoot::LocalMachine, kEventLogKey, QStringLiteral("MaxSize")), c.after);
        newProcess();
    }
}

// Only the bit worth 4 is added and the others are kept: 0 becomes 4, and 3 (1 + 2) becomes 7. The
// text "5" is 4 + 1, so the bit is already set and nothing is written. FirstRun is "0" throughout,
// so this happens without any set-up.
TEST_F(FirstRunTest, TheSpoolerLoggingBitIsSetAtEveryStartWhenClear) {
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    const struct {
        RegValue before;
        QString after;
    } cases[] = {
        {RegValue{RegType::DWord, QString(), 0}, QStringLiteral("dword:4")},
        {RegValue{RegType::DWord, QString(), 3}, QStringLiteral("dword:7")},
        // A value with the bit set is not written: its type stays as it was.
        {RegValue{RegType::String, QStringLiteral("5"), 0}, QStringLiteral("5")},
    };
    for (const auto& c : cases) {
        // The value is stored through setValue because the cases differ in type as well as in
        // content.
        ASSERT_EQ(env.settings().setValue(RegRoot::LocalMachine, kProvidersKey, QStringLiteral("EventLog"), c.before),
                  REG_OK);
        bool firstRun = false;
        InitializeSettings(firstRun);
        EXPECT_EQ(value(RegRoot::LocalMachine, kProvidersKey, QStringLiteral("EventLog")), c.after);
    }
    EXPECT_TRUE(env.prompts().records().empty());
}

// With no stored value the toolbar is shown and that default is written back as "1". A stored "0"
// is the user's choice, so the second start has to follow it and leave it in place.
TEST_F(FirstRunTest, ToolbarSetting) {
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    bool firstRun = false;
    InitializeSettings(firstRun);
    EXPECT_TRUE(ShowToolbar);
    EXPECT_EQ(value(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar")), QStringLiteral("1"));

    setString(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar"), QStringLiteral("0"));
    InitializeSettings(firstRun);
    EXPECT_FALSE(ShowToolbar);
    EXPECT_EQ(value(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar")), QStringLiteral("0"));
}

TEST_F(FirstRunTest, LanguageAtStart) {
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    bool firstRun = false;

    setString(RegRoot::CurrentUser, kSettings, QStringLiteral("Language"), QStringLiteral("German"));
    InitializeSettings(firstRun);
    EXPECT_TRUE(TranslationActive);
    EXPECT_EQ(LanguageName, QStringLiteral("German"));
    // The second argument is the text to fall back on. Getting something else back shows that the
    // German texts were really loaded and not just the name taken over.
    EXPECT_NE(Translate(246, QStringLiteral("x")), QStringLiteral("x"));

    // A language whose file is missing: one message, and the interface stays English.
    LanguageName = QStringLiteral("English");
    // LanguageName was set back by hand just before, since these starts share one process and
    // "German" would otherwise still be there.
    setString(RegRoot::CurrentUser, kSettings, QStringLiteral("Language"), QStringLiteral("Klingon"));
    env.prompts().expect(Answer::Ok);
    InitializeSettings(firstRun);
    EXPECT_FALSE(TranslationActive);
    EXPECT_EQ(LanguageName, QStringLiteral("English"));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Translation Error"));

    // No value keeps the English the start-up began with.
    env.settings().deleteKey(RegRoot::CurrentUser, kSettings);
    // Removing the whole user key takes the "Klingon" entry with it, so this start finds no
    // language and has no message to answer.
    InitializeSettings(firstRun);
    EXPECT_FALSE(TranslationActive);
    EXPECT_EQ(LanguageName, QStringLiteral("English"));
}

// --- the dialog ----------------------------------------------------------------------------------------------

class JoinOrCreateDialogTest : public StartupTest {
protected:
    // Loads the dialog on first use and returns the same one afterwards. These tests call its
    // methods directly, without the modal loop that InitializeSettings puts around it.
    frmJoinOrCreateDB& dialog() { return Forms::get<frmJoinOrCreateDB>(); }
};

// The file name is cut off only when it is a whole path component in exactly this case.
// "/srv/tv/plog.mdb" becomes "/srv/tv/", but in "/srv/tvplog.mdb" the last component is
// "tvplog.mdb", so it is taken as a folder name and only gets its separator.
TEST_F(JoinOrCreateDialogTest, LocationNormalisation) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/srv/tv/plog.mdb"), QStringLiteral("/srv/tv/")},
        {QStringLiteral("/srv/tv"), QStringLiteral("/srv/tv/")},
        {QStringLiteral("/srv/tv/"), QStringLiteral("/srv/tv/")},
        {QStringLiteral("/srv/tv/PLOG.MDB"), QStringLiteral("/srv/tv/PLOG.MDB/")}, // compared exactly
        {QStringLiteral("/srv/tvplog.mdb"), QStringLiteral("/srv/tvplog.mdb/")},
    };
    for (const auto& [typed, folder] : cases)
        EXPECT_EQ(frmJoinOrCreateDB::NormalizeLocation(typed), folder) << typed.toStdString();
}

TEST_F(JoinOrCreateDialogTest, StartsOnCreateAndTheOptionsSwitchTheLocation) {
    frmJoinOrCreateDB& d = dialog();
    EXPECT_TRUE(d.CreateChosen());
    EXPECT_EQ(d.txtDBLocation->text(), env.programFolder());
    EXPECT_FALSE(d.txtDBLocation->isEnabled());
    EXPECT_FALSE(d.cmdBrowse->isEnabled());
    d.optCreateJoin[1]->click();
    EXPECT_TRUE(d.txtDBLocation->isEnabled());
    EXPECT_TRUE(d.cmdBrowse->isEnabled());
    // The dialog is never shown in this test, so isVisible() would be false for both pictures.
    // isVisibleTo() asks whether the picture would be seen if the dialog were.
    EXPECT_TRUE(d.imgChoice[1]->isVisibleTo(&d));
    EXPECT_FALSE(d.imgChoice[0]->isVisibleTo(&d));
    d.optCreateJoin[0]->click();
    EXPECT_FALSE(d.txtDBLocation->isEnabled());
    EXPECT_TRUE(d.imgChoice[0]->isVisibleTo(&d));
}

TEST_F(JoinOrCreateDialogTest, JoiningAFolderWithoutADatabaseKeepsTheDialogOpen) {
    frmJoinOrCreateDB& d = dialog();
    d.show();
    d.optCreateJoin[1]->click();
    // The file name is typed too, yet the message has to name the folder alone, so the text is
    // normalised before it is checked and shown.
    d.txtDBLocation->setText(env.dbFolder() + QStringLiteral("plog.mdb"));
    env.prompts().expect(Answer::Ok);
    d.cmdContinue_Click();
    EXPECT_TRUE(d.isVisible());
    const PromptRecord& r = env.prompts().last();
    EXPECT_EQ(r.title, QStringLiteral("Tallyvane"));
    EXPECT_EQ(r.text, QStringLiteral("'") + env.dbFolder() +
                          QStringLiteral("' doesn't appear to have an existing Tallyvane database.\r\nWhen choosing to "
                                         "join an existing database, please ensure that the database exists in the "
                                         "specified location"));
    // Names are case-sensitive here: "PLOG.MDB" is not the "plog.mdb" that would be opened.
    QFile upper(env.dbFolder() + QStringLiteral("PLOG.MDB"));
    ASSERT_TRUE(upper.open(QIODevice::WriteOnly));
    upper.close();
    env.prompts().expect(Answer::Ok);
    d.cmdContinue_Click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(env.prompts().last().text.contains(QLatin1String("doesn't appear to have an existing")));
    ASSERT_TRUE(env.installDatabases());
    // The text box has not been touched since the refusals; only the files have changed. The same
    // Continue now passes, so the folder is looked at again on each press.
    d.cmdContinue_Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Location(), env.dbFolder());
}

TEST_F(JoinOrCreateDialogTest, Browse) {
    frmJoinOrCreateDB& d = dialog();
    d.optCreateJoin[1]->click();
    d.txtDBLocation->setText(QStringLiteral("/typed"));

    // Cancelled: nothing changes and nothing is said.
    env.prompts().expectFolder(std::nullopt);
    d.cmdBrowse_Click();
    // The picker opens at the text now in the box, even though this folder does not exist.
    EXPECT_EQ(env.prompts().last().start, QStringLiteral("/typed"));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Select Database Location"));
    EXPECT_EQ(d.txtDBLocation->text(), QStringLiteral("/typed"));

    // A folder without a database: messages 246 and 247, the text stays.
    env.prompts().expectFolder(env.root().chopped(1)).expect(Answer::Ok);
    d.cmdBrowse_Click();
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("The location you chose doesn't have an existing Tallyvane database.\r\nWhen choosing "
                             "to join an existing database, please ensure that the database exists in the specified "
                             "location"));
    EXPECT_EQ(d.txtDBLocation->text(), QStringLiteral("/typed"));

    ASSERT_TRUE(env.installDatabases());
    // The folder is handed over without its final separator, and the box ends up with it. No
    // message is queued, because a folder with a database is accepted silently.
    env.prompts().expectFolder(env.dbFolder().chopped(1));
    d.cmdBrowse_Click();
    EXPECT_EQ(d.txtDBLocation->text(), env.dbFolder());
}

// The dialog has no close box, and neither Escape nor a close request ends it: only Continue does.
TEST_F(JoinOrCreateDialogTest, OnlyContinueEndsTheDialog) {
    frmJoinOrCreateDB& d = dialog();
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    d.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &esc);
    EXPECT_TRUE(d.isVisible());
    // close() returns false when the window refuses the close event. The form must also stay
    // loaded, which is checked separately below.
    EXPECT_FALSE(d.close());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Forms::isLoaded<frmJoinOrCreateDB>());
    d.optCreateJoin[1]->click();
    env.prompts().expect(Answer::Ok);
    d.cmdContinue->click();
    EXPECT_TRUE(d.isVisible()); // no database in the program folder: told, and still open
    d.optCreateJoin[0]->click();
    d.cmdContinue->click();
    EXPECT_FALSE(d.isVisible());
    // Continue only hides the dialog, so the choice can still be read from it. Unloading is a
    // separate step, left to whoever opened it.
    Forms::unload(d);
    EXPECT_FALSE(Forms::isLoaded<frmJoinOrCreateDB>());
}

// --- the first-run wait ----------------------------------------------------------------------------------------

class ServiceWaitTest : public StartupTest {
protected:
    // The folder and the machine name must be set before OpenDatabase, which uses them to find the
    // files and to write the Services row that the tests below change.
    void SetUp() override {
        StartupTest::SetUp();
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
        OpenDatabase(); // both connections; this server's Services row
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
    }
    // The value goes into the statement as it is, so callers pass SQL: -1, a quoted text or Null.
    // It is an update and needs the row made in SetUp; after the row is deleted it changes
    // nothing.
    void setShutdown(const QString& sqlValue) {
        StatConnection->execute(QStringLiteral("Update Services set Shutdown=%1 where MName='PRINTSRV'").arg(sqlValue));
    }
};

// The row counts only while the service runs: a stopped one gives -900 even though Shutdown is -1.
// For a running one, -1, 0 and 1 are passed on, also when stored as text such as '-1.0'; other
// values and Null give 10, and a missing row gives -800.
TEST_F(ServiceWaitTest, ProgressCodes) {
    const struct {
        ServiceState state;
        const char* shutdown; // SQL value; nullptr: no row for this server
        int32_t code;
    } cases[] = {
        {ServiceState::Stopped, "-1", -900},     {ServiceState::StartPending, "-1", -800},
        {ServiceState::StopPending, "-1", -901}, {ServiceState::Unknown, "-1", -850},
        {ServiceState::Running, "1", 1},         {ServiceState::Running, "0", 0},
        {ServiceState::Running, "-1", -1},       {ServiceState::Running, "'-1'", -1},
        {ServiceState::Running, "'-1.0'", -1},   {ServiceState::Running, "'1'", 1},
        {ServiceState::Running, "5", 10},        {ServiceState::Running, "'done'", 10},
        {ServiceState::Running, "Null", 10},     {ServiceState::Running, nullptr, -800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << (c.shutdown ? c.shutdown : "no row"));
        // Emptying the table first leaves at most the one row of this case, and gives the case
        // with a null value its missing row.
        StatConnection->execute(QStringLiteral("Delete from Services"));
        if (c.shutdown)
            StatConnection->execute(
                QStringLiteral("Insert into Services (MName, Shutdown) values ('PRINTSRV', %1)").arg(c.shutdown));
        EXPECT_EQ(frmWaitingPreMainForm::GetServiceProgressCode(c.state), c.code);
    }
    // stat.mdb not open at all.
    StatConnection->close();
    // A closed database gives the same code as a missing row, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(frmWaitingPreMainForm::GetServiceProgressCode(ServiceState::Running), -800);
}

TEST_F(ServiceWaitTest, TheCompletionSignalEndsTheWaitAtTheNextTick) {
    services->add(kMonitorServiceName, ServiceState::Running);
    setShutdown(QStringLiteral("1"));
    // The signal comes between ticks 6 and 7, so tick 7 is the first that can see it. That is why
    // TimerTicks is 7 below.
    env.clock().after(6.5, [this] { setShutdown(QStringLiteral("-1")); });
    frmWaitingPreMainForm& w = Forms::get<frmWaitingPreMainForm>();
    bool shownModal = false;
    // The call under test blocks until the wait ends, so the window can only be looked at from a
    // scheduled step. Its result is kept in a variable and checked afterwards.
    env.clock().after(0.5, [&] { shownModal = w.isVisible() && w.windowModality() == Qt::ApplicationModal; });

    EXPECT_EQ(w.FirstRunServiceChecking(), -1);
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(w.TimerTicks, 7);
    EXPECT_EQ(w.lblInfo->text(), QStringLiteral("First Run Sequence for Tallyvane Monitoring Background Service..."));
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
    EXPECT_EQ(services->calls.filter(QStringLiteral("start")).size(), 0);
}

// A manager whose starts are noted with the wait's tick; the start is refused, so the service stays stopped.
class CountingServices : public FakeServiceManager {
public:
    // Notes the tick before passing the call on, so a refused start is recorded as well. A start
    // made before the wait form is known is recorded as -1.
    long start(const QString& name, const QStringList& arguments) override {
        ticks.push_back(wait ? wait->TimerTicks : -1);
        return FakeServiceManager::start(name, arguments);
    }
    // Not owned. It has to be set after the form is created and before the wait begins.
    frmWaitingPreMainForm* wait = nullptr;
    std::vector<int> ticks;
};

TEST_F(ServiceWaitTest, AStoppedServiceIsRestartedEveryThirtyTicksAndTheWaitEndsAt300) {
    auto cs = std::make_unique<CountingServices>();
    // The plain pointer is taken before ownership moves to the platform. That move destroys the
    // fixture's own fake, so this test must use counting and not services.
    CountingServices* counting = cs.get();
    platform().services = std::move(cs);
    counting->add(kMonitorServiceName, ServiceState::Stopped).startResult = SVC_FAILED;
    frmWaitingPreMainForm& w = Forms::get<frmWaitingPreMainForm>();
    counting->wait = &w;

    EXPECT_EQ(w.FirstRunServiceChecking(), -900);
    // Nine starts, at each multiple of 30 below 300. At tick 300 the wait ends instead of trying a
    // tenth, and returns -900, the code of a stopped service.
    EXPECT_EQ(counting->ticks, (std::vector<int>{30, 60, 90, 120, 150, 180, 210, 240, 270}));
    EXPECT_EQ(w.TimerTicks, 300);
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
}

TEST_F(ServiceWaitTest, ARunningServiceWithoutItsRowGivesMinus800) {
    services->add(kMonitorServiceName, ServiceState::Running);
    StatConnection->execute(QStringLiteral("Delete from Services"));
    EXPECT_EQ(Forms::get<frmWaitingPreMainForm>().FirstRunServiceChecking(), -800);
}

TEST_F(ServiceWaitTest, AServiceThatIsNotRegisteredGivesMinus999WithoutTheWindow) {
    frmWaitingPreMainForm& w = Forms::get<frmWaitingPreMainForm>();
    // The clock may already have moved during SetUp, so only the difference counts.
    const qint64 before = env.clock().elapsedMs();
    EXPECT_EQ(w.FirstRunServiceChecking(), -999);
    const qint64 tried = env.clock().elapsedMs() - before;
    // Opening is tried for five seconds, with short sleeps between the attempts.
    EXPECT_GT(tried, 5000);
    // The upper bound limits the overshoot: the tries may run past the five seconds by less than
    // half a second.
    EXPECT_LT(tried, 5500);
    EXPECT_EQ(env.clock().pauses, 0); // the window was never shown and waited in
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
}

// Here the service is registered, unlike in the test before, but its state cannot be read. Both
// end in -999, so that code does not say which of the two happened.
TEST_F(ServiceWaitTest, AFailingStatusQueryAtTheStartGivesMinus999) {
    services->add(kMonitorServiceName, ServiceState::Running);
    services->failQueries = true;
    EXPECT_EQ(Forms::get<frmWaitingPreMainForm>().FirstRunServiceChecking(), -999);
}

TEST_F(ServiceWaitTest, ClosingTheWindowEndsTheWaitWithTheLastCode) {
    services->add(kMonitorServiceName, ServiceState::Running);
    setShutdown(QStringLiteral("0"));
    frmWaitingPreMainForm& w = Forms::get<frmWaitingPreMainForm>();
    // Closing falls between ticks 3 and 4. The result 0 is the code for the Shutdown value set
    // above, not a code for closing, so a caller sees only the last progress that was read.
    env.clock().after(3.5, [&] { w.close(); });
    EXPECT_EQ(w.FirstRunServiceChecking(), 0);
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
}

} // namespace
} // namespace tv::startuptest
