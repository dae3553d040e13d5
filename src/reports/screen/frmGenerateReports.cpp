/*
 * Runs the Generate Reports screen. The constructor builds three tab pages, lists the controls
 * that Tab visits on each, and connects the rules last. formLoad fills the lists and sets the
 * dates. A request checks the choices, then runRequest shows the waiting window, takes a snapshot
 * of the controls with CurrentChoices and hands it to the Engine. eventFilter sees the keys, mouse
 * and focus of the controls before they do and steers tabs, check marks and date order. Several
 * flags (programTabChange_, tabBarPressed_, toggledByView_, releaseTaken_, altRan_) keep one user
 * action from being handled twice.
 */
#include "reports/screen/frmGenerateReports.h"

#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/GroupPictures.h"
#include "windows/GroupWindows.h"
#include "platform/Platform.h"
#include "reports/engine/ReportRun.h"
#include "reports/screen/ReportDates.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/ReportScreenPictures.h"
#include "reports/screen/TabStops.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "windows/frmWaiting.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tv {

TV_REGISTER_FORM(frmGenerateReports);

using groups::PlaceTwips;

namespace {

// The tab strip, in twips from the screen's top left corner.
constexpr int kStripLeft = 60, kStripTop = 60, kStripWidth = 8700, kStripHeight = 6150;
// The canvas takes 6270 twips (60 + 6150 + 60), so at this height 600 twips stay free below it.
constexpr int kScreenHeight = 6870;

const QString kStartTip = QStringLiteral("Select beginning date range for report");
const QString kEndTip = QStringLiteral("Select ending date range for report");
const QString kGroupsTip = QStringLiteral("Select groups to be included in the report");
const QString kMemorizeTip = QStringLiteral("Save Report Type information to Memorized Reports section");
const QString kGenerateTip = QStringLiteral("View specified report");

// Builds a control array name: "optGenType" and 2 give "optGenType(2)". Where constData() is taken
// from the result, the pointer is good until the end of that full expression, which covers the
// control() call.
QByteArray indexed(const char* name, int index) {
    return QByteArray(name) + '(' + QByteArray::number(index) + ')';
}

QLabel* picture(QWidget* parent, const QPixmap& pixmap) {
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Edit triggers concern text editing; the check box still works without them, through the model's
// setData. The selection is the highlighted row and has nothing to do with the check marks.
QListView* checkListView(QWidget* parent) {
    auto* v = new QListView(parent);
    v->setUniformItemSizes(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setIconSize(QSize(16, 16));
    return v;
}

// A picker of a report's range: the range may reach back to the zero date, the time of day that the program puts in
// is kept, and the calendar's weeks begin on Sunday.
DateBox* rangePicker(QWidget* page) {
    auto* d = new DateBox(page);
    d->setTimeSpec(Qt::LocalTime);
    // DateRangeForType gives the zero date for an unknown type, so the pickers must accept it.
    d->setMinimumDate(ZeroDate());
    d->calendarWidget()->setFirstDayOfWeek(Qt::Sunday);
    return d;
}

// The two orientation options of a tab sit on a holder of their own: options of one parent form one group, and
// the screen's other groups of options must not count as part of theirs.
QWidget* optionHolder(QWidget* page, int left, int top, int width, int height) {
    return PlaceTwips(new QWidget(page), left, top, width, height);
}

} // namespace

// --- Tab frame ---------------------------------------------------------------------------------------------

QWidget* ReportTabFrame::neighbour(QWidget* from, bool next) const {
    // The control that holds the focus may be a part of one of ours (the edit of a picker).
    const auto inCycle = [&] {
        for (QWidget* w : cycle)
            if (from && (w == from || w->isAncestorOf(from)))
                return true;
        return false;
    };
    // Tab from a control of the cycle stays in the cycle. On tab 2 this means that the extras, the
    // group list and the output options, are not reached by Tab from there.
    if (inCycle())
        return NextTabStop(cycle, from, next);
    // From outside the cycle the page's whole order is followed, and it wraps into the cycle.
    std::vector<QWidget*> order = cycle;
    // The extras follow the cycle: on tab 2, Tab goes from the group list to the selected output
    // option and from there round to the start picker.
    order.insert(order.end(), extras.begin(), extras.end());
    return NextTabStop(order, from, next);
}

bool ReportTabFrame::focusNextPrevChild(bool next) {
    // The window's own focus: the application has none while no window is active (after a message closes, where no
    // window manager gives the activation back), and the keys still reach the window's focus widget.
    QWidget* to = neighbour(window()->focusWidget(), next);
    // No control of the page can take the focus, so Qt's own search goes on.
    if (!to)
        return QWidget::focusNextPrevChild(next);
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Accepting the event ends it here; an ignored one would travel on to the parent widgets.
void ReportTabFrame::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void ReportTabFrame::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

// --- The screen --------------------------------------------------------------------------------------------

frmGenerateReports::frmGenerateReports() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmGenerateReports"));
    setWindowTitle(QStringLiteral("Generate Reports"));
    groups::UseDesignFont(*this);
    resize(twipsToPixels(kStripLeft * 2 + kStripWidth), twipsToPixels(kScreenHeight));

    // The strip keeps its size; a window smaller than the strip scrolls.
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(false);
    // Made without a parent: setWidget below gives it to the scroll area, which then owns it.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setFixedSize(twipsToPixels(kStripLeft * 2 + kStripWidth), twipsToPixels(kStripTop * 2 + kStripHeight));
    scrollArea->setWidget(canvas);
    // The screen's colour shows through the scrolling area.
    scrollArea->viewport()->setAutoFillBackground(false);
    canvas->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea);

    tbsReportTypes =
        PlaceTwips(control(new QTabWidget(canvas), "tbsReportTypes"), kStripLeft, kStripTop, kStripWidth, kStripHeight);
    const char* const tabs[] = {"Single Printer Reports", "Multiple Printer Reports", "Memorized Reports"};
    // Frames are stored under tab numbers 1 to 3, while QTabWidget counts pages from 0; the same
    // shift by one comes back in SelectedTab and SelectTab.
    for (int i = 1; i <= 3; ++i) {
        fraReportTabs[size_t(i)] =
            control(new ReportTabFrame(tbsReportTypes), indexed("fraReportTabs", i).constData(), ControlKind::Frame);
        tbsReportTypes->addTab(fraReportTabs[size_t(i)], QString::fromLatin1(tabs[i - 1]));
    }

    // The models must exist before the pages are built, because buildTab1 and buildTab2 attach
    // them to their views. Group model 0 belongs to tab 1, model 1 to tab 2.
    printerItems_ = new ReportCheckListModel(this);
    groupItems_[0] = new ReportCheckListModel(this);
    groupItems_[1] = new ReportCheckListModel(this);

    buildTab1();
    buildTab2();
    buildTab3();
    ImageList_Groups = control(new ReportImageList(this), "ImageList_Groups", ControlKind::Picture);
    groups::PaintButtonsOnWindowColour(*this);

    // The cycle and extras lists do double duty: they give the order that ReportTabFrame follows
    // for Tab, and connectRules installs the event filter on what they hold. A control left out of
    // both is not a stop of its page, and its keys and focus changes go past eventFilter.
    fraReportTabs[1]->cycle = {cbPrinterSelection,
                               dtpStartDate[0],
                               dtpEndDate[0],
                               optPortrait[2],
                               optLandscape[2],
                               optGroupReportType[0],
                               optGroupReportType[1],
                               optGroupReportType[2],
                               cmdMemorizeReport[0],
                               cmdGenGroupReport,
                               lvGroups[0]};
    fraReportTabs[2]->cycle = {dtpStartDate[1],
                               dtpEndDate[1],
                               optPortrait[0],
                               optLandscape[0],
                               cmdSelectAllPrinters,
                               cbUserName,
                               cbDocName,
                               cbDate,
                               cbTime,
                               cbCost,
                               cbCostTotals,
                               cbPgsPrinted,
                               cbPageTotals,
                               cbUserTotals,
                               cbPrinterTotals,
                               cbGroupTotals,
                               optPricingSelection[0],
                               optPricingSelection[1],
                               optPricingSelection[2],
                               optPricingSelection[3],
                               optPricingSelection[4],
                               optPricingSelection[5],
                               cmdMemorizeReport[1],
                               cmdGenerateCustomReports,
                               lvPrinters};
    // These four are outside the cycle but still watched, so their keys and focus events reach
    // eventFilter.
    fraReportTabs[2]->extras = {lvGroups[1], optGenType[0], optGenType[1], optGenType[2]};
    fraReportTabs[3]->cycle = {dtpStartDate[2],          dtpEndDate[2],       optPortrait[1],
                               optLandscape[1],          lbMemorizedReports,  cmdEditMemorizedReport,
                               cmdDeleteMemorizedReport, cmdGenerateMemReport};

    // The console's tab order through all three frames: the tabs, each page's cycle, then the extras of page 2;
    // each page keeps the focus on its own controls.
    std::vector<QWidget*> order = {tbsReportTypes};
    for (size_t t = 1; t <= 3; ++t)
        order.insert(order.end(), fraReportTabs[t]->cycle.begin(), fraReportTabs[t]->cycle.end());
    order.insert(order.end(), fraReportTabs[2]->extras.begin(), fraReportTabs[2]->extras.end());
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Last, so that the options checked while building did not run any handler. The pictures had
    // to be shown and hidden by hand there for the same reason.
    connectRules();
}

frmGenerateReports::~frmGenerateReports() = default;

QSize frmGenerateReports::sizeHint() const {
    return QSize(twipsToPixels(kStripLeft * 2 + kStripWidth), twipsToPixels(kScreenHeight));
}

// Positions are in twips relative to the page. The orientation options of this tab carry index 2,
// those of tab 2 carry 0 and those of tab 3 carry 1, whereas the date pickers use 0, 1 and 2 in
// tab order.
void frmGenerateReports::buildTab1() {
    QWidget* f = fraReportTabs[1];
    lblSelectPrinter = PlaceTwips(control(new QLabel(f), "lblSelectPrinter"), 240, 120, 3255, 225);
    setCaption(lblSelectPrinter, QStringLiteral("Select Printer:"));
    cbPrinterSelection = PlaceTwips(control(new QComboBox(f), "cbPrinterSelection"), 240, 345, 3255, 315);
    cbPrinterSelection->setToolTip(QStringLiteral("Select a printer to be included in report"));
    lblStartDate[0] = PlaceTwips(control(new QLabel(f), "lblStartDate(0)"), 240, 780, 1560, 225);
    setCaption(lblStartDate[0], QStringLiteral("Start Date"));
    lblEndDate[0] = PlaceTwips(control(new QLabel(f), "lblEndDate(0)"), 1935, 780, 1560, 225);
    setCaption(lblEndDate[0], QStringLiteral("End Date"));
    dtpStartDate[0] = PlaceTwips(control(rangePicker(f), "dtpStartDate(0)"), 240, 1005, 1560, 315);
    dtpStartDate[0]->setToolTip(kStartTip);
    dtpEndDate[0] = PlaceTwips(control(rangePicker(f), "dtpEndDate(0)"), 1935, 1005, 1560, 315);
    dtpEndDate[0]->setToolTip(kEndTip);

    lblSelectGroups = PlaceTwips(control(new QLabel(f), "lblSelectGroups"), 3840, 120, 4500, 225);
    setCaption(lblSelectGroups, QStringLiteral("Select Groups for Report"));
    lvGroups[0] = PlaceTwips(control(checkListView(f), "lvGroups(0)", ControlKind::ListView), 3840, 345, 4500, 5295);
    lvGroups[0]->setModel(groupItems_[0]);
    lvGroups[0]->setToolTip(kGroupsTip);

    fraReportType = PlaceTwips(control(new QLabel(f), "fraReportType"), 240, 1500, 3255, 225);
    setCaption(fraReportType, QStringLiteral("Report Types"));
    fraGrpReportType = PlaceTwips(control(new QFrame(f), "fraGrpReportType"), 240, 1725, 3255, 1020);
    fraGrpReportType->setFrameShape(QFrame::StyledPanel);
    // In a button text && shows one ampersand, while a single & marks the access key.
    const char* const kinds[] = {"Groups && Users Full Detail", "Groups && Users Summary", "Group Summary Only"};
    for (int i = 0; i < 3; ++i) {
        optGroupReportType[size_t(i)] =
            PlaceTwips(control(new QRadioButton(fraGrpReportType), indexed("optGroupReportType", i).constData()), 120,
                       90 + i * 300, 3015, 255);
        setCaption(optGroupReportType[size_t(i)], QString::fromLatin1(kinds[i]));
    }
    optGroupReportType[0]->setChecked(true);

    QWidget* orientation = optionHolder(f, 240, 2940, 2640, 555);
    optPortrait[2] = PlaceTwips(control(new QRadioButton(orientation), "optPortrait(2)"), 0, 0, 2640, 255);
    setCaption(optPortrait[2], QStringLiteral("Portrait"));
    optLandscape[2] = PlaceTwips(control(new QRadioButton(orientation), "optLandscape(2)"), 0, 300, 2640, 255);
    setCaption(optLandscape[2], QStringLiteral("Landscape (Full Only)"));
    optPortrait[2]->setChecked(true);
    imgOrientation[0] =
        PlaceTwips(control(picture(f, OrientationPicture(false, 32)), "imgOrientation(0)", ControlKind::Picture), 2895,
                   2880, 600, 600);
    imgOrientation[1] =
        PlaceTwips(control(picture(f, OrientationPicture(true, 32)), "imgOrientation(1)", ControlKind::Picture), 2895,
                   2880, 600, 600);
    imgOrientation[1]->hide();

    cmdMemorizeReport[0] = PlaceTwips(control(new QPushButton(f), "cmdMemorizeReport(0)"), 240, 4500, 3255, 465);
    setCaption(cmdMemorizeReport[0], QStringLiteral("&Memorize Report"));
    cmdMemorizeReport[0]->setToolTip(kMemorizeTip);
    cmdGenGroupReport = PlaceTwips(control(new QPushButton(f), "cmdGenGroupReport"), 240, 5040, 3255, 600);
    setCaption(cmdGenGroupReport, QStringLiteral("&Generate Report"));
    cmdGenGroupReport->setToolTip(kGenerateTip);
    cmdGenGroupReport->setIcon(GenerateReportIcon());
    cmdGenGroupReport->setIconSize(QSize(24, 24));
}

void frmGenerateReports::buildTab2() {
    QWidget* f = fraReportTabs[2];
    lblStartDate[1] = PlaceTwips(control(new QLabel(f), "lblStartDate(1)"), 240, 120, 1560, 225);
    setCaption(lblStartDate[1], QStringLiteral("Start Date"));
    lblEndDate[1] = PlaceTwips(control(new QLabel(f), "lblEndDate(1)"), 1920, 120, 1560, 225);
    setCaption(lblEndDate[1], QStringLiteral("End Date"));
    dtpStartDate[1] = PlaceTwips(control(rangePicker(f), "dtpStartDate(1)"), 240, 345, 1560, 315);
    dtpStartDate[1]->setToolTip(kStartTip);
    dtpEndDate[1] = PlaceTwips(control(rangePicker(f), "dtpEndDate(1)"), 1920, 345, 1560, 315);
    dtpEndDate[1]->setToolTip(kEndTip);

    Label1[2] = PlaceTwips(control(new QLabel(f), "Label1(2)"), 240, 780, 3240, 225);
    setCaption(Label1[2], QStringLiteral("Select Printers for Report"));
    lvPrinters = PlaceTwips(control(checkListView(f), "lvPrinters", ControlKind::ListView), 240, 1005, 3240, 1875);
    lvPrinters->setModel(printerItems_);
    lvPrinters->setToolTip(QStringLiteral("Select printers to be included in the report"));
    cmdSelectAllPrinters = PlaceTwips(control(new QPushButton(f), "cmdSelectAllPrinters"), 240, 2940, 3240, 375);
    setCaption(cmdSelectAllPrinters, QStringLiteral("&Select All"));

    Label1[1] = PlaceTwips(control(new QLabel(f), "Label1(1)"), 240, 3420, 3240, 225);
    setCaption(Label1[1], QStringLiteral("Select Groups for Report"));
    lvGroups[1] = PlaceTwips(control(checkListView(f), "lvGroups(1)", ControlKind::ListView), 240, 3645, 3240, 1995);
    lvGroups[1]->setModel(groupItems_[1]);
    lvGroups[1]->setToolTip(kGroupsTip);

    // One table row per check box: where to store the pointer, its control name, caption and tip.
    // The lambda below builds a box from each row.
    const struct Box {
        QCheckBox** box;
        const char *name, *caption, *tip;
    } fields[] = {{&cbUserName, "cbUserName", "User Name", "Show/Hide User Name in report"},
                  {&cbDocName, "cbDocName", "Doc Name", "Show/Hide Document Name in report"},
                  {&cbDate, "cbDate", "Date", "Show/Hide Date in report"},
                  {&cbTime, "cbTime", "Time", "Show/Hide Date in report"},
                  {&cbCost, "cbCost", "Cost", "Show/Hide Cost in report"},
                  {&cbPgsPrinted, "cbPgsPrinted", "Pgs Printed", "Show/Hide Pages Printed in report"}},
      totals[] = {{&cbUserTotals, "cbUserTotals", "User Totals", "Show/Hide User Totals in report"},
                  {&cbPrinterTotals, "cbPrinterTotals", "Printer Totals", "Show/Hide Printer Totals in report"},
                  {&cbGroupTotals, "cbGroupTotals", "Group Totals", "Show/Hide Group Totals in report"},
                  {&cbCostTotals, "cbCostTotals", "Cost Totals", "Show/Hide Cost Totals in report"},
                  {&cbPageTotals, "cbPageTotals", "Page Totals", "Show/Hide Page Totals in report"}};
    // Boxes stand 255 twips apart: the six fields from 345 end at 1875, above the heading at 1980,
    // and the five totals from 2205 end at 3480, above the orientation options at 3690. A seventh
    // field would run into that heading.
    auto boxes = [&](const Box* list, size_t n, int top) {
        for (size_t i = 0; i < n; ++i) {
            QCheckBox* b = PlaceTwips(control(new QCheckBox(f), list[i].name), 3600, top + int(i) * 255, 2310, 255);
            setCaption(b, QString::fromLatin1(list[i].caption));
            b->setToolTip(QString::fromLatin1(list[i].tip));
            b->setChecked(true);
            *list[i].box = b;
        }
    };
    Label7 = PlaceTwips(control(new QLabel(f), "Label7"), 3600, 120, 2310, 225);
    setCaption(Label7, QStringLiteral("Show/Hide Fields"));
    boxes(fields, std::size(fields), 345);
    Label11 = PlaceTwips(control(new QLabel(f), "Label11"), 3600, 1980, 2310, 225);
    setCaption(Label11, QStringLiteral("Grouping Totals"));
    boxes(totals, std::size(totals), 2205);

    QWidget* orientation = optionHolder(f, 3600, 3690, 1650, 555);
    optPortrait[0] = PlaceTwips(control(new QRadioButton(orientation), "optPortrait(0)"), 0, 0, 1650, 255);
    setCaption(optPortrait[0], QStringLiteral("Portrait"));
    optLandscape[0] = PlaceTwips(control(new QRadioButton(orientation), "optLandscape(0)"), 0, 300, 1650, 255);
    setCaption(optLandscape[0], QStringLiteral("Landscape"));
    optPortrait[0]->setChecked(true);
    imgOrientation[2] =
        PlaceTwips(control(picture(f, OrientationPicture(false, 32)), "imgOrientation(2)", ControlKind::Picture), 5310,
                   3630, 600, 600);
    imgOrientation[3] =
        PlaceTwips(control(picture(f, OrientationPicture(true, 32)), "imgOrientation(3)", ControlKind::Picture), 5310,
                   3630, 600, 600);
    imgOrientation[3]->hide();

    fraAdditionalLabel = PlaceTwips(control(new QLabel(f), "fraAdditionalLabel"), 6030, 120, 2490, 225);
    setCaption(fraAdditionalLabel, QStringLiteral("Additional Info"));
    fraPricingInfo = PlaceTwips(control(new QFrame(f), "fraPricingInfo"), 6030, 345, 2490, 1650);
    fraPricingInfo->setFrameShape(QFrame::StyledPanel);
    // The row number becomes PricingSelection in CurrentChoices, so the order of the rows is part
    // of the meaning and not just layout.
    const char* const pricing[][2] = {{"All", "Condensed version of all additional information"},
                                      {"Color", "Show whether job was printed in Color or  Black & White"},
                                      {"Paper Tray", "Show which tray was used"},
                                      {"Paper Kind", "Show paper kind (i.e. Letter, Legal,...)"},
                                      {"Resolution", "Show dpi resolution (e.g. 300x300, 600x600...)"},
                                      {"None", "Do not show the Additional Information column"}};
    for (int i = 0; i < 6; ++i) {
        QRadioButton* o =
            PlaceTwips(control(new QRadioButton(fraPricingInfo), indexed("optPricingSelection", i).constData()), 120,
                       60 + i * 255, 2265, 255);
        setCaption(o, QString::fromLatin1(pricing[i][0]));
        o->setToolTip(QString::fromLatin1(pricing[i][1]));
        optPricingSelection[size_t(i)] = o;
    }
    optPricingSelection[0]->setChecked(true);

    frameGenType = PlaceTwips(control(new QFrame(f), "frameGenType"), 6030, 2100, 2490, 900);
    frameGenType->setFrameShape(QFrame::StyledPanel);
    const char* const outputs[][2] = {{"&View", "View Report"},
                                      {"&CSV", "Export Raw Print Data as CSV file"},
                                      {"&XML", "Export Raw Print Data as XML file"}};
    // The index is the output kind: 0 view, 1 CSV, 2 XML, the same for the option, its picture and
    // the flags that the request passes to RequestedOutputKinds.
    for (int i = 0; i < 3; ++i) {
        QRadioButton* o = PlaceTwips(control(new QRadioButton(frameGenType), indexed("optGenType", i).constData()), 120,
                                     75 + i * 255, 1530, 255);
        setCaption(o, QString::fromLatin1(outputs[i][0]));
        o->setToolTip(QString::fromLatin1(outputs[i][1]));
        optGenType[size_t(i)] = o;
        imgGenType[size_t(i)] = PlaceTwips(control(picture(frameGenType, OutputPicture(i, 32)),
                                                   indexed("imgGenType", i).constData(), ControlKind::Picture),
                                           1755, 150, 600, 600);
        // The three pictures lie on top of one another; the first matches the option checked
        // below, since optGenType_Click is not connected yet.
        imgGenType[size_t(i)]->setVisible(i == 0);
    }
    optGenType[0]->setChecked(true);

    cmdMemorizeReport[1] = PlaceTwips(control(new QPushButton(f), "cmdMemorizeReport(1)"), 6030, 4500, 2490, 465);
    setCaption(cmdMemorizeReport[1], QStringLiteral("&Memorize Report"));
    cmdMemorizeReport[1]->setToolTip(kMemorizeTip);
    cmdGenerateCustomReports =
        PlaceTwips(control(new QPushButton(f), "cmdGenerateCustomReports"), 6030, 5040, 2490, 600);
    setCaption(cmdGenerateCustomReports, QStringLiteral("&Generate Report"));
    cmdGenerateCustomReports->setToolTip(kGenerateTip);
    cmdGenerateCustomReports->setIcon(GenerateReportIcon());
    cmdGenerateCustomReports->setIconSize(QSize(24, 24));
}

void frmGenerateReports::buildTab3() {
    QWidget* f = fraReportTabs[3];
    lblMemorizedReports = PlaceTwips(control(new QLabel(f), "lblMemorizedReports"), 240, 120, 4500, 225);
    setCaption(lblMemorizedReports, QStringLiteral("Select Memorized Report"));
    lbMemorizedReports = PlaceTwips(control(new QListWidget(f), "lbMemorizedReports"), 240, 345, 4500, 5295);
    lbMemorizedReports->setToolTip(QStringLiteral("Select previously saved report"));

    lblStartDate[2] = PlaceTwips(control(new QLabel(f), "lblStartDate(2)"), 5040, 120, 1560, 225);
    setCaption(lblStartDate[2], QStringLiteral("Start Date"));
    lblEndDate[2] = PlaceTwips(control(new QLabel(f), "lblEndDate(2)"), 6780, 120, 1560, 225);
    setCaption(lblEndDate[2], QStringLiteral("End Date"));
    dtpStartDate[2] = PlaceTwips(control(rangePicker(f), "dtpStartDate(2)"), 5040, 345, 1560, 315);
    dtpStartDate[2]->setToolTip(kStartTip);
    dtpEndDate[2] = PlaceTwips(control(rangePicker(f), "dtpEndDate(2)"), 6780, 345, 1560, 315);
    dtpEndDate[2]->setToolTip(kEndTip);

    // They only show the memorized report's orientation.
    QWidget* orientation = optionHolder(f, 5040, 900, 3300, 555);
    optPortrait[1] = PlaceTwips(control(new QRadioButton(orientation), "optPortrait(1)"), 0, 0, 3300, 255);
    setCaption(optPortrait[1], QStringLiteral("Portrait"));
    optLandscape[1] = PlaceTwips(control(new QRadioButton(orientation), "optLandscape(1)"), 0, 300, 3300, 255);
    setCaption(optLandscape[1], QStringLiteral("Landscape"));
    optPortrait[1]->setChecked(true);
    // Disabling stops the user but not the program: orientationRule can still check these two.
    // IsTabStop passes over them although they are in the cycle.
    optPortrait[1]->setEnabled(false);
    optLandscape[1]->setEnabled(false);

    cmdEditMemorizedReport = PlaceTwips(control(new QPushButton(f), "cmdEditMemorizedReport"), 5040, 3900, 3300, 465);
    setCaption(cmdEditMemorizedReport, QStringLiteral("&Edit Report"));
    cmdEditMemorizedReport->setToolTip(QStringLiteral("Edit highlighted memorized report"));
    cmdDeleteMemorizedReport =
        PlaceTwips(control(new QPushButton(f), "cmdDeleteMemorizedReport"), 5040, 4440, 3300, 465);
    setCaption(cmdDeleteMemorizedReport, QStringLiteral("&Delete Report"));
    cmdDeleteMemorizedReport->setToolTip(QStringLiteral("Delete highlighted memorized report"));
    cmdGenerateMemReport = PlaceTwips(control(new QPushButton(f), "cmdGenerateMemReport"), 5040, 5040, 3300, 600);
    setCaption(cmdGenerateMemReport, QStringLiteral("&Generate Report"));
    cmdGenerateMemReport->setToolTip(kGenerateTip);
    cmdGenerateMemReport->setIcon(GenerateReportIcon());
    cmdGenerateMemReport->setIconSize(QSize(24, 24));
}

void frmGenerateReports::watch(QWidget* w) {
    w->installEventFilter(this);
}

void frmGenerateReports::connectRules() {
    // Every control of the pages sees the keys: Alt with G or M belongs to the shown tab's buttons.
    for (ReportTabFrame* f : {fraReportTabs[1], fraReportTabs[2], fraReportTabs[3]}) {
        for (QWidget* w : f->cycle)
            watch(w);
        for (QWidget* w : f->extras)
            watch(w);
    }
    // Qt sends a list's mouse events to its viewport and its keys to the view itself, so both need
    // the filter.
    for (QListView* v : {lvPrinters, lvGroups[0], lvGroups[1]})
        v->viewport()->installEventFilter(this);
    lbMemorizedReports->viewport()->installEventFilter(this);
    tbsReportTypes->tabBar()->installEventFilter(this);

    // Both arrays use the list numbers that listOf returns: 0 the printers, 1 the groups of tab 1,
    // 2 the groups of tab 2. toggledByView_ is indexed the same way.
    ReportCheckListModel* models[] = {printerItems_, groupItems_[0], groupItems_[1]};
    QListView* views[] = {lvPrinters, lvGroups[0], lvGroups[1]};
    for (int i = 0; i < 3; ++i) {
        // On a click on the check box the view changes the mark, and so sends checkedByView,
        // before it sends clicked. The row stored here tells listClicked that the mark is done.
        connect(models[i], &ReportCheckListModel::checkedByView, this,
                [this, i](int row) { toggledByView_[size_t(i)] = row; });
        connect(views[i], &QListView::clicked, this, [this, i](const QModelIndex& index) { listClicked(i, index); });
    }
    connect(cmdSelectAllPrinters, &QPushButton::clicked, this, [this] { cmdSelectAllPrinters_Click(); });
    connect(cbDate, &QCheckBox::stateChanged, this, [this] { cbDate_Click(); });
    // toggled comes for the option that goes off as well as for the one that comes on; the
    // handlers run for the latter, so one change of option runs them once.
    for (int i = 0; i < 3; ++i) {
        connect(optGenType[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optGenType_Click(i);
        });
        connect(optGroupReportType[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optGroupReportType_Click(i);
        });
        connect(optLandscape[size_t(i)], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                orientationRule(true);
        });
        connect(optPortrait[size_t(i)], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                orientationRule(false);
        });
    }
    connect(cmdGenerateCustomReports, &QPushButton::clicked, this, [this] { cmdGenerateCustomReports_Click(); });
    connect(cmdGenGroupReport, &QPushButton::clicked, this, [this] { cmdGenGroupReport_Click(); });
    for (QPushButton* b : cmdMemorizeReport)
        connect(b, &QPushButton::clicked, this, [this] { cmdMemorizeReport_Click(); });
    // The list's click: choosing another report (by mouse or keys), and a click on the one already chosen, which
    // brings its range back after the pickers were changed.
    connect(lbMemorizedReports, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (current)
            lbMemorizedReports_Click();
    });
    connect(lbMemorizedReports, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A press on another report has already run the handler through currentItemChanged. The
        // flag, set by the filter at the press, lets just a click on the report already chosen
        // through, and is used up here.
        if (std::exchange(memorizedPressOnCurrent_, false) && item == lbMemorizedReports->currentItem())
            lbMemorizedReports_Click();
    });
    connect(cmdGenerateMemReport, &QPushButton::clicked, this, [this] { cmdGenerateMemReport_Click(); });
    connect(cmdEditMemorizedReport, &QPushButton::clicked, this, [this] { cmdEditMemorizedReport_Click(); });
    connect(cmdDeleteMemorizedReport, &QPushButton::clicked, this, [this] { cmdDeleteMemorizedReport_Click(); });
    // A change of tab by the keyboard runs the tab-strip rule; the mouse runs it on its release, the program
    // never.
    connect(tbsReportTypes, &QTabWidget::currentChanged, this, [this] {
        // programTabChange_ is set while SelectTab runs and tabBarPressed_ from press to release
        // on the strip; the release calls the rule itself, so running it here too would do it
        // twice.
        if (!programTabChange_ && !tabBarPressed_)
            tbsReportTypes_MouseUp();
    });
}

