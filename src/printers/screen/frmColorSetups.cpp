/*
 * Lists the printers that have no colour mode, one row each, and writes the modes the operator
 * picks. GetUnknownPrinters reads the names behind an empty first entry, so row k belongs to name
 * k + 1. Loading notes the unextended layout, reads the list and builds the rows; an update writes
 * the chosen modes, reads the list again, and either closes the dialog or goes back to the noted
 * layout, drops the added rows and builds anew. That order matters, because building adds its
 * growth to whatever sizes it finds. Places are kept in twips on the widgets themselves, and
 * pixels are derived from them.
 */
#include "printers/screen/frmColorSetups.h"

#include "core/HandleError.h"
#include "core/Numbers.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "printers/ColorModes.h"
#include "printers/PriceList.h"
#include "printers/screen/PrinterPictures.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace tv {

TV_REGISTER_FORM(frmColorSetups);

namespace {

// Further printers stay in the list without a row; they can come up when an update reads the list
// again.
constexpr int kMaxRows = 90;
// The dialog stops growing after this many rows, and the scroll bar reaches the others. It is the
// page step as well.
constexpr int kMaxGrowthRows = 10;
constexpr int kAttempts = 10;
constexpr int32_t kGreyRow = 0xE0E0E0; // red, green and blue 224
constexpr int32_t kWhite = 0xFFFFFF;
// The property that holds a control's place as a QRect. On the dialog itself the same key holds
// its height as an int.
const char* const kTwips = "twips";

// Every control of the dialog keeps its place in twips, so growing and shrinking by whole rows never drifts.
void place(QWidget* w, int left, int top, int width, int height) {
    w->setProperty(kTwips, QRect(left, top, width, height));
    // The width is the distance between two converted edges, not a converted width, so controls
    // that meet in twips also meet in pixels.
    const int l = twipsToPixels(left), t = twipsToPixels(top);
    w->setGeometry(l, t, twipsToPixels(left + width) - l, twipsToPixels(top + height) - t);
}
QRect twipsOf(const QWidget* w) {
    // A widget that place() has never seen gives an empty rectangle at 0,0, so place it before
    // moving or resizing it.
    return w->property(kTwips).toRect();
}
void moveTop(QWidget* w, int top) {
    const QRect r = twipsOf(w);
    place(w, r.x(), top, r.width(), r.height());
}
void setHeight(QWidget* w, int height) {
    const QRect r = twipsOf(w);
    place(w, r.x(), r.y(), r.width(), height);
}

QLabel* image(QWidget* parent, int mode) {
    auto* l = new QLabel(parent);
    l->setPixmap(printerpictures::ColorMode(mode, twipsToPixels(192)));
    // The label's pixel size comes from its converted edges and may differ slightly from the
    // pixmap's; scaling makes the picture fill it.
    l->setScaledContents(true);
    place(l, 108, 84, 192, 192);
    l->hide();
    return l;
}

QString title() {
    return QStringLiteral("Tallyvane");
}

} // namespace

// Only db::E_NOCOLUMN is tried again, up to ten attempts with nine pauses between them; another
// error is handed to HandleError and ends the search. False therefore means that no names were
// found or that they could not be read.
bool GetUnknownPrinters(QStringList& unknownPrinters) {
    const QString tag = QStringLiteral("FCS:6");
    // The empty entry goes in before anything can fail, so the list has its index 0 on every way
    // out.
    unknownPrinters = QStringList{QString()};
    if (!MainConnection || !MainConnection->isOpen())
        return false;
    for (int failures = 0;;) {
        // The main connection is replaced or released at times: taken afresh for every attempt.
        std::shared_ptr<db::Connection> c = MainConnection;
        if (!c || !c->isOpen()) {
            // Released during a pause: the main window has closed, or is closing.
            if (!Forms::mainForm())
                platform().programEnd->end(0);
            return false;
        }
        try {
            unknownPrinters += PrintersWithoutColorMode(*c);
            break;
        } catch (const db::Error& e) {
            if (e.number != db::E_NOCOLUMN) {
                HandleError(tag, e);
                unknownPrinters = QStringList{QString()};
                return false;
            }
            // The tenth failure returns without a report. The list still holds just its empty
            // entry, as names are added only after a read succeeds.
            if (++failures >= kAttempts)
                return false;
        } catch (const std::exception& e) {
            HandleError(tag, errInfo(e));
            unknownPrinters = QStringList{QString()};
            return false;
        }
        // Lets go of the connection before the pause; otherwise this copy would keep it alive
        // after the rest of the program has released it.
        c.reset();
        Pause(1);
    }
    return unknownPrinters.size() > 1;
}

