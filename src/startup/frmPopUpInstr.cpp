/*
 * Lays out a window with a heading, four step rows, a closing paragraph and a check box, all empty
 * or hidden until a caller supplies the texts. InitializePopUp reveals the rows that have a text
 * and keeps the caller's statement, which formUnload later runs if the box was cleared. Loading
 * attaches the window to the main form's window, and resizeEvent keeps the layout in step with the
 * frame by adding size differences to the current geometry.
 */
#include "startup/frmPopUpInstr.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "windows/StartupPictures.h"
#include "windows/XPButtonAdjust.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace tv {

TV_REGISTER_FORM(frmPopUpInstr);

namespace {

// In twips, and also the minimum size. The lowest control ends at 7260 + 375 = 7635, which leaves
// 105 twips under it.
constexpr int kWidth = 8100, kHeight = 7740;

// Hands the control back so that creating, placing and storing it fit in one expression.
template <class W> W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
    return w;
}

// Works on a copy of the palette and sets it back, so every colour but the text's stays as it was.
void setForeground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// The caller's text as a label shows it: "&&" is one ampersand, and a line break is CR LF.
QString shown(const QString& text) {
    QString s = captionToPlainText(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Reports under the caller's tag instead of throwing, so InitializePopUp can carry on with the
// remaining texts.
void reportMissing(const QString& tag, const QString& control) {
    HandleError(tag, ErrInfo{730, QStringLiteral("Control '%1' not found").arg(control), 0});
}

} // namespace

frmPopUpInstr::frmPopUpInstr() : QWidget(nullptr, Qt::Tool), Form(this) {
    setObjectName(QStringLiteral("frmPopUpInstr"));
    setWindowTitle(QStringLiteral("Tallyvane 5 Welcome"));
    resize(twipsToPixels(kWidth), twipsToPixels(kHeight));
    setMinimumSize(size());
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    auto label = [this](const char* name) {
        QLabel* l = control(new QLabel(this), name);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    lblTitle = place(label("lblTitle"), 120, 120, 7860, 420);
    QFont big = lblTitle->font();
    big.setPointSize(12);
    big.setBold(true);
    lblTitle->setFont(big);
    lblWhatStepsDo = place(label("lblWhatStepsDo"), 120, 600, 7860, 480);
    lblStepsPreCompleted = place(label("lblStepsPreCompleted"), 120, 1140, 7860, 255);
    for (int i = 1; i <= 4; ++i) {
        // Rows start at 1500, 2400, 3300 and 4200. Each text is 840 high, so 60 twips separate the
        // rows, and the fourth ends at 5040, above the closing text at 5160.
        const int top = 1500 + (i - 1) * 900;
        const QByteArray n = QByteArray::number(i);
        lblStepName[size_t(i)] = place(label(("lblStep" + n + "Name").constData()), 420, top, 900, 255);
        setCaption(lblStepName[size_t(i)], QStringLiteral("Step %1:").arg(i));
        lblStep[size_t(i)] = place(label(("lblStep" + n).constData()), 1380, top, 6600, 840);
        // An explicitly hidden child stays hidden when its window is shown, so a step without a
        // text never appears.
        lblStepName[size_t(i)]->hide();
        lblStep[size_t(i)]->hide();
        // ImageStep has four elements with 0 unused, so a tick for step 4 would be written past
        // its end.
        if (i <= 3) {
            QLabel* tick = control(new QLabel(this), ("ImageStep" + n).constData(), ControlKind::Picture);
            tick->setPixmap(TickPicture(twipsToPixels(240)));
            ImageStep[size_t(i)] = place(tick, 120, top, 240, 240);
            tick->hide();
        }
    }
    lblOtherThings = place(label("lblOtherThings"), 120, 5160, 7860, 2000);
    cboxShowAgain = place(control(new QCheckBox(this), "cboxShowAgain"), 120, 7260, 7260, 375);
    setCaption(cboxShowAgain, QStringLiteral("Show this screen on Startup"));
    cboxShowAgain->setChecked(true);
    cmdExitPopUp = place(control(NewExitButton(this), "cmdExitPopUp"), 7560, 7260, 400, 375);
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { Forms::unload(*this); });
}

void frmPopUpInstr::formLoad() {
    Trace t(QStringLiteral("FPU:2"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { AdjustXPButton(*cmdExitPopUp); });
    // Owned by the main window: above it, gone with it, but not one of its screens.
    t.run([&] {
        // Qt hides a widget when its parent changes, so this belongs to loading, before the window
        // is shown. Passing the present flags keeps it a tool window; without them it would become
        // a child drawn inside the main window.
        if (Form* main = Forms::mainForm())
            setParent(main->widget()->window(), windowFlags());
    });
}

void frmPopUpInstr::InitializePopUp(QString caption, QString title, QString whatStepsDo, QString stepsPreCompleted,
                                    uint8_t completedSteps, QStringList stepTexts, QString otherThings,
                                    QString showAgainCaption, QString onClearSql) {
    const QString tag = QStringLiteral("FPU:1");
    Trace t(tag);
    // Stored before any control is touched, so the close has its statement whatever happens to the
    // texts.
    OnClearSQL = onClearSql;
    t.run([&] { setWindowTitle(caption); });
    t.run([&] { lblTitle->setText(shown(title)); });
    t.run([&] { lblWhatStepsDo->setText(shown(whatStepsDo)); });
    t.run([&] {
        if (stepsPreCompleted.isEmpty())
            lblStepsPreCompleted->hide();
        else
            lblStepsPreCompleted->setText(shown(stepsPreCompleted));
    });
    // The steps done. Past the last tick every further step names missing controls too: one report, then stop.
    for (int i = 1; i <= completedSteps; ++i) {
        QString missing;
        // With completedSteps = 4, steps 1 to 3 get their ticks. At 4 there is no tick, but the
        // text below is still recoloured because lblStep reaches 4; then ImageStep4 is reported
        // and the loop ends. A count of 5 or more gives the same result.
        if (i < int(ImageStep.size()))
            ImageStep[size_t(i)]->show();
        else
            missing = QStringLiteral("ImageStep%1").arg(i);
        if (i < int(lblStep.size())) {
            setForeground(lblStep[size_t(i)], Qt::white);
            setForeground(lblStepName[size_t(i)], Qt::black);
        } else if (missing.isEmpty()) {
            missing = QStringLiteral("lblStep%1").arg(i);
        }
        if (!missing.isEmpty()) {
            reportMissing(tag, missing);
            break;
        }
    }
    // Element 0 is ignored and gaps are allowed: the list "", "A", "", "C" shows steps 1 and 3 in
    // their own rows and leaves the second row blank.
    for (int i = 1; i < stepTexts.size(); ++i) {
        if (stepTexts.at(i).isEmpty())
            continue;
        // Tested after the empty check, so empty elements beyond the fourth pass unreported.
        if (i >= int(lblStep.size())) {
            reportMissing(tag, QStringLiteral("lblStep%1").arg(i));
            break;
        }
        lblStep[size_t(i)]->show();
        lblStepName[size_t(i)]->show();
        lblStep[size_t(i)]->setText(shown(stepTexts.at(i)));
    }
    t.run([&] { lblOtherThings->setText(shown(otherThings)); });
    t.run([&] { setCaption(cboxShowAgain, showAgainCaption); });
}

void frmPopUpInstr::formUnload() {
    Trace t(QStringLiteral("FPU:3"));
    // A box left checked, as the constructor sets it, means the statement is not run.
    if (cboxShowAgain->checkState() == Qt::Checked || OnClearSQL.isEmpty())
        return;
    // The connection is not tested first: a closed one is reported.
    t.run([&] { db::require(MainConnection).execute(OnClearSQL); });
}

void frmPopUpInstr::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The first resize event carries an invalid old size of -1 by -1. The difference would then be
    // the whole width plus one, and every control would be stretched by it.
    if (!e->oldSize().isValid())
        return;
    // The paragraphs widen with the window, the closing text takes the extra height, the box and the exit button
    // keep to the bottom (and the button to the right).
    const int dx = e->size().width() - e->oldSize().width();
    const int dy = e->size().height() - e->oldSize().height();
    auto widen = [dx](QWidget* w) { w->resize(w->width() + dx, w->height()); };
    // The step names and ticks are left out: they sit at the left edge and keep their width.
    for (QWidget* w : {lblTitle, lblWhatStepsDo, lblStepsPreCompleted, lblStep[1], lblStep[2], lblStep[3], lblStep[4]})
        widen(w);
    lblOtherThings->resize(lblOtherThings->width() + dx, lblOtherThings->height() + dy);
    cboxShowAgain->setGeometry(cboxShowAgain->x(), cboxShowAgain->y() + dy, cboxShowAgain->width() + dx,
                               cboxShowAgain->height());
    cmdExitPopUp->move(cmdExitPopUp->x() + dx, cmdExitPopUp->y() + dy);
}

} // namespace tv
