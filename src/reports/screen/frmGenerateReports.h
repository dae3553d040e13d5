#pragma once
// The report screen: three tabs on which the operator chooses what a report covers (one printer and its groups;
// several printers, groups, columns, totals and an output; a memorized report) and asks for it. The report
// engine reads the choices as a snapshot that the screen takes right before it calls it.
//
// Each tab's controls sit on that tab's page, so the page shown always follows the selected tab, and Tab and
// Shift+Tab cycle through the shown tab's controls only.
#include "windows/DateBox.h"
#include "windows/Forms.h"
#include "core/MemorizedReportStore.h"
#include "reports/screen/ReportChoices.h"
#include "reports/screen/MemorizedReports.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/ReportRequests.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace tv {

class ReportCheckListModel;
class Trace;

// A tab's page. Its controls, in their tab order, form one cycle: Tab on the last reaches the first and
// Shift+Tab on the first the last. Disabled and hidden controls are passed over, and of a group of option
// buttons only the selected one (or the first, when none is) is a stop.
class ReportTabFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The cycle, and the controls of the page outside it (reached with the mouse; Tab goes on from them in
    // the same order, into the cycle).
    std::vector<QWidget*> cycle, extras;

    // The control that Tab (next) or Shift+Tab would give the focus to from the given one.
    QWidget* neighbour(QWidget* from, bool next) const;

protected:
    bool focusNextPrevChild(bool next) override;
    // Clicks on the page are its own: they never reach the tab strip behind it.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The image list of the three list views: pictures 1 to 5 the kinds of group, 6 a printer.
class ReportImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class frmGenerateReports : public QWidget, public Form {
    Q_OBJECT
public:
    frmGenerateReports();
    ~frmGenerateReports() override;

    // The engine calls behind the Generate buttons: those the screen was registered with (RegisterReportScreen).
    const ReportEngineCalls& Engine = ReportScreenEngine();

    // --- The screen's state, fresh at every load.
    // The tab last recorded as shown by the tab-strip rule (0 until it first runs).
    int CurrentTab = 0;
    // Set by the tab-strip rule; cleared when a Generate button, a group list or a start picker gets the focus.
    bool TabChangedByMouse = false;
    // While set, a click on a list entry inverts its mark; a key press in a list clears it, a mouse press or
    // the list losing the focus sets it.
    bool MouseClickFlag = true;

    // --- Procedures.
    // Puts the frames on the tab strip's pages and brings frame 1 to the front ("FGR:1").
    void ArrangeReportFrames();
    // Fills cbPrinterSelection and lvPrinters from PrintCost ("FGR:9").
    void PopulatePrinterList();
    // Fills both group lists, with the same items, from CustomGroups and GlobalGroups ("FGR:11").
    void PopulateGroupList();
    // Sets the pair of pickers of the index (0 tab 1, 1 tab 2, 2 tab 3) to the range of the date type for today
    // ("FGR:27").
    void SetDateRangeByType(int index, int type, int startDaysAgo, int endDaysAgo);
    // What the report engine reads, as the controls hold it now.
    ReportChoices CurrentChoices() const;
    // The report's range from the selected tab's pickers, as the engine takes it from CurrentChoices().
    void GetReportDateRange(QDateTime& start, QDateTime& end) const;
    // The text as the body of a single-quoted SQL literal: every single quote doubled. The screen itself binds
    // names as parameters; this is for a statement whose text has to carry a name.
    static QString ProcessInsertName(const QString& text);

    // The selected tab, 1 to 3; selecting one from code runs no tab-strip rule.
    int SelectedTab() const;
    void SelectTab(int tab);
    // Selects the option of the index in its group, or none at all with -1; the option rules run.
    static void SelectOption(QRadioButton* const* group, size_t size, int index);
    template <size_t N> static void SelectOption(const std::array<QRadioButton*, N>& group, int index) {
        SelectOption(group.data(), N, index);
    }
    // The index of the selected option of a group, -1 when none is.
    template <size_t N> static int SelectedOption(const std::array<QRadioButton*, N>& group) {
        return selectedOption(group.data(), N);
    }

    // The check-list models of lvPrinters and lvGroups(0), (1).
    ReportCheckListModel& PrinterItems() const { return *printerItems_; }
    ReportCheckListModel& GroupItems(int index) const { return *groupItems_[size_t(index)]; }

    // --- Memorized reports.
    // Fills lbMemorizedReports and the name-to-range cache that its click reads ("FGR:10").
    void PopulateMemorizedReports();
    // Copies the highlighted report's definition into tab 1 or tab 2 ("FGR:6"): the report type, 1 or 2, or
    // 0 after a message naming the report when its definition is missing or names no type (nothing changed).
    int LoadMemorizedReport();
    // The choices of tab 1 or 2 as a definition records them.
    MemorizeChoices CurrentMemorizeChoices() const;

    // --- Handlers that other code runs as the operator's actions would.
    void cmdGenerateCustomReports_Click(); // "FGR:5"
    void cmdGenGroupReport_Click();        // "FGR:8"
    void lbMemorizedReports_Click();       // "FGR:20b"
    void cmdGenerateMemReport_Click();     // "FGR:7"
    void cmdEditMemorizedReport_Click();   // "FGR:4"
    void cmdDeleteMemorizedReport_Click(); // "FGR:3"
    void cmdMemorizeReport_Click();        // "FGR:12"
    void cmdSelectAllPrinters_Click();
    // The tab-strip rule ("FGR:21"): after a mouse release on the strip, or a change of tab by the keyboard.
    void tbsReportTypes_MouseUp();

    // The first-run welcome ("FGR:30"): tab 2 prepared for a first report (the group "<Special> Everyone" marked
    // and, when jobs are recorded, every printer and the day of the latest job), the main window moved aside and
    // one of the two welcome pop-ups shown beside it, not modal. The screen is loaded and shown before this runs.
    void InitialWelcomeSetup();

    // --- Controls (indices as the console names them).
    QScrollArea* scrollArea;
    QTabWidget* tbsReportTypes;
    std::array<ReportTabFrame*, 4> fraReportTabs{}; // 1 to 3

    QLabel* lblSelectPrinter;
    QComboBox* cbPrinterSelection;
    std::array<QLabel*, 3> lblStartDate{}, lblEndDate{};
    std::array<DateBox*, 3> dtpStartDate{}, dtpEndDate{};
    QLabel* lblSelectGroups;
    std::array<QListView*, 2> lvGroups{};
    QLabel* fraReportType;
    QFrame* fraGrpReportType;
    std::array<QRadioButton*, 3> optGroupReportType{};
    std::array<QRadioButton*, 3> optPortrait{}, optLandscape{}; // 0 tab 2, 1 tab 3, 2 tab 1
    std::array<QLabel*, 4> imgOrientation{};                    // 0, 1 tab 1; 2, 3 tab 2
    std::array<QPushButton*, 2> cmdMemorizeReport{};
    QPushButton* cmdGenGroupReport;

    std::array<QLabel*, 3> Label1{}; // 1 groups, 2 printers
    QListView* lvPrinters;
    QPushButton* cmdSelectAllPrinters;
    QLabel* Label7;
    QCheckBox *cbUserName, *cbDocName, *cbDate, *cbTime, *cbCost, *cbPgsPrinted;
    QLabel* Label11;
    QCheckBox *cbUserTotals, *cbPrinterTotals, *cbGroupTotals, *cbCostTotals, *cbPageTotals;
    QLabel* fraAdditionalLabel;
    QFrame* fraPricingInfo;
    std::array<QRadioButton*, 6> optPricingSelection{};
    QFrame* frameGenType;
    std::array<QRadioButton*, 3> optGenType{};
    std::array<QLabel*, 3> imgGenType{};
    QPushButton* cmdGenerateCustomReports;

    QLabel* lblMemorizedReports;
    QListWidget* lbMemorizedReports;
    QPushButton* cmdEditMemorizedReport;
    QPushButton* cmdDeleteMemorizedReport;
    QPushButton* cmdGenerateMemReport;

    ReportImageList* ImageList_Groups;

    // The restored size: the strip's width and the screen's height.
    QSize sizeHint() const override;

protected:
    void formLoad() override;
    void formUnload() override;
    void formTranslated() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static int selectedOption(QRadioButton* const* group, size_t size);

    void buildTab1();
    void buildTab2();
    void buildTab3();
    void connectRules();
    void watch(QWidget* w);

    // Around an engine call: the main window disabled, the waiting window with message 242, a pause, the
    // call with the choices taken then, the waiting window unloaded and the main window enabled.
    void runRequest(Trace& t, float pauseSeconds, const std::function<void(const ReportChoices&)>& call);

    void listClicked(int list, const QModelIndex& index);
    void cbDate_Click();                      // "FGR:2b"
    void optGenType_Click(int index);         // the output pictures
    void optGroupReportType_Click(int index); // tab 1's orientation enabling
    void orientationRule(bool landscape);
    void orderPickers(bool endPicker); // "FGR:22c" / "FGR:24"
    void showSelectAllCaption();

    bool keyPress(QObject* watched, QKeyEvent* e);
    bool keyRelease(QObject* watched, QKeyEvent* e);
    QPushButton* shownGenerateButton() const;
    QPushButton* shownMemorizeButton() const;
    int generateButtonTab(QObject* o) const;
    int listOf(QObject* o) const; // 0 lvPrinters, 1 lvGroups(0), 2 lvGroups(1); -1 none

    // The highlighted entry's name without surrounding blanks, "" when none.
    QString highlightedReport() const;
    // Selects or clears one option button; a selected one runs its rules.
    static void setOption(QRadioButton* b, bool on);

    ReportCheckListModel* printerItems_;
    std::array<ReportCheckListModel*, 2> groupItems_{};
    // The rows behind lbMemorizedReports, read with the list: its click needs no connection.
    std::vector<MemorizedReportRow> memorizedRows_;
    bool allPrintersSelected_ = false;
    // The row whose mark the list itself changed during the current mouse click, per list (-1 none): that
    // click has toggled it already.
    std::array<int, 3> toggledByView_{-1, -1, -1};
    bool orienting_ = false;
    bool programTabChange_ = false;
    bool tabBarPressed_ = false;
    // The last press in the memorized-reports list was on the report already highlighted.
    bool memorizedPressOnCurrent_ = false;
    bool requestInProgress_ = false;
    // Alt went down on a Generate button and ran it: G or M pressed while Alt is still held runs nothing more.
    bool altRan_ = false;
    // G (0) or M (1) went down with Alt and its command ran, or was taken by the Alt: its release runs nothing.
    std::array<bool, 2> releaseTaken_{};
};

} // namespace tv