// Builds the fixed parts and row 0 only. The printers are read in formLoad, which needs the places
// set here.
frmColorSetups::frmColorSetups() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmColorSetups"));
    setWindowTitle(QStringLiteral("Color Tracking Setup"));
    setModal(true);

    // Stacked bottom to top: the canvas, the strips that cover it, the scroll bar and the buttons.
    pbxColorFrames = control(new QWidget(this), "pbxColorFrames", ControlKind::Picture);
    pbxColorFrames->setAutoFillBackground(true);
    setBackColor(pbxColorFrames, colorFromRgb(kWhite));
    // Row 0 starts 50 twips into the canvas, at 750, just clear of the top strip that ends at 735.
    place(pbxColorFrames, -20, 700, 7455, 735);

    pbxTopHeader = control(new QWidget(this), "pbxTopHeader", ControlKind::Picture);
    // A plain child widget paints no background of its own; without this the rows scrolled under
    // the strip would show through it.
    pbxTopHeader->setAutoFillBackground(true);
    place(pbxTopHeader, -50, 0, 7600, 735);
    lblInformation2 = control(new QLabel(pbxTopHeader), "lblInformation2");
    setCaption(lblInformation2, QStringLiteral("Please select the color mode for each printer listed."));
    QFont bold = lblInformation2->font();
    bold.setBold(true);
    lblInformation2->setFont(bold);
    place(lblInformation2, 290, 270, 7100, 315);

    pbxBottomHeader = control(new QWidget(this), "pbxBottomHeader", ControlKind::Picture);
    pbxBottomHeader->setAutoFillBackground(true);
    place(pbxBottomHeader, -111, 1400, 7600, 885);

    VScroll1 = control(new QScrollBar(Qt::Vertical, this), "VScroll1", ControlKind::Other);
    VScroll1->setRange(0, 0);
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(kMaxGrowthRows);
    place(VScroll1, 7170, 720, 290, 690);

    cmdUpdateSettings = control(new QPushButton(QStringLiteral("Update Settings"), this), "cmdUpdateSettings");
    place(cmdUpdateSettings, 2400, 1590, 2655, 420);
    cmdUpdateSettings->setDefault(true);
    cmdExitPopUp = control(new QPushButton(this), "cmdExitPopUp");
    cmdExitPopUp->setIcon(printerpictures::ExitPopUp());
    cmdExitPopUp->setIconSize(QSize(24, 24));
    cmdExitPopUp->setToolTip(QStringLiteral("Exit Pop-Up"));
    // Buttons in a QDialog are auto-default, so the exit button would otherwise take over the
    // Enter key from Update Settings once it has the focus.
    cmdExitPopUp->setAutoDefault(false);
    place(cmdExitPopUp, 6780, 1545, 540, 540);

    // Row 0, the one built with the dialog; its captions are the ones the translator reaches.
    auto* frame = control(new QFrame(pbxColorFrames), "frSPrinterOption(0)", ControlKind::Frame);
    // The six row vectors grow and shrink together: the same index must mean the same row in each
    // of them.
    frSPrinterOption.push_back(frame);
    auto* name = control(new QLabel(frame), "lbSPrinterName(0)");
    lbSPrinterName.push_back(name);
    imgColor.push_back(control(image(frame, int(ColorModeColorAndBlackAndWhite)), "imgColor(0)", ControlKind::Picture));
    imgBlacknWhite.push_back(
        control(image(frame, int(ColorModeBlackAndWhite)), "imgBlacknWhite(0)", ControlKind::Picture));
    auto* color = control(new QRadioButton(frame), "opSColor(0)");
    // A doubled ampersand shows as one; a single one would mark a shortcut letter.
    setCaption(color, QStringLiteral("Color && B&&W"));
    opSColor.push_back(color);
    auto* bw = control(new QRadioButton(frame), "opSBlackandWhite(0)");
    setCaption(bw, QStringLiteral("B&&W Only"));
    opSBlackandWhite.push_back(bw);
    // For row 0 this only places and wires, so its controls must already be in the vectors.
    addRow(0);

    setFixedSize(twipsToPixels(7452), twipsToPixels(2172));
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(cmdUpdateSettings, &QPushButton::clicked, this, [this] { cmdUpdateSettings_Click(); });
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { Forms::unload(*this); });
    for (QWidget* w : {pbxTopHeader, pbxBottomHeader, static_cast<QWidget*>(VScroll1),
                       static_cast<QWidget*>(cmdUpdateSettings), static_cast<QWidget*>(cmdExitPopUp)})
        w->raise();
}