// --- Load and unload ---------------------------------------------------------------------------------------

void frmGenerateReports::formLoad() {
    Trace t(QStringLiteral("FGR:15"));
    t.run([&] { SetupForm(*this, 0); });
    MouseClickFlag = true;
    t.run([&] {
        if (OSVersionCode == 5)
            frameGenType->move(frameGenType->pos() - QPoint(twipsToPixels(10), twipsToPixels(10)));
    });
    t.run([&] {
        // Undoes the screen colour that the set-up gives every control whose name begins with "cb".
        QPalette p = cbPrinterSelection->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        cbPrinterSelection->setPalette(p);
        cbPrinterSelection->setAutoFillBackground(false);
    });
    t.run([&] { ArrangeReportFrames(); });
    t.run([&] { resize(width(), twipsToPixels(kScreenHeight)); });
    t.run([&] { PopulatePrinterList(); });
    // The three tabs start from the same default range. Both ends are set to midnight at the start
    // of their day: with type 1 on the 15th, both pickers hold the 14th, 0:00.
    t.run([&] {
        const DateRange r =
            DateRangeForType(DefaultDateType, DefaultStartDaysAgo, DefaultEndDaysAgo, platform().clock->now().date());
        for (size_t i = 0; i < 3; ++i) {
            dtpStartDate[i]->setDateTime(QDateTime(r.start, QTime(0, 0)));
            dtpEndDate[i]->setDateTime(QDateTime(r.end, QTime(0, 0)));
        }
    });
    t.run([&] { PopulateGroupList(); });
    t.run([&] { PopulateMemorizedReports(); });
    // setItems has cleared the printers' marks, so the flag has to go back with them; else the
    // next press of the button would clear a list that has nothing checked.
    t.run([&] {
        allPrintersSelected_ = false;
        showSelectAllCaption();
    });
    t.run([&] { tbsReportTypes->update(); });
}

