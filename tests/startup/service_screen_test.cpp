// The service screen on the fake service manager and the virtual clock, and once with the real service,
// spoolward: the status shown, start, stop with its handshake, and the services console.
#include "support/FakeServiceManager.h"
#include "support/RealService.h"
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "windows/frmWaiting.h"
#include "platform/LinuxServiceManager.h"
#include "startup/MenuScreens.h"
#include "startup/frmMainMenu.h"
#include "startup/frmServiceControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <optional>

using namespace tv;

namespace {

// Drives the service screen tick by tick: a test stops the screen's own timer, moves the clock,
// calls the timer handler and reads the labels and buttons. Two sources feed the status shown, the
// service manager's state and the machine's row in the Services table, which also carries the stop
// handshake. The start and stop tests run tables of cases through one fixture, so leftovers in the
// fake, the row and the prompt records are cleared between cases. The last fixture swaps in a real
// clock and a real process, where waiting takes real time.
const QString kName = QStringLiteral("Tallyvane");

// Shared tail of four of the messages below. The tests compare whole texts, so the double spaces
// between sentences count.
const QString k282 = QStringLiteral(
    "You might try stopping and restarting the service from the Control Panel Applet.  If you are unable to Stop and "
    "Start the Tallyvane Service from there you probably do not have permission to start and stop services.  You "
    "will need the appropriate permissions in order for the scheduled changes to take effect.");
const QString kStartFailed = QStringLiteral("Error Starting Tallyvane Service.  ") + k282;
const QString kSlowStart = QStringLiteral("Tallyvane Service taking a while to restart.  ") + k282;
// Stands alone, without the shared tail. It is expected when the stop cannot even query the
// service's state.
const QString kNoCommunication =
    QStringLiteral("Error communicating with the Tallyvane Service.  Please go to the Control Panel - Services Applet "
                   "and attempt stopping/starting service from there.");
const QString kStopFailed = QStringLiteral("Error Stopping Tallyvane Service.  ") + k282;
const QString kSlowStop = QStringLiteral("Taking Long Time to stop Tallyvane Service.  ") + k282;

// Objects released with deleteLater are destroyed only when their DeferredDelete event is
// delivered. No event loop runs between tests, so the events are sent by hand; a null receiver
// means those of all objects.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void unloadAll() {
    // Held by value, so unloading a form cannot change the list being walked. The walk goes from
    // the back, taking the later entries first.
    const auto forms = Forms::loadedForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        Forms::unload(**it);
    processDeletes();
}

class ServiceScreenTest : public EnvTest {
protected:
    // The order matters: the database files and the folder come before OpenDatabase, and the fake
    // manager is in place before the main menu, from which the screen is opened.
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        // The apostrophe is deliberate: SQL built from this name works only if the quote is
        // doubled, as the helpers below do in their where clauses.
        MachineName = QStringLiteral("O'Brien-PC");
        NeverSendErrors = true;
        OpenDatabase();
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
        // The baseline for the tests: with -1 in Shutdown a running service is shown as plain
        // "Running".
        setServices(QStringLiteral("Shutdown=-1"));
        auto sm = std::make_unique<FakeServiceManager>();
        // Taken before the move, which leaves sm empty. The platform owns the fake from then on,
        // and this pointer is only for setting it up and inspecting it.
        services = sm.get();
        platform().services = std::move(sm);
        main = &Forms::get<frmMainMenu>();
        main->show();
    }
    void TearDown() override {
        // A hook may capture a test's locals by reference, and those are gone by now, so it is
        // dropped before unloading can process events.
        env.clock().onProcessEvents = nullptr;
        unloadAll();
    }

    // The text goes into the set clause as it is, so several columns can be given at once, as in
    // "StopPending=0, StopAck=0". It only updates: with the row deleted it changes nothing.
    void setServices(const QString& assignments) {
        StatConnection->execute(QStringLiteral("Update Services set ") + assignments +
                                QStringLiteral(" where MName='O''Brien-PC'"));
    }
    // Reads the column back as text, so a stored 1 is compared with "1".
    QString servicesValue(const QString& column) {
        db::Recordset rs = StatConnection->query(QStringLiteral("Select ") + column +
                                                 QStringLiteral(" from Services where MName='O''Brien-PC'"));
        return rs.value(0).toString();
    }
    // Opened from its menu item; the test drives the timer itself.
    frmServiceControl& openScreen() {
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_TRUE(main->mnuServiceManagement->isEnabled());
        main->mnuServiceManagement->trigger();
        frmServiceControl& s = Forms::get<frmServiceControl>();
        EXPECT_EQ(main->ActiveChild(), &s);
        // Without this a real timeout could add a tick between two steps of a test.
        s.Timer4Service->stop();
        return s;
    }
    // Past the first ten seconds, with the buttons usable.
    void pastChecking(frmServiceControl& s) {
        // Advancing the clock alone changes nothing on the screen; the tick after it is what
        // replaces "Checking" and enables the buttons.
        env.clock().advance(11);
        s.Timer4Service_Timer();
    }
    // True needs all three buttons, so a false result means at least one is disabled, not that all
    // are.
    bool buttonsEnabled(frmServiceControl& s) {
        return s.cmdStartService->isEnabled() && s.cmdStopService->isEnabled() && s.cmdServiceChange->isEnabled();
    }

    FakeServiceManager* services = nullptr;
    frmMainMenu* main = nullptr;
};

