// The report requests of tabs 1 and 2: the checks that stop them, the frame around the engine call (the main
// window disabled, the waiting window, the pause) and what the engine is given, and the report's date range.
#include "report_screen_fixture.h"

#include "reports/engine/CustomReportGathering.h"
#include "reports/screen/ReportRequests.h"
#include "reports/viewer/ReportViewer.h"

#include <QSignalBlocker>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <cstdlib>
#include <ctime>

namespace tv::screentest {
namespace {

// Presses the report buttons of tabs 1 and 2 and looks at what reaches the engine. A request first
// passes its checks, where a message ends it; otherwise the main window is disabled, the waiting
// window shown, a pause made and the engine called, and afterwards the main window must be enabled
// and the waiting window gone. Most tests use a recording engine that adds an entry to calls, and
// duringCall lets a test act or throw inside that call. One test registers the console's engine
// instead and reads its work tables. The last class checks the date range under a zone with clock
// changes.
struct RequestCase {
    const char* name;
    int tab;
    int printers, printersChecked; // tab 2's printers (tab 1: the printer list)
    int groups, groupsChecked;     // the tab's groups
    int genType;                   // tab 2's output option, -1 none
    // The number of the message that must stop the request. In a row with a number the engine must
    // not be called at all, and no pause may be made.
    int message;                   // or 0 and a call
    QString entry;
    // The output kind handed over with a custom report: the selected option 0, 1 or 2, and 0 when
    // none is selected. It is -1 for a group report and in rows that end with a message.
    int kind;
};

// The rows fix the order of the checks. Tab 2 looks at printers first: none listed gives 221, none
// checked gives 225 even without groups, and only then a missing group gives 226. Tab 1 looks at
// groups first, so no checked group and no printer gives 226, and 221 comes only once a group is
// checked.
const RequestCase kRequests[] = {
    {"tab 2, no printers, groups checked", 2, 0, 0, 2, 2, 0, 221, {}, -1},
    {"tab 2, printers none checked, no groups", 2, 2, 0, 0, 0, 0, 225, {}, -1},
    {"tab 2, printers checked, no groups", 2, 2, 1, 0, 0, 0, 226, {}, -1},
    {"tab 2, printers checked, groups none checked", 2, 2, 2, 2, 0, 0, 226, {}, -1},
    {"tab 2, view", 2, 2, 1, 2, 1, 0, 0, QStringLiteral("custom"), 0},
    {"tab 2, CSV", 2, 2, 2, 2, 1, 1, 0, QStringLiteral("custom"), 1},
    {"tab 2, XML", 2, 2, 1, 2, 2, 2, 0, QStringLiteral("custom"), 2},
    {"tab 2, no output option selected", 2, 1, 1, 1, 1, -1, 0, QStringLiteral("custom"), 0},
    {"tab 1, no group checked and no printers", 1, 0, 0, 2, 0, 0, 226, {}, -1},
    {"tab 1, no groups at all", 1, 1, 0, 0, 0, 0, 226, {}, -1},
    {"tab 1, a group checked and no printers", 1, 0, 0, 2, 1, 0, 221, {}, -1},
    {"tab 1, a group checked and a printer", 1, 1, 0, 2, 1, 0, 0, QStringLiteral("group"), -1},
};

TEST_F(ReportScreenTest, EachRequestIsCheckedThenHandedToTheEngine) {
    for (const RequestCase& c : kRequests) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("Delete from PrintCost"));
        exec(QStringLiteral("Delete from CustomGroups"));
        for (int i = 0; i < c.printers; ++i)
            addPrinter(QStringLiteral("P%1").arg(i));
        for (int i = 0; i < c.groups; ++i)
            addGroup(QStringLiteral("<Custom>G%1").arg(i));
        calls.clear();
        env.prompts().clearRecords();
        // The clock adds up its pauses over all rows, so each row measures the difference from
        // this value.
        const double pausedBefore = env.clock().pausedSeconds;
        // The tables are filled before this, because the screen reads its lists from them as it
        // opens.
        frmGenerateReports& s = open();
        s.SelectTab(c.tab);
        for (int i = 0; i < c.printersChecked; ++i)
            s.PrinterItems().setChecked(i, true);
        for (int i = 0; i < c.groupsChecked; ++i)
            s.GroupItems(c.tab - 1).setChecked(i, true);
        frmGenerateReports::SelectOption(s.optGenType, c.genType);
        if (c.message)
            env.prompts().expect(Answer::Ok);
        (c.tab == 1 ? s.cmdGenGroupReport : s.cmdGenerateCustomReports)->click();

