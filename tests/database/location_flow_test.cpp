// The move of the database location, end to end on real database files: what each database holds afterwards,
// where the console and its service are, what the operator was told; and after every failure, the old location
// exactly as it was.
#include "location_fixture.h"

#include "core/ReusableCode.h"
#include "startup/MenuScreens.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QToolBar>

namespace tv::locationtest {
namespace {

// Runs moves of the database folder on real files and compares both databases, the stored DBPath,
// the service calls and the operator's messages with what each case should leave. A test first
// queues the answers the move will ask for, through env.prompts() and migrate or closeDialog, then
// calls apply, or applyOnScreen to go through the screen. It mostly ends in expectMovedTo or
// expectOldLocationKept. Both of these want exactly one stop and one start in the recorded service
// calls, so a test that moves more than once clears the calls in between. The tests at the end
// cover the main window's reset and the screen's own handling of folders and volumes.
const QString kJobs = QStringLiteral("Select UID, PrinterUsed from PrintJobs order by UID");
// Front Desk has two price conditions, which POrder 1 and 2 tell apart.
const QString kCosts = QStringLiteral("Select PrinterName, PricePerPage, POrder from PrintCost order by pkid");
// Five tables in one row, parted by slashes. group_concat over no rows gives NULL and NULL
// swallows the whole concatenation, so this query is of use only while each of the five tables has
// a row; otherwise the text is just "<null>".
const QString kGroups = QStringLiteral("Select (Select group_concat(GroupName) from CustomGroups) || '/' || (Select "
                                       "group_concat(GroupName || ':' || UserName) from CustomRelation) || '/' || "
                                       "(Select group_concat(GroupName) from GlobalGroups) || '/' || (Select "
                                       "group_concat(GroupName || ':' || UserName) from Relation) || '/' || (Select "
                                       "group_concat(PrinterName || ':' || BytesPerPage) from BPPA)");
const QString kReports = QStringLiteral("Select MemorizedReportName, SDateNum from MemorizedReports order by 1");
// Gives the number of this server's RegInfo rows and its StartUp colour: "1/255" with the
// fixture's settings, "1/12632256" with a newly made row, "0/none" once the server has been taken
// out.
const QString kThisServer = QStringLiteral("Select (Select count(*) from RegInfo where MName = 'PRINTSRV') || '/' || "
                                           "ifnull((Select BKColor from StartUp where MName = 'PRINTSRV'), 'none')");

// Adds a snapshot of the old location and the two possible outcomes of a move. The expect helpers
// use ASSERT, which on failure leaves the helper but not the test that called it.
class FlowTest : public LocationTest {
protected:
    // What must not change when a move does not happen.
    struct Before {
        // Covers plog.mdb only; stat.mdb, which holds the service flags, is not part of the
        // comparison.
        QStringList oldDump;
        QString dbPath;
    };
    // Take this after the test's own changes to the old database, or they would count as changes
    // made by the move.
    Before before() { return {dump(oldPlog()), dbPath()}; }
    // For a move that gave up after stopping the service: the data and DBPath are as in the
    // snapshot, both connections are back on the old files, and the service was started again. A
    // move refused before the stop does not fit here, since its list of service calls is empty.
    void expectOldLocationKept(const Before& b) {
        EXPECT_EQ(dump(oldPlog()).join(QLatin1Char('\n')).toStdString(),
                  b.oldDump.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(dbPath(), b.dbPath);
        EXPECT_EQ(DBFolder, env.dbFolder());
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        EXPECT_EQ(MainConnection->dataSource(), oldPlog());
        EXPECT_EQ(StatConnection->dataSource(), env.dbFolder() + QStringLiteral("stat.mdb"));
        EXPECT_EQ(services->service(QStringLiteral("Tallyvane")).state, ServiceState::Running);
        EXPECT_EQ(serviceCalls(), (QStringList{QStringLiteral("stop Tallyvane"), QStringLiteral("start Tallyvane")}));
        // The screen is looked at only if a test has loaded it, because screen() would load it
        // here and so check a fresh one.
        if (Forms::isLoaded<frmAccessSettings>()) {
            EXPECT_TRUE(screen().isEnabled());
        }
        EXPECT_TRUE(Forms::get<frmMainMenu>().isEnabled());
    }
    // The target must end in a slash, since the file names are appended to it as they are. What
    // was copied is not looked at here; each test checks that itself.
    void expectMovedTo(const QString& target) {
        EXPECT_EQ(dbPath(), target);
        EXPECT_EQ(DBFolder, target);
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        EXPECT_EQ(MainConnection->dataSource(), target + QStringLiteral("plog.mdb"));
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
        EXPECT_EQ(StatConnection->dataSource(), target + QStringLiteral("stat.mdb"));
        // The request to start has to be in the stat.mdb of the new folder, where this server
        // needs a Services row for it.
        EXPECT_EQ(text(target + QStringLiteral("stat.mdb"),
                       QStringLiteral("Select StartPending from Services where MName = 'PRINTSRV'")),
                  "1");
        EXPECT_EQ(serviceCalls(), (QStringList{QStringLiteral("stop Tallyvane"), QStringLiteral("start Tallyvane")}));
        if (Forms::isLoaded<frmAccessSettings>()) {
            EXPECT_TRUE(screen().isEnabled());
        }
        EXPECT_TRUE(Forms::get<frmMainMenu>().isEnabled());
        EXPECT_TRUE(Forms::get<frmMainMenu>().mnuToolbar->isEnabled());
    }
    QString messages() { return env.prompts().messageTexts().join(QStringLiteral("\n---\n")); }
    // The old folder as the fixture made it, open again.
    void resetOld() {
        // Both connections let go of the old files before fresh ones are put in their place. After
        // an earlier case they may also be open on that case's target.
        MainConnection.reset();
        StatConnection.reset();
        ASSERT_TRUE(env.installDatabases());
        fill(oldPlog());
        // An earlier case may have left DBPath and DBFolder on its own target, so both are set
        // back before OpenDatabase.
        setDBPath(env.dbFolder());
        DBFolder = env.dbFolder();
        OpenDatabase();
        CreateDatabaseTables(*MainConnection, false);
        // fill inserts no StartUp row, so this update has to wait until opening the database and
        // creating its tables have made one for PRINTSRV; earlier it would change nothing.
        exec(oldPlog(), QStringLiteral("Update StartUp set BKColor = '255', StopPending = '0' where MName = "
                                       "'PRINTSRV'"));
        // Whatever was recorded so far belongs to the case before.
        services->calls.clear();
    }
};

// The plain case: an empty folder, an old database no other server uses, both boxes ticked. The
// new database must hold the fixture's rows one for one, while the old one stays a full copy
// without this server's registration.
TEST_F(FlowTest, ANewDatabaseTakesEverythingAndTheOldOneLosesOnlyThisServer) {
    const QString target = folder(QStringLiteral("new place"));
    ASSERT_TRUE(QDir().mkpath(target));
    // Taken before the move, to be compared with the same dump afterwards.
    const QStringList oldBefore = dump(oldPlog());
    // The old stat.mdb's flags are cleared for every server.
    exec(env.dbFolder() + QStringLiteral("stat.mdb"), QStringLiteral("Insert into Services (MName, StartPending, "
                                                                     "StartAck, StopPending, StopAck) values "
                                                                     "('OTHER', 1, 1, 1, 1)"));
    migrate(true, true);
    applyOnScreen(target);
    EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
    expectMovedTo(target);

    const QString plog = target + QStringLiteral("plog.mdb");
    // Job 3 and its price condition carry a printer name with a quote in it, which would break any
    // statement that put the name in unescaped.
    EXPECT_EQ(text(plog, kJobs), "1|Front Desk;2|Plotter;3|O'Brien's");
    EXPECT_EQ(text(plog, kCosts), "Front Desk|0.1|1;Front Desk|0.2|2;Plotter|0.5|1;O'Brien's|0.3|1");
    EXPECT_EQ(text(plog, kGroups), "<Custom>Team/<Custom>Team:alice/<Global>Staff/<Global>Staff:bob/Front Desk:65000");
    EXPECT_EQ(text(plog, kReports), "Monthly|30");
    EXPECT_EQ(text(plog, QStringLiteral("Select * from mmrMonthly")), "1|Front Desk|<Custom>Team|0");
    EXPECT_EQ(text(plog, kThisServer), "1/255");

    // The old database keeps everything but this server's two rows.
    EXPECT_EQ(text(oldPlog(), kThisServer), "0/none");
    QStringList oldAfter = dump(oldPlog()), expected = oldBefore;
    // A dump line is a table's name, a colon and its rows, so each prefix takes out one whole
    // table. RegInfo and StartUp are the two the move is meant to change, and they were checked
    // through kThisServer just above.
    auto withoutServerRows = [](QStringList& d) {
        d.erase(std::remove_if(d.begin(), d.end(),
                               [](const QString& l) {
                                   return l.startsWith(QStringLiteral("RegInfo:")) ||
                                          l.startsWith(QStringLiteral("StartUp:"));
                               }),
                d.end());
    };
    withoutServerRows(oldAfter);
    withoutServerRows(expected);
    EXPECT_EQ(oldAfter, expected);
    EXPECT_EQ(
        text(env.dbFolder() + QStringLiteral("stat.mdb"),
             QStringLiteral("Select MName, StartPending, StartAck, StopPending, StopAck from Services order by 1")),
        "OTHER|0|0|0|0;PRINTSRV|0|0|0|0");
    // A new database: "Update Groups" is cleared, whatever the settings say.
    EXPECT_FALSE(Forms::get<frmMainMenu>().mnuResyncGroups->isChecked());
}

// Jobs follow the data box, prices and this server's settings the settings box. Closing the dialog
// does not call the move off: it goes ahead and takes neither.
TEST_F(FlowTest, TheDialogDecidesWhatANewDatabaseTakes) {
    struct Case {
        const char* name;
        // With closed set, the other two flags are not read, so their values in the last case have
        // no effect.
        bool closed, settings, data;
        std::string jobs, costs, thisServer;
    } cases[] = {
        {"data only", false, false, true, "1|Front Desk;2|Plotter;3|O'Brien's", "", "1/12632256"},
        {"settings only", false, true, false, "", "Front Desk|0.1|1;Front Desk|0.2|2;Plotter|0.5|1;O'Brien's|0.3|1",
         "1/255"},
        {"closed", true, true, true, "", "", "1/12632256"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The case's name is also its folder, so each case moves to a place of its own, two of
        // them with a space in the path.
        const QString target = folder(QString::fromLatin1(k.name));
        ASSERT_TRUE(QDir().mkpath(target));
        // Each case starts from the old folder again.
        resetOld();
        // Either way one answer is queued for the dialog that apply will open.
        if (k.closed)
            closeDialog();
        else
            migrate(k.settings, k.data);
        apply(target);
        EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
        expectMovedTo(target);
        const QString plog = target + QStringLiteral("plog.mdb");
        EXPECT_EQ(text(plog, kJobs), k.jobs);
        EXPECT_EQ(text(plog, kCosts), k.costs);
        // Without the settings, the row made for this server has the defaults.
        EXPECT_EQ(text(plog, kThisServer), k.thisServer);
    }
}

// The move on its own: what it asks of the windows around it, in order, with no window of the console involved.
TEST_F(FlowTest, AMoveAsksItsPortInTheOrderOfItsSteps) {
    // Stands in for the console's windows and writes down each call with its argument, so that one
    // text comparison covers both the steps and their order.
    struct RecordingPort : LocationPort {
        QStringList calls;
        MigrationChoice answer;
        void showPath(const QString& path) override { calls << QStringLiteral("path ") + path; }
        std::shared_ptr<void> holdMainWindow() override {
            calls << QStringLiteral("hold");
            // The pointer is null, yet a shared_ptr made with a deleter runs it when the last copy
            // goes. "release" is therefore recorded at the moment the move lets go of the main
            // window.
            return std::shared_ptr<void>(nullptr, [this](void*) { calls << QStringLiteral("release"); });
        }
        void showWaiting(const QString& caption) override { calls << QStringLiteral("wait ") + caption; }
        void hideWaiting() override { calls << QStringLiteral("unwait"); }
        void enableScreen(bool on) override { calls << (on ? QStringLiteral("on") : QStringLiteral("off")); }
        MigrationChoice askMigration() override {
            calls << QStringLiteral("ask");
            return answer;
        }
        void changeMenus() override { calls << QStringLiteral("menus"); }
        void resetMainWindow(bool newDatabase) override {
            calls << (newDatabase ? QStringLiteral("reset new") : QStringLiteral("reset joined"));
        }
    };
    const QString target = folder(QStringLiteral("ported"));
    ASSERT_TRUE(QDir().mkpath(target));
    RecordingPort port;
    // askMigration returns this at once, so no dialog opens and no answer has to be queued for
    // one.
    port.answer = {true, true, true};
    LocationChange change(port);
    // The path goes in without its final slash; the first recorded call, "path " with the full
    // target, shows that the move adds it before doing anything else.
    change.run(target.chopped(1));
    EXPECT_EQ(change.oldFolder(), env.dbFolder());
    EXPECT_FALSE(change.sourceIsShared());
    // The waiting window is gone before the migration question, so it does not cover the dialog.
    // The screen is switched off again for the second wait, and the main window is held from
    // before the service stops until after everything else is done.
    EXPECT_EQ(
        port.calls.join(QLatin1Char('\n')).toStdString(),
        QStringList({QStringLiteral("path ") + target, QStringLiteral("hold"),
                     QStringLiteral("wait Stopping Service Database Activity"), QStringLiteral("off"),
                     QStringLiteral("unwait"), QStringLiteral("ask"), QStringLiteral("wait Migrating Database..."),
                     QStringLiteral("off"), QStringLiteral("unwait"), QStringLiteral("wait Creating Database..."),
                     QStringLiteral("reset new"), QStringLiteral("on"), QStringLiteral("menus"),
                     QStringLiteral("wait Starting Database connections"), QStringLiteral("unwait"),
                     QStringLiteral("on"), QStringLiteral("release")})
            .join(QLatin1Char('\n'))
            .toStdString());
    EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
    EXPECT_EQ(dbPath(), target);
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), kJobs), "1|Front Desk;2|Plotter;3|O'Brien's");
    EXPECT_EQ(serviceCalls(), (QStringList{QStringLiteral("stop Tallyvane"), QStringLiteral("start Tallyvane")}));
}

// The dialog object outlives a move, so its request flag must be cleared for the next one while
// its boxes keep their state. A flag left over from the first move would make the second migrate
// without being asked.
TEST_F(FlowTest, TheDialogStaysLoadedAndStartsUnrequestedEachTime) {
    const QString target = folder(QStringLiteral("again"));
    ASSERT_TRUE(QDir().mkpath(target));
    migrate(false, true);
    apply(target);
    frmMigrateDatabase& d = Forms::get<frmMigrateDatabase>();
    EXPECT_TRUE(Forms::isLoaded<frmMigrateDatabase>());
    EXPECT_FALSE(d.cboxSettings->isChecked());
    EXPECT_TRUE(d.cboxDeleteDatabase->isChecked());
    // This answer leaves Migrate unpressed, so the second move must take nothing along.
    env.modals().answer<frmMigrateDatabase>([](frmMigrateDatabase& shown) {
        EXPECT_FALSE(shown.MigrateRequested);
        EXPECT_FALSE(shown.cboxSettings->isChecked()) << "the boxes as the operator left them";
    });
    // The old plog.mdb now counts as an existing database, but the first move took PRINTSRV off
    // its roster and nothing is migrated into it. Neither the roster question nor the migration
    // notice comes up, and no prompt is queued.
    apply(env.dbFolder());
    EXPECT_FALSE(d.MigrateRequested);
    EXPECT_EQ(dbPath(), env.dbFolder());
}

// A modal dialog still lets events reach the rest of the program, so Apply can be called again
// while the first move waits for its answer.
TEST_F(FlowTest, APressWhileTheMoveWaitsDoesNothing) {
    const QString target = folder(QStringLiteral("once"));
    ASSERT_TRUE(QDir().mkpath(target));
    int shown = 0;
    env.modals().answer<frmMigrateDatabase>([&](frmMigrateDatabase& d) {
        ++shown;
        // A second move started here would open the dialog once more and bring shown to 2.
        screen().cmdApply_Click();
        // The boxes stay as the dialog opens them, and that already brings the three jobs along,
        // as the count at the end shows.
        d.cmdMigrate_Click();
    });
    applyOnScreen(target);
    EXPECT_EQ(shown, 1);
    expectMovedTo(target);
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintJobs")), "3");
}

// With no usable old database there is nothing to ask about or to copy, but the operator must
// still be able to get to a new one.
TEST_F(FlowTest, AnOldDatabaseThatFailedToOpenGetsNoDialogAndIsNotCleanedUp) {
    // The closed connection and the flag together are the state this test needs; the file itself
    // is intact and can be read again below.
    MainConnection->close();
    DBConnectFailed = true;
    const QString target = folder(QStringLiteral("rescue"));
    ASSERT_TRUE(QDir().mkpath(target));
    apply(target);
    EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
    expectMovedTo(target);
    EXPECT_FALSE(DBConnectFailed);
    // After an ordinary move this would be "0/none".
    EXPECT_EQ(text(oldPlog(), kThisServer), "1/255") << "the old database was not touched";
    // Its stat.mdb keeps the stop request: it is not reset when the old database could not be opened.
    EXPECT_EQ(text(env.dbFolder() + QStringLiteral("stat.mdb"),
                   QStringLiteral("Select StopPending from Services where MName = 'PRINTSRV'")),
              "1");
}

// Runs three joins in a row, each starting where the last one ended. An empty roster brings no
// question, one server has a wording of its own, and two or more are given as a number.
TEST_F(FlowTest, JoiningAsksAboutTheRosterAndAddsThisServer) {
    struct Case {
        QStringList roster;
        std::optional<QString> question; // start of the question, none for an empty roster
    } cases[] = {{{}, std::nullopt},
                 {{QStringLiteral("ALPHA")}, QStringLiteral("There is currently 1 server")},
                 {{QStringLiteral("BETA"), QStringLiteral("ALPHA")},
                  QStringLiteral("Number of servers reporting to "
                                 "this Tallyvane Database:2")}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.roster.join(QLatin1Char(',')).toStdString());
        const QString target = existing(QStringLiteral("shared%1").arg(++n), k.roster);
        services->calls.clear();
        env.prompts().clearRecords();
        // Prompts are answered in the order queued: the roster question comes before the move, the
        // notice about the existing database after the dialog.
        if (k.question)
            env.prompts().expect(Answer::Yes);
        env.prompts().expect(Answer::Ok); // migrating into an existing database
        migrate(true, true);
        // Ticked beforehand, because a move to a new database would clear it.
        Forms::get<frmMainMenu>().mnuResyncGroups->setChecked(true);
        apply(target);
        if (k.question) {
            EXPECT_TRUE(env.prompts().records().front().text.startsWith(*k.question));
        }
        EXPECT_EQ(env.prompts().last().title, QStringLiteral("Migrating into existing database"));
        expectMovedTo(target);
        // This server is added to those already there and replaces none of them: the third case
        // must give ALPHA;BETA;PRINTSRV.
        QStringList roster = k.roster;
        roster << QStringLiteral("PRINTSRV");
        std::sort(roster.begin(), roster.end());
        EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), QStringLiteral("Select MName from RegInfo order by 1")),
                  roster.join(QLatin1Char(';')).toStdString());
        EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), kThisServer), "1/255");
        // A joined database leaves "Update Groups" as the settings have it.
        EXPECT_TRUE(Forms::get<frmMainMenu>().mnuResyncGroups->isChecked());
        // The next case moves away from here: this server's rows come along.
    }
}