void frmGenerateReports::formUnload() {
    Trace t(QStringLiteral("FGR:20"));
    // runRequest disables the main window while a report is made; closing this screen in the
    // middle must not leave it disabled.
    t.run([&] {
        if (Form* main = Forms::mainForm())
            main->widget()->setEnabled(true);
    });
}

void frmGenerateReports::formTranslated() {
    // The translated file holds the design caption; the button's caption follows what it last did.
    showSelectAllCaption();
}

void frmGenerateReports::ArrangeReportFrames() {
    Trace t(QStringLiteral("FGR:1"));
    // The constructor added the pages in this order, so an index normally matches and nothing is
    // moved.
    for (int i = 1; i <= 3; ++i)
        t.run([&] {
            if (tbsReportTypes->indexOf(fraReportTabs[size_t(i)]) != i - 1)
                tbsReportTypes->insertTab(i - 1, fraReportTabs[size_t(i)], tbsReportTypes->tabText(i - 1));
        });
    // Through SelectTab, so the tab-strip rule, with its change of focus, does not run during
    // loading.
    t.run([&] { SelectTab(1); });
}

// --- Lists -------------------------------------------------------------------------------------------------

void frmGenerateReports::PopulatePrinterList() {
    Trace t(QStringLiteral("FGR:9"));
    ReportPrinterRead read;
    t.run([&] { read = ReadReportPrinters(db::require(MainConnection)); });
    // The names read before a failure are still used below; the error is reported next to a
    // possibly shorter list.
    if (read.error)
        HandleError(t.tag(), *read.error);
    t.run([&] {
        // addItem appends, so a second call without clearing would list the printers twice.
        cbPrinterSelection->clear();
        // Each item carries the name as stored, which the reports gather by.
        for (const QString& name : read.names)
            cbPrinterSelection->addItem(name, name);
    });
    // The same names, in the same order, feed tab 2, where the text shown drops trailing blanks
    // and the key keeps them.
    t.run([&] { printerItems_->setItems(ReportPrinterItems(read.names)); });
    t.run([&] {
        if (cbPrinterSelection->count() > 0)
            cbPrinterSelection->setCurrentIndex(0);
    });
}

