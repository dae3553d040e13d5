#pragma once
// The one-line question: the caller sets the caption, the instruction and, where it should name the action, the
// button's caption, shows it modally and reads the typed text. Submit and Enter hide it with the text kept; the
// exit button, Escape and the close box unload it, so the caller reads an empty text.
#include "windows/Forms.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

class frmOneLiner : public QDialog, public Form {
    Q_OBJECT
public:
    frmOneLiner();

    // Asks with the shared pop-up and unloads it afterwards, so the next question starts afresh: the typed
    // text without surrounding blanks, "" when the operator abandoned the question or typed nothing.
    // An empty submitCaption keeps the button's own text.
    static QString Ask(const QString& caption, const QString& instructions, const QString& submitCaption = {});

    // Shows the pop-up modally; returns once it has been hidden or unloaded.
    void ShowModal();

    // Makes room for an instruction longer than the label's designed height.
    void FitInstructions();

    void cbSubmit_Click();
    // A character typed in the text box; true when it was taken (Enter submits and never reaches the box).
    bool txtUserData_KeyPress(int keyAscii);
    void cmdExitPopUp_Click();

    QLabel* lblInstructions;
    QLineEdit* txtUserData;
    QPushButton* cbSubmit;
    QPushButton* cmdExitPopUp;

protected:
    void formLoad() override;
    void formUnload() override;
    void reject() override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace tv