// Both refusals come after the service was stopped, so keeping everything includes starting it
// again on the old folder.
TEST_F(FlowTest, DecliningAJoinOrAnUpgradeKeepsEverything) {
    const QString target = existing(QStringLiteral("theirs"), {QStringLiteral("ALPHA")});
    const QStringList theirs = dump(target + QStringLiteral("plog.mdb"));
    const Before b = before();
    // No dialog answer is queued: a No to the roster question ends the move before the migration
    // is asked about.
    env.prompts().expect(Answer::No);
    applyOnScreen(target);
    expectOldLocationKept(b);
    EXPECT_EQ(screen().fldAccessPath->text(), target) << "the typed path stays";
    EXPECT_EQ(dump(target + QStringLiteral("plog.mdb")), theirs);

    // The same folder with an older database, the upgrade declined.
    exec(target + QStringLiteral("plog.mdb"), QStringLiteral("Update Upd set complete = 13"));
    // expectOldLocationKept is used a second time and wants the stop and start of this attempt
    // alone.
    services->calls.clear();
    env.prompts().expect(Answer::No);
    applyOnScreen(target);
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("The database location you have selected contains an older database format.")));
    expectOldLocationKept(b);
}

// The one path that changes the stored location without starting the service again: the program
// ends here, and the older database is left for the next start.
TEST_F(FlowTest, AnOlderDatabaseAcceptedIsRecordedAndTheProgramEndsWithTheServiceStopped) {
    const QString target = existing(QStringLiteral("older"), {});
    // A database with no Upd table is also taken for an older one.
    exec(target + QStringLiteral("plog.mdb"), QStringLiteral("Drop table Upd"));
    env.prompts().expect(Answer::Yes).expect(Answer::Ok);
    apply(target);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("The database location has been changed")));
    EXPECT_EQ(env.prompts().last().icon, Icon::Information);
    EXPECT_TRUE(env.programEnd().ended);
    EXPECT_EQ(dbPath(), target);
    // Only the stored setting moves; the running program keeps its old folder until it ends.
    EXPECT_EQ(DBFolder, env.dbFolder());
    EXPECT_EQ(services->service(QStringLiteral("Tallyvane")).state, ServiceState::Stopped);
    EXPECT_EQ(serviceCalls(), QStringList{QStringLiteral("stop Tallyvane")});
}