        if (c.message) {
            // With a message there must be exactly one prompt, with no icon, and the clock must
            // not have moved: the checks come before the pause.
            EXPECT_EQ(messages(), QStringList{RequestMessageText(c.message)});
            ASSERT_EQ(env.prompts().records().size(), 1u);
            EXPECT_EQ(env.prompts().records()[0].title, QStringLiteral("Tallyvane"));
            EXPECT_EQ(env.prompts().records()[0].icon, Icon::None);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(env.clock().pausedSeconds, pausedBefore);
        } else {
            EXPECT_TRUE(messages().isEmpty());
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].entry, c.entry);
            EXPECT_EQ(calls[0].kind, c.kind);
            // The frame around the call: disabled, waiting with message 242 after the pause.
            EXPECT_FALSE(calls[0].mainEnabled);
            EXPECT_TRUE(calls[0].waitingShown);
            EXPECT_EQ(calls[0].waitingText, QStringLiteral("Report is being generated.  This may take a moment."));
            // The pause is one second for tab 1 and a tenth of a second for tab 2. The tolerance
            // allows for rounding in the running sum.
            EXPECT_NEAR(env.clock().pausedSeconds - pausedBefore, c.tab == 1 ? 1.0 : 0.1, 1e-6);
        }
        // This holds for both outcomes, whether the request ended with a message or came back from
        // the engine.
        EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
        Forms::unload<frmGenerateReports>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportScreenTest, TheEngineReceivesTheScreensChoices) {
    addPrinter(QStringLiteral("Alpha  "));
    addPrinter(QStringLiteral("Beta"));
    addGroup(QStringLiteral("<Special> Everyone"));
    addGroup(QStringLiteral("<Global>Staff"));
    frmGenerateReports& s = open();
    s.SelectTab(2);
    // Different rows are marked in the two group lists, row 0 for tab 2 and row 1 for tab 1, so
    // that lists swapped on the way to the engine would show.
    s.PrinterItems().setChecked(1, true);
    s.GroupItems(1).setChecked(0, true);
    s.GroupItems(0).setChecked(1, true);
    s.cbDocName->setChecked(false);
    s.cbPageTotals->setChecked(false);
    s.optPricingSelection[3]->click();
    s.optLandscape[1]->setChecked(true); // tab 3's button: the rule keeps the three pairs equal
    s.optGroupReportType[1]->click();
    s.cbPrinterSelection->setCurrentIndex(0);
    // Neither time is midnight, so the pickers' raw values can be told from the whole-day range
    // worked out from them below.
    const QDateTime start(QDate(2024, 5, 13), QTime(10, 30)), end(QDate(2024, 5, 14), QTime(8, 0));
    s.dtpStartDate[1]->setDateTime(start);
    s.dtpEndDate[1]->setDateTime(end);
    {
        // A highlighted memorized report has no say in a tab-2 request (not one the store knows: no click).
        const QSignalBlocker quiet(s.lbMemorizedReports);
        s.lbMemorizedReports->addItem(QStringLiteral("Monthly"));
        s.lbMemorizedReports->setCurrentRow(0);
    }
    s.cmdGenerateCustomReports->click();

    ASSERT_EQ(calls.size(), 1u);
    const ReportChoices& c = calls[0].choices;
    EXPECT_EQ(c.tbsReportTypes, 2);
    ASSERT_EQ(c.lvPrinters.size(), 2u);
    // The list's text has lost its trailing blanks, while the combo box's choice further down
    // keeps the name as stored, "Alpha  ".
    EXPECT_EQ(c.lvPrinters[0].text, QStringLiteral("Alpha"));
    EXPECT_FALSE(c.lvPrinters[0].checked);
    EXPECT_EQ(c.lvPrinters[1].text, QStringLiteral("Beta"));
    EXPECT_TRUE(c.lvPrinters[1].checked);
    ASSERT_EQ(c.lvGroups[1].size(), 2u);
    EXPECT_EQ(c.lvGroups[1][0].key, QStringLiteral("<Special> Everyone"));
    EXPECT_TRUE(c.lvGroups[1][0].checked);
    EXPECT_FALSE(c.lvGroups[1][1].checked);
    EXPECT_EQ(c.lvGroups[0][1].key, QStringLiteral("<Global>Staff"));
    EXPECT_TRUE(c.lvGroups[0][1].checked);
    EXPECT_FALSE(c.lvGroups[0][0].checked);
    EXPECT_EQ(c.PricingSelection, 3);
    EXPECT_TRUE(c.cbUserName && c.cbDate && c.cbTime && c.cbCost && c.cbPgsPrinted);
    EXPECT_TRUE(c.cbUserTotals && c.cbPrinterTotals && c.cbGroupTotals && c.cbCostTotals);
    EXPECT_FALSE(c.cbDocName);
    EXPECT_FALSE(c.cbPageTotals);
    EXPECT_TRUE(c.optLandscape);
    EXPECT_EQ(c.dtpStartDate[1], start);
    EXPECT_EQ(c.dtpEndDate[1], end);
    QDateTime from, to;
    c.GetReportDateRange(from, to);
    // The range starts at midnight of the first day and ends at midnight after the last: 13 May
    // 10:30 to 14 May 08:00 becomes 13 May 00:00 to 15 May 00:00.
    EXPECT_EQ(from, QDateTime(QDate(2024, 5, 13), QTime(0, 0)));
    EXPECT_EQ(to, QDateTime(QDate(2024, 5, 15), QTime(0, 0)));
    // The highlighted name still travels with the choices, although the request comes from tab 2.
    EXPECT_EQ(c.memorizedReportName, QStringLiteral("Monthly"));
    EXPECT_EQ(c.cbPrinterSelection, QStringLiteral("Alpha  "));
    EXPECT_EQ(c.optGroupReportType, (std::array<bool, 3>{false, true, false}));
}

