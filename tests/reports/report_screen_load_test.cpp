// The report screen as it opens: the default range of each relative date type in all three picker pairs, the
// design values of the options and boxes, the tab and caption it starts with, and "None" chosen at start-up.
#include "report_screen_fixture.h"
#include "reports/screen/ReportDates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

namespace tv::screentest {
namespace {

// Opens the report screen under a chosen clock and chosen defaults and reads back what it shows.
// Each row of the range table is checked twice: first in the date calculation alone, then in the
// start and end pickers of all three pairs. The other tests fill one pair by a direct call,
// compare the opening state with the design values, choose a pricing option through the start-up
// hook, and reopen the screen from the main window. Clock, defaults and hook come before the
// screen is asked for, because the tests look at what it picks up on opening.
struct RangeCase {
    const char* name;
    QDate today;
    // Types 0 to 6 are today, yesterday, this week, last week, this month, last month and custom.
    // The two day counts matter for type 6 alone: (7, 1) on 3 January 2024 gives 27 December to 2
    // January, while type 0 with the same counts still gives today.
    int type, startDaysAgo, endDaysAgo;
    // Both days belong to the range. Weeks run from Sunday to Saturday, so last week seen from
    // Saturday 9 March 2024 is 25 February to 2 March, the same as seen from Sunday 3 March.
    QDate start, end;
};

// 2024-03-03 is a Sunday, 2024-03-09 a Saturday, 2024 a leap year.
const RangeCase kRanges[] = {
    {"today", {2024, 5, 15}, 0, 0, 0, {2024, 5, 15}, {2024, 5, 15}},
    {"yesterday, 1 January", {2024, 1, 1}, 1, 0, 0, {2023, 12, 31}, {2023, 12, 31}},
    {"this week on a Sunday", {2024, 3, 3}, 2, 0, 0, {2024, 3, 3}, {2024, 3, 3}},
    {"this week on a Saturday", {2024, 3, 9}, 2, 0, 0, {2024, 3, 3}, {2024, 3, 9}},
    {"this week on a Wednesday", {2024, 3, 6}, 2, 0, 0, {2024, 3, 3}, {2024, 3, 6}},
    {"last week on a Sunday", {2024, 3, 3}, 3, 0, 0, {2024, 2, 25}, {2024, 3, 2}},
    {"last week on a Saturday", {2024, 3, 9}, 3, 0, 0, {2024, 2, 25}, {2024, 3, 2}},
    {"this month on its first day", {2024, 3, 1}, 4, 0, 0, {2024, 3, 1}, {2024, 3, 1}},
    {"this month", {2024, 3, 20}, 4, 0, 0, {2024, 3, 1}, {2024, 3, 20}},
    {"last month in January", {2024, 1, 1}, 5, 0, 0, {2023, 12, 1}, {2023, 12, 31}},
    {"last month on 1 March of a leap year", {2024, 3, 1}, 5, 0, 0, {2024, 2, 1}, {2024, 2, 29}},
    {"last month on 1 March", {2023, 3, 1}, 5, 0, 0, {2023, 2, 1}, {2023, 2, 28}},
    {"custom (1, 0)", {2024, 3, 1}, 6, 1, 0, {2024, 2, 29}, {2024, 3, 1}},
    {"custom (7, 1) over the new year", {2024, 1, 3}, 6, 7, 1, {2023, 12, 27}, {2024, 1, 2}},
    {"custom, start and end equal", {2024, 3, 1}, 6, 3, 3, {2024, 2, 27}, {2024, 2, 27}},
    {"custom numbers with another type", {2024, 3, 20}, 0, 7, 1, {2024, 3, 20}, {2024, 3, 20}},
    {"a type outside 0 to 6", {2024, 3, 1}, 9, 0, 0, {1899, 12, 30}, {1899, 12, 30}},
    {"a negative type", {2024, 3, 1}, -1, 0, 0, {1899, 12, 30}, {1899, 12, 30}},
};

TEST_F(ReportScreenTest, DefaultRangeOfEachDateTypeFillsTheThreePairs) {
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(c.name);
        // The calculation gets today as an argument, so a wrong rule fails here, apart from any
        // fault in how the screen reads the clock or fills its pickers.
        EXPECT_EQ(DateRangeForType(c.type, c.startDaysAgo, c.endDaysAgo, c.today), (DateRange{c.start, c.end}));

        // The screen takes today from the clock and the type from the defaults, into every pair.
        platform().clock = std::make_unique<VirtualClock>(QDateTime(c.today, QTime(23, 59, 30)));
        DefaultDateType = int16_t(c.type);
        DefaultStartDaysAgo = int16_t(c.startDaysAgo);
        DefaultEndDaysAgo = int16_t(c.endDaysAgo);
        frmGenerateReports& s = screen();
        for (size_t i = 0; i < 3; ++i) {
            // The pickers must stand at midnight although the clock says 23:59:30; a time of day
            // carried over from the clock would fail the comparison.
            EXPECT_EQ(s.dtpStartDate[i]->dateTime(), QDateTime(c.start, QTime(0, 0))) << "pair " << i;
            EXPECT_EQ(s.dtpEndDate[i]->dateTime(), QDateTime(c.end, QTime(0, 0))) << "pair " << i;
        }
        // The next row needs a newly built screen. No event loop runs between the rows, so the
        // deferred deletion has to be delivered by hand.
        Forms::unload<frmGenerateReports>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReportScreenTest, SetDateRangeByTypeFillsOnePairFromTodaysDate) {
    platform().clock = std::make_unique<VirtualClock>(QDateTime(QDate(2024, 3, 9), QTime(8, 0)));
    frmGenerateReports& s = screen();
    const QDateTime before0 = s.dtpStartDate[0]->dateTime(), before1 = s.dtpStartDate[1]->dateTime();
    // The arguments are the pair's index, the type and the two day counts. Type 3 on Saturday 9
    // March gives 25 February to 2 March in the third pair.
    s.SetDateRangeByType(2, 3, 0, 0);
    EXPECT_EQ(s.dtpStartDate[2]->dateTime(), QDateTime(QDate(2024, 2, 25), QTime(0, 0)));
    EXPECT_EQ(s.dtpEndDate[2]->dateTime(), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    EXPECT_EQ(s.dtpStartDate[0]->dateTime(), before0);
    EXPECT_EQ(s.dtpStartDate[1]->dateTime(), before1);

    // A pair that does not exist is reported, and nothing changes.
    env.prompts().expect(Answer::Ok);
    // Index 3 is one past the last pair, while type 0 is valid, so the index alone causes the
    // error. It arrives as a prompt, not as an exception in the caller.
    s.SetDateRangeByType(3, 0, 0, 0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:27:N340")});
    EXPECT_EQ(s.dtpStartDate[2]->dateTime(), QDateTime(QDate(2024, 2, 25), QTime(0, 0)));
}

TEST_F(ReportScreenTest, OpensWithTheDesignValuesOnTabOne) {
    frmGenerateReports& s = open();
    EXPECT_TRUE(s.isMaximized() || s.parentWidget()->isMaximized());
    EXPECT_EQ(s.SelectedTab(), 1);
    EXPECT_EQ(s.tbsReportTypes->currentWidget(), s.fraReportTabs[1]);
    // CurrentTab is kept apart from the tab widget: it is still 0 after opening, although tab 1 is
    // selected.
    EXPECT_EQ(s.CurrentTab, 0);
    EXPECT_FALSE(s.TabChangedByMouse);
    EXPECT_TRUE(s.MouseClickFlag);
    EXPECT_EQ(s.cmdSelectAllPrinters->text(), QStringLiteral("&Select All"));
    for (QCheckBox* b : {s.cbUserName, s.cbDocName, s.cbDate, s.cbTime, s.cbCost, s.cbPgsPrinted, s.cbUserTotals,
                         s.cbPrinterTotals, s.cbGroupTotals, s.cbCostTotals, s.cbPageTotals}) {
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optGroupReportType), 0);
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optPricingSelection), 0);
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optGenType), 0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(s.optPortrait[i]->isChecked()) << i;
    // The middle pair starts disabled yet keeps its portrait button checked, as the loop above has
    // shown.
    EXPECT_FALSE(s.optPortrait[1]->isEnabled());
    EXPECT_FALSE(s.optLandscape[1]->isEnabled());
    // The portrait pictures and the view picture show (each on its own page).
    const bool shown[] = {true, false, true, false};
    // isHidden() asks only whether the picture itself was hidden. isVisible() would also be false
    // for a picture on a page that is not in front.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(!s.imgOrientation[i]->isHidden(), shown[i]) << "imgOrientation " << i;
    EXPECT_FALSE(s.imgGenType[0]->isHidden());
    EXPECT_TRUE(s.imgGenType[1]->isHidden());
    EXPECT_TRUE(s.imgGenType[2]->isHidden());
    // The exact tool tip, with its two blanks.
    EXPECT_EQ(s.optPricingSelection[1]->toolTip(),
              QStringLiteral("Show whether job was printed in Color or  Black & White"));
    // Restored, the screen is 6870 twips high.
    s.parentWidget()->showNormal();
    // The height is read after showNormal(), since a maximized screen takes its size from the
    // window around it. At 96 dots per inch 6870 twips are 458 pixels.
    EXPECT_EQ(s.height(), twipsToPixels(6870));
}