// Once another server is registered in the old database, its rows may belong to that server, so
// jobs and prices are picked by the printers of this machine.
TEST_F(FlowTest, ASharedOldDatabaseGivesOnlyThisMachinesPrintersJobsAndPrices) {
    exec(oldPlog(), QStringLiteral("Insert into RegInfo values ('OTHER')"));
    // Replaces the fixture's Front Desk. Jobs 1 and 2, on Front Desk and Plotter, must stay
    // behind, and the quote in this name has to survive the selection.
    env.spooler().printers = {QStringLiteral("O'Brien's")};
    const QString target = folder(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(target));
    migrate(true, true);
    apply(target);
    EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
    const QString plog = target + QStringLiteral("plog.mdb");
    EXPECT_EQ(text(plog, kJobs), "3|O'Brien's");
    EXPECT_EQ(text(plog, kCosts), "O'Brien's|0.3|1");
    EXPECT_EQ(text(plog, kGroups), "<Custom>Team/<Custom>Team:alice/<Global>Staff/<Global>Staff:bob/Front Desk:65000")
        << "groups and page counts are copied whole";
    EXPECT_EQ(text(plog, kReports), "Monthly|30");
}

// The listing works and finds nothing, which is a valid answer: the operator is told, no jobs or
// prices are taken, and the move is still made with the rest of the settings.
TEST_F(FlowTest, ASharedOldDatabaseOnAMachineWithoutPrintersGivesNoJobsAndNoPrices) {
    exec(oldPlog(), QStringLiteral("Insert into RegInfo values ('OTHER')"));
    env.spooler().printers = {};
    const QString target = folder(QStringLiteral("none"));
    ASSERT_TRUE(QDir().mkpath(target));
    migrate(true, true);
    env.prompts().expect(Answer::Ok).expect(Answer::Ok); // once for the jobs, once for the prices
    apply(target);
    for (const QString& m : env.prompts().messageTexts())
        EXPECT_TRUE(m.startsWith(QStringLiteral("Tallyvane was unable to locate any local printers.")));
    const QString plog = target + QStringLiteral("plog.mdb");
    EXPECT_EQ(text(plog, kJobs), "");
    EXPECT_EQ(text(plog, kCosts), "");
    EXPECT_EQ(text(plog, kReports), "Monthly|30");
    expectMovedTo(target);
}

