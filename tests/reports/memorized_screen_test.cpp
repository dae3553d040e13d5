// Tab 3 and the Memorize buttons with the recording engine: memorizing, choosing, generating, editing and
// deleting memorized reports.
#include "report_screen_fixture.h"

#include "core/MemorizedReportStore.h"
#include "core/Schema.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "windows/QtPlatform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>

namespace tv::screentest {
namespace {

// Takes memorized reports through their whole life on the report screen: choices are made on tab 1
// or 2, the Memorize button opens the pop-up, and a row in MemorizedReports plus a table mmr<name>
// hold the result. Tab 3 lists the rows, and its buttons read the stored definition back to
// generate, edit or delete. Nothing is really printed: the recording engine puts the choices it
// receives into calls, which the tests inspect. Pop-up and message answers must be queued before
// the click, because both are asked for while the click is still running.
class MemorizedScreenTest : public ReportScreenTest {
protected:
    // Counted when the pop-up is answered, so a test can show that validation stopped before it or
    // that it came up just once.
    int popUps = 0;

    void SetUp() override {
        ReportScreenTest::SetUp();
        // The tests address these by row: row 0 is P1 and group A, row 1 is P2 and group B.
        addPrinter(QStringLiteral("P1"));
        addPrinter(QStringLiteral("P2"));
        addGroup(QStringLiteral("<Custom>A"));
        addGroup(QStringLiteral("<Custom>B"));
    }
    // The operator's answer in the pop-up: a name, a type with its counts, then Memorize (or Exit).
    void answer(const QString& name, int type = 0, const QString& start = {}, const QString& end = {},
                bool exit = false) {
        // The values are captured by copy because the handler runs later, inside the click on
        // Memorize, when the arguments of answer() are gone.
        env.modals().answer<frmPopUpDateSettings>([=, this](frmPopUpDateSettings& p) {
            ++popUps;
            p.txtMemRepName->setText(name);
            p.range.OptSEDate[size_t(type)]->setChecked(true);
            // An empty count leaves in the box whatever the pop-up itself put there.
            if (!start.isEmpty())
                p.range.txtStartDate->setText(start);
            if (!end.isEmpty())
                p.range.txtEndDate->setText(end);
            if (exit)
                p.cmdExitPopUp_Click();
            else
                p.cmdMemorize_Click();
        });
    }
    // Tab 2 with P1 and group A ticked and the output option.
    void tab2(frmGenerateReports& s, int genType) {
        s.SelectTab(2);
        s.PrinterItems().setChecked(0, true);
        s.GroupItems(1).setChecked(0, true);
        // A genType of -1 leaves all the output options unselected, a state the first test stores
        // as well.
        frmGenerateReports::SelectOption(s.optGenType, genType);
        // A greyed box writes no code; cbTime counts while cbDate disables it.
        s.cbCost->setTristate(true);
        s.cbCost->setCheckState(Qt::PartiallyChecked);
        s.cbDate->setCheckState(Qt::Unchecked);
        s.cbTime->setCheckState(Qt::Checked);
    }
    // Makes the item current without the mouse. On an item that is current already nothing
    // changes, so a repeated choice has to be tested with clickReport.
    void highlight(frmGenerateReports& s, const QString& name) {
        const auto found = s.lbMemorizedReports->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        s.lbMemorizedReports->setCurrentItem(found[0]);
    }
    void clickReport(frmGenerateReports& s, const QString& name) {
        const auto found = s.lbMemorizedReports->findItems(name, Qt::MatchExactly);
        // A fatal failure in a helper leaves the helper alone and the test goes on, so the name is
        // printed to tell which report was missing.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(s.lbMemorizedReports->viewport(), Qt::LeftButton, {},
                          s.lbMemorizedReports->visualItemRect(found[0]).center());
    }
    QStringList listed(frmGenerateReports& s) {
        QStringList out;
        for (int i = 0; i < s.lbMemorizedReports->count(); ++i)
            out << s.lbMemorizedReports->item(i)->text();
        return out;
    }
    void clickTab(frmGenerateReports& s, int tab) {
        QTabBar* bar = s.tbsReportTypes->tabBar();
        // The tests number the tabs from 1, as SelectTab does, while QTabBar counts from 0.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab - 1).center());
    }
};

const QString kConfirmed = QStringLiteral(
    "Report Information has been memorized.\r\rTo use the new report type:\r1  Click on the Memorized Report Tab\r2  "
    "Select the desired Date Range and highlight the Memorized Report\r3  Click the Generate Report button.");

TEST_F(MemorizedScreenTest, MemorizedReportsGenerateAsStored) {
    frmGenerateReports& s = open();
    // Tab 2 once per output option, and none; then tab 1.
    for (int out : {0, 1, 2, -1}) {
        tab2(s, out);
        answer(QStringLiteral("Out %1").arg(out), 6, QStringLiteral("7"), QStringLiteral("1"));
        env.prompts().expect(Answer::Ok);
        // Index 1 is the button of tab 2 and index 0 that of tab 1; the groups, the date pickers
        // and other control arrays follow the same rule.
        s.cmdMemorizeReport[1]->click();
        ASSERT_EQ(env.prompts().records().back().text, kConfirmed);
        EXPECT_EQ(env.prompts().records().back().title, QStringLiteral("Report Type Memorized"));
        EXPECT_FALSE(Forms::isLoaded<frmPopUpDateSettings>());
    }
    s.SelectTab(1);
    // Tab 1 gets the second row throughout, group B and printer P2, so that a default first row
    // cannot pass for the stored choice.
    s.GroupItems(0).setChecked(1, true);
    s.cbPrinterSelection->setCurrentIndex(1);
    frmGenerateReports::SelectOption(s.optGroupReportType, 2);
    answer(QStringLiteral("Single"), 1);
    env.prompts().expect(Answer::Ok);
    s.cmdMemorizeReport[0]->click();
    // The list is in name order, not in the order of memorizing: "Out -1" was stored last of the
    // four and comes first.
    EXPECT_EQ(listed(s), (QStringList{QStringLiteral("Out -1"), QStringLiteral("Out 0"), QStringLiteral("Out 1"),
                                      QStringLiteral("Out 2"), QStringLiteral("Single")}));
    EXPECT_EQ(s.lbMemorizedReports->currentItem(), nullptr);

    // Every choice changed before the reports run.
    s.PrinterItems().setAllChecked(false);
    // With the ticks removed, whatever the engine later receives as checked must have been read
    // from the stored definition.
    s.GroupItems(0).setAllChecked(false);
    s.GroupItems(1).setAllChecked(false);
    s.cbPrinterSelection->setCurrentIndex(0);
    frmGenerateReports::SelectOption(s.optGenType, 1);
    s.cbUserName->setCheckState(Qt::Unchecked);
    s.cbTime->setCheckState(Qt::Unchecked);
    s.SelectTab(3);
    for (int out : {0, 1, 2, -1}) {
        SCOPED_TRACE(out);
        calls.clear();
        highlight(s, QStringLiteral("Out %1").arg(out));
        // The list click shows the stored range (7 to 1 days ago) in tab 3's pickers.
        EXPECT_EQ(s.dtpStartDate[2]->date(), QDate(2026, 1, 8));
        EXPECT_EQ(s.dtpEndDate[2]->date(), QDate(2026, 1, 14));
        s.cmdGenerateMemReport->click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].entry, QStringLiteral("custom"));
        // A report stored without an output option runs as kind 0, so -1 gives 0 and the others
        // give their own number.
        EXPECT_EQ(calls[0].kind, std::max(out, 0));
        // Taken during the engine's call: the main window is disabled and the waiting form is up.
        // Both are undone once the call returns, as the end of the loop checks.
        EXPECT_FALSE(calls[0].mainEnabled);
        EXPECT_TRUE(calls[0].waitingShown);
        const ReportChoices& c = calls[0].choices;
        EXPECT_EQ(c.tbsReportTypes, 3);
        // The range goes into tab 2's picker, to which the stored report belongs, although tab 3
        // stays the selected tab.
        EXPECT_EQ(c.dtpStartDate[1].date(), QDate(2026, 1, 8));
        EXPECT_TRUE(c.lvPrinters[0].checked);
        EXPECT_FALSE(c.lvPrinters[1].checked);
        EXPECT_TRUE(c.lvGroups[1][0].checked);
        EXPECT_TRUE(c.cbTime && c.cbUserName);
        // The partly checked cbCost was not stored as chosen, while cbTime was, even with cbDate
        // off.
        EXPECT_FALSE(c.cbCost || c.cbDate);
        EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
    }
    calls.clear();
    highlight(s, QStringLiteral("Single"));
    // Type 1 needs no counts and gives yesterday: with today at 15 January both it and the start
    // handed to the engine are the 14th.
    EXPECT_EQ(s.dtpStartDate[2]->date(), QDate(2026, 1, 14));
    s.cmdGenerateMemReport->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, QStringLiteral("group"));
    EXPECT_EQ(calls[0].choices.cbPrinterSelection, QStringLiteral("P2"));
    EXPECT_TRUE(calls[0].choices.lvGroups[0][1].checked);
    EXPECT_FALSE(calls[0].choices.lvGroups[0][0].checked);
    EXPECT_TRUE(calls[0].choices.optGroupReportType[2]);
    EXPECT_EQ(calls[0].choices.dtpStartDate[0].date(), QDate(2026, 1, 14));
    EXPECT_EQ(calls[0].choices.tbsReportTypes, 3);
}