TEST_F(ServiceScreenTest, StatusFollowsTheServiceAndItsStartProgress) {
    services->add(kName, ServiceState::Running);
    setServices(QStringLiteral("Shutdown=1"));
    frmServiceControl& s = openScreen();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Checking"));
    EXPECT_EQ(s.lblInsertAccountName->text(), QStringLiteral("tallyvane"));
    // Brackets the end of "Checking": at 10.9 s it still stands, and 0.2 s later, at 11.1 s, it is
    // gone. That is why pastChecking advances 11 seconds and not 10.
    env.clock().advance(10.9);
    s.Timer4Service_Timer();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Checking"));
    EXPECT_FALSE(buttonsEnabled(s));
    env.clock().advance(0.2);
    s.Timer4Service_Timer();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Initializing"));
    EXPECT_TRUE(buttonsEnabled(s));

    // The Shutdown column refines the status only while the service runs: 1 gives "Initializing",
    // 0 "Starting", and -1 or NULL "Running". In the other states the manager's word is shown
    // whatever the column holds.
    struct Case {
        ServiceState state;
        const char* shutdown; // the column's new value; nullptr deletes the row
        QString expected;
    } cases[] = {
        {ServiceState::Running, "0", QStringLiteral("Starting")},
        {ServiceState::Running, "-1", QStringLiteral("Running")},
        {ServiceState::Running, "NULL", QStringLiteral("Running")},
        {ServiceState::Stopped, "1", QStringLiteral("Stopped")},
        {ServiceState::StartPending, "1", QStringLiteral("Start Pending")},
        {ServiceState::StopPending, "0", QStringLiteral("Stop Pending")},
        {ServiceState::Unknown, "1", QStringLiteral("Unknown")},
        {ServiceState::Running, nullptr, QStringLiteral("Running (progress unknown: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString() + " " + (c.shutdown ? c.shutdown : "no row"));
        services->service(kName).state = c.state;
        // The case that deletes the row has to stay last, since setServices cannot bring a deleted
        // row back for a case after it.
        if (c.shutdown)
            setServices(QStringLiteral("Shutdown=") + QLatin1String(c.shutdown));
        else
            StatConnection->execute(QStringLiteral("Delete from Services"));
        s.Timer4Service_Timer();
        // Only the start is compared, because the text for unknown progress goes on with details
        // after the colon.
        EXPECT_TRUE(s.lblServiceStatus->text().startsWith(c.expected)) << s.lblServiceStatus->text().toStdString();
    }
    // A status database that cannot be read shows in the status every second and is never counted as an error.
    StatConnection->close();
    for (int tick = 0; tick < 15; ++tick)
        s.Timer4Service_Timer();
    EXPECT_TRUE(s.lblServiceStatus->text().startsWith(QStringLiteral("Running (progress unknown: ")));
    EXPECT_EQ(UnhandledErrorCount, 0);
    EXPECT_FALSE(env.programEnd().ended);
}

// A compression or an upgrade holds stat.mdb: the tick's read gives up after a fraction of the tick (not the
// connection's 5 s) and the last known progress stays shown.
TEST_F(ServiceScreenTest, ALockedStatusDatabaseKeepsTheLastProgressAndDoesNotBlockTheTick) {
    services->add(kName, ServiceState::Running);
    setServices(QStringLiteral("Shutdown=0"));
    frmServiceControl& s = openScreen();
    // This tick reads Shutdown=0 and so sets "Starting", the progress that has to survive the
    // lock.
    pastChecking(s);
    ASSERT_EQ(s.lblServiceStatus->text(), QStringLiteral("Starting"));

    sqlite3* other = nullptr;
    // A second connection of its own, because a lock taken through StatConnection would not stand
    // in that connection's own way.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(env.dbFolder() + QStringLiteral("stat.mdb")).constData(), &other),
              SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first statement
    // that needs it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Real time, not the virtual clock: a wait for the lock happens inside SQLite, which knows
    // nothing of the test's clock.
    QElapsedTimer tick;
    tick.start();
    s.Timer4Service_Timer();
    const qint64 ms = tick.elapsed();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Starting"));
    // Two seconds is well under the connection's 5 s, so a tick that sat out the full wait fails
    // here.
    EXPECT_LT(ms, 2000) << "the tick waited for the lock";
    // The lock has to go before setServices below, whose update needs to write to the same file.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    setServices(QStringLiteral("Shutdown=-1"));
    s.Timer4Service_Timer();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Running"));
    EXPECT_EQ(UnhandledErrorCount, 0);
}

// Opened after a change to German, from the language file as built: the title, labels and buttons are German;
// the frame's caption takes no line of the file and the status words are no messages, so both stay English.
TEST_F(ServiceScreenTest, OpenedInGermanItsTextsComeFromTheLanguageFile) {
    services->add(kName, ServiceState::Running);
    // The language is loaded and made active before the screen is opened, since the texts are
    // checked as they stand after opening.
    ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));
    LanguageName = QStringLiteral("German");
    TranslationActive = true;
    frmServiceControl& s = openScreen();
    pastChecking(s);
    const std::pair<QString, QString> shown[] = {
        {s.windowTitle(), QStringLiteral("Tallyvane-Dienst")},
        {s.lblServiceStatusStatic->text(), QStringLiteral("Der aktuelle Status des Tallyvane-Dienstes ist => ")},
        {s.cmdStartService->text(), QStringLiteral("Dienst starten")},
        {s.cmdStopService->text(), QStringLiteral("Dienst beenden")},
        {s.fraServiceLabel->title(), QStringLiteral("Service Status")},
        {s.lblServiceStatus->text(), QStringLiteral("Running")},
    };
    for (const auto& [text, expected] : shown)
        EXPECT_EQ(text, expected);
    // These are globals that outlive the test; left in German they would change the texts later
    // tests compare.
    LanguageName = QStringLiteral("English");
    TranslationActive = false;
    TranslationEntries.clear();
    TranslatedMessages.clear();
}

