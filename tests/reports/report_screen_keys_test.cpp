// The keyboard on the report screen: Tab and Shift+Tab cycle through the shown tab's controls, and the keys of
// the Generate and Memorize buttons run them once per key stroke.
#include "report_screen_fixture.h"
#include "support/DateBoxTyping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

namespace tv::screentest {
namespace {

class ReportKeysTest : public ReportScreenTest {
protected:
    void SetUp() override {
        ReportScreenTest::SetUp();
        addPrinter(QStringLiteral("P"));
        addGroup(QStringLiteral("<Custom>G"));
    }
    // The screen with every request able to run.
    frmGenerateReports& ready() {
        frmGenerateReports& s = open();
        s.GroupItems(0).setChecked(0, true);
        s.GroupItems(1).setChecked(0, true);
        s.PrinterItems().setChecked(0, true);
        return s;
    }
    // One key going down or up as the keyboard sends it (QTest's own presses add a press of each modifier).
    static void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::simulateEvent(w, true, key, mods, QString(), false);
    }
    static void release(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::simulateEvent(w, false, key, mods, QString(), false);
    }
    // Alt held, the letter pressed and released, Alt released.
    static void altStroke(QWidget* w, Qt::Key letter) {
        press(w, Qt::Key_Alt, Qt::AltModifier);
        press(w, letter, Qt::AltModifier);
        release(w, letter, Qt::AltModifier);
        release(w, Qt::Key_Alt);
    }
    // A click on a picker's text at the caret position given.
    static void clickAt(DateBox* p, int at) {
        auto* edit = p->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) != at)
            ++x;
        ASSERT_LT(x, edit->width());
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    }
    static QString focused() {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("<none>");
    }
    // The typing table over the pickers of each tab, with the controls of the tab's cycle before and after each.
    static void typeIntoEveryPicker(frmGenerateReports& s) {
        const auto named = [&s](const char* name) { return s.findChild<QWidget*>(QString::fromLatin1(name)); };
        const struct {
            int tab;
            const char *beforeStart, *afterEnd;
        } tabs[] = {{1, "cbPrinterSelection", "optPortrait(2)"},
                    {2, "lvPrinters", "optPortrait(0)"},
                    {3, "cmdGenerateMemReport", "lbMemorizedReports"}};
        for (const auto& t : tabs) {
            s.SelectTab(t.tab);
            DateBox* start = s.dtpStartDate[size_t(t.tab - 1)];
            DateBox* end = s.dtpEndDate[size_t(t.tab - 1)];
            CheckTypedDates({start, named(t.beforeStart), end, end, [end] { end->setDate(QDate(2026, 12, 17)); }});
            CheckTypedDates({end, start, named(t.afterEnd), start, [start] { start->setDate(QDate(2026, 12, 17)); }});
        }
    }
};