TEST_F(MemorizedScreenTest, TheListClickReadsWhatTheListWasFilledWith) {
    // The values are the name, the range type and the two counts. No definition table is made,
    // since showing the range needs the row alone. The row has to be there before open() fills the
    // list.
    exec(QStringLiteral("Insert into MemorizedReports values ('Week', 3, 0, 0)"));
    frmGenerateReports& s = open();
    // The connection is replaced (the group reports do so); the click needs none.
    MainConnection = std::make_shared<db::Connection>();
    s.SelectTab(3);
    highlight(s, QStringLiteral("Week"));
    // Thursday 15 January 2026: last week is Sunday 4 to Saturday 10 January.
    EXPECT_EQ(s.dtpStartDate[2]->date(), QDate(2026, 1, 4));
    EXPECT_EQ(s.dtpEndDate[2]->date(), QDate(2026, 1, 10));
    // The new connection was given no database, so a query made by the click would have had
    // nothing to read from.
    EXPECT_TRUE(errorCodes().isEmpty());
}

// Each click on a report shows its range, the report already chosen included (after the pickers were changed);
// a report chosen with the keys shows its range too.
TEST_F(MemorizedScreenTest, EveryClickOnAReportShowsItsRange) {
    exec(QStringLiteral("Insert into MemorizedReports values ('Week', 3, 0, 0)"));
    exec(QStringLiteral("Insert into MemorizedReports values ('Days', 6, 7, 1)"));
    frmGenerateReports& s = open();
    s.SelectTab(3);
    QListWidget* l = s.lbMemorizedReports;
    const QDate elsewhere(2025, 6, 1);
    // The order counts, as each step starts from the report the step before left current. The list
    // is sorted, so Days stands above Week and the Down key moves from one to the other.
    const struct {
        const char* what;
        std::function<void()> act;
        QDate start, end;
    } steps[] = {
        {"click Week", [&] { clickReport(s, QStringLiteral("Week")); }, {2026, 1, 4}, {2026, 1, 10}},
        {"click Week again", [&] { clickReport(s, QStringLiteral("Week")); }, {2026, 1, 4}, {2026, 1, 10}},
        {"click Days", [&] { clickReport(s, QStringLiteral("Days")); }, {2026, 1, 8}, {2026, 1, 14}},
        {"click Days again", [&] { clickReport(s, QStringLiteral("Days")); }, {2026, 1, 8}, {2026, 1, 14}},
        {"Down to Week", [&] { QTest::keyClick(l, Qt::Key_Down); }, {2026, 1, 4}, {2026, 1, 10}},
        {"click Week again", [&] { clickReport(s, QStringLiteral("Week")); }, {2026, 1, 4}, {2026, 1, 10}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A date outside both ranges is put in before every step; otherwise a repeated click could
        // pass on the dates left by the one before.
        s.dtpStartDate[2]->setDate(elsewhere);
        s.dtpEndDate[2]->setDate(elsewhere);
        step.act();
        EXPECT_EQ(s.dtpStartDate[2]->date(), step.start);
        EXPECT_EQ(s.dtpEndDate[2]->date(), step.end);
    }
    // A click below the reports chooses nothing and leaves the pickers.
    s.dtpStartDate[2]->setDate(elsewhere);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, QPoint(5, l->viewport()->height() - 5));
    EXPECT_EQ(s.dtpStartDate[2]->date(), elsewhere);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(MemorizedScreenTest, ABrokenDefinitionIsRefusedByName) {
    exec(QStringLiteral("Insert into MemorizedReports values ('No table', 0, 0, 0)"));
    exec(QStringLiteral("Insert into MemorizedReports values ('No type', 0, 0, 0)"));
    MemorizedReportStore untyped(*MainConnection, QStringLiteral("No type"));
    untyped.createTable();
    // The definition gets a printer but no report type, so the table exists and has content and
    // still cannot be used.
    untyped.addPrinter(QStringLiteral("P1"));
    frmGenerateReports& s = open();
    s.SelectTab(3);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("No table"),
         QStringLiteral("The memorized report 'No table' cannot be used: its definition is missing.")},
        {QStringLiteral("No type"),
         QStringLiteral("The memorized report 'No type' cannot be used: its definition names no report type.")}};
    for (const auto& [name, text] : cases) {
        // Generate and Edit both read the definition, so both have to refuse it, and in the same
        // words.
        for (QPushButton* b : {s.cmdGenerateMemReport, s.cmdEditMemorizedReport}) {
            env.prompts().clearRecords();
            highlight(s, name);
            env.prompts().expect(Answer::Ok);
            b->click();
            EXPECT_EQ(messages(), QStringList{text});
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(s.SelectedTab(), 3);
            EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
            EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
            // 'No type' does name P1. It stays unticked, so the refusal comes before any stored
            // choice is put on the screen.
            EXPECT_FALSE(s.PrinterItems().isChecked(0));
        }
    }
}