// From a shared database only this machine's printers' jobs and prices go along: when the printers cannot be
// listed at all, which are this machine's is not known, and the move stops with nothing changed (where a listing
// that found no printer carries none of them, above).
TEST_F(FlowTest, PrintersThatCannotBeListedStopAMoveFromASharedDatabase) {
    exec(oldPlog(), QStringLiteral("Insert into RegInfo values ('OTHER')"));
    // The listing itself now fails, which is not the same as an empty list of printers.
    env.spooler().fail = true;
    struct Case {
        const char* name;
        bool join, data;
    } cases[] = {{"a new database, jobs and settings", false, true}, {"a joined one, settings only", true, false}};
    // The second case leaves the jobs out and still has to stop, because the prices are picked by
    // printer too.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString target = k.join ? existing(QStringLiteral("joined"), {}) : folder(QStringLiteral("new"));
        QDir().mkpath(target);
        const QStringList joinedBefore = k.join ? dump(target + QStringLiteral("plog.mdb")) : QStringList();
        const QStringList targetBefore = QDir(target).entryList(QDir::Files); // with the lock file of the dump
        const Before b = before();
        services->calls.clear();
        env.prompts().clearRecords();
        // One for the failed listing and one for the move that was given up. The joined database
        // has an empty roster, so no question comes before them.
        env.prompts().expect(Answer::Ok).expect(Answer::Ok);
        migrate(true, k.data);
        apply(target);
        const std::vector<PromptRecord>& shown = env.prompts().records();
        ASSERT_EQ(shown.size(), 2u) << messages().toStdString();
        EXPECT_EQ(shown[0].text, QStringLiteral("Error Enumerating Printers"));
        EXPECT_EQ(shown[0].icon, Icon::Critical);
        // The reason is repeated inside the move's own message, so this text alone tells what went
        // wrong and which database is in use.
        EXPECT_EQ(shown[1].text, QStringLiteral("The database could not be moved to ") + target +
                                     QStringLiteral(":\r\n\r\nError Enumerating Printers\r\n\r\nNothing was changed: "
                                                    "Tallyvane and its service go on with the database in ") +
                                     env.dbFolder() + QLatin1Char('.'));
        expectOldLocationKept(b);
        EXPECT_EQ(QDir(target).entryList(QDir::Files), targetBefore) << "what this move made is gone again";
        if (k.join) {
            EXPECT_EQ(dump(target + QStringLiteral("plog.mdb")), joinedBefore);
        }
    }
}

