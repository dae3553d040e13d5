/*
 * Shows the steps to a first report in one of two variants and lets the operator change the
 * language by clicking a flag. One constructor stacks the controls for both variants from top to
 * bottom and fixes the window's height from the result. A flag click passes through eventFilter to
 * SwitchLanguage, which is given translateWindows as its callback. The support paragraph holds a
 * marker that is replaced by the address at load and again after a translation. Unloading writes
 * the check box to the StartUp table.
 */
#include "startup/frmPopUpWelcome.h"

#include "core/LanguageSwitch.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Paths.h"
#include "startup/MenuScreens.h"
#include "windows/StartupPictures.h"
#include "startup/frmLanguages.h"
#include "windows/TranslateForm.h"
#include "windows/XPButtonAdjust.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace tv {

TV_REGISTER_FORM(frmPopUpWelcome);
TV_REGISTER_FORM(frmPopUpUnWelcome);

// Has to match the placeholder in kSupport and in its translations; a text without it is shown
// unchanged.
const QString WelcomePopUp::SupportMarker = QStringLiteral("%1");

namespace {

// The layout in twips. The paragraphs are as tall as the longest of the six languages needs (the language files'
// texts are checked against these heights), so the window keeps one size whichever flag is clicked.
constexpr int kWidth = 7800;
constexpr int kMargin = 120;
// 7800 - 240 = 7560 twips, which leaves the same margin on both sides.
constexpr int kTextWidth = kWidth - 2 * kMargin;
constexpr int kStepNameLeft = 420, kStepNameWidth = 1080;
// The step texts start at 420 + 1080 + 60 = 1560 and are 7800 - 120 - 1560 = 6120 wide, so they
// end at the right margin.
constexpr int kStepLeft = kStepNameLeft + kStepNameWidth + 60, kStepWidth = kWidth - kMargin - kStepLeft;
constexpr int kGap = 90;
constexpr int kTitleHeight = 360;
constexpr int kIntroHeight = 240;
// Indexed by step number, hence the unused 0 in front. Step 1 has the longest text and gets the
// tallest row.
constexpr int kStepHeights[5] = {0, 600, 400, 400, 400};
constexpr int kNoteHeight = 400;
// The support address is a setting: room for a longer one than the default.
constexpr int kSupportHeight = 1560;
constexpr int kOtherThingsHeight = 1200;
constexpr int kFlagSide = 450, kFlagGap = 90;
constexpr int kBoxHeight = 375, kExitWidth = 400;

const QString kStep1Welcome = QStringLiteral(
    "Select the groups you would like to have a report on.  In this case we have chosen the <Special> Everyone Group "
    "for your first report.");
// Differs from kStep1Welcome only in the small g of "group", so a change of wording normally
// belongs in both.
const QString kStep1UnWelcome = QStringLiteral(
    "Select the groups you would like to have a report on.  In this case we have chosen the <Special> Everyone group "
    "for your first report.");
const QString kSupport = QStringLiteral(
    "If you have any difficulties following one of the above steps due to errors, or missing groups, or no printers "
    "or other anomalies, please feel free to contact us at  %1.  Quick things to check are make sure you are in "
    "WinNT 4 or 2000 on Server with appropriate permissions.  Printers are installed as local to the Print Server "
    "you are on.  Date range selected is current and not Pre Tallyvane 5 when no data was collected.");
const QString kOtherThings = QStringLiteral(
    "There are many ways in which you can configure Tallyvane.  You can manage groups and users for particular "
    "printer reports, you can exclude printers from the polling process to save on database space, you can "
    "compress, compact, and delete certain areas of the database to save on space, you can memorize reports to ease "
    "the creation of those daily, weekly, monthly reports that need to be created on a regular basis, plus more...");

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace

// The kind decides which controls are built here, and kind_ later selects the trace tags and how
// errors at the close are treated.
WelcomePopUp::WelcomePopUp(Kind kind, const char* name) : QWidget(nullptr, Qt::Tool), Form(this), kind_(kind) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QStringLiteral("Tallyvane 5 Welcome"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    auto label = [this](const char* control, const QString& text) {
        // The parameter hides the method of the same name, so the call needs this->.
        QLabel* l = this->control(new QLabel(this), control);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setCaption(l, text);
        return l;
    };
    auto stepName = [&](const char* control, int step) {
        QLabel* l = label(control, QStringLiteral("Step %1:").arg(step));
        QFont b = l->font();
        b.setBold(true);
        l->setFont(b);
        return l;
    };

    // The running position in twips: each block is placed at top, which then moves on by the
    // block's height and a gap. Label2 lands at 120 + 360 + 90 = 570 and step 1 at 570 + 240 + 90
    // = 900. A new block must advance it as well, or the next one covers it.
    int top = kMargin;
    Label1 = label("Label1", QStringLiteral("Welcome to Tallyvane 5.7"));
    QFont title = Label1->font();
    title.setPointSize(12);
    title.setBold(true);
    Label1->setFont(title);
    place(Label1, kMargin, top, kTextWidth, kTitleHeight);
    top += kTitleHeight + kGap;

    Label2 = label("Label2", QStringLiteral("Below are the basic steps to get started creating reports immediately. "));
    place(Label2, kMargin, top, kTextWidth, kIntroHeight);
    top += kIntroHeight + kGap;

    const bool welcome = kind == Kind::Welcome;
    // Local aliases by step number, so that one loop can place the differently named members.
    std::array<QLabel*, 5> names{}, texts{};
    names[1] = Label3 = stepName("Label3", 1);
    texts[1] = lblStep1 = label("lblStep1", welcome ? kStep1Welcome : kStep1UnWelcome);
    names[2] = Label4 = stepName("Label4", 2);
    texts[2] = lblStep2 =
        label("lblStep2", QStringLiteral("Select the Printers you would like to gather information from."));
    names[3] = Label6 = stepName("Label6", 3);
    texts[3] = lblStep3 = label("lblStep3", QStringLiteral("Select the Start and End Dates for your reports."));
    names[4] = Label8 = stepName("Label8", 4);
    texts[4] = Label9 =
        label("Label9",
              QStringLiteral("Click the Generate Reports button and wait for your very first Tallyvane 5 report.  "));
    for (int i = 1; i <= 4; ++i) {
        place(names[size_t(i)], kStepNameLeft, top, kStepNameWidth, kStepHeights[i]);
        place(texts[size_t(i)], kStepLeft, top, kStepWidth, kStepHeights[i]);
        top += kStepHeights[i] + kGap;
    }

    // The ticks of the steps done for the operator.
    if (welcome)
        for (int i = 1; i <= 3; ++i) {
            QLabel* tick =
                control(new QLabel(this), ("Image" + QByteArray::number(i)).constData(), ControlKind::Picture);
            tick->setPixmap(TickPicture(twipsToPixels(240)));
            // y() is in pixels while place expects twips, so the value is converted back;
            // unconverted, the ticks would bunch up near the top of the window.
            place(tick, kMargin, names[size_t(i)]->y() * TwipsPerPixel, 240, 240);
            Image[size_t(i)] = tick;
        }

    if (welcome) {
        Label10 = label("Label10", QStringLiteral("(Steps 1-3 have already been completed for you so you can get an "
                                                  "immediate report)"));
        place(Label10, kMargin, top, kTextWidth, kNoteHeight);
        top += kNoteHeight + kGap;
    } else {
        // Label5 exists in this variant only; fillSupportAddress relies on it being null in the
        // other.
        Label5 = label("Label5", kSupport);
        place(Label5, kMargin, top, kTextWidth, kSupportHeight);
        top += kSupportHeight + kGap;
    }

    lblOtherThings = label("lblOtherThings", kOtherThings);
    place(lblOtherThings, kMargin, top, kTextWidth, kOtherThingsHeight);
    top += kOtherThingsHeight + kGap;

    for (int i = 0; i < 6; ++i) {
        const QByteArray n = "imgFlags(" + QByteArray::number(i) + ")";
        QLabel* flag = control(new QLabel(this), n.constData(), ControlKind::Picture);
        // The position in the row selects both the picture here and the entry of kLanguageNames in
        // imgFlags_Click, so the two orders must agree.
        flag->setPixmap(FlagPicture(i));
        flag->setAlignment(Qt::AlignCenter);
        flag->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the mouse events are caught in eventFilter.
        flag->installEventFilter(this);
        // The flags start 540 twips apart, the last at 2820, and each is 450 * 2 / 3 + 30 = 330
        // high. The advance of top below repeats this height and must change with it.
        place(flag, kMargin + i * (kFlagSide + kFlagGap), top, kFlagSide, kFlagSide * 2 / 3 + 30);
        imgFlags[size_t(i)] = flag;
    }
    top += kFlagSide * 2 / 3 + 30 + kGap;

    cboxShowWelcome = control(new QCheckBox(this), "cboxShowWelcome");
    setCaption(cboxShowWelcome, QStringLiteral("Show this screen on Startup"));
    cboxShowWelcome->setChecked(true);
    // The box is 7800 - 360 - 400 = 7040 wide and ends at 7160, one margin before the exit button
    // at 7280.
    place(cboxShowWelcome, kMargin, top, kWidth - 3 * kMargin - kExitWidth, kBoxHeight);

    cmdExitPopUp = control(NewExitButton(this), "cmdExitPopUp");
    place(cmdExitPopUp, kWidth - kMargin - kExitWidth, top, kExitWidth, kBoxHeight);
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { Forms::unload(*this); });
    top += kBoxHeight + kMargin;