TEST_F(MemorizedScreenTest, AGonePrinterLeavesTheChoiceAsItWas) {
    exec(QStringLiteral("Insert into MemorizedReports values ('Gone', 0, 0, 0)"));
    MemorizedReportStore gone(*MainConnection, QStringLiteral("Gone"));
    gone.createTable();
    // The first number is the report type: 1 for the group reports of tab 1, 2 for the custom
    // report of tab 2.
    gone.writeDefinition({1, {QStringLiteral("<Custom>A")}, {QStringLiteral("Removed")}, {1, 60}});
    frmGenerateReports& s = open();
    // P2 is chosen beforehand. The stored printer "Removed" is not in the list, so the selection
    // stays on P2 and the report still runs.
    s.cbPrinterSelection->setCurrentIndex(1);
    s.SelectTab(3);
    highlight(s, QStringLiteral("Gone"));
    s.cmdGenerateMemReport->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].choices.cbPrinterSelection, QStringLiteral("P2"));
    EXPECT_TRUE(calls[0].choices.optGroupReportType[1]);
    EXPECT_TRUE(s.optLandscape[2]->isChecked());
}

TEST_F(MemorizedScreenTest, EditShowsTheStoredChoicesAndDeleteRemovesThem) {
    exec(QStringLiteral("Insert into MemorizedReports values ('Two', 6, 2, 1)"));
    MemorizedReportStore two(*MainConnection, QStringLiteral("Two"));
    two.createTable();
    // Without 57 and 58: neither orientation of tab 2 ends selected.
    two.writeDefinition({2, {QStringLiteral("<Custom>B")}, {QStringLiteral("P2")}, {12, 13, 53, 62, 99}});
    frmGenerateReports& s = open();
    s.SelectTab(3);
    highlight(s, QStringLiteral("Two"));
    s.cmdEditMemorizedReport->click();
    EXPECT_EQ(s.SelectedTab(), 2);
    // The screen keeps its own record of the current tab beside the tab widget, and Edit has to
    // move both.
    EXPECT_EQ(s.CurrentTab, 2);
    // Edit leaves the name in the hidden pop-up, where the next Memorize finds it.
    EXPECT_EQ(Forms::get<frmPopUpDateSettings>().txtMemRepName->text(), QStringLiteral("Two"));
    EXPECT_FALSE(Forms::get<frmPopUpDateSettings>().isVisible());
    EXPECT_EQ(checkedRows(s.PrinterItems()), std::vector<int>{1});
    EXPECT_EQ(checkedRows(s.GroupItems(1)), std::vector<int>{1});
    EXPECT_EQ(s.cbDate->checkState(), Qt::Checked);
    EXPECT_TRUE(s.cbTime->isEnabled());
    // The first test stores cbUserName as checked without ever ticking it, so it starts out on.
    // Off here means that Edit also clears what the definition does not name.
    EXPECT_EQ(s.cbUserName->checkState(), Qt::Unchecked);
    EXPECT_TRUE(s.optPricingSelection[2]->isChecked());
    EXPECT_TRUE(s.optGenType[1]->isChecked());
    EXPECT_FALSE(s.optPortrait[0]->isChecked() || s.optLandscape[0]->isChecked());
    // Counts 2 and 1 from 15 January give the 13th and the 14th.
    EXPECT_EQ(s.dtpStartDate[1]->date(), QDate(2026, 1, 13));
    EXPECT_EQ(s.dtpEndDate[1]->date(), QDate(2026, 1, 14));

    // The next Memorize offers the name and asks before overwriting; No writes nothing.
    env.modals().answer<frmPopUpDateSettings>([](frmPopUpDateSettings& p) { p.cmdMemorize_Click(); });
    env.prompts().expect(Answer::No);
    s.cmdMemorizeReport[1]->click();
    EXPECT_EQ(env.prompts().records().back().title, QStringLiteral("Duplicate Report Name"));
    EXPECT_EQ(env.prompts().records().back().buttons, Buttons::YesNo);
    // Read from the database through a new store, so it shows what is stored and not what the
    // screen holds.
    EXPECT_EQ(MemorizedReportStore(*MainConnection, QStringLiteral("Two")).readDefinition().options,
              (std::vector<int>{12, 13, 53, 62, 99}));

    // Delete: no question, table and row gone, the list refilled.
    s.SelectTab(3);
    highlight(s, QStringLiteral("Two"));
    s.cmdDeleteMemorizedReport->click();
    EXPECT_TRUE(listed(s).isEmpty());
    EXPECT_FALSE(two.tableExists());
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(*) from MemorizedReports")).getInt64(0), 0);
    EXPECT_TRUE(errorCodes().isEmpty());
    // With nothing highlighted the three buttons do nothing.
    for (QPushButton* b : {s.cmdGenerateMemReport, s.cmdEditMemorizedReport, s.cmdDeleteMemorizedReport})
        b->click();
    EXPECT_TRUE(calls.empty());
}

