// The rules that follow the operator's choices on the report screen: the time column, the orientation buttons
// and their pictures, the output pictures, the ordering of each pair of date pickers, and the tab strip.
#include "report_screen_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>

namespace tv::screentest {
namespace {

TEST_F(ReportScreenTest, UncheckingDateDisablesTimeWithoutUncheckingIt) {
    frmGenerateReports& s = open();
    s.SelectTab(2);
    s.cbDate->click();
    EXPECT_FALSE(s.cbDate->isChecked());
    EXPECT_FALSE(s.cbTime->isEnabled());
    EXPECT_TRUE(s.cbTime->isChecked());
    // Set by code (a memorized report) the rule runs all the same.
    s.cbDate->setChecked(true);
    EXPECT_TRUE(s.cbTime->isEnabled());
    EXPECT_TRUE(s.cbTime->isChecked());
}

// Which of the six orientation buttons are selected, and which of the four pictures show.
struct Orientation {
    std::array<bool, 3> landscape;
    std::array<bool, 4> pictures;
    bool operator==(const Orientation&) const = default;
};
void PrintTo(const Orientation& o, std::ostream* os) {
    *os << "landscape " << o.landscape[0] << o.landscape[1] << o.landscape[2] << ", pictures " << o.pictures[0]
        << o.pictures[1] << o.pictures[2] << o.pictures[3];
}
Orientation orientation(const frmGenerateReports& s) {
    Orientation o{};
    for (size_t i = 0; i < 3; ++i) {
        o.landscape[i] = s.optLandscape[i]->isChecked();
        EXPECT_NE(o.landscape[i], s.optPortrait[i]->isChecked()) << "pair " << i;
    }
    for (size_t i = 0; i < 4; ++i)
        o.pictures[i] = !s.imgOrientation[i]->isHidden();
    return o;
}

TEST_F(ReportScreenTest, EachOrientationButtonSetsAllThreePairsAndThePictures) {
    frmGenerateReports& s = open();
    const Orientation landscape{{true, true, true}, {false, true, false, true}};
    const Orientation portrait{{false, false, false}, {true, false, true, false}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "pair " << i);
        s.optLandscape[i]->setEnabled(true); // tab 3's only show the orientation; code still sets them
        s.optPortrait[i]->setEnabled(true);
        s.optLandscape[i]->click();
        EXPECT_EQ(orientation(s), landscape);
        s.optPortrait[i]->click();
        EXPECT_EQ(orientation(s), portrait);
    }
}

TEST_F(ReportScreenTest, SummaryReportsDisableTabOnesOrientation) {
    frmGenerateReports& s = open();
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        s.optGroupReportType[size_t(kind)]->click();
        EXPECT_FALSE(s.optPortrait[2]->isEnabled());
        EXPECT_FALSE(s.optLandscape[2]->isEnabled());
        EXPECT_TRUE(s.imgOrientation[0]->isHidden());
        EXPECT_TRUE(s.imgOrientation[1]->isHidden());
        // The orientation rule still sets the disabled buttons and tab 1's pictures.
        s.optLandscape[0]->click();
        EXPECT_TRUE(s.optLandscape[2]->isChecked());
        EXPECT_FALSE(s.imgOrientation[1]->isHidden());
        s.optPortrait[0]->click();
        s.optGroupReportType[0]->click();
        EXPECT_TRUE(s.optPortrait[2]->isEnabled());
        EXPECT_TRUE(s.optLandscape[2]->isEnabled());
        EXPECT_FALSE(s.imgOrientation[0]->isHidden());
        EXPECT_TRUE(s.imgOrientation[1]->isHidden());
    }
    // Back to full detail in landscape: the landscape picture shows.
    s.optGroupReportType[2]->click();
    s.optLandscape[0]->click();
    s.imgOrientation[1]->hide();
    s.optGroupReportType[0]->click();
    EXPECT_FALSE(s.imgOrientation[1]->isHidden());
}

TEST_F(ReportScreenTest, OutputOptionsShowTheirPictureAndAGroupCanShowNoneSelected) {
    frmGenerateReports& s = open();
    for (size_t i : {2, 1, 0}) {
        s.optGenType[i]->click();
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(s.imgGenType[j]->isHidden(), i != j) << i << " " << j;
    }
    frmGenerateReports::SelectOption(s.optGenType, -1);
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optGenType), -1);
    frmGenerateReports::SelectOption(s.optPricingSelection, -1);
    EXPECT_EQ(s.CurrentChoices().PricingSelection, 0);
    // The group stays one group afterwards.
    s.optGenType[1]->click();
    s.optGenType[2]->click();
    EXPECT_EQ(frmGenerateReports::SelectedOption(s.optGenType), 2);
    EXPECT_FALSE(s.optGenType[1]->isChecked());
}