// A table of another kind in the joined database under a memorized report's table name (a printer's jobs that the
// collector stored there) is not the report's to drop: the report is not carried over, and the operator is told.
TEST_F(FlowTest, AReportIsNotCarriedOverATableOfAnotherKind) {
    const QString target = existing(QStringLiteral("collected"), {});
    const QString plog = target + QStringLiteral("plog.mdb");
    // The same table the collector would make for a printer called mmrMonthly; the name matches
    // the report's table and the columns do not.
    exec(plog, schema::PrinterJobTableDDL(QStringLiteral("mmrMonthly")));
    exec(plog, QStringLiteral("Insert into mmrMonthly (UID, PrintUser) values ('1:1', 'ann'), ('2:2', 'bob')"));
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    migrate(true, false);
    apply(target);
    expectMovedTo(target);
    const QStringList shown = env.prompts().messageTexts();
    ASSERT_EQ(shown.size(), 2) << messages().toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("The memorized report 'Monthly' was not carried over: the new database holds a "
                                       "table 'mmrMonthly' that is not a memorized report's, and it stays as it is."));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Since you are migrating into a previously created")));
    EXPECT_EQ(text(plog, QStringLiteral("Select UID, PrintUser from mmrMonthly")), "1:1|ann;2:2|bob");
    // The report's row is left out together with its table, or the joined database would list a
    // report whose table holds a printer's jobs.
    EXPECT_EQ(text(plog, kReports), "");
}

// Fills the joined database with rows that clash with the old ones in different ways and checks
// who wins for each table: its groups, prices, page sizes and report rows stay, while a report's
// table may be replaced.
TEST_F(FlowTest, WhatTheJoinedDatabaseHasPrevails) {
    const QString target = existing(QStringLiteral("theirs"), {QStringLiteral("ALPHA")});
    const QString plog = target + QStringLiteral("plog.mdb");
    // Differs from the fixture's group only in case and still counts as the same group, so Team is
    // not added beside it.
    exec(plog, QStringLiteral("Insert into CustomGroups values ('<Custom>TEAM')"));
    // One price for a printer shuts out all the old ones for it, whatever the case of the name:
    // neither 0.1 nor 0.2 of Front Desk is added, while Plotter and O'Brien's come over.
    exec(plog,
         QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, POrder) values ('front desk', 0.9, 1)"));
    exec(plog, QStringLiteral("Insert into BPPA values ('Front Desk', 1)"));
    exec(plog, QStringLiteral("Insert into MemorizedReports values ('Monthly', 1, 7, 0)"));
    exec(plog, QStringLiteral("Insert into MemorizedReports values ('Theirs', 1, 1, 0)"));
    exec(plog, schema::MemorizedReportTableDDL(QStringLiteral("Monthly")));
    // This row shows where the table comes from: it must be gone afterwards, with the old
    // database's Monthly row in its place.
    exec(plog, QStringLiteral("Insert into mmrMonthly values (9, 'Theirs', 'x', 0)"));
    exec(plog, schema::MemorizedReportTableDDL(QStringLiteral("Theirs")));
    // The old database's first job, equal in every column.
    exec(plog, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PagesPrinted) "
                              "values ('1', '2026-01-10 09:00:00', 'alice', 'Front Desk', 3)"));
    // The old database lost one report's table, and has a report no table can be named after.
    exec(oldPlog(), QStringLiteral("Insert into MemorizedReports values ('Lost', 1, 1, 0), ('Odd]Name', 1, 1, 0)"));
    // The old database has this row but no mmrTheirs table, so the move has nothing to put in
    // place of the one the joined database has.
    exec(oldPlog(), QStringLiteral("Insert into MemorizedReports values ('Theirs', 1, 2, 0)"));

    // In order: the roster question about ALPHA, the message about Odd]Name, and the notice about
    // the existing database.
    env.prompts().expect(Answer::Yes).expect(Answer::Ok).expect(Answer::Ok);
    migrate(true, true);
    apply(target);
    expectMovedTo(target);
    const QStringList shown = env.prompts().messageTexts();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The memorized report \"Odd]Name\" was not carried over")));
    EXPECT_EQ(text(plog, QStringLiteral("Select GroupName from CustomGroups")), "<Custom>TEAM");
    EXPECT_EQ(text(plog, kCosts), "front desk|0.9|1;Plotter|0.5|1;O'Brien's|0.3|1");
    EXPECT_EQ(text(plog, QStringLiteral("Select * from BPPA")), "Front Desk|1");
    EXPECT_EQ(text(plog, kJobs), "1|Front Desk;2|Plotter;3|O'Brien's") << "a job already there is not copied";
    // A report in both keeps its row here and takes the old table; one that lost its table there keeps its own.
    EXPECT_EQ(text(plog, kReports), "Monthly|7;Theirs|1");
    // The rows of the two databases are not mixed: the 9 of the joined one is gone.
    EXPECT_EQ(text(plog, QStringLiteral("Select * from mmrMonthly")), "1|Front Desk|<Custom>Team|0");
    EXPECT_EQ(text(plog, QStringLiteral("Select count(*) from sqlite_master where name = 'mmrTheirs'")), "1");
}