// A printer that another program stored with blanks finds its jobs in both kinds of report, made by the console's
// engine from the screen's own lists: the jobs recorded under the name as stored and those under the trimmed name.
TEST_F(ReportScreenTest, APrinterStoredWithBlanksFindsItsJobsInBothKindsOfReport) {
    // The console's engine; what each report would show is the work table it reads.
    RegisterReportScreen(DefaultReportEngineCalls());
    QStringList shown;
    // The view output is replaced by a query on the work table through the run's own connection,
    // so the test sees the rows and opens no viewer.
    CustomReportOutput.view = [&](CustomReportRun& run) {
        shown << Rows(run.connection, QStringLiteral("select DocName from TempCRTable1 order by DocName"));
    };
    const ShowReportFunction savedShow = SetShowReportFunction([&](ReportViewer&) {
        shown << Rows(*MainConnection, QStringLiteral("select DocName from TempGRTable order by DocName"));
    });
    // Puts the show function back and clears the output hooks however the test ends, also when an
    // ASSERT returns early. Both lambdas refer to the local list shown, so they must not outlive
    // this test.
    struct Restore {
        ShowReportFunction show;
        ~Restore() {
            SetShowReportFunction(show);
            CustomReportOutput = {};
        }
    } restore{savedShow};

    const QString group = QStringLiteral("<Custom>Staff");
    const char* const stored[] = {"P ", " P ", "P   ", "P"};
    for (const char* name : stored) {
        SCOPED_TRACE(name);
        const QString printer = QString::fromLatin1(name);
        for (const char* table : {"PrintCost", "PrintJobs", "Relation", "CustomGroups"})
            exec(QStringLiteral("Delete from ") + QString::fromLatin1(table));
        addPrinter(printer);
        addGroup(group);
        WriteMember(*MainConnection, group, QStringLiteral("ann"));
        WriteJob(*MainConnection, QStringLiteral("asStored"), printer, QStringLiteral("ann"),
                 QStringLiteral("2026-03-02 10:00:00"));
        QStringList want{QStringLiteral("Doc asStored")};
        // For "P" the trimmed name is the stored one, so a single job is expected. The other three
        // spellings get a second job under "P", and both documents must appear, in name order as
        // the queries sort them.
        if (printer.trimmed() != printer) {
            WriteJob(*MainConnection, QStringLiteral("trimmed"), printer.trimmed(), QStringLiteral("ann"),
                     QStringLiteral("2026-03-02 11:00:00"));
            want << QStringLiteral("Doc trimmed");
        }

        frmGenerateReports& s = open();
        // Pairs 0 and 1 belong to tabs 1 and 2. Both are set to the day of the jobs, since the
        // same screen makes both reports.
        for (int tab : {0, 1}) {
            s.dtpStartDate[size_t(tab)]->setDate(QDate(2026, 3, 2));
            s.dtpEndDate[size_t(tab)]->setDate(QDate(2026, 3, 2));
        }
        s.SelectTab(2);
        s.PrinterItems().setChecked(0, true);
        s.GroupItems(1).setChecked(0, true);
        // Option 0 is the view, the one output whose hook this test has set.
        frmGenerateReports::SelectOption(s.optGenType, 0);
        shown.clear();
        s.cmdGenerateCustomReports->click();
        EXPECT_EQ(shown, want) << "the multiple-printer report";

        s.SelectTab(1);
        s.cbPrinterSelection->setCurrentIndex(0);
        s.GroupItems(0).setChecked(0, true);
        s.optGroupReportType[0]->click();
        // Emptied again, so that the rows of the first report cannot pass for those of the second.
        shown.clear();
        s.cmdGenGroupReport->click();
        EXPECT_EQ(shown, want) << "the full detail report";
        EXPECT_TRUE(messages().isEmpty());
        Forms::unload<frmGenerateReports>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportScreenTest, AFailingOrClosingEngineStillLeavesTheMainWindowEnabled) {
    addPrinter(QStringLiteral("P"));
    addGroup(QStringLiteral("<Custom>G"));
    frmGenerateReports& s = open();
    s.GroupItems(0).setChecked(0, true);

    // The error is thrown inside the engine call, when the main window is already disabled and the
    // waiting window is up. It has to be reported, and both must still be put right.
    duringCall = [] { throw db::Error(-2147467259, QStringLiteral("Unspecified error")); };
    env.prompts().expect(Answer::Ok);
    s.cmdGenGroupReport->click();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:8:N-2147467259")});
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmWaiting>());

    // The engine may close the waiting window and enable the main window itself (no data, say).
    duringCall = [] {
        // Here the engine has already done the closing work itself. The screen must cope with
        // finding no waiting window and an enabled main window, and report no further error.
        Forms::unload<frmWaiting>();
        Forms::mainForm()->widget()->setEnabled(true);
    };
    s.cmdGenGroupReport->click();
    // The call that threw counts too, which makes two; the single error code is still the one from
    // the first press.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(errorCodes().size(), 1);
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmWaiting>());

    // A program without the group reports says so and leaves everything as it was.
    ReportEngineCalls withoutGroupReports = recordingEngine();
    // Only the group report is taken out of the recording engine, so the press passes its checks
    // and fails for want of that function.
    withoutGroupReports.groupReport = nullptr;
    RegisterReportScreen(withoutGroupReports);
    env.prompts().expect(Answer::Ok);
    s.cmdGenGroupReport->click();
    // value(1) gives an empty string when there is no second error, so the comparison fails
    // cleanly where an index would go out of range.
    EXPECT_EQ(errorCodes().value(1), QStringLiteral("FGR:8:N5"));
    EXPECT_TRUE(messages().last().contains(QStringLiteral("single-printer reports are not available")));
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
}

