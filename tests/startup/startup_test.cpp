// The start-up sequence, its small procedures and the required component check.
#include "startup_fixture.h"

#include "core/Database.h"
#include "core/HandleError.h"
#include "core/ServiceControl.h"
#include "printers/screen/frmColorSetups.h"
#include "startup/RequiredFiles.h"
#include "startup/Startup.h"
#include "startup/frmFirstRun.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpWelcome.h"
#include "startup/frmSplash.h"
#include "startup/frmWaitingPreMainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tv::startuptest {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Fixture for tests that run the whole of Main(). It adds what Main needs beyond StartupTest: a
// free instance lock and a version for spoolward that the component check accepts.
class MainTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        // Released both before and after each test, so that a lock taken by one test's Main is not
        // still held when the next one starts.
        ReleaseInstanceLock();
        env.systemInfo().fileVersions[env.programFolder() + QStringLiteral("spoolward")] = QStringLiteral("5.7.0.4");
    }
    void TearDown() override {
        StartupTest::TearDown();
        ReleaseInstanceLock();
    }

    // An installation that has run before: its databases, its settings, its location file, a running service.
    void installed() {
        // A failed ASSERT leaves only this helper, not the test that called it. FirstRun "0" is
        // what marks an earlier run; absent or "1" counts as none.
        ASSERT_TRUE(env.installDatabases());
        setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
        setString(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath"), env.dbFolder());
        writeDbLoc();
        services->add(kMonitorServiceName, ServiceState::Running);
    }
    void writeDbLoc() {
        // The tests that use this helper depend on the file being there and do not read its
        // contents back. The contents written by RecreateDbLocFile are checked in a test of their
        // own.
        QFile f(env.programFolder() + kDbLocFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\r\n \r\n");
    }
    // The database of an installed or joined folder. A first run that creates its database puts it
    // under DBLogs/ in the program folder instead, so those tests build their own path.
    QString plog() const { return env.dbFolder() + QStringLiteral("plog.mdb"); }
    // isLoaded is asked first because Forms::get can itself load a form; the check must not bring
    // about the window it is looking for.
    bool mainWindowShown() { return Forms::isLoaded<frmMainMenu>() && Forms::get<frmMainMenu>().isVisible(); }
};

// --- the environment checks ----------------------------------------------------------------------------------

TEST_F(MainTest, ASecondInstanceShowsOneMessageAndDoesNothingElse) {
    // The lock file's folder may not exist yet in a fresh environment, and open with O_CREAT
    // creates only the file.
    QDir().mkpath(QFileInfo(InstanceLockFile()).absolutePath());
    const int fd = ::open(QFile::encodeName(InstanceLockFile()).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The lock is tied to this descriptor's open file description, so Main's own attempt through
    // another open is refused although both run in the same process. It has to be held until Main
    // has returned.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0); // the other console
    writeDbLoc();
    env.prompts().expect(Answer::Ok);
    Main();
    ::close(fd);

    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("Tallyvane is already running."));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
    EXPECT_TRUE(env.programEnd().ended);
    // No form and neither settings file: the second instance must stop before it loads or stores
    // anything.
    EXPECT_TRUE(Forms::loadedForms().empty());
    EXPECT_FALSE(QFile::exists(env.settings().fileOf(RegRoot::LocalMachine)));
    EXPECT_FALSE(QFile::exists(env.settings().fileOf(RegRoot::CurrentUser)));
}

// The data-access version: warned between 0 and 2.6. The first question is answered No, which ends the program
// before anything is stored; without the warning the first question is the component check's (the database
// library is older than the console needs).
TEST_F(MainTest, DataAccessVersionTable) {
    // The version is compared as a decimal number: 2.59 is below 2.6 and is warned about, though
    // 59 is above 6 when read part by part. An empty text and "0" both give 0, which lies outside
    // the warned range.
    const struct {
        const char* version;
        bool warned;
    } cases[] = {{"", false}, {"0", false}, {"2.5", true}, {"2.59", true}, {"2.6", false}, {"2.7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        env.systemInfo().dataAccess = QString::fromLatin1(c.version);
        env.prompts().clearRecords();
        // The environment is shared by all rounds, so the records, the end flag and the instance
        // lock of the previous Main are cleared by hand. A stale flag would let the check below
        // pass without the program having ended.
        env.programEnd().ended = false;
        ReleaseInstanceLock();
        env.prompts().expect(Answer::No);
        Main();
        // One record in either case: No to the first question ends the start, so a warned version
        // never reaches the component check. An unwarned 2.7 does reach it and is still older than
        // the 3.32.0 required there.
        EXPECT_EQ(env.prompts().records().size(), 1u);
        EXPECT_EQ(env.prompts().last().title, c.warned ? QStringLiteral("MDAC Version 2.6 or higher required for "
                                                                        "Tallyvane")
                                                       : QStringLiteral("Missing or Outdated File(s)"));
        EXPECT_TRUE(env.programEnd().ended);
        EXPECT_FALSE(MainConnection);
        EXPECT_EQ(value(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun")), QStringLiteral("<absent>"));
    }
}

TEST_F(MainTest, AnOldDataAccessVersionIsReportedAndAsked) {
    // With a report server set, the fault is also sent as a web request. The fake HTTP client only
    // records the URL, which the test then inspects.
    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("ErrorReportServer"),
              QStringLiteral("http://127.0.0.1:9"));
    env.systemInfo().dataAccess = QStringLiteral("2.5");
    env.prompts().expect(Answer::No);
    Main();
    ASSERT_EQ(env.http().urls.size(), 1u);
    EXPECT_TRUE(env.http().urls[0].toString().contains(QStringLiteral("AutoSendError=PDS:2:CUS:2.5")))
        << env.http().urls[0].toString().toStdString();
    EXPECT_TRUE(env.http().urls[0].toString().contains(QStringLiteral("MDAC_at_2.5")));
    EXPECT_EQ(env.prompts().last().buttons, Buttons::YesNo);
    // The message is compared in full, so a change to its wording, double spaces or line ends
    // shows up here.
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("Tallyvane has detected that you MDAC version is at 2.5  ** Tallyvane may not function "
                             "properly or at all at this level. **") +
                  kCrLf +
                  QStringLiteral("You may want to uninstall & reinstall Tallyvane ensuring that everything is closed "
                                 "down and that you have the appropriate permissions.") +
                  kCrLf +
                  QStringLiteral("Or, you may obtain the latest version of MDAC directly from Microsoft(R) at: ") +
                  kCrLf + kCrLf + QStringLiteral("https://www.sqlite.org/download.html") + kCrLf + kCrLf +
                  QStringLiteral("Would you like to continue running Tallyvane anyway?"));
}

TEST_F(MainTest, OSVersion) {
    int code = 0;
    GetOSVersion(code);
    EXPECT_EQ(code, 0);
    // Neutral factors: sizes times 1, offsets 0. For version 5 each offset is what the size leaves
    // over, 0.93 with 0.07 and 0.81 with 0.19.
    EXPECT_EQ(std::vector<double>({XPButtonHeightFactor, XPButtonTopFactor, XPButtonWidthFactor, XPButtonLeftFactor}),
              std::vector<double>({1, 0, 1, 0}));
    env.systemInfo().osVersion = 5;
    GetOSVersion(code);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(std::vector<double>({XPButtonHeightFactor, XPButtonTopFactor, XPButtonWidthFactor, XPButtonLeftFactor}),
              std::vector<double>({0.93, 0.07, 0.81, 0.19}));
    env.systemInfo().osVersion = 0;
    GetOSVersion(code);
    // An unrecognised version treats its two results differently. The caller's code keeps the 5 of
    // the previous call, while the button factors go back to neutral.
    EXPECT_EQ(code, 5); // not recognised: left as it was
    EXPECT_EQ(XPButtonWidthFactor, 1);
}

TEST_F(MainTest, DataAccessVersionAsANumber) {
    // Only the first two parts count and they are read as a decimal, so "3.40.1" becomes 3.4. Text
    // without a number gives 0, which Main does not warn about. The component check works
    // differently and compares the parts as whole numbers.
    const std::pair<const char*, float> cases[] = {{"3.40.1", 3.4f}, {"2.5", 2.5f}, {"2.6", 2.6f},
                                                   {"7", 7.0f},      {"", 0.0f},    {"unknown", 0.0f}};
    for (const auto& [text, number] : cases) {
        env.systemInfo().dataAccess = QString::fromLatin1(text);
        EXPECT_EQ(GetMDACVersion(), number) << text;
    }
}

// --- the location file -----------------------------------------------------------------------------------------

TEST_F(MainTest, LocationFileIsRecreatedOnlyAfterAnEarlierRun) {
    const QString file = env.programFolder() + kDbLocFile;
    for (const char* firstRun : {"", "1"}) {
        // The empty entry stands for a value that was never stored, so nothing is written in that
        // round. Both it and "1" mean that no earlier run finished, and a missing location file is
        // then no loss.
        if (*firstRun)
            setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QString::fromLatin1(firstRun));
        RecreateDbLocFile();
        EXPECT_FALSE(QFile::exists(file)) << firstRun;
        EXPECT_TRUE(env.prompts().records().empty()) << firstRun;
    }

    setString(RegRoot::LocalMachine, kSettings, QStringLiteral("FirstRun"), QStringLiteral("0"));
    env.prompts().expect(Answer::Ok);
    RecreateDbLocFile();
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().last().icon, Icon::Critical);
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("Tallyvane has detected a loss of one of its critical files.")));
    EXPECT_TRUE(env.prompts().last().text.contains(kCrLf + kCrLf + QStringLiteral("If you experience issues")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The program folder on the first line and a single blank on the second, each ended by CR LF.
    EXPECT_EQ(f.readAll(), (env.programFolder() + QStringLiteral("\r\n \r\n")).toUtf8());
}

// A present location file shows the splash until the main window opens; a missing one after an earlier run is
// recreated once, and the next start shows the splash.
TEST_F(MainTest, SplashAndLocationFileAtStart) {
    installed();
    // installed() has just written the location file; removing it leaves an earlier run whose file
    // was lost.
    QFile::remove(env.programFolder() + kDbLocFile);
    // Starts as true so that the later EXPECT_FALSE also proves that the hook ran. After the first
    // Main it is false, which makes the second round's EXPECT_TRUE a proof in the same way.
    bool splashAtUpgrade = true;
    RunDatabaseUpgradesHook = [&] {
        // The splash is gone once Main returns, so its state has to be sampled from a step in the
        // middle of the start.
        splashAtUpgrade = Forms::isLoaded<frmSplash>() && Forms::get<frmSplash>().isVisible();
        return QString();
    };
    env.prompts().expect(Answer::Ok);
    Main();
    EXPECT_FALSE(splashAtUpgrade);
    EXPECT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(QFile::exists(env.programFolder() + kDbLocFile));
    EXPECT_TRUE(mainWindowShown());

    // newProcess clears the forms and shared state but keeps files and settings, so the second
    // Main finds the location file that the first one recreated.
    newProcess();
    ReleaseInstanceLock();
    env.prompts().clearRecords();
    Main();
    EXPECT_TRUE(splashAtUpgrade);
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_FALSE(Forms::isLoaded<frmSplash>());
    EXPECT_TRUE(mainWindowShown());
}

// --- the sequence ------------------------------------------------------------------------------------------------

// Every step that is registered runs in its place; the report screen's and the colour set-up's follow the main
// window.
TEST_F(MainTest, TheStepsRunInOrder) {
    installed();
    QStringList order;
    // Each hook adds its name to one list, so a single comparison at the end covers the order,
    // missing steps and steps run twice. Some names also carry the state of the windows at that
    // moment.
    RunDatabaseUpgradesHook = [&] {
        order << QStringLiteral("upgrade");
        return QString();
    };
    SyncGroupsHook = [&](db::Connection&) {
        const bool notice = Forms::isLoaded<frmWaitingPreMainForm>() &&
                            Forms::get<frmWaitingPreMainForm>().lblInfo->text() == QLatin1String("Syncing Groups");
        order << (notice ? QStringLiteral("sync with notice") : QStringLiteral("sync"));
    };
    GetUnknownPrintersHook = [&] {
        order << (mainWindowShown() && !Forms::isLoaded<frmSplash>() ? QStringLiteral("colours after main window")
                                                                     : QStringLiteral("colours"));
        // True reports printers without a colour mode, which makes Main open the colour window.
        // That hook changes nothing, so the modes are still missing afterwards and the "no
        // pricing" step follows.
        return true;
    };
    ShowColorSetupsHook = [&] { order << QStringLiteral("colour window"); }; // closed with modes missing
    SelectNoPricingHook = [&] { order << QStringLiteral("no pricing"); };
    InitialWelcomeSetupHook = [&] { order << QStringLiteral("welcome"); };
    // The settings row asks for the synchronisation and the welcome.
    MainConnection.reset();
    // The values that matter here are GroupSync '1' and Welcome 1, which switch on the
    // synchronisation and the welcome, and BKColor '255', which shows up later in BackgroundColor
    // as proof that this row was loaded.
    exec(plog(), QStringLiteral("Insert into StartUp (GroupSync, PrinterSync, Compress, StopPending, StopAck, "
                                "BPPADefault, BPPASwitch, SDateType, SDateNum, EDateNum, GType, Ver, Welcome, GMPopUp, "
                                "PMPopUp, DBMPopUp, DSPopUp, ErrNev, BKColor, MName) values ('1','0','0','0','0',65748,"
                                "1,0,0,0,2,'5.72',1,1,1,1,1,0,'255','PRINTSRV')"));

    Main();
    EXPECT_EQ(order, QStringList({QStringLiteral("upgrade"), QStringLiteral("sync with notice"),
                                  QStringLiteral("colours after main window"), QStringLiteral("colour window"),
                                  QStringLiteral("no pricing"), QStringLiteral("welcome")}));
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(BackgroundColor, 255); // the settings row was loaded
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
    EXPECT_EQ(services->calls.filter(QStringLiteral("start")).size(), 0); // only a first run starts the service
}

TEST_F(MainTest, WithNothingRegisteredTheLaterStepsAreSkipped) {
    installed();
    Main();
    EXPECT_TRUE(mainWindowShown());
    EXPECT_TRUE(ColorModesComplete);
    EXPECT_TRUE(env.prompts().records().empty());
    // The table check of a later start made this server's rows.
    EXPECT_EQ(scalar(plog(), QStringLiteral("Select count(*) from StartUp where MName='PRINTSRV'")),
              QStringLiteral("1"));
}

// The printers' own colour step: a printer without a mode brings the dialog over the shown main window; the
// report screen falls back to "None" only while a printer is left without one.
TEST_F(MainTest, TheColourSetUpFollowsTheMainWindowAndDecidesTheFallback) {
    for (bool decideBoth : {true, false}) {
        SCOPED_TRACE(decideBoth);
        newProcess();
        installed();
        // Removes whatever price rows are there, so that the two printers inserted next are the
        // only ones and the dialog shows exactly two rows. The new rows have ClrsAvail 0, no mode
        // chosen.
        exec(plog(), QStringLiteral("Delete from PrintCost"));
        for (const char* p : {"Front Desk", "Plotter"})
            exec(plog(), QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, "
                                        "PTray, PResolution, ClrsAvail, POrder) values ('%1', 0.05, -1, -9, -9, -9, 0, "
                                        "0, 1)")
                             .arg(QLatin1String(p)));
        bool dialogOverMainWindow = false;
        // Takes the place of the fixture's standing answer, which closes the colour set-up at
        // once. An ASSERT that fails in here leaves only the lambda; the test itself goes on.
        env.modals().expect<frmColorSetups>([&](frmColorSetups& d) {
            dialogOverMainWindow = mainWindowShown();
            ASSERT_EQ(d.PrinterRowCount, 2);
            // The first printer always gets a mode. The second gets one only when decideBoth is
            // set; otherwise updating brings a message and leaves the dialog open, so it is
            // unloaded by hand.
            d.opSColor[0]->click();
            if (decideBoth)
                d.opSBlackandWhite[1]->click();
            else
                env.prompts().expect(Answer::Ok); // 407
            d.cmdUpdateSettings_Click();
            if (!decideBoth)
                Forms::unload(d); // after an update: no question
        });
        int noPricing = 0;
        SelectNoPricingHook = [&] { ++noPricing; };
        Main();
        EXPECT_TRUE(dialogOverMainWindow);
        // With both decided, two rows have a mode and the fallback does not run. With one decided,
        // one row has a mode, ColorModesComplete stays false and the fallback runs once.
        EXPECT_EQ(ColorModesComplete, decideBoth);
        EXPECT_EQ(noPricing, decideBoth ? 0 : 1);
        EXPECT_EQ(scalar(plog(), QStringLiteral("Select count(*) from PrintCost where ClrsAvail in (2, 3)")),
                  decideBoth ? QStringLiteral("2") : QStringLiteral("1"));
    }
    // The next start has nothing to ask.
    newProcess();
    env.modals().forget<frmColorSetups>(); // nothing to ask
    // The last round left one printer undecided, so every row gets a mode here. With the dialog's
    // answer forgotten as well, this start is expected to go through without opening it.
    exec(plog(), QStringLiteral("Update PrintCost set ClrsAvail = 2"));
    Main();
    EXPECT_TRUE(ColorModesComplete);
}