// The prices have to find a table to go into, so the move makes it before it copies them.
TEST_F(FlowTest, AJoinedDatabaseWithoutItsPriceTableGetsOneInTheMove) {
    // Its service, which would make the table, is stopped for the move.
    const QString target = existing(QStringLiteral("no prices"), {});
    exec(target + QStringLiteral("plog.mdb"), QStringLiteral("Drop table PrintCost"));
    env.prompts().expect(Answer::Ok);
    migrate(true, false);
    apply(target);
    expectMovedTo(target);
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), kCosts),
              "Front Desk|0.1|1;Front Desk|0.2|2;Plotter|0.5|1;O'Brien's|0.3|1");
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"),
                   QStringLiteral("Select count(*) from sqlite_master where name = 'PC_Printer'")),
              "1")
        << "made as the template makes it";
}

// The first move leaves the jobs, prices, groups and reports in the old database, so on the way
// back each of them meets its own twin and must be recognised. A copy that only added rows would
// end with six jobs instead of three.
TEST_F(FlowTest, MovingBackToADatabaseThatKeptEverythingDoublesNothing) {
    const QStringList tables = {kJobs, kCosts, kGroups, kReports, QStringLiteral("Select * from mmrMonthly")};
    QStringList before;
    // Read through the same queries as afterwards, so the order of the rows is compared too.
    for (const QString& q : tables)
        before << QString::fromStdString(text(oldPlog(), q));
    const QString away = folder(QStringLiteral("away"));
    ASSERT_TRUE(QDir().mkpath(away));
    migrate(true, true);
    apply(away);
    services->calls.clear();
    env.prompts().expect(Answer::Ok); // migrating into an existing database
    apply(env.dbFolder());
    expectMovedTo(env.dbFolder());
    for (int i = 0; i < tables.size(); ++i)
        EXPECT_EQ(text(oldPlog(), tables[i]), before[i].toStdString()) << tables[i].toStdString();
    EXPECT_EQ(text(oldPlog(), kThisServer), "1/255");
    // The database moved away from loses this server again, just as the first one did.
    EXPECT_EQ(text(away + QStringLiteral("plog.mdb"), kThisServer), "0/none");
}

// An old database without some of the settings tables: the others and the jobs are carried over, one message names
// what was missing, and the move is made.
TEST_F(FlowTest, SettingsTablesTheOldDatabaseLacksAreSkippedAndNamedOnce) {
    for (const char* table : {"BPPA", "CustomRelation"})
        exec(oldPlog(), QStringLiteral("Drop table %1").arg(QLatin1String(table)));
    const QString target = folder(QStringLiteral("new place"));
    ASSERT_TRUE(QDir().mkpath(target));
    migrate(true, true);
    // A single answer for two missing tables: they are gathered into one message.
    env.prompts().expect(Answer::Ok);
    apply(target);
    ASSERT_EQ(env.prompts().records().size(), 1u) << messages().toStdString();
    EXPECT_EQ(env.prompts().last().text.toStdString(),
              "These tables are missing from the old database, so nothing of them was carried over; everything "
              "else was: CustomRelation, BPPA");
    expectMovedTo(target);
    const QString plog = target + QStringLiteral("plog.mdb");
    EXPECT_EQ(text(plog, kJobs), "1|Front Desk;2|Plotter;3|O'Brien's");
    EXPECT_EQ(text(plog, kCosts), "Front Desk|0.1|1;Front Desk|0.2|2;Plotter|0.5|1;O'Brien's|0.3|1");
    // Counts are used because kGroups would be NULL with CustomRelation and BPPA empty. 1010 reads
    // as one custom group, no custom member, one global member and no page size; the two tables
    // themselves exist in the new database.
    EXPECT_EQ(text(plog, QStringLiteral("Select (Select count(*) from CustomGroups) || (Select count(*) from "
                                        "CustomRelation) || (Select count(*) from Relation) || (Select count(*) from "
                                        "BPPA)")),
              "1010");
    EXPECT_EQ(text(plog, kReports), "Monthly|30");
    EXPECT_EQ(text(plog, kThisServer), "1/255");
}