// The row goes whatever became of the table: a table already gone, or one that cannot be dropped now, is
// reported and the row is deleted all the same; a table of another kind under the name (a printer's jobs that the
// collector stored) is not the report's to drop: it keeps its rows, and the operator is told.
TEST_F(MemorizedScreenTest, DeleteRemovesTheRowWhateverBecameOfTheTable) {
    struct Case {
        const char* name;
        std::function<void()> table; // what holds mmr<name>
        QString error;               // reported under FGR:3
        bool tableStays;
    };
    // Declared outside the cases so that the statement stays open after the lambda that starts it
    // has returned, until the delete has been tried.
    std::optional<db::Recordset> reading;
    const Case cases[] = {
        {"Gone", [] {}, QStringLiteral("FGR:3:N-2147217865"), false},
        {"Busy",
         [&] {
             MemorizedReportStore busy(*MainConnection, QStringLiteral("Busy"));
             busy.createTable();
             busy.writeDefinition({1, {QStringLiteral("<Custom>A")}, {QStringLiteral("P1")}, {0, 59}});
             // A statement still reading the table: the drop is refused while it runs.
             reading = MainConnection->query(QStringLiteral("Select * from mmrBusy"));
         },
         QStringLiteral("FGR:3:N-2147467259"), true},
        {"Jobs",
         [&] {
             // A table with a printer's job columns under the name that a report called Jobs would
             // use.
             exec(schema::PrinterJobTableDDL(QStringLiteral("mmrJobs")));
             exec(QStringLiteral("Insert into mmrJobs (UID, PrintUser) values ('1:1', 'ann'), ('2:2', 'bob')"));
         },
         QString(), true},
    };
    frmGenerateReports& s = open();
    s.SelectTab(3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString name = QString::fromLatin1(k.name);
        // The cases share one screen, so the log and the messages are emptied to leave those of
        // this case alone.
        env.eventLog().entries.clear();
        env.prompts().clearRecords();
        exec(QStringLiteral("Insert into MemorizedReports values (?, 0, 0, 0)"), {name});
        k.table();
        // The row was inserted behind the screen's back; without the refill there would be nothing
        // to highlight.
        s.PopulateMemorizedReports();
        highlight(s, name);
        // Each case ends in one message, whether it reports an error or the table that was left
        // alone.
        env.prompts().expect(Answer::Ok);
        s.cmdDeleteMemorizedReport->click();
        // The open read is ended only after the delete, or the drop would not have been refused,
        // and before the checks that follow.
        reading.reset();
        EXPECT_TRUE(listed(s).isEmpty());
        EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(*) from MemorizedReports")).getInt64(0), 0);
        // The foreign table is told to the operator but is no error, so that case logs no code.
        EXPECT_EQ(errorCodes(), k.error.isEmpty() ? QStringList() : QStringList{k.error});
        // Busy keeps its table although its row is gone, since the refused drop does not stop the
        // deletion of the row. Jobs keeps its table by intent.
        EXPECT_EQ(MemorizedReportStore(*MainConnection, name).tableExists(), k.tableStays);
        if (k.error.isEmpty()) {
            EXPECT_EQ(messages(), QStringList{QStringLiteral("The memorized report 'Jobs' was deleted, but not the "
                                                             "table 'mmrJobs': that table is not a memorized report's, "
                                                             "and it stays as it is.")});
        }
    }
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(*) from mmrJobs")).getInt64(0), 2);
}

