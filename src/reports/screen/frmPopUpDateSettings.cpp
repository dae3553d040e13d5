/*
 * Builds the window that takes a report name and a relative date range. The constructor creates
 * the widgets, hands the option buttons and day boxes over to range, and routes their signals and
 * focus events to it. formLoad then adjusts the exit button, centres the window and fills in the
 * default range. The outcome travels as window state: Memorize leaves the form loaded but hidden,
 * with its values still in the widgets, while Exit unloads it. One list of widgets drives both
 * Qt's tab chain and the handling of the Tab key.
 */
#include "reports/screen/frmPopUpDateSettings.h"

#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/XPButton.h"
#include "windows/GroupWindows.h"
#include "reports/screen/MemorizedReports.h"
#include "reports/screen/TabStops.h"
#include "windows/StartupPictures.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tv {

TV_REGISTER_FORM(frmPopUpDateSettings);

using groups::PlaceTwips;

namespace {
// The position in this table is the date type itself: caption i goes to option button i, and
// formLoad tests for 6, the custom entry. Reordering the captions would change what a stored type
// means.
const char* const kTypeCaptions[7] = {
    "Today", "Yesterday", "This Week", "Last Week", "This Month", "Last Month", "Custom - Days from Today"};
} // namespace

frmPopUpDateSettings::frmPopUpDateSettings() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmPopUpDateSettings"));
    setWindowTitle(QStringLiteral("Memorize Report"));
    setFixedSize(twipsToPixels(5400), twipsToPixels(5220));
    groups::UseDesignFont(*this);

    lblInstructions = PlaceTwips(control(new QLabel(this), "lblInstructions"), 240, 120, 4920, 255);
    setCaption(lblInstructions, QStringLiteral("Choose a Name for the Report."));
    txtMemRepName = PlaceTwips(control(new QLineEdit(this), "txtMemRepName"), 240, 420, 4920, 315);
    txtMemRepName->setMaxLength(MemorizedNameMaxLength);

    lblDateType = PlaceTwips(control(new QLabel(this), "lblDateType"), 240, 900, 4920, 255);
    setCaption(lblDateType, QStringLiteral("Select Alternate Start and End Dates"));
    Frame1 = PlaceTwips(control(new QGroupBox(this), "Frame1"), 240, 1170, 4920, 3180);
    for (int i = 0; i < 7; ++i) {
        // The index is part of the object name, so i = 3 gives "OptSEDate(3)".
        const QByteArray name = "OptSEDate(" + QByteArray::number(i) + ')';
        // Options stand 300 twips apart: option 0 has its top at 180 and option 6 at 1980. The
        // last one therefore ends at 2250, just above the labels at 2310.
        range.OptSEDate[size_t(i)] =
            PlaceTwips(control(new QRadioButton(Frame1), name.constData()), 240, 180 + i * 300, 4440, 270);
        setCaption(range.OptSEDate[size_t(i)], QString::fromLatin1(kTypeCaptions[i]));
    }
    range.LblStart = PlaceTwips(control(new QLabel(Frame1), "LblStart"), 480, 2310, 2040, 225);
    setCaption(range.LblStart, QStringLiteral("Start  X  Days Ago"));
    range.txtStartDate = PlaceTwips(control(new QLineEdit(Frame1), "txtStartDate"), 480, 2550, 1000, 315);
    range.lblEnd = PlaceTwips(control(new QLabel(Frame1), "lblEnd"), 2640, 2310, 2040, 225);
    setCaption(range.lblEnd, QStringLiteral("End  Y  Days Ago"));
    range.txtEndDate = PlaceTwips(control(new QLineEdit(Frame1), "txtEndDate"), 2640, 2550, 1000, 315);
    // The day boxes start disabled; formLoad enables the two edits when the default type is 6.
    for (QWidget* w : {static_cast<QWidget*>(range.LblStart), static_cast<QWidget*>(range.txtStartDate),
                       static_cast<QWidget*>(range.lblEnd), static_cast<QWidget*>(range.txtEndDate)})
        w->setEnabled(false);
    // Filled in before the signals are connected, so no handler can run while the tags are unset.
    range.tags = {"FPUDS:4", "FPUDS:7", "FPUDS:5", "FPUDS:8", "FPUDS:6", 214};

    cmdMemorize = PlaceTwips(control(new QPushButton(this), "cmdMemorize"), 1320, 4560, 2655, 420);
    setCaption(cmdMemorize, QStringLiteral("Memorize Report"));
    cmdExitPopUp = control(NewExitButton(this), "cmdExitPopUp");
    PlaceTwips(cmdExitPopUp, 4880, 4620, 400, 375);
    // Neither button answers Enter.
    for (QPushButton* b : {cmdMemorize, cmdExitPopUp}) {
        // Push buttons in a QDialog are auto-default from the start, so without this Enter in a
        // text box would press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    groups::PaintButtonsOnWindowColour(*this);

    // setTabOrder links two widgets at a time, so the list is walked from its second entry, each
    // one tied to its predecessor.
    const std::vector<QWidget*> order = tabOrder();
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (QRadioButton* o : range.OptSEDate)
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            // A change of option emits toggled twice, once for the button going off and once for
            // the one coming on. Only the second counts, so optionClick runs once per change.
            if (on)
                range.optionClick();
        });
    connect(range.txtStartDate, &QLineEdit::textChanged, this, [this] { range.startChanged(); });
    connect(range.txtEndDate, &QLineEdit::textChanged, this, [this] { range.endChanged(); });
    range.txtStartDate->installEventFilter(this);
    range.txtEndDate->installEventFilter(this);
    connect(cmdMemorize, &QPushButton::clicked, this, [this] { cmdMemorize_Click(); });
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { cmdExitPopUp_Click(); });
}