TEST_F(ReportScreenTest, StartUpChoosesNoneThroughItsHook) {
    // The hook is tested first because calling an empty one would end the run instead of failing
    // this test.
    ASSERT_TRUE(SelectNoPricingHook);
    SelectNoPricingHook();
    frmGenerateReports& s = screen();
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optPricingSelection), 5);
    EXPECT_EQ(s.CurrentChoices().PricingSelection, 5);
}

TEST_F(ReportScreenTest, GenerateReportsIsEnabledWithADatabase) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    EXPECT_TRUE(main.mnuReports->isEnabled());
    EXPECT_TRUE(main.ToolbarButton(1)->isEnabled());
    // The main window opens the report screen as its first screen, and the item reopens it.
    ASSERT_NE(main.ActiveChild(), nullptr);
    EXPECT_EQ(main.ActiveChild()->formName(), QStringLiteral("frmGenerateReports"));
    // Clearing this box marks the old screen. Finding it checked again after the menu item shows
    // that the screen was built anew and not just brought to the front.
    screen().cbUserName->setChecked(false);
    main.mnuReports->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(main.ActiveChild(), nullptr);
    EXPECT_TRUE(screen().cbUserName->isChecked());
    EXPECT_EQ(main.ActiveChild()->formName(), QStringLiteral("frmGenerateReports"));
}

} // namespace
} // namespace tv::screentest
