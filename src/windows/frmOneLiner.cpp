/*
 * Asks one question in a modal dialog and turns the way the dialog ends into the result. Ask
 * drives it: it fills in the texts, lets FitInstructions stretch the layout, blocks in ShowModal
 * and then looks at what is left of the form. A form that was only hidden still holds its text;
 * one that was unloaded counts as abandoned. The close paths therefore must not be swapped,
 * because hiding and unloading are the only signal that reaches Ask.
 */
#include "windows/frmOneLiner.h"
#include "core/Trace.h"
#include "windows/GroupModels.h"
#include "windows/GroupWindows.h"
#include "windows/StartupPictures.h"
#include "windows/XPButtonAdjust.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace tv {

TV_REGISTER_FORM(frmOneLiner);

frmOneLiner::frmOneLiner() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmOneLiner"));
    setWindowTitle(QString());
    setFixedSize(twipsToPixels(5220), twipsToPixels(2028));
    groups::UseDesignFont(*this);

    lblInstructions = control(new QLabel(this), "lblInstructions");
    lblInstructions->setTextFormat(Qt::PlainText);
    lblInstructions->setWordWrap(true);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackColor(lblInstructions, colorFromRgb(0xFF8080)); // light blue
    groups::PlaceTwips(lblInstructions, 240, 120, 4935, 615);

    txtUserData = control(new QLineEdit(this), "txtUserData");
    groups::PlaceTwips(txtUserData, 120, 960, 5055, 375);
    // The filter lets the dialog see a key before the line edit does, which eventFilter needs to
    // take Enter.
    txtUserData->installEventFilter(this);

    cbSubmit = control(new QPushButton(this), "cbSubmit");
    setCaption(cbSubmit, QStringLiteral("Submit"));
    groups::PlaceTwips(cbSubmit, 1320, 1560, 2655, 375);

    cmdExitPopUp = control(NewExitButton(this), "cmdExitPopUp");
    groups::PlaceTwips(cmdExitPopUp, 4820, 1650, 400, 375);

    groups::PaintButtonsOnWindowColour(*this);
    setTabOrder(txtUserData, cbSubmit);
    setTabOrder(cbSubmit, cmdExitPopUp);

    connect(cbSubmit, &QPushButton::clicked, this, [this] { cbSubmit_Click(); });
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { cmdExitPopUp_Click(); });
}

QString frmOneLiner::Ask(const QString& caption, const QString& instructions, const QString& submitCaption) {
    // Unloading may destroy the form while ShowModal is still running; QPointer then turns null,
    // where a plain reference would dangle.
    QPointer<frmOneLiner> f = &Forms::get<frmOneLiner>();
    f->setWindowTitle(caption);
    setCaption(f->lblInstructions, instructions);
    // Must follow the new caption, since the height is measured from the label's text.
    f->FitInstructions();
    if (!submitCaption.isEmpty())
        setCaption(f->cbSubmit, submitCaption);
    f->ShowModal();
    if (!f || f->isUnloaded())
        return QString();
    // Read before the unload, because formUnload clears the box.
    const QString answer = groups::TrimBlanks(f->txtUserData->text());
    Forms::unload(*f);
    return answer;
}

void frmOneLiner::ShowModal() {
    Form::ShowModal();
}

void frmOneLiner::formLoad() {
    Trace t(QStringLiteral("FOL:3"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { groups::CentreOnMainWindow(*this); });
    t.run([&] { AdjustXPButton(*cmdExitPopUp); });
}

void frmOneLiner::formUnload() {
    txtUserData->clear();
}

void frmOneLiner::cbSubmit_Click() {
    Trace t(QStringLiteral("FOL:1"));
    t.run([&] { hide(); });
}

bool frmOneLiner::txtUserData_KeyPress(int keyAscii) {
    if (keyAscii != 13)
        return false;
    Trace t(QStringLiteral("FOL:2"));
    t.run([&] { hide(); });
    return true;
}

void frmOneLiner::cmdExitPopUp_Click() {
    Forms::unload(*this);
}

// QDialog routes Escape and closing here. Its own reject would only hide the dialog, and Ask would
// take that for a submission.
void frmOneLiner::reject() {
    cmdExitPopUp_Click();
}

void frmOneLiner::FitInstructions() {
    // A longer instruction than the designed three lines moves the rest down, so no line is cut off.
    const int needed = lblInstructions->heightForWidth(lblInstructions->width());
    // With a label 41 pixels high and text needing 55, extra is 14: the label grows by 14, the
    // three controls move down by 14 and so does the bottom edge. Shorter text changes nothing.
    const int extra = needed - lblInstructions->height();
    if (extra <= 0)
        return;
    lblInstructions->resize(lblInstructions->width(), needed);
    for (QWidget* w : std::initializer_list<QWidget*>{txtUserData, cbSubmit, cmdExitPopUp})
        w->move(w->x(), w->y() + extra);
    setFixedSize(width(), height() + extra);
}

void frmOneLiner::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    txtUserData->setFocus();
}

bool frmOneLiner::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txtUserData && e->type() == QEvent::KeyPress) {
        // Qt tells the main Return key from the keypad's Enter; both are passed on as 13.
        // Returning true consumes the key, so the dialog's default button does not react to it as
        // well.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && txtUserData_KeyPress(13))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace tv