// Each failure after the service was stopped: the new folder as it was, the old location working.
TEST_F(FlowTest, AFailingCopyChangesNothingAnywhere) {
    // The cases fail at different depths: while jobs are copied into a new database, at the last
    // table of a joined one when the others have already been written and must be undone, and
    // before a new database exists at all.
    struct Case {
        const char* name;
        QString alter; // a statement on the old database
        bool join;
        QString reason;
    } cases[] = {
        {"a job column the new database lacks", QStringLiteral("Alter table PrintJobs add column Extra integer"), false,
         QStringLiteral("The column Extra of the table PrintJobs")},
        {"the last copy failing", QStringLiteral("Alter table StartUp add column Extra integer"), true,
         QStringLiteral("The column Extra of the table StartUp")},
        {"a missing template", QString(), false, QStringLiteral("Could not find file")},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetOld();
        // An empty alter marks the case without a template. The template goes after resetOld, so
        // the old database is whole and just the new one cannot be made.
        if (k.alter.isEmpty())
            QFile::remove(env.programFolder() + QStringLiteral("tplog.mdb"));
        else
            exec(oldPlog(), k.alter);
        const QString target = k.join ? existing(QStringLiteral("fail%1").arg(++n), {QStringLiteral("ALPHA")})
                                      : folder(QStringLiteral("fail%1").arg(++n));
        QDir().mkpath(target);
        // In the joined case plog.mdb was already opened to add ALPHA, so its lock file is in this
        // list and does not look like something the move left behind.
        const QStringList targetBefore = QDir(target).entryList(QDir::Files);
        const QStringList joinedBefore = k.join ? dump(target + QStringLiteral("plog.mdb")) : QStringList();
        // After the added column, which belongs to the state that must be kept.
        const Before b = before();
        services->calls.clear();
        env.prompts().clearRecords();
        // ALPHA is on the roster of the joined database, so its question comes before the failure;
        // a new database asks nothing.
        if (k.join)
            env.prompts().expect(Answer::Yes);
        env.prompts().expect(Answer::Ok);
        migrate(true, true);
        apply(target);
        const QString m = env.prompts().last().text;
        EXPECT_TRUE(m.startsWith(QStringLiteral("The database could not be moved to ") + target)) << m.toStdString();
        EXPECT_TRUE(m.contains(k.reason)) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QStringLiteral("Nothing was changed: Tallyvane and its service go on with the database "
                                              "in ") +
                               env.dbFolder() + QLatin1Char('.')));
        expectOldLocationKept(b);
        EXPECT_EQ(QDir(target).entryList(QDir::Files), targetBefore) << "what this move made is gone again";
        if (k.join) {
            EXPECT_EQ(dump(target + QStringLiteral("plog.mdb")), joinedBefore);
        }
    }
}

// A file called plog.mdb makes the folder look like one to join, and the error shows only on
// opening it. The file must not be overwritten with a new database either.
TEST_F(FlowTest, APlogThatIsNoDatabaseIsReportedAndNothingChanges) {
    const QString target = folder(QStringLiteral("junk"));
    ASSERT_TRUE(QDir().mkpath(target));
    QFile junk(target + QStringLiteral("plog.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("This is a note, not a database.");
    junk.close();
    const Before b = before();
    // Two messages come from the attempts to open the file and the third from the move itself.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok).expect(Answer::Ok);
    migrate(true, true);
    apply(target);
    const QStringList shown = env.prompts().messageTexts();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("ErrorCode:FAS:14")));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("ErrorCode:FAS:10")));
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("The database could not be moved to ")));
    expectOldLocationKept(b);
    QFile again(target + QStringLiteral("plog.mdb"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("This is a note, not a database."));
    // Nothing was made there (the lock file of the attempts to open it aside).
    QStringList files = QDir(target).entryList(QDir::Files);
    // Taken out of the list because opening leaves it there; any other extra file would fail the
    // comparison.
    files.removeAll(QStringLiteral("plog.ldb"));
    EXPECT_EQ(files, QStringList{QStringLiteral("plog.mdb")});
}

// A settings store that refuses to change DBPath, while taking its value written back unchanged.
class RefusingStore : public SettingsStore {
public:
    // Takes over the store it wraps, so the settings written before stay readable through it.
    // Calls other than setValue are passed straight on.
    explicit RefusingStore(std::unique_ptr<SettingsStore> inner) : inner_(std::move(inner)) {}
    bool keyExists(RegRoot r, const QString& k) override { return inner_->keyExists(r, k); }
    long createKey(RegRoot r, const QString& k) override { return inner_->createKey(r, k); }
    bool writable(RegRoot r) override { return inner_->writable(r); }
    long queryValue(RegRoot r, const QString& k, const QString& n, RegValue& out) override {
        return inner_->queryValue(r, k, n, out);
    }
    long setValue(RegRoot r, const QString& k, const QString& n, const RegValue& v) override {
        RegValue now;
        // Refuses only when a DBPath is already stored and the new text differs. Writing the
        // current folder back succeeds, so a trial write of the old value does not reveal the
        // refusal; writing the target gives REG_ACCESS_DENIED.
        if (n.compare(QStringLiteral("DBPath"), Qt::CaseInsensitive) == 0 &&
            inner_->queryValue(r, k, n, now) == REG_OK && now.text != v.text)
            return REG_ACCESS_DENIED;
        return inner_->setValue(r, k, n, v);
    }
    long deleteKey(RegRoot r, const QString& k) override { return inner_->deleteKey(r, k); }

private:
    std::unique_ptr<SettingsStore> inner_;
};

// The same message has to come at two moments: before the service is stopped, when nothing can be
// written, and at the end of the move, when the new value alone is refused and the copies are
// already made.
TEST_F(FlowTest, ARefusedLocationSettingKeepsEverything) {
    // Machine settings that cannot be written at all: found before the service is touched.
    const QString target = existing(QStringLiteral("theirs"), {});
    const Before b = before();
    // Without write permission on the folder, no settings file can be created or replaced in it.
    QFile::setPermissions(env.machineDir(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    env.prompts().expect(Answer::Ok);
    apply(target);
    // Put back before the second half, which needs settings that can be written.
    QFile::setPermissions(env.machineDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("Tallyvane cannot store the database location")));
    // expectOldLocationKept would not fit here, as it wants a stop and a start.
    EXPECT_TRUE(serviceCalls().isEmpty());
    EXPECT_EQ(dbPath(), b.dbPath);

    // A store that takes the old value but refuses the new one. The copies are committed before the location is
    // stored (a move cut off in between must leave no empty database in use): a new database made for the move is
    // taken away again; a joined one keeps what it was given, and a later move there doubles nothing.
    platform().settings = std::make_unique<RefusingStore>(std::move(platform().settings));
    const QString fresh = folder(QStringLiteral("fresh"));
    ASSERT_TRUE(QDir().mkpath(fresh));
    for (const QString& to : {fresh, target}) {
        SCOPED_TRACE(to.toStdString());
        services->calls.clear();
        env.prompts().clearRecords();
        // One answer is enough for both: the joined database has an empty roster, and its notice
        // about migrating does not come when the move fails.
        env.prompts().expect(Answer::Ok);
        migrate(true, true);
        apply(to);
        EXPECT_TRUE(
            env.prompts().last().text.startsWith(QStringLiteral("Tallyvane cannot store the database location")));
        expectOldLocationKept(b);
    }
    // For the new folder, giving up means that no file is left, lock files included.
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files), QStringList());
    EXPECT_EQ(text(target + QStringLiteral("plog.mdb"), kJobs), "1|Front Desk;2|Plotter;3|O'Brien's");
}