TEST_F(ServiceScreenTest, AServiceThatCannotBeOpenedKeepsTheCommunicationErrorShown) {
    // Queued before opening, because with no service registered the message appears while the
    // screen loads.
    env.prompts().expect(Answer::Ok);
    frmServiceControl& s = openScreen();
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("Error - 1060"));
    EXPECT_EQ(s.lblInsertAccountName->text(), QStringLiteral("Insert Account Name"));
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral(" Error Communicating with Service"));
    // Registered later, it still is not the one opened at load.
    services->add(kName, ServiceState::Running);
    // The checking period still ends and the buttons become usable, though the error text stays.
    pastChecking(s);
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral(" Error Communicating with Service"));
    EXPECT_TRUE(buttonsEnabled(s));
}

TEST_F(ServiceScreenTest, StartCases) {
    // After a start the screen goes back to "Checking" with its buttons disabled, even if the
    // service was already running or did not come up in time. Only the refused start leaves status
    // and buttons as they were. For example, "starts in 3 s" must take at least 3 virtual seconds,
    // record a start call, give no message and then show "Checking".
    struct Case {
        const char* label;
        std::function<void(FakeServiceManager&)> setup;
        QString message; // "" for none
        bool startCalled;
        bool checkingAgain;
        double minSeconds; // how long the start waited at least
    } cases[] = {
        {"already running", [](FakeServiceManager& m) { m.add(kName, ServiceState::Running); }, QString(), false, true,
         0},
        {"starts in 3 s", [](FakeServiceManager& m) { m.add(kName, ServiceState::Stopped).startTakes = 3; }, QString(),
         true, true, 3},
        {"start refused",
         [](FakeServiceManager& m) { m.add(kName, ServiceState::Stopped).startResult = SVC_ACCESS_DENIED; },
         kStartFailed, true, false, 0},
        {"never runs", [](FakeServiceManager& m) { m.add(kName, ServiceState::Stopped).neverRuns = true; }, kSlowStart,
         true, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both are emptied: a start call recorded in an earlier case would satisfy the check on
        // calls in this one.
        services->services.clear();
        services->calls.clear();
        c.setup(*services);
        frmServiceControl& s = openScreen();
        pastChecking(s);
        ASSERT_TRUE(buttonsEnabled(s));
        // The click runs the whole start before it returns, message included, so the answer has to
        // be waiting beforehand.
        if (!c.message.isEmpty())
            env.prompts().expect(Answer::Ok);
        const int queriesBefore = services->queries;
        const qint64 before = env.clock().elapsedMs();
        s.cmdStartService->click();
        const double waited = (env.clock().elapsedMs() - before) / 1000.0;
        EXPECT_GE(waited, c.minSeconds);
        // For the longest case, 120 queries over 10 seconds means about 83 ms or more between
        // queries on average.
        EXPECT_LE(services->queries - queriesBefore, 120) << "the status loop sleeps between its queries";
        if (!c.message.isEmpty()) {
            EXPECT_EQ(env.prompts().last().text, c.message);
            EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
        }
        EXPECT_EQ(services->calls.contains(QStringLiteral("start Tallyvane")), c.startCalled);
        s.Timer4Service_Timer();
        // Compares two booleans, so it also fails if "Checking" appears where it is not expected.
        EXPECT_EQ(s.lblServiceStatus->text() == QLatin1String("Checking"), c.checkingAgain);
        EXPECT_EQ(buttonsEnabled(s), !c.checkingAgain);
        env.prompts().clearRecords();
    }
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(ServiceScreenTest, StartOfAServiceThatCannotBeOpenedFailsAfterFiveSeconds) {
    // Two answers, used in order: the first for the message at opening, the second for the failed
    // start.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    frmServiceControl& s = openScreen(); // "Error - 1060" for the account
    pastChecking(s);
    const qint64 before = env.clock().elapsedMs();
    s.cmdStartService->click();
    EXPECT_GE(env.clock().elapsedMs() - before, 5000);
    // With the line above this pins the wait to between 5 and 6 seconds, shorter than the 10
    // allowed to a service that was started but does not come up.
    EXPECT_LT(env.clock().elapsedMs() - before, 6000);
    EXPECT_EQ(env.prompts().last().text, kStartFailed);
}

TEST_F(ServiceScreenTest, StopCases) {
    struct Case {
        const char* label;
        std::function<void(FakeServiceManager&)> setup;
        bool answers;    // the service acknowledges the handshake after 1 s (only asked where it is running)
        QString message; // "" for none
        bool stopCalled;
        // Left empty where the status afterwards is not checked, as when queries fail.
        QString statusAfter;
        bool diesAfterClick = false; // the process is killed 0.7 s after the click, during the handshake
    } cases[] = {
        {"not running", [](FakeServiceManager& m) { m.add(kName, ServiceState::Stopped); }, false, QString(), false,
         QStringLiteral("Stopped")},
        {"stops in 2 s", [](FakeServiceManager& m) { m.add(kName, ServiceState::Running).stopTakes = 2; }, true,
         QString(), true, QStringLiteral("Stopped")},
        {"handshake unanswered", [](FakeServiceManager& m) { m.add(kName, ServiceState::Running).stopTakes = 1; },
         false, QString(), true, QStringLiteral("Stopped")},
        {"query fails",
         [](FakeServiceManager& m) {
             m.add(kName, ServiceState::Running);
             m.failQueries = true;
         },
         false, kNoCommunication, false, QString()},
        {"stop refused",
         [](FakeServiceManager& m) { m.add(kName, ServiceState::Running).stopResult = SVC_ACCESS_DENIED; }, true,
         kStopFailed, true, QStringLiteral("Running")},
        {"never stops", [](FakeServiceManager& m) { m.add(kName, ServiceState::Running).neverStops = true; }, true,
         kSlowStop, true, QStringLiteral("Stop Pending")},
        // Gone is stopped: the handshake ends at the next tick and the stop's "not active" is no error.
        {"killed during the handshake", [](FakeServiceManager& m) { m.add(kName, ServiceState::Running); }, false,
         QString(), true, QStringLiteral("Stopped"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        services->services.clear();
        services->calls.clear();
        // This switch belongs to the manager, not to a service, so clearing the services does not
        // reset it.
        services->failQueries = false;
        // A StopAck of 1 left by the previous case would pass for an immediate answer, and an old
        // StopPending would satisfy the check after the click.
        setServices(QStringLiteral("StopPending=0, StopAck=0"));
        c.setup(*services);
        frmServiceControl& s = openScreen();
        pastChecking(s);
        ASSERT_TRUE(buttonsEnabled(s));

        // What the operator sees while the stop waits; the timer keeps ticking.
        int waits = 0, framed = 0;
        // Runs each time the stop processes events while it waits. It ticks the screen, as the
        // live timer would, and counts the passes where the waiting window was up with its text
        // and both windows were disabled.
        env.clock().onProcessEvents = [&] {
            ++waits;
            s.Timer4Service_Timer();
            // isLoaded comes first because get would create the waiting window if it were not
            // there.
            if (Forms::isLoaded<frmWaiting>() && Forms::get<frmWaiting>().isVisible() &&
                Forms::get<frmWaiting>().lblInfo->text() ==
                    QLatin1String("Attempting to Stop the Tallyvane Service...") &&
                !s.isEnabled() && !main->isEnabled())
                ++framed;
        };
        QStringList callsAtAnswer;
        bool answered = false;
        // Plays the service's part, one second into the wait started by the click. The copy of the
        // calls taken at that moment shows later whether the stop had already been sent.
        if (c.answers)
            env.clock().after(1.0, [&] {
                setServices(QStringLiteral("StopAck=1"));
                callsAtAnswer = services->calls;
                answered = true;
            });
        if (c.diesAfterClick)
            env.clock().after(0.7, [&] { services->service(kName).state = ServiceState::Stopped; });
        if (!c.message.isEmpty())
            env.prompts().expect(Answer::Ok);
        const double clickedAt = env.clock().elapsedMs() / 1000.0;
        s.cmdStopService->click();
        if (c.diesAfterClick) {
            // The unanswered handshake must be cut short by the service's end at 0.7 s, so the
            // whole stop takes less than 2 s.
            EXPECT_LT(env.clock().elapsedMs() / 1000.0 - clickedAt, 2.0);
        }
        env.clock().onProcessEvents = nullptr;

        // Guards the comparison below, which would also hold if both counts were zero. Even the
        // case that is not running must wait at least once.
        EXPECT_GT(waits, 0);
        EXPECT_EQ(framed, waits) << "the waiting window is up and both windows are disabled throughout";
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
        EXPECT_TRUE(s.isEnabled());
        EXPECT_TRUE(main->isEnabled());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(env.prompts().last().text, c.message);
        }
        EXPECT_EQ(services->calls.contains(QStringLiteral("stop Tallyvane")), c.stopCalled);
        if (c.stopCalled) {
            // The screen itself wrote the 1, as the column was set to 0 before the click. It is
            // expected even where the manager then refuses the stop.
            EXPECT_EQ(servicesValue(QStringLiteral("StopPending")), QStringLiteral("1"));
            // Skipped where nobody acknowledged, since there is no moment of answer to compare
            // with.
            if (answered) {
                EXPECT_FALSE(callsAtAnswer.contains(QStringLiteral("stop Tallyvane"))) << "the request comes first";
            }
        }
        if (!c.statusAfter.isEmpty()) {
            s.Timer4Service_Timer();
            EXPECT_EQ(s.lblServiceStatus->text(), c.statusAfter);
        }
        env.prompts().clearRecords();
    }
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(ServiceScreenTest, ModifyServiceSaysWhenThereIsNoServicesConsole) {
    services->add(kName, ServiceState::Running);
    frmServiceControl& s = openScreen();
    pastChecking(s);
    const QString unable = QStringLiteral("Unable to locate the Services Applet.\r\nPlease open your services applet "
                                          "through your operating system.");
    // Two answers for two clicks: the message comes again as long as no console has been started.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    s.cmdServiceChange->click();
    s.cmdServiceChange->click();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(env.prompts().messageTexts(), (QStringList{unable, unable}));
    EXPECT_TRUE(env.shell().started.empty());

    // Where a console exists it is started; once one has started, a failed start passes silently.
    const QString windows = env.root() + QStringLiteral("windows");
    QDir().mkpath(windows + QStringLiteral("/system32"));
    // Opening for writing creates an empty file, which is enough for the screen to find a console.
    QFile(windows + QStringLiteral("/system32/services.msc")).open(QIODevice::WriteOnly);
    env.systemInfo().windowsFolder = windows;
    s.cmdServiceChange->click();
    // ASSERT, because the next lines index the first entry.
    ASSERT_EQ(env.shell().started.size(), 1u);
    EXPECT_EQ(env.shell().started[0].program, QStringLiteral("mmc.exe"));
    EXPECT_EQ(env.shell().started[0].args, QStringList{windows + QStringLiteral("/system32/services.msc")});
    env.shell().startResult = false;
    s.cmdServiceChange->click();
    // Still the two messages from the first clicks; the failed start added none.
    EXPECT_EQ(env.prompts().records().size(), 2u);
}

// The real service, started and stopped from the screen.
class ServiceScreenWithSpoolwardTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
        ASSERT_TRUE(env.installDatabases());
        // The service is a separate process that runs in real time, so waits on a virtual clock
        // would not give it time to act.
        platform().clock = std::make_unique<RealClock>();
        DBFolder = env.dbFolder();
        // Must match the --machine option below, so that the screen and the service use the same
        // Services row.
        MachineName = QStringLiteral("SPOOLTEST");
        // The service cannot see this process's DBFolder, so the folder is passed through a
        // machine setting, written before the service is set up.
        RealService::setMachineString(env, QStringLiteral("Software\\Tallyvane\\Settings"), QStringLiteral("DBPath"),
                                      env.dbFolder());
        service.emplace(env, kName, QStringLiteral("--machine SPOOLTEST --poll 0.1 --start-delay 0.1"));
        manager = &service->manager();
        OpenDatabase();
        ASSERT_TRUE(MainConnection->isOpen());
    }
    void TearDown() override {
        // The forms go first, while the manager is still there; resetting the service leaves the
        // manager pointer dangling.
        unloadAll();
        service.reset();
    }
    // The status after the first ten seconds, as the next tick shows it.
    QString statusNow(frmServiceControl& s) {
        // Moves the start of checking 11 s into the past instead of waiting that long. It is done
        // on each call because a start begins a new checking period. The tv:: keeps the call apart
        // from the C library's clock().
        s.CheckingSince = tv::clock().elapsedMs() - 11000;
        s.Timer4Service_Timer();
        return s.lblServiceStatus->text();
    }
    std::optional<RealService> service;
    LinuxServiceManager* manager = nullptr;
};

TEST_F(ServiceScreenWithSpoolwardTest, StartsAndStopsTheService) {
    frmServiceControl& s = Forms::get<frmServiceControl>();
    s.Timer4Service->stop();
    // The account depends on the machine running the test, so only an empty text and the
    // placeholder are ruled out.
    EXPECT_FALSE(s.lblInsertAccountName->text().isEmpty());
    EXPECT_NE(s.lblInsertAccountName->text(), QStringLiteral("Insert Account Name"));
    EXPECT_EQ(statusNow(s), QStringLiteral("Stopped"));

    s.cmdStartService->click();
    EXPECT_EQ(s.lblServiceStatus->text(), QStringLiteral("Stopped")) << "not refreshed until the next tick";
    QElapsedTimer t;
    t.start();
    // Polls in real time for up to 8 s. The check after the loop reads the status again, so a
    // timeout reports the text it was stuck at.
    while (statusNow(s) != QLatin1String("Running") && t.elapsed() < 8000)
        QThread::msleep(50);
    EXPECT_EQ(statusNow(s), QStringLiteral("Running")) << "the service completes its start sequence";

    s.cmdStopService->click();
    // No polling here: the click returns only after its wait for the service to stop.
    EXPECT_EQ(statusNow(s), QStringLiteral("Stopped"));
    // A pid of 0 means no process is left, which the status text alone would not prove.
    EXPECT_EQ(manager->pidOf(kName), 0);
    db::Recordset rs = StatConnection->query(QStringLiteral("Select StopAck from Services where MName='SPOOLTEST'"));
    EXPECT_EQ(rs.value(0).toInt(), 1) << "the service answered the request before it was stopped";
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

} // namespace