TEST_F(ReportKeysTest, TabCyclesWithinTheShownTab) {
    frmGenerateReports& s = ready();
    const struct {
        int tab;
        std::vector<const char*> cycle;
    } tabs[] = {
        {1,
         {"cbPrinterSelection", "dtpStartDate(0)", "dtpEndDate(0)", "optPortrait(2)", "optGroupReportType(0)",
          "cmdMemorizeReport(0)", "cmdGenGroupReport", "lvGroups(0)"}},
        {2,
         {"dtpStartDate(1)", "dtpEndDate(1)", "optPortrait(0)", "cmdSelectAllPrinters", "cbUserName", "cbDocName",
          "cbDate", "cbTime", "cbCost", "cbCostTotals", "cbPgsPrinted", "cbPageTotals", "cbUserTotals",
          "cbPrinterTotals", "cbGroupTotals", "optPricingSelection(0)", "cmdMemorizeReport(1)",
          "cmdGenerateCustomReports", "lvPrinters"}},
        {3,
         {"dtpStartDate(2)", "dtpEndDate(2)", "lbMemorizedReports", "cmdEditMemorizedReport",
          "cmdDeleteMemorizedReport", "cmdGenerateMemReport"}},
    };
    // Also while no window is active (a message closed where no window manager gives the activation back): the keys
    // reach the window's focus widget, and Tab goes on from there.
    QWidget* window = s.window();
    const auto inWindow = [window] { return window->focusWidget(); };
    for (const bool active : {true, false}) {
        for (const auto& t : tabs) {
            SCOPED_TRACE(testing::Message() << "tab " << t.tab << (active ? "" : ", no window active"));
            s.SelectTab(t.tab);
            QApplication::setActiveWindow(active ? window : nullptr);
            s.findChild<QWidget*>(QString::fromLatin1(t.cycle.front()))->setFocus();
            QStringList forward, backward;
            for (size_t i = 0; i < t.cycle.size(); ++i) {
                QTest::keyClick(inWindow(), Qt::Key_Tab);
                forward << inWindow()->objectName();
            }
            for (size_t i = 0; i < t.cycle.size(); ++i) {
                QTest::keyClick(inWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
                backward << inWindow()->objectName();
            }
            QStringList want, wantBack;
            for (size_t i = 1; i <= t.cycle.size(); ++i)
                want << QString::fromLatin1(t.cycle[i % t.cycle.size()]);
            for (size_t i = t.cycle.size(); i >= 1; --i)
                wantBack << QString::fromLatin1(t.cycle[i - 1]);
            EXPECT_EQ(forward, want);
            EXPECT_EQ(backward, wantBack);
            EXPECT_EQ(s.SelectedTab(), t.tab);
        }
    }
    QApplication::setActiveWindow(window);
    // Of each group of options only the selected one is a stop; a disabled one is none.
    s.SelectTab(1);
    s.optGroupReportType[2]->click(); // a summary: tab 1's orientation is disabled
    s.dtpEndDate[0]->setFocus();
    QTest::keyClick(s.dtpEndDate[0], Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("optGroupReportType(2)"));
    // A group with none selected stops at its first option.
    s.SelectTab(2);
    frmGenerateReports::SelectOption(s.optPricingSelection, -1);
    s.cbGroupTotals->setFocus();
    QTest::keyClick(s.cbGroupTotals, Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("optPricingSelection(0)"));
    s.optPricingSelection[4]->click();
    s.cbGroupTotals->setFocus();
    QTest::keyClick(s.cbGroupTotals, Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("optPricingSelection(4)"));
    // lvGroups(1) lies outside tab 2's cycle; Tab goes on from it to the output options, then into the cycle.
    s.SelectTab(2);
    s.lvGroups[1]->setFocus();
    QTest::keyClick(s.lvGroups[1], Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("optGenType(0)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("dtpStartDate(1)"));
    s.lvGroups[1]->setFocus();
    QTest::keyClick(s.lvGroups[1], Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("lvPrinters"));
}

TEST_F(ReportKeysTest, AltOnAFocusedGenerateButtonRunsOneRequest) {
    frmGenerateReports& s = ready();
    s.cmdGenGroupReport->setFocus();
    press(s.cmdGenGroupReport, Qt::Key_Alt, Qt::AltModifier);
    release(s.cmdGenGroupReport, Qt::Key_Alt);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, QStringLiteral("group"));
    // The focus comes back to the button after the request.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Forms::mainForm()->widget()));
    EXPECT_EQ(focused(), QStringLiteral("cmdGenGroupReport"));

    // Alt held and G pressed with it: one request for the whole key stroke.
    calls.clear();
    altStroke(s.cmdGenGroupReport, Qt::Key_G);
    EXPECT_EQ(calls.size(), 1u);
    // Alt let go before G: still the one request.
    calls.clear();
    press(s.cmdGenGroupReport, Qt::Key_Alt, Qt::AltModifier);
    press(s.cmdGenGroupReport, Qt::Key_G, Qt::AltModifier);
    release(s.cmdGenGroupReport, Qt::Key_Alt);
    release(s.cmdGenGroupReport, Qt::Key_G);
    EXPECT_EQ(calls.size(), 1u);

    // Alt on another control does nothing by itself.
    calls.clear();
    s.cmdMemorizeReport[0]->setFocus();
    press(s.cmdMemorizeReport[0], Qt::Key_Alt, Qt::AltModifier);
    release(s.cmdMemorizeReport[0], Qt::Key_Alt);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ReportKeysTest, AltGReachesOnlyTheShownTabsButton) {
    frmGenerateReports& s = ready();
    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        calls.clear();
        s.SelectTab(tab);
        QWidget* from = tab == 1 ? static_cast<QWidget*>(s.cbPrinterSelection) : s.cbUserName;
        from->setFocus();
        altStroke(from, Qt::Key_G);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].entry, tab == 1 ? QStringLiteral("group") : QStringLiteral("custom"));
    }
    // Tab 3's button belongs to the memorized reports: nothing of tabs 1 and 2 runs.
    calls.clear();
    s.SelectTab(3);
    QSignalSpy memGenerate(s.cmdGenerateMemReport, &QPushButton::clicked);
    s.lbMemorizedReports->setFocus();
    altStroke(s.lbMemorizedReports, Qt::Key_G);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(memGenerate.count(), 1);
}