frmColorSetups::~frmColorSetups() = default;

// Places row i (its controls made) and wires it; rows above 0 are made here too.
void frmColorSetups::addRow(int i) {
    const size_t k = size_t(i);
    if (i > 0) {
        // A run-time row is a copy of row 0 as it stands, translated captions included.
        auto* frame = new QFrame(pbxColorFrames);
        frame->setObjectName(QStringLiteral("frSPrinterOption(%1)").arg(i));
        frSPrinterOption.push_back(frame);
        auto* name = new QLabel(frame);
        name->setObjectName(QStringLiteral("lbSPrinterName(%1)").arg(i));
        lbSPrinterName.push_back(name);
        imgBlacknWhite.push_back(image(frame, int(ColorModeBlackAndWhite)));
        imgBlacknWhite.back()->setObjectName(QStringLiteral("imgBlacknWhite(%1)").arg(i));
        imgColor.push_back(image(frame, int(ColorModeColorAndBlackAndWhite)));
        imgColor.back()->setObjectName(QStringLiteral("imgColor(%1)").arg(i));
        auto* color = new QRadioButton(frame);
        color->setObjectName(QStringLiteral("opSColor(%1)").arg(i));
        color->setText(opSColor[0]->text());
        color->setToolTip(opSColor[0]->toolTip());
        opSColor.push_back(color);
        auto* bw = new QRadioButton(frame);
        bw->setObjectName(QStringLiteral("opSBlackandWhite(%1)").arg(i));
        bw->setText(opSBlackandWhite[0]->text());
        bw->setToolTip(opSBlackandWhite[0]->toolTip());
        opSBlackandWhite.push_back(bw);
        frame->setFrameStyle(frSPrinterOption[0]->frameStyle());
        for (QWidget* w : std::initializer_list<QWidget*>{name, color, bw})
            w->setFont(lbSPrinterName[0]->font());
    } else {
        frSPrinterOption[0]->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    QFrame* frame = frSPrinterOption[k];
    const QRect first = i > 0 ? twipsOf(frSPrinterOption[0]) : QRect(0, 50, 7215, 375);
    // Rows stand 350 twips apart but are 375 high, so each overlaps the one above by 25. Row 3,
    // for example, starts at 50 + 3 * 350 = 1100.
    place(frame, first.x(), first.y() + i * RowHeight, 7215, 375);
    place(lbSPrinterName[k], 360, 80, 3135, 255);
    // A label guesses whether its text is markup; a printer name has to appear exactly as it is.
    lbSPrinterName[k]->setTextFormat(Qt::PlainText);
    place(opSColor[k], 3600, 80, 1695, 255);
    place(opSBlackandWhite[k], 5280, 80, 1575, 255);
    // Every fifth row is grey; the rest white.
    const QColor back = colorFromRgb(i % 5 == 4 ? kGreyRow : kWhite);
    frame->setAutoFillBackground(true);
    // The name label is left out because it paints no background, so the frame's colour shows
    // behind it.
    for (QWidget* w : std::initializer_list<QWidget*>{frame, opSColor[k], opSBlackandWhite[k]})
        setBackColor(w, back);
    opSColor[k]->setAutoFillBackground(true);
    opSBlackandWhite[k]->setAutoFillBackground(true);
    // The frame makes the row's two options one exclusive group.
    opSColor[k]->installEventFilter(this);
    opSBlackandWhite[k]->installEventFilter(this);
    // The clicked signal comes from the operator, not from setChecked, so clearing the options in
    // code does not run these handlers. The captured index stays right because rows are removed
    // only from the end.
    connect(opSColor[k], &QRadioButton::clicked, this, [this, i] { opSColor_Click(i); });
    connect(opSBlackandWhite[k], &QRadioButton::clicked, this, [this, i] { opSBlackandWhite_Click(i); });
    // A child added to a window that is already visible stays hidden until it is shown, as happens
    // when rows are rebuilt after an update.
    frame->show();
}

int frmColorSetups::FormHeight() const {
    // Until setFormHeight has stored a height, this is the one the constructor gave the dialog.
    return property(kTwips).isValid() ? property(kTwips).toInt() : 2172;
}
int frmColorSetups::TopOf(const QWidget* w) {
    return twipsOf(w).y();
}
int frmColorSetups::HeightOf(const QWidget* w) {
    return twipsOf(w).height();
}
void frmColorSetups::setFormHeight(int twips) {
    setProperty(kTwips, twips);
    setFixedSize(twipsToPixels(7452), twipsToPixels(twips));
}

void frmColorSetups::formLoad() {
    Trace t(QStringLiteral("FCS:1"));
    RowHeight = 350;
    // Noted before any row is added, so that cmdUpdateSettings_Click can return to these values;
    // without them each rebuild would add its growth to the last.
    FramesTop = TopOf(pbxColorFrames);
    FormHeightAtLoad = FormHeight();
    ExitTopAtLoad = TopOf(cmdExitPopUp);
    UpdateTopAtLoad = TopOf(cmdUpdateSettings);
    ScrollHeightAtLoad = HeightOf(VScroll1);
    BottomTopAtLoad = TopOf(pbxBottomHeader);
    t.run([&] { SetupForm(*this, 0); });
    if (OSVersionCode == 5)
        t.run([&] {
            // Left, then Width, then Top, then Height, each from the size before its own scaling.
            QRect r = twipsOf(cmdExitPopUp);
            // Where RoundToInt32 gives no value, the button is not shifted and keeps its size.
            const int left = r.x() + RoundToInt32(r.width() * XPButtonLeftFactor).value_or(0);
            const int width = RoundToInt32(r.width() * XPButtonWidthFactor).value_or(r.width());
            const int top = r.y() + RoundToInt32(r.height() * XPButtonTopFactor).value_or(0);
            const int height = RoundToInt32(r.height() * XPButtonHeightFactor).value_or(r.height());
            place(cmdExitPopUp, left, top, width, height);
        });
    // The read may pause between attempts, and the dialog can be unloaded or destroyed meanwhile.
    // The pointer must be tested first, since isUnloaded() needs a living object.
    QPointer<frmColorSetups> self(this);
    t.run([&] { GetUnknownPrinters(UnknownPrinters); });
    if (!self || isUnloaded())
        return;
    t.run([&] { BuildPrinterRows(); });
    t.run([&] {
        if (Form* mainWindow = Forms::mainForm()) {
            // Centred after the rows are built, because height() must already include their
            // growth.
            const QRect m = mainWindow->widget()->frameGeometry();
            move(m.left() + m.width() / 2 - width() / 2, m.top() + m.height() / 2 - height() / 2);
        }
    });
}

// Expects the layout without growth and row 0 as the only row.
void frmColorSetups::BuildPrinterRows() {
    Trace t(QStringLiteral("FCS:3"));
    // The empty first entry is not a printer, hence the minus one.
    PrinterRowCount = std::min(int(UnknownPrinters.size()) - 1, kMaxRows);
    // Up to 8 rows do not scroll. With 20 printers the maximum is 12, which brings the last row,
    // index 19, to the eighth place shown.
    t.run([&] { VScroll1->setMaximum(std::max(PrinterRowCount - 8, 0)); });
    // Three printers add 1050 twips; 25 add 3500, the same as ten.
    const int growth = std::min(PrinterRowCount, kMaxGrowthRows) * RowHeight;
    t.run([&] {
        setFormHeight(FormHeight() + growth);
        moveTop(cmdExitPopUp, TopOf(cmdExitPopUp) + growth);
        moveTop(cmdUpdateSettings, TopOf(cmdUpdateSettings) + growth);
        moveTop(pbxBottomHeader, TopOf(pbxBottomHeader) + growth);
        setHeight(VScroll1, HeightOf(VScroll1) + growth);
        // The canvas grows by every row, not by the capped figure, since a widget clips its
        // children: 25 printers add 8750 twips.
        setHeight(pbxColorFrames, HeightOf(pbxColorFrames) + PrinterRowCount * RowHeight);
    });
    t.run([&] {
        // An empty list still shows row 0, without a name.
        lbSPrinterName[0]->setText(UnknownPrinters.size() > 1 ? TrimBlanks(UnknownPrinters[1]) : QString());
        for (QRadioButton* o : {opSColor[0], opSBlackandWhite[0]}) {
            // An exclusive radio button that is checked cannot be unchecked, so the exclusiveness
            // is lifted while both are cleared.
            o->setAutoExclusive(false);
            o->setChecked(false);
            o->setAutoExclusive(true);
        }
    });
    for (int i = 1; i < PrinterRowCount; ++i)
        t.run([&] {
            addRow(i);
            // Only the text shown is trimmed; the list keeps the name as stored, which the update
            // needs as its key.
            lbSPrinterName[size_t(i)]->setText(TrimBlanks(UnknownPrinters[i + 1]));
        });
    // Called directly because the scroll bar signals only when its value changes, and the canvas
    // must be placed in either case.
    VScroll1_Change();
}

void frmColorSetups::removeRuntimeRows() {
    // Works from the last row down to row 0, which stays because later rows copy its captions,
    // fonts and place.
    while (frSPrinterOption.size() > 1) {
        // The frame owns the row's controls.
        delete frSPrinterOption.back();
        for (auto* v : {&imgBlacknWhite, &imgColor})
            v->pop_back();
        opSBlackandWhite.pop_back();
        opSColor.pop_back();
        lbSPrinterName.pop_back();
        frSPrinterOption.pop_back();
    }
    // Row 0 is used again, so its picture goes too; BuildPrinterRows clears its two options.
    imgBlacknWhite[0]->hide();
    imgColor[0]->hide();
}

void frmColorSetups::VScroll1_Change() {
    if (VScroll1->value() < 0)
        VScroll1->setValue(0);
    // Worked out from the starting place, not from the present one, so scrolling adds up no error.
    // With a start of 700, value 3 puts the canvas at 700 - 1050 = -350.
    moveTop(pbxColorFrames, FramesTop - RowHeight * VScroll1->value());
}

void frmColorSetups::opS_GotFocus(int row) {
    // The row with the focus is brought into view: as the 12th shown row when it is below, as the first when
    // it is above.
    const int top = TopOf(frSPrinterOption[size_t(row)]);
    // Rows start 50 twips down, so the quotient is the row number plus about 0.14. Row 14 with the
    // bar at 0 gives 14.14, above 11, and the bar goes to 14 - 11 = 3; row 3 with the bar at 5
    // sets it to 3. Setting the bar moves the canvas through VScroll1_Change.
    const float r = float(top) / 350.0f;
    if (r > float(VScroll1->value() + 11))
        VScroll1->setValue(top / 350 - 11);
    if (r < float(VScroll1->value()))
        VScroll1->setValue(top / 350);
}

void frmColorSetups::opSColor_Click(int row) {
    imgColor[size_t(row)]->show();
    imgBlacknWhite[size_t(row)]->hide();
}

void frmColorSetups::opSBlackandWhite_Click(int row) {
    imgBlacknWhite[size_t(row)]->show();
    imgColor[size_t(row)]->hide();
}

void frmColorSetups::cmdUpdateSettings_Click() {
    Trace t(QStringLiteral("FCS:4"));
    // From the first press on, formQueryUnload lets the dialog close without its question.
    SettingsUpdated = true;
    for (int k = 0; k < PrinterRowCount; ++k) {
        const size_t i = size_t(k);
        const int64_t mode = opSColor[i]->isChecked()           ? ColorModeColorAndBlackAndWhite
                             : opSBlackandWhite[i]->isChecked() ? ColorModeBlackAndWhite
                                                                : ColorModeNotSetUp;
        // A row with neither option chosen is not written, so its printer is still found by the
        // next read.
        if (mode == ColorModeNotSetUp || k + 1 >= UnknownPrinters.size())
            continue;
        // By the name as stored: blanks around it are part of the key. A failure leaves the printer listed.
        t.step(QStringLiteral("FCS:4.%1").arg(k),
               [&] { WriteClrsAvail(db::require(MainConnection), UnknownPrinters[k + 1], mode); });
    }
    QPointer<frmColorSetups> self(this);
    bool left = false;
    t.run([&] { left = GetUnknownPrinters(UnknownPrinters); });
    if (!self || isUnloaded())
        return;
    if (left) {
        t.run([&] {
            prompts().message(Translate(407, QStringLiteral("A few of the printers may have been missed.  Here are the "
                                                            "printers that were not updated with color information.")),
                              Buttons::Ok, Icon::None, title());
        });
        // The message box runs its own event loop, so the dialog may have gone while it was open.
        if (!self || isUnloaded())
            return;
        t.run([&] {
            setFormHeight(FormHeightAtLoad);
            moveTop(cmdExitPopUp, ExitTopAtLoad);
            moveTop(cmdUpdateSettings, UpdateTopAtLoad);
            setHeight(VScroll1, ScrollHeightAtLoad);
            moveTop(pbxBottomHeader, BottomTopAtLoad);
            // PrinterRowCount still counts the old rows here, so this must come before
            // BuildPrinterRows: 12 old rows take off 4200 twips, and 3 new ones then add 1050.
            setHeight(pbxColorFrames, HeightOf(pbxColorFrames) - PrinterRowCount * RowHeight);
            // Takes the focus off the options before their rows are deleted; deleting a focused
            // one would make Qt pass the focus on, possibly to another row, and start opS_GotFocus
            // during the removal.
            cmdUpdateSettings->setFocus();
        });
        t.run([&] { removeRuntimeRows(); });
        t.run([&] { BuildPrinterRows(); });
    } else {
        ColorModesComplete = true;
        Forms::unload(*this);
    }
}

bool frmColorSetups::formQueryUnload() {
    // The question is put only while Update Settings has not been pressed; any answer but Yes
    // keeps the dialog open.
    if (SettingsUpdated)
        return true;
    const QString text =
        Translate(408, QStringLiteral("It is not recommended that you exit this screen without setting the appropriate "
                                      "color mode settings.")) +
        QStringLiteral("\n\n") + Translate(409, QStringLiteral("Exit Anyway?"));
    return prompts().message(text, Buttons::YesNo, Icon::None, title()) == Answer::Yes;
}

void frmColorSetups::reject() {
    // Escape and the window's close button arrive here. QDialog's own version would merely hide
    // the dialog; this takes the same way out as the exit button.
    Forms::unload(*this);
}

bool frmColorSetups::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn)
        for (size_t k = 0; k < opSColor.size(); ++k)
            if (watched == opSColor[k] || watched == opSBlackandWhite[k]) {
                try {
                    opS_GotFocus(int(k));
                } catch (...) { // catch-all: an event filter Qt calls
                    // Bringing a row into view is a courtesy; nothing of it may unwind through Qt.
                }
                break;
            }
    // The event is passed on, so the option still receives its focus as usual.
    return QDialog::eventFilter(watched, e);
}

void frmColorSetups::ShowModal() {
    Form::ShowModal();
}

} // namespace tv