// Calls the reset of the main window directly, without a move, once as for a joined database and
// once as for a new one. The two may differ in Update Groups alone.
TEST_F(FlowTest, ReinitialisingShowsTheToolbarAndClearsUpdateGroupsOnlyForANewDatabase) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    for (bool newDatabase : {false, true}) {
        SCOPED_TRACE(newDatabase);
        // This and the next settings are the opposite of what the reset should leave, so a step
        // that did nothing would show.
        main.mnuResyncGroups->setChecked(true);
        main.mnuToolbar->setChecked(false);
        main.Toolbar1->setVisible(false);
        main.showMaximized();
        ASSERT_EQ(env.settings().setValue(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar"),
                                          RegValue{RegType::String, QStringLiteral("0"), 0}),
                  REG_OK);
        // A value the reset has to replace; 65748 is expected after it in both rounds.
        DefaultBytesPerPage = 1;
        ConsoleLocationPort port;
        ReinitializeAfterLocationChange(port, newDatabase);
        EXPECT_EQ(main.mnuResyncGroups->isChecked(), !newDatabase);
        EXPECT_TRUE(main.mnuToolbar->isChecked());
        EXPECT_FALSE(main.Toolbar1->isHidden());
        EXPECT_FALSE(main.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
        EXPECT_EQ(main.height(), twipsToPixels(7875));
        RegValue v;
        env.settings().queryValue(RegRoot::CurrentUser, kSettings, QStringLiteral("ToolBar"), v);
        EXPECT_EQ(v.text, QStringLiteral("1"));
        EXPECT_EQ(DefaultBytesPerPage, 65748);
    }
    EXPECT_TRUE(env.prompts().records().empty()) << messages().toStdString();
}

// Goes through the menu item and not through screen(), so the link from the item to its screen is
// covered as well.
TEST_F(FlowTest, TheMenuItemOpensTheScreenOnTheStoredFolder) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    ASSERT_TRUE(FindMenuScreen(QStringLiteral("mnuDSAccess")));
    // A wrong folder in memory, while DBPath still holds the right one: if the screen used
    // DBFolder, this path would turn up in its field.
    DBFolder = QStringLiteral("/somewhere/else/");
    main.mnuDSAccess->trigger();
    ASSERT_TRUE(Forms::isLoaded<frmAccessSettings>());
    // The cast makes both sides pointers to Form, the type the main window keeps its active child
    // as.
    EXPECT_EQ(main.ActiveChild(), static_cast<Form*>(&screen()));
    EXPECT_EQ(DBFolder, env.dbFolder()) << "opening the screen reads the stored folder";
    EXPECT_EQ(screen().fldAccessPath->text(), env.dbFolder());
    // The folder list gives its path without the final slash, the field with it.
    EXPECT_EQ(screen().FolderListPath(), env.dbFolder().chopped(1));
}

TEST_F(FlowTest, AStoredFolderThatIsGoneIsSaidOnOpeningAndTheProgramFolderOffered) {
    // Changed after the fixture has opened the database, so just the screen meets the missing
    // folder.
    setDBPath(env.root() + QStringLiteral("gone/"));
    env.prompts().expect(Answer::Ok);
    // The first call loads the screen, and the message comes up during that, so its answer is
    // queued before.
    screen();
    const PromptRecord& r = env.prompts().last();
    EXPECT_EQ(r.title, QStringLiteral("Path Not Found"));
    EXPECT_EQ(r.text, QStringLiteral("The previous path can no longer be found.\rCurrent DB Path is:\r") + env.root() +
                          QStringLiteral("gone/\rPlease make sure the path exists and that you have access to it.\r"
                                         "Otherwise you will need to create a new database in a new location."));
    EXPECT_EQ(screen().fldAccessPath->text(), env.programFolder());
}

// Choosing a volume that cannot be read must not leave the list and the path field on it. The
// screen goes back to LastGoodDrive, or to the volume of the current folder while no choice has
// succeeded yet.
TEST_F(FlowTest, AVolumeThatIsNotReadyPutsTheLastGoodOneBack) {
    const QString usb = folder(QStringLiteral("usb"));
    const QString data = folder(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(usb) && QDir().mkpath(data));
    // The false marks this volume as not ready; its folder exists, so a check for the folder alone
    // would let it through.
    env.mounts().mount(QStringLiteral("/dev/sdb1"), usb, QStringLiteral("vfat"), false);
    env.mounts().mount(QStringLiteral("/dev/sdc1"), data, QStringLiteral("ext4"));
    frmAccessSettings& s = screen();
    auto choose = [&](const QString& point) {
        // The list's entries hold mount points without a final slash. A path left with one would
        // not be found, and findData would return -1 and clear the choice.
        s.dlbDrive->setCurrentIndex(s.dlbDrive->findData(point.chopped(1)));
        s.dlbDrive_Change();
    };
    choose(usb);
    EXPECT_EQ(s.dlbDrive->currentData().toString(), QStringLiteral("/")) << "before any choice: the folder's volume";
    choose(data);
    EXPECT_EQ(s.fldAccessPath->text(), data.chopped(1));
    EXPECT_EQ(s.LastGoodDrive, data.chopped(1));
    // The same failing choice as the first, now with a good one before it: the list returns to the
    // data volume and no longer to the root.
    choose(usb);
    EXPECT_EQ(s.dlbDrive->currentData().toString(), data.chopped(1));
    EXPECT_EQ(s.fldAccessPath->text(), data.chopped(1));
}

} // namespace
} // namespace tv::locationtest
