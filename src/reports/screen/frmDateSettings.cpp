/*
 * Shows and saves the default date range for reports. The constructor builds the controls and
 * wires them to the shared RangeBoxes object, which holds the rules for the options and the two
 * day counts; formLoad fills it from the settings in memory, and formUnload writes the result to
 * the database and back to those settings. tabOrder is the one list behind both Qt's tab order and
 * the dialog's own Tab handling.
 */
#include "reports/screen/frmDateSettings.h"

#include "core/PublicDec.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "windows/GroupWindows.h"
#include "reports/screen/ReportScreenPictures.h"
#include "reports/screen/TabStops.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace tv {

TV_REGISTER_FORM(frmDateSettings);

using groups::PlaceTwips;

namespace {
// The position of a caption is its date type, 0 today to 6 custom; the option at that index stands
// for the same number.
const char* const kTypeCaptions[7] = {
    "Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month", "Custom - Days from Today"};
} // namespace

frmDateSettings::frmDateSettings() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmDateSettings"));
    setWindowTitle(QStringLiteral("Default Start And End Date"));
    groups::UseDesignFont(*this);
    resize(twipsToPixels(7200), twipsToPixels(4800));

    lblInstructions = PlaceTwips(control(new QLabel(this), "lblInstructions"), 240, 240, 6720, 480);
    lblInstructions->setWordWrap(true);
    setCaption(lblInstructions,
               QStringLiteral("Select the interval you would like the default Start and End Date for generating "
                              "reports."));
    Frame1 = PlaceTwips(control(new QGroupBox(this), "Frame1"), 240, 840, 4920, 3180);
    for (int i = 0; i < 7; ++i) {
        const QByteArray name = "OptSEDate(" + QByteArray::number(i) + ')';
        range.OptSEDate[size_t(i)] =
            PlaceTwips(control(new QRadioButton(Frame1), name.constData()), 240, 180 + i * 300, 4440, 270);
        setCaption(range.OptSEDate[size_t(i)], QString::fromLatin1(kTypeCaptions[i]));
    }
    range.txtStartDate = PlaceTwips(control(new QLineEdit(Frame1), "txtStartDate"), 480, 2550, 1000, 315);
    range.LblStart = PlaceTwips(control(new QLabel(Frame1), "LblStart"), 480, 2310, 2040, 225);
    setCaption(range.LblStart, QStringLiteral("Start  X  Days Ago"));
    range.txtEndDate = PlaceTwips(control(new QLineEdit(Frame1), "txtEndDate"), 2640, 2550, 1000, 315);
    range.lblEnd = PlaceTwips(control(new QLabel(Frame1), "lblEnd"), 2640, 2310, 2040, 225);
    setCaption(range.lblEnd, QStringLiteral("End  Y  Days Ago"));
    // Greyed from the start, because the counts matter to the custom type alone.
    for (QWidget* w : {static_cast<QWidget*>(range.LblStart), static_cast<QWidget*>(range.txtStartDate),
                       static_cast<QWidget*>(range.lblEnd), static_cast<QWidget*>(range.txtEndDate)})
        w->setEnabled(false);
    range.tags = {"FDS:3", "FDS:6", "FDS:4", "FDS:7", "FDS:5", 216};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "imgDefaultDate(" + QByteArray::number(i) + ')';
        imgDefaultDate[size_t(i)] =
            PlaceTwips(control(new QLabel(this), name.constData()), 5520, 960 + i * 1000, 720, 720);
        imgDefaultDate[size_t(i)]->setPixmap(CalendarPicture(40));
        imgDefaultDate[size_t(i)]->setAlignment(Qt::AlignCenter);
    }

    groups::PaintButtonsOnWindowColour(*this);
    const std::vector<QWidget*> order = tabOrder();
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A change of option toggles two buttons, one off and one on; the rule runs for the one
    // switched on.
    for (QRadioButton* o : range.OptSEDate)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                range.optionClick();
        });
    // textChanged also fires for text set by code, so these run when the program fills the boxes
    // as well as when the user types.
    connect(range.txtStartDate, &QLineEdit::textChanged, this, [this] { range.startChanged(); });
    connect(range.txtEndDate, &QLineEdit::textChanged, this, [this] { range.endChanged(); });
    range.txtStartDate->installEventFilter(this);
    range.txtEndDate->installEventFilter(this);
}

void frmDateSettings::formLoad() {
    Trace t(QStringLiteral("FDS:1"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { range.showRange(DefaultDateType, DefaultStartDaysAgo, DefaultEndDaysAgo); });
    t.run([&] {
        // Type 6 is the custom range, the one type that uses the counts.
        if (DefaultDateType == 6) {
            range.txtStartDate->setEnabled(true);
            range.txtEndDate->setEnabled(true);
        }
    });
}

void frmDateSettings::formUnload() {
    Trace t(QStringLiteral("FDS:2"));
    // Must come before the range is read below, or the saved counts could miss its correction.
    t.run([&] { range.orderOnClose(214); });
    // Below zero means no option is selected; the database and the settings then stay as they are.
    const int type = range.selectedType();
    if (type < 0)
        return;
    // Cut and ordered again: a count typed and closed without leaving its box has had no check yet.
    const int start = range.startDays(), end = range.endDays();
    t.run([&] { SaveDefaultDateRange(db::require(MainConnection), MachineName, type, start, end); });
    DefaultDateType = int16_t(type);
    // For the other six types the counts in memory keep their last custom values, though the row
    // is saved with the counts from the boxes.
    if (type == 6) {
        DefaultStartDaysAgo = int16_t(start);
        DefaultEndDaysAgo = int16_t(end);
    }
}

std::vector<QWidget*> frmDateSettings::tabOrder() const {
    std::vector<QWidget*> order(range.OptSEDate.begin(), range.OptSEDate.end());
    order.insert(order.end(), {range.txtStartDate, range.txtEndDate});
    return order;
}

// Tab goes on from the selected option, not from wherever Qt keeps the group's other options.
bool frmDateSettings::focusNextPrevChild(bool next) {
    // Qt's own order takes over when none of the listed controls is a stop.
    return FocusNextTabStop(tabOrder(), focusWidget(), next) || QWidget::focusNextPrevChild(next);
}

bool frmDateSettings::eventFilter(QObject* watched, QEvent* e) {
    // Closing can take the focus from a box too; after unloading, that must not run the range
    // rules again.
    if (!isUnloaded())
        range.focusEvent(watched, e);
    return QWidget::eventFilter(watched, e);
}

} // namespace tv