// Memorizing under a name whose table name a table of another kind holds is refused, as a new report and over a
// stored one: that table keeps its rows.
TEST_F(MemorizedScreenTest, MemorizingNeverTakesOverATableOfAnotherKind) {
    exec(schema::PrinterJobTableDDL(QStringLiteral("mmrMonthly")));
    exec(QStringLiteral("Insert into mmrMonthly (UID, PrintUser) values ('1:1', 'ann'), ('2:2', 'bob')"));
    frmGenerateReports& s = open();
    tab2(s, 0);
    // The first pass finds no row and the second finds one, which adds the question about
    // overwriting before the refusal.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        env.prompts().clearRecords();
        if (stored) {
            exec(QStringLiteral("Insert into MemorizedReports values ('Monthly', 0, 0, 0)"));
            s.PopulateMemorizedReports();
            // Answers are used in the order they are queued: Yes for the overwriting here, then Ok
            // for the refusal below.
            env.prompts().expect(Answer::Yes); // overwrite
        }
        answer(QStringLiteral("Monthly"));
        env.prompts().expect(Answer::Ok);
        s.cmdMemorizeReport[1]->click();
        EXPECT_EQ(messages().last(), QStringLiteral("The report cannot be memorized as 'Monthly': the database holds a "
                                                    "table 'mmrMonthly' that is not a memorized report's, and it stays "
                                                    "as it is.  Please choose another name."));
        EXPECT_EQ(env.prompts().records().back().icon, Icon::Exclamation);
        EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(*) from mmrMonthly")).getInt64(0), 2);
        // A refusal neither adds a row on the first pass nor removes the stored one on the second.
        EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(*) from MemorizedReports")).getInt64(0),
                  stored ? 1 : 0);
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(MemorizedScreenTest, MemorizeChecksAsksAndOverwrites) {
    frmGenerateReports& s = open();
    // Prepared although the pop-up should not open: popUps staying 0 shows that the validation
    // ended both clicks first.
    answer(QStringLiteral("Never"));
    // Validation before the pop-up: tab 1 without a group, tab 2 without a printer.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    s.SelectTab(1);
    s.cmdMemorizeReport[0]->click();
    s.SelectTab(2);
    s.GroupItems(1).setChecked(0, true);
    s.cmdMemorizeReport[1]->click();
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("You must check at least one group."),
                                       QStringLiteral("You must check at least one Printer.")}));
    EXPECT_EQ(popUps, 0);

    // Exit, and a name of blanks, write nothing and say nothing.
    s.PrinterItems().setChecked(0, true);
    answer(QStringLiteral("Gone"), 0, {}, {}, true);
    s.cmdMemorizeReport[1]->click();
    // The name typed is a space between two quotes, and it is not memorized either.
    answer(QStringLiteral("' '"));
    s.cmdMemorizeReport[1]->click();
    EXPECT_EQ(popUps, 2);
    // These are the two validation messages from above, so neither Exit nor this name has asked or
    // told anything.
    EXPECT_EQ(env.prompts().records().size(), 2u);
    EXPECT_TRUE(listed(s).isEmpty());
    EXPECT_FALSE(Forms::isLoaded<frmPopUpDateSettings>());

    // "SALES" over "Sales ": Yes keeps the stored row and name.
    exec(QStringLiteral("Insert into MemorizedReports values ('Sales', 6, 4, 2)"));
    s.PopulateMemorizedReports();
    answer(QStringLiteral("SALES"), 2);
    // Yes answers the question about overwriting, Ok the confirmation after it, in that order.
    env.prompts().expect(Answer::Yes).expect(Answer::Ok);
    s.cmdMemorizeReport[1]->click();
    EXPECT_EQ(listed(s), QStringList{QStringLiteral("Sales")});
    db::Recordset rs =
        MainConnection->query(QStringLiteral("Select SDateType, SDateNum, EDateNum from MemorizedReports"));
    // The three values are packed into one number: 2 * 100 + 4 * 10 + 2 = 242. The type changed
    // from 6 to 2, while the counts 4 and 2 stayed, as none were entered for the new type.
    EXPECT_EQ(rs.getInt32(0) * 100 + rs.getInt32(1) * 10 + rs.getInt32(2), 242);
    // The inserted row had no table, so the definition found under the stored name was written by
    // this overwriting.
    EXPECT_EQ(MemorizedReportStore(*MainConnection, QStringLiteral("Sales")).readDefinition().printers,
              QStringList{QStringLiteral("P1")});
}