void frmGenerateReports::PopulateGroupList() {
    Trace t(QStringLiteral("FGR:11"));
    ReportGroupRead read;
    t.run([&] { read = ReadReportGroups(db::require(MainConnection)); });
    if (read.error)
        HandleError(t.tag(), *read.error);
    // Both lists hold one copy of the items; each keeps its own marks.
    t.run([&] { groupItems_[1]->setItems(read.items); });
    t.run([&] { groupItems_[0]->setItems(read.items); });
}

// A click anywhere on a row toggles it, not just on its check box. On the text of unchecked row 3
// the stored row is -1, so the mark is set here. On its check box the view has set it and stored
// 3; toggling again would undo the click.
void frmGenerateReports::listClicked(int list, const QModelIndex& index) {
    ReportCheckListModel* m = list == 0 ? printerItems_ : groupItems_[size_t(list - 1)];
    const int row = index.row();
    // A click on the check box has changed the mark already.
    const bool byView = std::exchange(toggledByView_[size_t(list)], -1) == row;
    // keyPress clears MouseClickFlag for a key in a list and a mouse press sets it again; while it
    // is cleared, a click leaves the mark alone.
    if (byView || !MouseClickFlag)
        return;
    m->setChecked(row, !m->isChecked(row));
}

// Works from the flag, not from the marks: after Select All, clearing one printer by hand leaves
// the flag set, so the next press clears the rest instead of completing the selection.
void frmGenerateReports::cmdSelectAllPrinters_Click() {
    allPrintersSelected_ = !allPrintersSelected_;
    printerItems_->setAllChecked(allPrintersSelected_);
    showSelectAllCaption();
}