TEST_F(ReportKeysTest, GAndMKeysReleasedOnTheirButtonsClickThemOnce) {
    frmGenerateReports& s = ready();
    s.cmdGenGroupReport->setFocus();
    QTest::keyClick(s.cmdGenGroupReport, Qt::Key_G);
    EXPECT_EQ(calls.size(), 1u);
    // Another key does nothing; G released elsewhere does nothing.
    QTest::keyClick(s.cmdGenGroupReport, Qt::Key_H);
    s.cmdMemorizeReport[0]->setFocus();
    QTest::keyClick(s.cmdMemorizeReport[0], Qt::Key_G);
    EXPECT_EQ(calls.size(), 1u);

    QSignalSpy memorize(s.cmdMemorizeReport[0], &QPushButton::clicked);
    QTest::keyClick(s.cmdMemorizeReport[0], Qt::Key_M);
    EXPECT_EQ(memorize.count(), 1);
    altStroke(s.cmdMemorizeReport[0], Qt::Key_M);
    EXPECT_EQ(memorize.count(), 2);
    // Alt held, M twice: twice.
    press(s.cmdMemorizeReport[0], Qt::Key_Alt, Qt::AltModifier);
    for (int i = 0; i < 2; ++i) {
        press(s.cmdMemorizeReport[0], Qt::Key_M, Qt::AltModifier);
        release(s.cmdMemorizeReport[0], Qt::Key_M, Qt::AltModifier);
    }
    release(s.cmdMemorizeReport[0], Qt::Key_Alt);
    EXPECT_EQ(memorize.count(), 4);
    // Alt+M on tab 2 is tab 2's button.
    s.SelectTab(2);
    QSignalSpy memorize2(s.cmdMemorizeReport[1], &QPushButton::clicked);
    s.cbCost->setFocus();
    altStroke(s.cbCost, Qt::Key_M);
    EXPECT_EQ(memorize2.count(), 1);
    EXPECT_EQ(memorize.count(), 4);
}

// A single click on a part of a picker's date (month, day or year) selects that part, so the digits typed next
// replace it, as after Tab.
TEST_F(ReportKeysTest, AClickOnAPartOfAPickerAndTypingEditsTheDate) {
    frmGenerateReports& s = ready();
    s.SelectTab(1);
    DateBox* p = s.dtpStartDate[0];
    p->setDate(QDate(2026, 1, 15));
    auto* edit = p->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->text(), QStringLiteral("1/15/2026"));
    const struct {
        int at; // the caret position clicked at, inside the part
        const char* typed;
        QDate date;
    } cases[] = {
        {3, "20", {2026, 1, 20}},   // between the digits of the day
        {0, "3", {2026, 3, 20}},    // the month
        {6, "2027", {2027, 3, 20}}, // inside the year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        s.cbPrinterSelection->setFocus(); // each click comes from outside the picker
        clickAt(p, c.at);
        EXPECT_TRUE(p->hasFocus());
        QTest::keyClicks(p, QString::fromLatin1(c.typed));
        EXPECT_EQ(p->date(), c.date) << edit->text().toStdString();
    }
}