TEST_F(MemorizedScreenTest, EnterAndEscapeLeaveThePopUpOpen) {
    frmGenerateReports& s = open();
    tab2(s, 0);
    // The checks are made inside the timer's lambda and counted; the total shows afterwards that
    // the lambda ran to its checks and both held.
    int steps = 0;
    // The real driver runs the pop-up in its own event loop, so the keys reach a visible form. The
    // scripted answers of answer() play no part here.
    const ModalDriverSwap real(std::make_unique<QtModalDriver>());
    // Posted before the click, because the click blocks until the pop-up closes.
    QTimer::singleShot(0, [&] {
        auto& p = Forms::get<frmPopUpDateSettings>();
        p.txtMemRepName->setText(QStringLiteral("Keys"));
        QTest::keyClick(p.txtMemRepName, Qt::Key_Return);
        QTest::keyClick(p.txtMemRepName, Qt::Key_Escape);
        steps += p.isVisible() ? 1 : 0;
        // The 46th character is refused.
        p.txtMemRepName->setText(QString(46, QLatin1Char('x')));
        steps += p.txtMemRepName->text().size() == 45 ? 1 : 0;
        // The long name is replaced before memorizing, so that the list can be compared with
        // "Keys".
        p.txtMemRepName->setText(QStringLiteral("Keys"));
        env.prompts().expect(Answer::Ok);
        // This ends the pop-up's loop; without it the click below would not return.
        p.cmdMemorize->click();
    });
    s.cmdMemorizeReport[1]->click();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(listed(s), QStringList{QStringLiteral("Keys")});
}