// The caption names what the next press will do, so a set flag shows the text for clearing.
void frmGenerateReports::showSelectAllCaption() {
    setCaption(cmdSelectAllPrinters, allPrintersSelected_ ? Translate(356, QStringLiteral("De&select All"))
                                                          : Translate(355, QStringLiteral("&Select All")));
}

// --- Options and pictures ----------------------------------------------------------------------------------

int frmGenerateReports::selectedOption(QRadioButton* const* group, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (group[i]->isChecked())
            return int(i);
    // No option is checked; CurrentChoices reads this as 0 for the additional information.
    return -1;
}

void frmGenerateReports::SelectOption(QRadioButton* const* group, size_t size, int index) {
    // An index outside the group, such as -1, clears the selection instead.
    if (index >= 0 && size_t(index) < size) {
        group[index]->setChecked(true);
        return;
    }
    // An exclusive group refuses to lose its selection; it lets go while it is not exclusive.
    for (size_t i = 0; i < size; ++i) {
        if (!group[i]->isChecked())
            continue;
        // The three calls must stay in this order: exclusiveness has to be off for the button to
        // let go, and back on, or the group would later accept two checked options.
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(false);
        group[i]->setAutoExclusive(true);
    }
}

void frmGenerateReports::cbDate_Click() {
    Trace t(QStringLiteral("FGR:2b"));
    // Time is greyed, not cleared: its tick stays, and CurrentChoices passes the tick on whether
    // the box is enabled or not.
    t.run([&] { cbTime->setEnabled(cbDate->checkState() == Qt::Checked); });
}