    // top now includes the lower margin: 5755 twips for Welcome and 6915 for UnWelcome, whose
    // support paragraph is taller than the note.
    setFixedSize(twipsToPixels(kWidth), twipsToPixels(top));
}

frmPopUpWelcome::frmPopUpWelcome() : WelcomePopUp(Kind::Welcome, "frmPopUpWelcome") {}

frmPopUpUnWelcome::frmPopUpUnWelcome() : WelcomePopUp(Kind::UnWelcome, "frmPopUpUnWelcome") {}

void WelcomePopUp::formLoad() {
    Trace t(kind_ == Kind::Welcome ? QStringLiteral("FW:1") : QStringLiteral("FUW:1"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { AdjustXPButton(*cmdExitPopUp); });
    t.run([&] { fillSupportAddress(); });
    // Owned by the main window: above it, gone with it, but not one of its screens.
    t.run([&] {
        if (Form* main = Forms::mainForm())
            setParent(main->widget()->window(), windowFlags());
    });
}

void WelcomePopUp::formTranslated() {
    // A newly set translation brings the marker back, so the address has to go in again.
    fillSupportAddress();
}

void WelcomePopUp::fillSupportAddress() {
    if (!Label5)
        return;
    QString text = Label5->text();
    // Replaces the first marker by position, so a second call finds none and does nothing, and a
    // percent sign in the address isn't read as a placeholder.
    const qsizetype at = text.indexOf(SupportMarker);
    if (at >= 0)
        Label5->setText(text.replace(at, SupportMarker.size(), SupportAddress()));
}

void WelcomePopUp::formUnload() {
    auto write = [this] {
        // Without an open connection the choice is dropped silently and the stored value stays.
        // The null test must come first.
        if (!MainConnection || MainConnection->state() != db::State::Open)
            return;
        const bool show = cboxShowWelcome->checkState() == Qt::Checked;
        // Written at every close, not only when the box is cleared: 1 while checked, otherwise 0.
        // Both variants set the same Welcome column, and an update that matches no row changes
        // nothing.
        MainConnection->execute(QStringLiteral("Update StartUp set Welcome = ") +
                                (show ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(" where MName='") +
                                MachineKey() + QStringLiteral("'"));
    };
    if (kind_ == Kind::Welcome) {
        Trace t(QStringLiteral("FW:2"));
        // Runs under the trace here, while the other variant calls the same lambda inside its own
        // catch blocks.
        t.run(write);
        return;
    }
    // This pop-up passes over its errors without a word.
    try {
        write();
    } catch (const db::Error&) {
    } catch (const std::exception&) {
    }
}

bool WelcomePopUp::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on a flag is consumed. Other events go on to QWidget, so the
    // labels still paint and react as usual.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        for (int i = 0; i < int(imgFlags.size()); ++i)
            if (watched == imgFlags[size_t(i)]) {
                try {
                    imgFlags_Click(i);
                } catch (...) { // catch-all: an event filter Qt calls
                    // A handler Qt calls: nothing may unwind through the event loop; the click reports its own.
                }
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

void WelcomePopUp::translateWindows() {
    // Each group of windows has its own run. This window is translated whether or not a main form
    // exists.
    Trace t(QStringLiteral("FW:E"));
    t.run([&] {
        if (Form* main = Forms::mainForm())
            TranslateForm(*main);
    });
    t.run([&] { TranslateForm(*this); });
    // The report screen, loaded by touching it when it is not.
    t.run([&] {
        // open() loads the report screen if necessary, so it takes on the new language now. If no
        // such screen is found, this step is skipped.
        if (const MenuScreen* reports = FindMenuScreen(QStringLiteral("mnuReports")))
            TranslateForm(reports->open());
    });
    t.run([&] { TranslateHiddenForms(); });
}

void WelcomePopUp::imgFlags_Click(int index) {
    // Guards the array access below: the flags number six, but the limit that counts is the size
    // of kLanguageNames.
    if (index < 0 || index >= int(kLanguageNames.size()))
        return;
    Trace t(QStringLiteral("FW:E"));
    // The trace and the callback are both handed over, so SwitchLanguage decides when the windows
    // are translated. Both variants use the tag FW:E here, unlike at load.
    SwitchLanguage(QString::fromLatin1(kLanguageNames[size_t(index)]), EnglishChoice::KeepsTranslation, t,
                   [this] { translateWindows(); });
}

} // namespace tv