TEST_F(MemorizedScreenTest, MouseTabChangesEmptyTheName) {
    frmGenerateReports& s = open();
    auto name = [] { return Forms::get<frmPopUpDateSettings>().txtMemRepName->text(); };
    Forms::get<frmPopUpDateSettings>().txtMemRepName->setText(QStringLiteral("Kept"));
    clickTab(s, 2); // from tab 1, not yet recorded
    EXPECT_EQ(name(), QStringLiteral("Kept"));
    clickTab(s, 2); // a second release on tab 2
    EXPECT_EQ(name(), QString());
    // The click before emptied the name, so it is filled again; otherwise the last check would
    // hold without the click doing anything.
    Forms::get<frmPopUpDateSettings>().txtMemRepName->setText(QStringLiteral("Kept"));
    clickTab(s, 3); // leaving tab 2
    EXPECT_EQ(name(), QString());
}

TEST_F(MemorizedScreenTest, TheMKeyReleaseMemorizesOnce) {
    frmGenerateReports& s = open();
    tab2(s, 0);
    answer(QStringLiteral("By key"));
    env.prompts().expect(Answer::Ok);
    s.cmdMemorizeReport[1]->setFocus();
    // keyClick sends a press and a release; the pop-up must come up once for the pair, not once
    // for each.
    QTest::keyClick(s.cmdMemorizeReport[1], Qt::Key_M);
    EXPECT_EQ(popUps, 1);
    EXPECT_EQ(listed(s), QStringList{QStringLiteral("By key")});
}

// A name as the body of a quoted literal: each quote doubled where it stands, a trailing one too.
TEST(MemorizedNames, ProcessInsertNameDoublesEveryQuote) {
    // Two quotes become four, because a pair already doubled is not recognised as such. The
    // function must therefore be applied to a name once only, and it adds no quotes around the
    // result.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Weekly"), QStringLiteral("Weekly")},
        {QStringLiteral("O'Brien's"), QStringLiteral("O''Brien''s")},
        {QStringLiteral("'edge'"), QStringLiteral("''edge''")},
        {QStringLiteral("''"), QStringLiteral("''''")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmGenerateReports::ProcessInsertName(c.in), c.out) << c.in.toStdString();
}

} // namespace
} // namespace tv::screentest