void frmPopUpDateSettings::ShowModal() {
    txtMemRepName->setFocus();
    Form::ShowModal();
}

void frmPopUpDateSettings::formLoad() {
    Trace t(QStringLiteral("FPUDS:2"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        // The return leaves just this lambda; the steps after it still run.
        if (OSVersionCode != 5)
            return;
        const QRect g = cmdExitPopUp->geometry();
        // geometry() is in pixels but PlaceTwips expects twips, so the box is converted before the
        // factors are applied.
        const QRect box(pixelsToTwips(g.left()), pixelsToTwips(g.top()), pixelsToTwips(g.width()),
                        pixelsToTwips(g.height()));
        const QRect xp =
            XPButtonBox(box, XPButtonLeftFactor, XPButtonWidthFactor, XPButtonTopFactor, XPButtonHeightFactor);
        PlaceTwips(cmdExitPopUp, xp.left(), xp.top(), xp.width(), xp.height());
    });
    t.run([&] { groups::CentreOnMainWindow(*this); });
    t.run([&] { range.showRange(DefaultDateType, DefaultStartDaysAgo, DefaultEndDaysAgo); });
    t.run([&] {
        if (DefaultDateType == 6) {
            range.txtStartDate->setEnabled(true);
            range.txtEndDate->setEnabled(true);
        }
    });
}

void frmPopUpDateSettings::formUnload() {
    Trace t(QStringLiteral("FPUDS:3"));
    t.run([&] { range.orderOnClose(214); });
}

// The name is cleaned before the window is hidden, because hiding ends ShowModal and the caller
// may then read txtMemRepName.
void frmPopUpDateSettings::cmdMemorize_Click() {
    Trace t(QStringLiteral("FPUDS:1"));
    t.run([&] { txtMemRepName->setText(CleanMemorizedName(txtMemRepName->text())); });
    t.run([&] { hide(); });
}

void frmPopUpDateSettings::cmdExitPopUp_Click() {
    Forms::unload(*this);
}

void frmPopUpDateSettings::reject() {
    // Escape: QDialog would hide the pop-up, which the caller reads as memorize.
}

// Twelve widgets in the order Tab visits them: the name, seven options, two day boxes, two
// buttons.
std::vector<QWidget*> frmPopUpDateSettings::tabOrder() const {
    std::vector<QWidget*> order = {txtMemRepName};
    order.insert(order.end(), range.OptSEDate.begin(), range.OptSEDate.end());
    order.insert(order.end(), {range.txtStartDate, range.txtEndDate, cmdMemorize, cmdExitPopUp});
    return order;
}

// Tab goes on from the selected option, not from wherever Qt keeps the group's other options.
bool frmPopUpDateSettings::focusNextPrevChild(bool next) {
    // Qt's own focus handling is used only when FocusNextTabStop reports that it did not move the
    // focus.
    return FocusNextTabStop(tabOrder(), focusWidget(), next) || QDialog::focusNextPrevChild(next);
}

bool frmPopUpDateSettings::eventFilter(QObject* watched, QEvent* e) {
    // The day boxes can still send events once the form is unloaded, and range must not act on
    // those. The event itself goes on to QDialog either way.
    if (!isUnloaded())
        range.focusEvent(watched, e);
    return QDialog::eventFilter(watched, e);
}

} // namespace tv