// A whole date typed after a click on the month, its parts parted by "/", "-" or ".": each separator steps to the
// next part of the same picker, the year typed is the year taken, and only Tab leaves it, for the next control of
// the tab, where the picker ordering then applies. "/" is also typed with Shift held, as on keyboards that need it.
TEST_F(ReportKeysTest, ADateTypedWithSeparatorsStaysInItsPicker) {
    frmGenerateReports& s = ready();
    const struct {
        int tab;
        bool end; // typed into the end picker
        const char* typed;
        QDate start, finish; // both pickers after Tab
        const char* next;    // the focus after Tab
    } cases[] = {
        {2, false, "12/20/2026", {2026, 12, 20}, {2026, 12, 20}, "dtpEndDate(1)"},
        {2, false, "6/7/2025", {2025, 6, 7}, {2026, 2, 16}, "dtpEndDate(1)"},
        {2, true, "3/4/2026", {2026, 2, 16}, {2026, 3, 4}, "optPortrait(0)"},
        {1, false, "1/2/2026", {2026, 1, 2}, {2026, 2, 16}, "dtpEndDate(0)"},
        {1, true, "12/31/2025", {2025, 12, 31}, {2025, 12, 31}, "optPortrait(2)"},
        {3, true, "2/1/2026", {2026, 2, 1}, {2026, 2, 1}, "lbMemorizedReports"},
    };
    const struct {
        char separator;
        Qt::KeyboardModifiers held;
    } separators[] = {{'/', Qt::NoModifier}, {'/', Qt::ShiftModifier}, {'-', Qt::NoModifier}, {'.', Qt::NoModifier}};
    for (const auto& c : cases) {
        for (const auto& sep : separators) {
            const QString typed = QString::fromLatin1(c.typed).replace(QLatin1Char('/'), QLatin1Char(sep.separator));
            SCOPED_TRACE(testing::Message() << typed.toStdString() << (sep.held ? " with Shift" : ""));
            s.SelectTab(c.tab);
            DateBox* start = s.dtpStartDate[size_t(c.tab - 1)];
            DateBox* end = s.dtpEndDate[size_t(c.tab - 1)];
            start->setDate(QDate(2026, 2, 16));
            end->setDate(QDate(2026, 2, 16));
            DateBox* p = c.end ? end : start;
            clickAt(p, 0);
            for (const QChar ch : typed)
                QTest::keyClick(p, ch.toLatin1(), ch.isDigit() ? Qt::NoModifier : sep.held);
            EXPECT_EQ(focused(), p->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(focused(), QString::fromLatin1(c.next));
            EXPECT_EQ(start->date().toString(Qt::ISODate), c.start.toString(Qt::ISODate));
            EXPECT_EQ(end->date().toString(Qt::ISODate), c.finish.toString(Qt::ISODate));
        }
    }
}

// Each picker entered as an operator enters it (a click on a part, a press and a drag, Tab, the calendar from the
// keys and a click on a part), a date typed from there with a year of four, two or one digits, then Tab, Shift+Tab,
// Enter or a click on the other picker: the picker holds the date typed and the focus goes on along the tab's cycle;
// the same table as on the maintenance screen.
TEST_F(ReportKeysTest, ADateTypedAfterAClickOrTabIsTheDateTaken) {
    frmGenerateReports& s = ready();
    ASSERT_EQ(s.dtpStartDate[0]->displayFormat(), QStringLiteral("M/d/yyyy"));
    typeIntoEveryPicker(s);
}

// The same under a German locale, where the day comes first: "6.7.2025" is the sixth of July.
TEST_F(ReportKeysTest, UnderAGermanLocaleADateTypedIsTheDateTaken) {
    const QLocale saved;
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{saved};
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    frmGenerateReports& s = ready();
    QLocale::setDefault(saved); // the pickers keep the format they were made with
    ASSERT_EQ(s.dtpStartDate[0]->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    typeIntoEveryPicker(s);
}

} // namespace
} // namespace tv::screentest