void frmGenerateReports::optGenType_Click(int index) {
    for (QLabel* p : imgGenType)
        p->hide();
    imgGenType[size_t(index)]->show();
}

void frmGenerateReports::optGroupReportType_Click(int index) {
    // Type 0 is the full detail report, the one that may be turned to landscape. For the two
    // summaries the options are greyed and both pictures hidden; coming back to 0 shows the
    // picture of the orientation still checked.
    const bool fullDetail = index == 0;
    optLandscape[2]->setEnabled(fullDetail);
    optPortrait[2]->setEnabled(fullDetail);
    if (!fullDetail) {
        imgOrientation[0]->hide();
        imgOrientation[1]->hide();
    } else if (optPortrait[2]->isChecked()) {
        imgOrientation[0]->show();
    } else {
        imgOrientation[1]->show();
    }
}

// Keeps one orientation for the three tabs: a choice on one is copied to the others, and the
// pictures of tabs 1 and 2 follow. That is why CurrentChoices can read optLandscape[0] whatever
// tab is shown.
void frmGenerateReports::orientationRule(bool landscape) {
    // Selecting the other tabs' buttons runs this again; once is enough.
    if (orienting_)
        return;
    orienting_ = true;
    // A setChecked that changes a button sends toggled at once and comes back into this function,
    // where orienting_ stops it.
    for (size_t i = 0; i < 3; ++i)
        (landscape ? optLandscape[i] : optPortrait[i])->setChecked(true);
    imgOrientation[0]->setVisible(!landscape);
    imgOrientation[1]->setVisible(landscape);
    imgOrientation[2]->setVisible(!landscape);
    imgOrientation[3]->setVisible(landscape);
    orienting_ = false;
}

// --- Dates -------------------------------------------------------------------------------------------------

void frmGenerateReports::SetDateRangeByType(int index, int type, int startDaysAgo, int endDaysAgo) {
    Trace t(QStringLiteral("FGR:27"));
    DateRange r;
    t.run([&] { r = DateRangeForType(type, startDaysAgo, endDaysAgo, platform().clock->now().date()); });
    t.run([&] {
        // index is the tab number less one. The check comes before the array access, so a bad
        // index changes no picker.
        if (index < 0 || index > 2)
            throw db::Error(340, QStringLiteral("Control array element '%1' doesn't exist").arg(index));
        dtpStartDate[size_t(index)]->setDateTime(QDateTime(r.start, QTime(0, 0)));
        dtpEndDate[size_t(index)]->setDateTime(QDateTime(r.end, QTime(0, 0)));
    });
}

// The picker just left wins. With start the 10th and end the 5th, leaving the end picker moves the
// start to the 5th; leaving the start picker moves the end to the 10th. The three tabs' pairs are
// checked in turn, whichever was left.
void frmGenerateReports::orderPickers(bool endPicker) {
    Trace t(endPicker ? QStringLiteral("FGR:22c") : QStringLiteral("FGR:24"));
    for (size_t i = 0; i < 3; ++i)
        t.run([&] {
            const QDateTime start = dtpStartDate[i]->dateTime(), end = dtpEndDate[i]->dateTime();
            if (end < start) {
                if (endPicker)
                    dtpStartDate[i]->setDateTime(end);
                else
                    dtpEndDate[i]->setDateTime(start);
            }
        });
}

// --- Tabs --------------------------------------------------------------------------------------------------

int frmGenerateReports::SelectedTab() const {
    // currentIndex is -1 without a page, which gives 0; the button and focus lookups test for 1 to
    // 3.
    return tbsReportTypes->currentIndex() + 1;
}

// setCurrentIndex sends currentChanged before it returns, so the flag around it is enough to keep
// the tab-strip rule from running for a change made by the program.
void frmGenerateReports::SelectTab(int tab) {
    programTabChange_ = true;
    tbsReportTypes->setCurrentIndex(tab - 1);
    programTabChange_ = false;
}

// Runs for a tab chosen by mouse and, through currentChanged, by keys. TabChangedByMouse is set in
// both cases and stays set until one of the FocusIn cases clears it.
void frmGenerateReports::tbsReportTypes_MouseUp() {
    Trace t(QStringLiteral("FGR:21"));
    TabChangedByMouse = true;
    const int tab = SelectedTab();
    // The selected tab's frame is in front: it is the tab's page.
    // Leaving tab 1 or 2 (or a second release on it) drops a name that the memorize pop-up still holds.
    t.run([&] {
        // CurrentTab still holds the tab being left here; the next step overwrites it, so the two
        // must not change places.
        if (CurrentTab == 1 || CurrentTab == 2)
            Forms::get<frmPopUpDateSettings>().txtMemRepName->clear();
    });
    t.run([&] { CurrentTab = tab; });
    t.run([&] {
        // Indexed by tab number, with an empty place 0. On tabs 2 and 3 the start picker's FocusIn
        // then clears TabChangedByMouse; on tab 1 the printer box does not.
        QWidget* first[] = {nullptr, cbPrinterSelection, dtpStartDate[1], dtpStartDate[2]};
        if (tab >= 1 && tab <= 3)
            first[tab]->setFocus(Qt::OtherFocusReason);
    });
}

// --- Requests ----------------------------------------------------------------------------------------------