// A service starts with the machine elsewhere; here a later start of the console starts a registered service that
// is stopped, through the service manager and the start handshake, and says so in one line of the log; a
// running one gets the start request.
TEST_F(MainTest, ALaterStartStartsARegisteredServiceThatIsNotRunning) {
    // The columns "starts" and "logged" are the expected results: how many start calls reach the
    // service manager and which words the one log line contains. A null "logged" means that the
    // log must stay empty.
    const struct {
        const char* name;
        bool registered;
        ServiceState state;
        bool answers; // the service takes its databases up when asked
        long startResult;
        int starts;
        const char* logged;
    } cases[] = {
        {"stopped, starts and answers", true, ServiceState::Stopped, true, SVC_OK, 1, "Tallyvane started it"},
        {"stopped, cannot be started", true, ServiceState::Stopped, false, SVC_ACCESS_DENIED, 1, "could not start it"},
        // A running service is asked to take its databases up (a console that ended mid-stop left it without);
        // one that holds them answers at once, one that does not answer is logged.
        {"running", true, ServiceState::Running, true, SVC_OK, 0, nullptr},
        {"running, does not answer", true, ServiceState::Running, false, SVC_OK, 0, "did not answer the start request"},
        {"not registered", false, ServiceState::Stopped, true, SVC_OK, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newProcess();
        ReleaseInstanceLock();
        installed();
        // installed() adds a running service each time. It is cleared together with the recorded
        // calls, so that each case sets up its own service and counts only its own starts.
        services->services.clear();
        services->calls.clear();
        if (c.registered)
            services->add(kMonitorServiceName, c.state).startResult = c.startResult;
        env.eventLog().entries.clear();
        // Plays the part of the service: each time the waiting console processes events, a pending
        // start request is acknowledged in stat.mdb. When "answers" is false nothing is written
        // and the wait ends without an answer.
        env.clock().onProcessEvents = [&] {
            if (c.answers && StatConnection && StatConnection->isOpen())
                StatConnection->execute(QStringLiteral("Update Services set StartAck=1 where StartPending=1"));
        };
        Main();
        // The callback holds references to this round's variables, so it is removed before they go
        // out of scope.
        env.clock().onProcessEvents = nullptr;

        EXPECT_EQ(services->calls.filter(QStringLiteral("start Tallyvane")).size(), c.starts);
        if (c.starts) {
            // The service is told where the databases are by argument, and it must be the same
            // folder the console uses.
            EXPECT_EQ(services->startArguments, QStringList({QStringLiteral("--db-folder"), env.dbFolder()}));
        }
        const QStringList log = env.eventLog().texts();
        if (c.logged) {
            ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(log[0].contains(QLatin1String(c.logged))) << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(env.prompts().records().empty());
        EXPECT_TRUE(mainWindowShown());
    }
}

TEST_F(MainTest, AFailedMainDatabaseSkipsTheDatabaseStepsAndOpensTheMainWindow) {
    installed();
    // Settings and location file still describe an installation; only the main database is gone.
    // This keeps the start off the first-run path.
    QFile::remove(plog());
    QStringList called;
    RunDatabaseUpgradesHook = [&] {
        called << QStringLiteral("upgrade");
        return QString();
    };
    SyncGroupsHook = [&](db::Connection&) { called << QStringLiteral("sync"); };
    // Answers like a check that needs the database: with no open connection it reports no unknown
    // printers. The colour window is therefore not opened and ColorModesComplete ends up true.
    GetUnknownPrintersHook = [&] { return MainConnection && MainConnection->isOpen(); };
    ShowColorSetupsHook = [&] { called << QStringLiteral("colour window"); };
    InitialWelcomeSetupHook = [&] { called << QStringLiteral("welcome"); };
    env.prompts().expect(Answer::Ok);
    Main();

    EXPECT_EQ(env.prompts().last().text, QStringLiteral("There was an error connecting to the Database. Please goto "
                                                        "Preferences then Database Settings to correct."));
    EXPECT_TRUE(called.isEmpty()) << called.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(DBConnectFailed);
    ASSERT_TRUE(mainWindowShown());
    EXPECT_FALSE(Forms::get<frmMainMenu>().mnuReports->isEnabled());
    EXPECT_TRUE(ColorModesComplete);
    EXPECT_FALSE(QFile::exists(plog())); // nothing made an empty database in its place
}

// One cause, one message: a database that is damaged, held by another program or in a folder that cannot be
// written is told once in the whole start, and nothing about a closed connection or a missing row follows.
TEST_F(MainTest, ADatabaseFaultIsToldOnceInTheWholeStart) {
    // The descriptor and the writing connection live outside the lambdas, because the lock or the
    // transaction has to last for the whole of Main.
    int held = -1;
    std::unique_ptr<db::Connection> writer;
    auto hold = [&](const char* lockFile) {
        held = ::open(QFile::encodeName(env.dbFolder() + QLatin1String(lockFile)).constData(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    };
    auto garble = [&](const char* file) {
        QFile f(env.dbFolder() + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, '\x5a'));
    };
    const struct Case {
        const char* name;
        std::function<void()> fault;
        const char* says;
    } cases[] = {
        {"stat.mdb damaged", [&] { garble("stat.mdb"); }, "stat.mdb is damaged"},
        {"stat.mdb held by another program", [&] { hold("stat.ldb"); }, "file already in use"},
        {"plog.mdb damaged", [&] { garble("plog.mdb"); }, "plog.mdb is damaged"},
        {"plog.mdb held by another program", [&] { hold("plog.ldb"); }, "plog.mdb is in use"},
        {"a folder that cannot be written",
         [&] { QFile::setPermissions(env.dbFolder(), QFile::ReadOwner | QFile::ExeOwner); }, "Current DB location: "},
        {"another writer's transaction on plog.mdb",
         [&] {
             // A second connection with an uncommitted delete holds SQLite's write lock on
             // plog.mdb. Resetting the writer after Main closes it without a commit, so the delete
             // is rolled back.
             writer = std::make_unique<db::Connection>();
             writer->open(plog(), db::Mode::ShareDenyNone);
             writer->beginTransaction();
             writer->execute(QStringLiteral("delete from StartUp"));
         },
         "database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProcess();
        ReleaseInstanceLock();
        // A global count that newProcess is not relied on to clear; each case starts from zero so
        // that errors of an earlier one cannot influence it.
        UnhandledErrorCount = 0;
        installed();
        // The fault comes after installed(), which needs a writable folder and copies sound
        // databases into it.
        c.fault();
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        Main();
        // Undone before any check, since a failing ASSERT leaves the test at once and would
        // otherwise leave a folder that cannot be written or cleaned up. The next round's
        // installed() needs it writable too.
        QFile::setPermissions(env.dbFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writer.reset();
        if (held >= 0)
            ::close(held);
        held = -1;
        QStringList texts;
        for (const auto& r : env.prompts().records())
            texts << r.text;
        // Exactly one message for the whole start. On failure all texts are printed, which shows
        // which later step spoke up as well.
        ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_TRUE(texts[0].contains(QLatin1String(c.says))) << texts[0].toStdString();
        EXPECT_TRUE(mainWindowShown());
    }
}

TEST_F(MainTest, DecliningTheComponentCheckEndsBeforeAnyDatabaseIsOpened) {
    installed();
    // With the service's file gone the component check has something to ask. No must end the start
    // before either connection object exists.
    QFile::remove(env.programFolder() + QStringLiteral("spoolward"));
    env.prompts().expect(Answer::No);
    Main();
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Missing or Outdated File(s)"));
    EXPECT_TRUE(env.programEnd().ended);
    EXPECT_FALSE(MainConnection);
    EXPECT_FALSE(StatConnection);
    EXPECT_FALSE(Forms::isLoaded<frmMainMenu>());
}

// --- the first run through the whole sequence ------------------------------------------------------------------

class FirstRunMainTest : public MainTest {
protected:
    // The fake service answers on the virtual clock: running at once, completed after some seconds.
    void serviceCompletesAfter(double seconds) {
        services->add(kMonitorServiceName, ServiceState::Stopped);
        completeAfter = seconds;
    }
    void SetUp() override {
        MainTest::SetUp();
        // The location file is there but no settings are stored, so Main finds no FirstRun value
        // and takes the first-run path without reporting a lost file.
        writeDbLoc();
        // Replaces the report screen's own welcome with a flag. A test that wants the real pop-up
        // has to register the report screen again.
        InitialWelcomeSetupHook = [this] { welcomed = true; };
    }
    // Called once the service has been started: the row says "completed" some seconds later.
    void scheduleCompletion() {
        // Runs on the virtual clock, so the seconds pass as the waiting code advances it and not
        // in real time. By then the connection may be gone, which is why it is checked before the
        // update.
        env.clock().after(completeAfter, [] {
            if (StatConnection && StatConnection->isOpen())
                StatConnection->execute(QStringLiteral("Update Services set Shutdown=-1 where MName='PRINTSRV'"));
        });
    }
    double completeAfter = 3;
    bool welcomed = false;
};

TEST_F(FirstRunMainTest, CreateStartsTheServiceWaitsForItAndOpensTheMainWindow) {
    answerCreate();
    // The fake knows nothing of spoolward's row: the test writes it once the service was started.
    bool noticeDuringWait = false;
    services->add(kMonitorServiceName, ServiceState::Stopped).startTakes = 1;
    // The upgrade hook serves as a foothold inside Main: the completion is timed from there, when
    // the connections are already open.
    RunDatabaseUpgradesHook = [this] {
        scheduleCompletion();
        return QString();
    };
    env.clock().onProcessEvents = [&] {
        // Latches to true once both the waiting window and the first-run window are seen visible
        // in the same event round. Both are closed when Main returns, so this cannot be checked
        // afterwards.
        if (Forms::isLoaded<frmWaitingPreMainForm>() && Forms::get<frmWaitingPreMainForm>().isVisible())
            noticeDuringWait =
                noticeDuringWait || (Forms::isLoaded<frmFirstRun>() && Forms::get<frmFirstRun>().isVisible());
    };
    Main();
    env.clock().onProcessEvents = nullptr;

    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_TRUE(noticeDuringWait);
    EXPECT_EQ(services->calls.filter(QStringLiteral("start Tallyvane")).size(), 1);
    // Read back through a separate connection, which shows that the completion mark really reached
    // the stat.mdb created under DBLogs/.
    EXPECT_EQ(scalar(env.programFolder() + QStringLiteral("DBLogs/stat.mdb"),
                     QStringLiteral("Select Shutdown from Services where MName='PRINTSRV'")),
              QStringLiteral("-1"));
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    EXPECT_FALSE(Forms::isLoaded<frmWaitingPreMainForm>());
    EXPECT_TRUE(mainWindowShown());
    EXPECT_TRUE(welcomed); // the first run's welcome
}

TEST_F(FirstRunMainTest, WithoutTheCompletionSignalTheOperatorIsToldAndPrintCostIsCreated) {
    answerCreate();
    // No completion is scheduled in this test, so the service starts but its row never says it is
    // done, and the wait runs out on the virtual clock.
    services->add(kMonitorServiceName, ServiceState::Stopped);
    RunDatabaseUpgradesHook = [] {
        // Dropped in the middle of the start, so that finding PrintCost afterwards proves that
        // Main created it when the signal did not come.
        MainConnection->execute(QStringLiteral("Drop table PrintCost"));
        return QString();
    };
    env.prompts().expect(Answer::Ok);
    Main();

    ASSERT_EQ(env.prompts().records().size(), 1u);
    const QString text = env.prompts().last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tallyvane did not get the 'Completed' signal from the Backend "
                                               "Service.\r\n\r\nIt may be that the service is still running")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n\r\n")), 3);
    EXPECT_TRUE(text.endsWith(QStringLiteral("Please try starting the Tallyvane Service from the "
                                             "[Management]->[Services] menu option.")));
    EXPECT_EQ(scalar(env.programFolder() + QStringLiteral("DBLogs/plog.mdb"),
                     QStringLiteral("Select count(*) from sqlite_master where name='PrintCost'")),
              QStringLiteral("1"));
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    EXPECT_TRUE(mainWindowShown());
}

// A wait that fails on the way (an error inside it) did not see the completion signal.
TEST_F(FirstRunMainTest, AWaitThatFailsCountsAsNoCompletionSignal) {
    class FailingWait : public FakeServiceManager {
    public:
        long query(const QString& name, ServiceState& state) override {
            // Fails only while the waiting window is loaded. Queries before the wait behave
            // normally, so the start gets as far as the wait and the error arises inside it.
            if (Forms::isLoaded<frmWaitingPreMainForm>())
                throw std::runtime_error("the service manager went away");
            return FakeServiceManager::query(name, state);
        }
    };
    auto failing = std::make_unique<FailingWait>();
    failing->add(kMonitorServiceName, ServiceState::Stopped);
    // This destroys the fake that the fixture's "services" pointer refers to, so that pointer must
    // not be used in the rest of this test.
    platform().services = std::move(failing);
    answerCreate();
    RunDatabaseUpgradesHook = [] {
        MainConnection->execute(QStringLiteral("Drop table PrintCost"));
        return QString();
    };
    env.prompts().failOnUnexpected = false; // the error report and the message
    Main();

    // An error report may come along with the message looked for, so all the records are searched
    // and neither their number nor their order is fixed.
    bool told = false;
    for (const PromptRecord& r : env.prompts().records())
        told = told || r.text.startsWith(QStringLiteral("Tallyvane did not get the 'Completed' signal"));
    EXPECT_TRUE(told);
    EXPECT_EQ(scalar(env.programFolder() + QStringLiteral("DBLogs/plog.mdb"),
                     QStringLiteral("Select count(*) from sqlite_master where name='PrintCost'")),
              QStringLiteral("1"));
}

TEST_F(FirstRunMainTest, ANetworkFolderGetsTheAdviceAndTheServiceIsNotStarted) {
    ASSERT_TRUE(env.installDatabases());
    // The folder is absolute, so one more slash in front makes it start with "//". Linux resolves
    // it to the same folder, and the join succeeds while the path looks like a share.
    answerJoin(QStringLiteral("/") + env.dbFolder()); // "//...": the form a share takes
    services->add(kMonitorServiceName, ServiceState::Stopped);
    env.prompts().expect(Answer::Ok);
    Main();
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("Since you are joining a Tallyvane database that is over the network")));
    EXPECT_TRUE(DBFolder.startsWith(QStringLiteral("//")));
    // The service is registered and stopped, so a start would have been possible; for a network
    // folder it must not even be tried.
    EXPECT_EQ(services->calls.filter(QStringLiteral("start")).size(), 0);
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    EXPECT_TRUE(mainWindowShown());
}

TEST_F(FirstRunMainTest, JoiningAnOlderDatabaseShowsTheUpgradeNotice) {
    // The version is what the upgrade hook returns. "5.5" brings the upgrade notice; " 5.7 " does
    // not, so the surrounding blanks do not count; an empty text, with no version known, does not
    // either.
    const struct {
        const char* version;
        bool notice;
    } cases[] = {{"5.5", true}, {" 5.7 ", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        newProcess();
        ReleaseInstanceLock();
        // The previous round's Main stored its settings. Without removing the key, the next round
        // would count as a later start and show no first-run window.
        env.settings().deleteKey(RegRoot::LocalMachine, kSettings);
        ASSERT_TRUE(env.installDatabases());
        answerJoin(env.dbFolder());
        services->services.clear();
        services->add(kMonitorServiceName, ServiceState::Stopped);
        const QString version = QString::fromLatin1(c.version);
        RunDatabaseUpgradesHook = [this, version] {
            scheduleCompletion();
            return version;
        };
        QString noticeText;
        // Keeps the last text seen while the first-run window was visible. Main closes that window
        // before it returns, so the label cannot be read afterwards.
        env.clock().onProcessEvents = [&] {
            if (Forms::isLoaded<frmFirstRun>() && Forms::get<frmFirstRun>().isVisible())
                noticeText = Forms::get<frmFirstRun>().lblFirstWait->text();
        };
        Main();
        env.clock().onProcessEvents = nullptr;
        EXPECT_EQ(noticeText, c.notice ? QStringLiteral("Upgrading old database format")
                                       : QStringLiteral("Connecting to Existing Tallyvane Database"));
        EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    }
}

TEST_F(FirstRunMainTest, AFirstRunWhoseDatabaseFailsStillClosesTheNotice) {
    // The joined database is damaged: it cannot be opened.
    ASSERT_TRUE(env.installDatabases());
    env.modals().expect<frmJoinOrCreateDB>([this](frmJoinOrCreateDB& d) {
        d.optCreateJoin[1]->click();
        d.txtDBLocation->setText(env.dbFolder());
        d.cmdContinue_Click();
        // Damaged only after the dialog has accepted the location, so that the choice is made on a
        // sound database and the fault first shows when Main opens it.
        QFile f(plog());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    });
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    Main();
    EXPECT_FALSE(Forms::isLoaded<frmFirstRun>());
    EXPECT_TRUE(mainWindowShown());
    // Even on a first run the welcome is left out when the database could not be opened.
    EXPECT_FALSE(welcomed);
}

// --- the welcome ---------------------------------------------------------------------------------------------------

TEST_F(MainTest, WelcomeOnTheFirstRunOrWhenTheRowAsksForIt) {
    installed();
    DBFolder = env.dbFolder();
    MachineName = QStringLiteral("PRINTSRV");
    OpenDatabase();
    int welcomes = 0;
    InitialWelcomeSetupHook = [&] { ++welcomes; };
    const struct {
        const char* welcome;
        const char* marker;
        int shown;
    } cases[] = {{"1", "0", 1}, {"0", "0", 0}, {"Null", "0", 0}, {"0", "1", 1}, {"'1'", "0", 1}};
    // Either source is enough: the row's Welcome or a first-run marker of "1". Null counts as 0,
    // and the text '1' counts like the number, as the last case shows.
    for (const auto& c : cases) {
        MainConnection->execute(QStringLiteral("Delete from StartUp"));
        MainConnection->execute(
            QStringLiteral("Insert into StartUp (MName, Welcome) values ('PRINTSRV', %1)").arg(c.welcome));
        FirstRunMarker = QString::fromLatin1(c.marker);
        welcomes = 0;
        CheckWelcome();
        EXPECT_EQ(welcomes, c.shown) << c.welcome << " " << c.marker;
    }
    // With the connection closed not even the first-run marker brings the welcome.
    MainConnection->close();
    FirstRunMarker = QStringLiteral("1");
    welcomes = 0;
    CheckWelcome();
    EXPECT_EQ(welcomes, 0);
}

// The welcome as the report screen registers it: the row decides, and a box cleared keeps it away.
TEST_F(MainTest, TheRegisteredWelcomeFollowsTheRowAndStaysAwayOnceCleared) {
    installed();
    Main(); // makes this server's row, which asks for the welcome
    // Adds up both kinds of welcome, with and without recorded jobs. A result of 1 therefore means
    // exactly one pop-up, whichever it is.
    auto shown = [] { return int(Forms::isLoaded<frmPopUpWelcome>()) + int(Forms::isLoaded<frmPopUpUnWelcome>()); };
    EXPECT_EQ(shown(), 1);
    const struct {
        const char* welcome;
        int shown;
    } cases[] = {{"1", 1}, {"0", 0}, {"Null", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.welcome);
        newProcess();
        exec(plog(), QStringLiteral("Update StartUp set Welcome = %1").arg(QLatin1String(c.welcome)));
        Main();
        EXPECT_EQ(shown(), c.shown);
    }
    // Shown again, closed with its box cleared (the console ends with it open): the next start shows none.
    newProcess();
    exec(plog(), QStringLiteral("Update StartUp set Welcome = 1"));
    Main();
    ASSERT_TRUE(Forms::isLoaded<frmPopUpUnWelcome>());
    Forms::get<frmPopUpUnWelcome>().cboxShowWelcome->setChecked(false);
    // Unloading the forms is what stores the cleared box: the row still held 1 before, and the
    // check after this reads 0 from the file.
    newProcess();
    EXPECT_EQ(scalar(plog(), QStringLiteral("Select Welcome from StartUp")), QStringLiteral("0"));
    Main();
    EXPECT_EQ(shown(), 0);
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(FirstRunMainTest, TheFirstRunEndsOnTabTwoBesideTheWelcome) {
    // The fixture's SetUp put a flag in place of the welcome hook; registering again restores the
    // real one, so "welcomed" says nothing in this test.
    RegisterReportScreen(); // the welcome as the console has it
    answerCreate();
    services->add(kMonitorServiceName, ServiceState::Stopped).startTakes = 1;
    RunDatabaseUpgradesHook = [this] {
        scheduleCompletion();
        return QString();
    };
    Main();
    EXPECT_TRUE(env.prompts().records().empty());
    // A new database has no jobs yet: the no-data welcome, with "<Special> Everyone" ticked on tab 2.
    ASSERT_TRUE(Forms::isLoaded<frmPopUpUnWelcome>());
    EXPECT_TRUE(Forms::get<frmPopUpUnWelcome>().isVisible());
    EXPECT_FALSE(Forms::isLoaded<frmPopUpWelcome>());
    frmGenerateReports& s = Forms::get<frmGenerateReports>();
    EXPECT_EQ(s.SelectedTab(), 2);
    ASSERT_EQ(s.GroupItems(1).checkedCount(), 1);
    frmMainMenu& main = Forms::get<frmMainMenu>();
    // The pop-up stands beside the main window and must not block it: window, report menu and
    // toolbar button all stay usable.
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(main.mnuReports->isEnabled());
    EXPECT_TRUE(main.ToolbarButton(1)->isEnabled());
}

// --- the component check -------------------------------------------------------------------------------------------

class RequiredFilesTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        // These tests call CheckRequiredFiles directly and never run Main, so they need the
        // accepted service version but no handling of the instance lock.
        env.systemInfo().fileVersions[env.programFolder() + QStringLiteral("spoolward")] = QStringLiteral("5.7.0.4");
    }
};

TEST_F(RequiredFilesTest, AllPresentAndRecentShowsNothing) {
    EXPECT_TRUE(CheckRequiredFiles());
    EXPECT_TRUE(env.prompts().records().empty());
    // 4.0 against the required 3.32.0: the higher first number decides, although 0 is below 32.
    env.systemInfo().dataAccess = QStringLiteral("4.0"); // a newer first number, whatever the second
    EXPECT_TRUE(CheckRequiredFiles());
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(RequiredFilesTest, FindingsAndTheirMessage) {
    // The expected texts are put together from these parts. An outdated database library brings
    // the data-access text in place of the general one, even when another file is missing too, as
    // the last case shows.
    const QString general =
        QStringLiteral("Tallyvane has detected that your system is missing or has outdated files.\r\nPlease reinstall "
                       "Tallyvane 5.7 and ensure no other programs are running.\r\n\r\n");
    const QString dataAccess = QStringLiteral(
        "Some of the outdated or missing files are MDAC components.\r\nThese components are part of your operating "
        "system and should only be updated by running through the Tallyvane installation routine or installing MDAC "
        "separately.\r\nTallyvane 5.7 Requires MDAC 2.7 Refresh 1.\r\nPlease either reinstall Tallyvane ensuring "
        "that nothing else is running and/or obtain MDAC 2.7 or higher directly from Microsoft(R)\r\n\r\n");
    const QString list = QStringLiteral("Missing and/or Oudated File(s):");
    auto spoolward = [](TestEnv& e) { return e.programFolder() + QStringLiteral("spoolward"); };

    const struct {
        const char* label;
        std::function<void(TestEnv&)> arrange;
        QString text; // "": nothing shown
    } cases[] = {
        {"service missing", [&](TestEnv& e) { QFile::remove(spoolward(e)); },
         general + list + QStringLiteral("\r\nMissing-->spoolward (5.7.0.0)")},
        {"template missing", [](TestEnv& e) { QFile::remove(e.programFolder() + QStringLiteral("tstat.mdb")); },
         general + list + QStringLiteral("\r\nMissing-->tstat.mdb")},
        {"languages missing",
         [](TestEnv& e) { QDir(e.programFolder() + QStringLiteral("Languages")).removeRecursively(); },
         general + list + QStringLiteral("\r\nMissing-->Languages")},
        {"service version unreadable", [&](TestEnv& e) { e.systemInfo().fileVersions.remove(spoolward(e)); },
         general + list + QStringLiteral("\r\nOudated Version-->spoolward Req=5.7.0.0 Current=unknown")},
        {"service older", [&](TestEnv& e) { e.systemInfo().fileVersions[spoolward(e)] = QStringLiteral("5.6.9.9"); },
         general + list + QStringLiteral("\r\nOudated Version-->spoolward Req=5.7.0.0 Current=5.6.9.9")},
        {"only the first two numbers count",
         [&](TestEnv& e) { e.systemInfo().fileVersions[spoolward(e)] = QStringLiteral("5.7"); }, QString()},
        {"database library older (8 < 32)", [](TestEnv& e) { e.systemInfo().dataAccess = QStringLiteral("3.8.11"); },
         dataAccess + list + QStringLiteral("\r\nOudated Version-->libsqlite3.so.0 Req=3.32.0 Current=3.8.11")},
        {"both, in list order",
         [&](TestEnv& e) {
             // Both findings at once: the removed service is listed as missing, and the empty
             // library version appears as "Current=unknown". The order in the message is that of
             // the check's own list, not that of this code.
             QFile::remove(spoolward(e));
             e.systemInfo().dataAccess = QString();
         },
         dataAccess + list +
             QStringLiteral("\r\nMissing-->spoolward (5.7.0.0)\r\nOudated Version-->libsqlite3.so.0 Req=3.32.0 "
                            "Current=unknown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestEnv e; // a program folder of its own for each case
        e.systemInfo().fileVersions[spoolward(e)] = QStringLiteral("5.7.0.4");
        c.arrange(e);
        // An empty expected text means no finding: the check must pass without a question, so no
        // answer is prepared.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(CheckRequiredFiles());
            EXPECT_TRUE(e.prompts().records().empty());
            continue;
        }
        // Yes accepts the findings: the check returns true and the program goes on. The declining
        // answer is covered by the next test.
        e.prompts().expect(Answer::Yes);
        EXPECT_TRUE(CheckRequiredFiles());
        ASSERT_EQ(e.prompts().records().size(), 1u);
        EXPECT_EQ(e.prompts().last().title, QStringLiteral("Missing or Outdated File(s)"));
        EXPECT_EQ(e.prompts().last().buttons, Buttons::YesNo);
        EXPECT_EQ(e.prompts().last().text, c.text + QStringLiteral("\r\n\r\nContinue running Tallyvane anyway?"));
        EXPECT_FALSE(e.programEnd().ended);
    }
}

TEST_F(RequiredFilesTest, NoEndsTheProgram) {
    QFile::remove(env.programFolder() + QStringLiteral("tplog.mdb"));
    env.prompts().expect(Answer::No);
    // False tells the caller to stop, and the program end is requested as well; both are checked.
    EXPECT_FALSE(CheckRequiredFiles());
    EXPECT_TRUE(env.programEnd().ended);
}

} // namespace
} // namespace tv::startuptest