TEST_F(ReportScreenTest, LeavingAPickerOrdersEveryPair) {
    const QDateTime d10(QDate(2024, 5, 10), QTime(0, 0)), d12(QDate(2024, 5, 12), QTime(0, 0));
    const QDateTime d12noon(QDate(2024, 5, 12), QTime(12, 0));
    struct Case {
        const char* name;
        bool leaveEnd;
        std::array<QDateTime, 3> start, end;         // before
        std::array<QDateTime, 3> wantStart, wantEnd; // after leaving the picker of tab 2
    } cases[] = {
        {"an end before its start moves the start",
         true,
         {d10, d12, d10},
         {d12, d10, d12},
         {d10, d10, d10},
         {d12, d10, d12}},
        {"a start after its end moves the end",
         false,
         {d10, d12, d10},
         {d12, d10, d12},
         {d10, d12, d10},
         {d12, d12, d12}},
        {"every pair is ordered, equal ones are left",
         true,
         {d12, d12, d12noon},
         {d10, d12, d12},
         {d10, d12, d12},
         {d10, d12, d12}},
        {"the time of day counts",
         false,
         {d12, d12noon, d10},
         {d12noon, d12, d10},
         {d12, d12noon, d10},
         {d12noon, d12noon, d10}},
    };
    frmGenerateReports& s = open();
    s.SelectTab(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < 3; ++i) {
            s.dtpStartDate[i]->setDateTime(c.start[i]);
            s.dtpEndDate[i]->setDateTime(c.end[i]);
        }
        // Values put in by the program are not ordered until a picker is left.
        EXPECT_EQ(s.dtpStartDate[1]->dateTime(), c.start[1]);
        DateBox* p = c.leaveEnd ? s.dtpEndDate[1] : s.dtpStartDate[1];
        p->setFocus();
        ASSERT_TRUE(p->hasFocus());
        s.cmdSelectAllPrinters->setFocus();
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(s.dtpStartDate[i]->dateTime(), c.wantStart[i]) << "start " << i;
            EXPECT_EQ(s.dtpEndDate[i]->dateTime(), c.wantEnd[i]) << "end " << i;
        }
    }
}

TEST_F(ReportScreenTest, TheTabStripRuleFollowsTheMouseAndTheKeyboardNotTheProgram) {
    frmGenerateReports& s = open();
    QTabBar* bar = s.tbsReportTypes->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    EXPECT_EQ(s.SelectedTab(), 2);
    EXPECT_EQ(s.tbsReportTypes->currentWidget(), s.fraReportTabs[2]);
    EXPECT_EQ(s.CurrentTab, 2);
    EXPECT_EQ(QApplication::focusWidget(), s.dtpStartDate[1]);
    // The start picker taking the focus has cleared the mouse's mark again.
    EXPECT_FALSE(s.TabChangedByMouse);

    // A release on the tab already selected runs the rule too.
    s.TabChangedByMouse = false;
    s.cbUserName->setFocus();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    EXPECT_EQ(QApplication::focusWidget(), s.dtpStartDate[1]);

    // A change by the program runs nothing.
    s.SelectTab(3);
    EXPECT_EQ(s.CurrentTab, 2);
    EXPECT_EQ(s.tbsReportTypes->currentWidget(), s.fraReportTabs[3]);

    // A change by the keyboard runs the rule: the arrow keys on the strip.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(s.SelectedTab(), 2);
    EXPECT_EQ(QApplication::focusWidget(), s.dtpStartDate[1]);
    s.TabChangedByMouse = false;
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(s.SelectedTab(), 1);
    EXPECT_EQ(s.CurrentTab, 1);
    EXPECT_TRUE(s.TabChangedByMouse);
    EXPECT_EQ(QApplication::focusWidget(), s.cbPrinterSelection);
}

TEST_F(ReportScreenTest, AGenerateButtonOrAGroupListTakingTheFocusClearsTheMouseMark) {
    addGroup(QStringLiteral("<Custom>A"));
    frmGenerateReports& s = open();
    for (QWidget* w : std::initializer_list<QWidget*>{s.cmdGenGroupReport, s.lvGroups[0], s.dtpStartDate[0]}) {
        s.cbPrinterSelection->setFocus();
        s.TabChangedByMouse = true;
        w->setFocus();
        EXPECT_FALSE(s.TabChangedByMouse) << w->objectName().toStdString();
    }
}

} // namespace
} // namespace tv::screentest