ReportChoices frmGenerateReports::CurrentChoices() const {
    // Copies the state of the screen at this moment, so the engine works on values and not on the
    // controls, which may change or go away during a report.
    ReportChoices c;
    c.tbsReportTypes = SelectedTab();
    // With nothing selected SelectedOption gives -1, and max turns that into 0, the first option,
    // All.
    c.PricingSelection = std::max(0, SelectedOption(optPricingSelection));
    c.lvPrinters = printerItems_->reportItems();
    c.lvGroups[0] = groupItems_[0]->reportItems();
    c.lvGroups[1] = groupItems_[1]->reportItems();
    for (size_t i = 0; i < 3; ++i) {
        c.dtpStartDate[i] = dtpStartDate[i]->dateTime();
        c.dtpEndDate[i] = dtpEndDate[i]->dateTime();
    }
    // A partly checked box counts as not ticked.
    auto ticked = [](const QCheckBox* b) { return b->checkState() == Qt::Checked; };
    c.cbUserTotals = ticked(cbUserTotals);
    c.cbPrinterTotals = ticked(cbPrinterTotals);
    c.cbGroupTotals = ticked(cbGroupTotals);
    c.cbCostTotals = ticked(cbCostTotals);
    c.cbPageTotals = ticked(cbPageTotals);
    c.cbCost = ticked(cbCost);
    c.cbDocName = ticked(cbDocName);
    c.cbDate = ticked(cbDate);
    c.cbTime = ticked(cbTime);
    c.cbPgsPrinted = ticked(cbPgsPrinted);
    c.cbUserName = ticked(cbUserName);
    c.optLandscape = optLandscape[0]->isChecked();
    // With no report highlighted the name keeps its initial value.
    if (const QListWidgetItem* item = lbMemorizedReports->currentItem())
        c.memorizedReportName = item->text();
    c.cbPrinterSelection = cbPrinterSelection->currentData().toString();
    for (size_t i = 0; i < 3; ++i)
        c.optGroupReportType[i] = optGroupReportType[i]->isChecked();
    return c;
}

void frmGenerateReports::GetReportDateRange(QDateTime& start, QDateTime& end) const {
    CurrentChoices().GetReportDateRange(start, end);
}