TEST_F(ReportScreenTest, ARequestInProgressRefusesAnother) {
    addPrinter(QStringLiteral("P"));
    addGroup(QStringLiteral("<Custom>G"));
    frmGenerateReports& s = open();
    s.GroupItems(0).setChecked(0, true);
    // Tabs 1 and 2 both have a printer and a group to work with, so a refusal below comes from the
    // run in progress and not from a failed check.
    s.PrinterItems().setChecked(0, true);
    s.GroupItems(1).setChecked(0, true);
    // Pressed again while the engine works (its pauses let events through): nothing more starts.
    duringCall = [&] {
        // The handlers are called directly, because click() does nothing on a button while the
        // window it sits in is disabled.
        s.cmdGenGroupReport_Click();
        s.cmdGenerateCustomReports_Click();
    };
    s.cmdGenGroupReport->click();
    EXPECT_EQ(calls.size(), 1u);
    duringCall = nullptr;
    // A run that the engine holds refuses the screen's request before anything is disabled.
    {
        // Holds the run until the end of this block. The press inside is refused, and the same
        // press after the block goes through, so the refusal leaves nothing locked.
        ReportRunGuard held;
        ASSERT_TRUE(held.acquired());
        s.cmdGenerateCustomReports->click();
        EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
    }
    EXPECT_EQ(calls.size(), 1u);
    s.cmdGenerateCustomReports->click();
    EXPECT_EQ(calls.size(), 2u);
}

// The range by calendar days, under a zone whose clocks change.
class ReportRangeTest : public ReportScreenTest {
protected:
    // The zone is set before the base class builds anything, so the fixture and the screen work in
    // it from the start. tzset() makes the C library read the changed variable.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? QByteArray(tz) : QByteArray();
        qputenv("TZ", "Europe/Berlin");
        tzset();
        ReportScreenTest::SetUp();
    }
    void TearDown() override {
        // The base class is torn down first, while the zone it was set up under still applies.
        ReportScreenTest::TearDown();
        qputenv("TZ", savedTz_);
        tzset();
    }

private:
    QByteArray savedTz_;
};

TEST_F(ReportRangeTest, TheSelectedTabsPickersGiveWholeDays) {
    const struct {
        const char* name;
        int tab;
        QDateTime start, end;
        QDate from, to; // the range is from 00:00 of the first to 00:00 of the second
    } cases[] = {
        {"13 May 10:30 to 14 May 08:00",
         2,
         {{2024, 5, 13}, {10, 30}},
         {{2024, 5, 14}, {8, 0}},
         {2024, 5, 13},
         {2024, 5, 15}},
        {"one day", 1, {{2024, 5, 13}, {0, 0}}, {{2024, 5, 13}, {0, 0}}, {2024, 5, 13}, {2024, 5, 14}},
        {"tab 3", 3, {{2024, 2, 1}, {23, 59}}, {{2024, 2, 29}, {12, 0}}, {2024, 2, 1}, {2024, 3, 1}},
        {"the day the clocks go forward",
         2,
         {{2024, 3, 31}, {10, 0}},
         {{2024, 3, 31}, {10, 0}},
         {2024, 3, 31},
         {2024, 4, 1}},
        {"the day the clocks go back",
         2,
         {{2024, 10, 27}, {23, 0}},
         {{2024, 10, 27}, {23, 0}},
         {2024, 10, 27},
         {2024, 10, 28}},
        {"an end before the start", 2, {{2024, 5, 14}, {0, 0}}, {{2024, 5, 12}, {0, 0}}, {2024, 5, 14}, {2024, 5, 13}},
    };
    // One screen serves all rows, so every round sets all three pairs afresh.
    frmGenerateReports& s = screen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The other tabs' pickers hold something else.
        for (size_t i = 0; i < 3; ++i) {
            // Dates in 2000 fill all pairs first, and only the selected tab's pair is then
            // overwritten; reading the wrong pair would give a range in 2000.
            s.dtpStartDate[i]->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
            s.dtpEndDate[i]->setDateTime(QDateTime(QDate(2000, 1, 2), QTime(0, 0)));
        }
        s.SelectTab(c.tab);
        s.dtpStartDate[size_t(c.tab - 1)]->setDateTime(c.start);
        s.dtpEndDate[size_t(c.tab - 1)]->setDateTime(c.end);
        QDateTime start, end;
        s.GetReportDateRange(start, end);
        EXPECT_EQ(start, QDateTime(c.from, QTime(0, 0)));
        // The end is found by calendar day, not by adding 24 hours. In Berlin 31 March 2024 has 23
        // hours and 27 October has 25, so 24 hours from midnight would give 01:00 on 1 April and
        // 23:00 on 27 October. An end before the start is not swapped: 14 May to 12 May gives 14
        // May to 13 May.
        EXPECT_EQ(end, QDateTime(c.to, QTime(0, 0)));
    }
}

} // namespace
} // namespace tv::screentest