// Wraps one report run: blocks further requests, disables the main window, shows the waiting
// window, pauses, runs the call with a fresh snapshot, then undoes these in turn. A caller must
// not touch the screen after it returns, since it may be gone by then.
void frmGenerateReports::runRequest(Trace& t, float pauseSeconds,
                                    const std::function<void(const ReportChoices&)>& call) {
    requestInProgress_ = true;
    // These pointers turn null when their window or control is destroyed, which can happen while
    // the pause or the report lets events run.
    QPointer<frmGenerateReports> self(this);
    QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<QWidget> main = Forms::mainForm() ? Forms::mainForm()->widget() : nullptr;
    t.run([&] {
        if (main)
            main->setEnabled(false);
    });
    t.run([&] {
        frmWaiting& w = Forms::get<frmWaiting>();
        w.lblInfo->setText(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")));
        w.show();
    });
    // The waiting window is shown before the pause, so it has this time to appear before the
    // report starts.
    t.run([&] { Pause(pauseSeconds); });
    // The screen may have been closed meanwhile (the program ending after too many errors).
    if (self) {
        t.run([&] {
            // Read after the pause, so the report gets the choices as they stand when it starts.
            const ReportChoices choices = CurrentChoices();
            call(choices);
        });
    }
    t.run([&] { Forms::unload<frmWaiting>(); });
    t.run([&] {
        if (main) {
            main->setEnabled(true);
            main->activateWindow();
        }
    });
    // The screen was destroyed during the run: touching requestInProgress_ from here on would
    // write to freed memory.
    if (!self)
        return;
    requestInProgress_ = false;
    // Disabling the window and showing the waiting window can take the focus away; it goes back if
    // the control can still take it.
    if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

void frmGenerateReports::cmdGenerateCustomReports_Click() {
    // One request at a time: a second press (a key and the click it causes) is refused while one runs.
    if (requestInProgress_ || ReportRunGuard::running())
        return;
    Trace t(QStringLiteral("FGR:5"));
    int message = RequestOk;
    // Fills just the two lists that CustomRequestMessage looks at; the full snapshot is taken
    // later in runRequest.
    t.run([&] {
        ReportChoices c;
        c.lvPrinters = printerItems_->reportItems();
        c.lvGroups[1] = groupItems_[1]->reportItems();
        message = CustomRequestMessage(c);
    });
    if (message != RequestOk) {
        platform().prompts->message(Translate(message, RequestMessageText(message)));
        return;
    }
    // The output options are read before the pause, unlike the rest of the choices, and the lambda
    // refers to this local array; that works because runRequest returns only after the call is
    // done.
    std::array<bool, 3> output{};
    for (size_t i = 0; i < 3; ++i)
        output[i] = optGenType[i]->isChecked();
    runRequest(t, 0.1f, [&](const ReportChoices& choices) {
        // The report runs once for each kind; an empty engine entry skips it.
        for (int kind : RequestedOutputKinds(output))
            if (Engine.customReport)
                Engine.customReport(kind, choices);
    });
}

void frmGenerateReports::cmdGenGroupReport_Click() {
    if (requestInProgress_ || ReportRunGuard::running())
        return;
    Trace t(QStringLiteral("FGR:8"));
    int message = RequestOk;
    t.run([&] {
        ReportChoices c;
        c.lvGroups[0] = groupItems_[0]->reportItems();
        // This report is for one printer chosen in the box, so the check wants its number of
        // entries and not a tick.
        message = GroupRequestMessage(c, cbPrinterSelection->count());
    });
    if (message != RequestOk) {
        platform().prompts->message(Translate(message, RequestMessageText(message)));
        return;
    }
    // Tested after the messages, so a user with nothing checked hears of that first, and before
    // runRequest, so no waiting window flashes up.
    if (!Engine.groupReport) {
        // A program built without the group reports says so instead of pretending to have made one.
        HandleError(t.tag(), ErrInfo{5, QStringLiteral("The single-printer reports are not available."), 0});
        return;
    }
    runRequest(t, 1.0f, [&](const ReportChoices& choices) { Engine.groupReport(choices); });
}

// --- Focus and keys ----------------------------------------------------------------------------------------

int frmGenerateReports::generateButtonTab(QObject* o) const {
    // 0 doubles as "not a Generate button", so the result serves as a truth value as well as a tab
    // number.
    if (o == cmdGenGroupReport)
        return 1;
    if (o == cmdGenerateCustomReports)
        return 2;
    if (o == cmdGenerateMemReport)
        return 3;
    return 0;
}

int frmGenerateReports::listOf(QObject* o) const {
    // The view gets keys and focus, its viewport the mouse; both map to one list number.
    if (o == lvPrinters || o == lvPrinters->viewport())
        return 0;
    for (int i = 0; i < 2; ++i)
        if (o == lvGroups[size_t(i)] || o == lvGroups[size_t(i)]->viewport())
            return i + 1;
    return -1;
}

QPushButton* frmGenerateReports::shownGenerateButton() const {
    QPushButton* buttons[] = {cmdGenGroupReport, cmdGenerateCustomReports, cmdGenerateMemReport};
    const int tab = SelectedTab();
    return tab >= 1 && tab <= 3 ? buttons[tab - 1] : nullptr;
}

QPushButton* frmGenerateReports::shownMemorizeButton() const {
    const int tab = SelectedTab();
    // Tab 3 has no Memorize button, so Alt+M there gives null and is left to others.
    return tab == 1 || tab == 2 ? cmdMemorizeReport[size_t(tab - 1)] : nullptr;
}

bool frmGenerateReports::keyPress(QObject* watched, QKeyEvent* e) {
    // Holds until a mouse press in a list or the list's loss of focus sets the flag again; see
    // listClicked.
    if (listOf(watched) >= 0)
        MouseClickFlag = false;
    if (e->isAutoRepeat())
        return false;
    if (e->key() == Qt::Key_Alt) {
        // Alt itself, pressed on a Generate button, runs it.
        altRan_ = false;
        // click() may run a whole report before it returns, so altRan_ is set first.
        if (auto* b = qobject_cast<QPushButton*>(watched); b && generateButtonTab(b)) {
            altRan_ = true;
            b->click();
            return true;
        }
        return false;
    }
    // Ctrl with Alt is left alone: AltGr arrives that way on Windows, and such a stroke types a
    // character.
    if ((e->key() != Qt::Key_G && e->key() != Qt::Key_M) || (e->modifiers() & Qt::ControlModifier))
        return false;
    const size_t letter = e->key() == Qt::Key_G ? 0 : 1;
    // A plain letter is not acted on here; the release does that, so earlier leftovers of both
    // flags are cleared first.
    if (!(e->modifiers() & Qt::AltModifier)) {
        altRan_ = false;
        releaseTaken_[letter] = false;
        return false;
    }
    // Alt with the access key: the shown tab's button, once for the key stroke that Alt began.
    QPushButton* b = letter == 0 ? shownGenerateButton() : shownMemorizeButton();
    if (!b)
        return false;
    // Tells keyRelease that this stroke has been dealt with. With the focus on Generate: Alt down
    // clicks and sets altRan_; G down finds it set and is swallowed; G up finds releaseTaken_ set.
    // One report, not three.
    releaseTaken_[letter] = true;
    if (std::exchange(altRan_, false))
        return true;
    b->click();
    return true;
}

bool frmGenerateReports::keyRelease(QObject* watched, QKeyEvent* e) {
    if (e->isAutoRepeat() || (e->key() != Qt::Key_G && e->key() != Qt::Key_M))
        return false;
    const size_t letter = e->key() == Qt::Key_G ? 0 : 1;
    // Read and cleared before the returns below, so a mark from this stroke cannot swallow the
    // next one.
    const bool taken = std::exchange(releaseTaken_[letter], false);
    auto* b = qobject_cast<QPushButton*>(watched);
    // The letter counts on a button of its own kind: G on a Generate button, M on a Memorize
    // button. In other controls the release goes on to them.
    const bool own =
        b && (letter == 0 ? generateButtonTab(b) != 0 : (b == cmdMemorizeReport[0] || b == cmdMemorizeReport[1]));
    if (!own)
        return false;
    // Swallowed either way; the click happens here just for a plain letter, since Alt with it was
    // handled at the press.
    if (!taken)
        b->click();
    return true;
}

bool frmGenerateReports::eventFilter(QObject* watched, QEvent* event) {
    bool eaten = false;
    try {
        // Starts without a tag; the cases that run steps of their own set one first.
        Trace t{QString()};
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Alt+G and Alt+M belong to the shown tab's buttons, not to the main window's menus.
            auto* k = static_cast<QKeyEvent*>(event);
            // Accepting this event makes Qt deliver the stroke as an ordinary key press, which
            // then comes to keyPress, instead of firing a shortcut. Shift is not looked at; Ctrl
            // must be up.
            const bool alt = (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier;
            if (alt &&
                ((k->key() == Qt::Key_G && shownGenerateButton()) || (k->key() == Qt::Key_M && shownMemorizeButton())))
                event->accept();
            break;
        }
        case QEvent::KeyPress:
            eaten = keyPress(watched, static_cast<QKeyEvent*>(event));
            break;
        case QEvent::KeyRelease:
            eaten = keyRelease(watched, static_cast<QKeyEvent*>(event));
            break;
        // The second press of a double click arrives as its own event type, so both are handled or
        // the second of two quick clicks would be missed.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (const int list = listOf(watched); list >= 0) {
                MouseClickFlag = true;
                // The space bar also stores a row here without a click to use it up; without this
                // reset the next click on that row would be ignored.
                toggledByView_[size_t(list)] = -1;
            } else if (watched == lbMemorizedReports->viewport()) {
                // Seen before the list moves its highlight: whether the press is on the report already chosen.
                const QListWidgetItem* at =
                    lbMemorizedReports->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                // Null for a press on the empty area, which counts as no report.
                memorizedPressOnCurrent_ = at && at == lbMemorizedReports->currentItem();
            } else if (watched == tbsReportTypes->tabBar()) {
                // Set before the strip changes the tab on this press, so that currentChanged
                // leaves the rule to the release.
                tabBarPressed_ = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The strip selected the tab when the button went down.
            if (watched == tbsReportTypes->tabBar() && tabBarPressed_) {
                tabBarPressed_ = false;
                if (tbsReportTypes->tabBar()->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                    tbsReportTypes_MouseUp();
            }
            break;
        case QEvent::FocusIn: {
            if (generateButtonTab(watched)) {
                t.set(generateButtonTab(watched) == 1   ? QStringLiteral("FGR:11b")
                      : generateButtonTab(watched) == 2 ? QStringLiteral("FGR:6b")
                                                        : QStringLiteral("FGR:7b"));
                // The button's tab comes to the front if another is shown, through SelectTab, so
                // the focus stays on the button instead of going to the tab's first control.
                t.run([&] {
                    if (SelectedTab() != generateButtonTab(watched))
                        SelectTab(generateButtonTab(watched));
                    TabChangedByMouse = false;
                });
            } else if (watched == lvGroups[0] || watched == lvGroups[1]) {
                t.set(QStringLiteral("FGR:20c"));
                t.run([&] {
                    tbsReportTypes->update();
                    TabChangedByMouse = false;
                });
            } else if (watched == lvPrinters) {
                tbsReportTypes->update();
            } else if (std::find(dtpStartDate.begin(), dtpStartDate.end(), watched) != dtpStartDate.end()) {
                t.set(QStringLiteral("FGR:23"));
                t.run([&] { TabChangedByMouse = false; });
            }
            break;
        }
        case QEvent::FocusOut: {
            // Opening the calendar of the start picker, say, must not reorder the dates before a
            // day has been chosen.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window coming to the front, or the picker's own calendar, takes no focus from the screen.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                break;
            // Qt has set the new focus widget before it sends FocusOut, so this is where the focus
            // is going; null when it goes nowhere.
            QWidget* to = QApplication::focusWidget();
            if (listOf(watched) >= 0) {
                MouseClickFlag = true;
            } else if (std::find(dtpEndDate.begin(), dtpEndDate.end(), watched) != dtpEndDate.end()) {
                orderPickers(true);
            } else if (std::find(dtpStartDate.begin(), dtpStartDate.end(), watched) != dtpStartDate.end()) {
                orderPickers(false);
            } else if (watched == cmdGenGroupReport) {
                t.set(QStringLiteral("FGR:11c"));
                // Focus passing from tab 1's Generate button to tab 1's group list, which follows
                // it in the cycle, brings tab 1 back if another page is shown. It holds off after
                // a change of tab by the user.
                t.run([&] {
                    if (!TabChangedByMouse && to == lvGroups[0] && SelectedTab() != 1)
                        SelectTab(1);
                });
            }
            break;
        }
        default:
            break;
        }
    } catch (...) { // catch-all: an event filter Qt calls
        // Nothing may unwind through the event loop; the handlers report their own failures.
    }
    // The filter returns true for a key it has used, which keeps Qt from passing it to the
    // control.
    return eaten || QWidget::eventFilter(watched, event);
}

} // namespace tv
