#pragma once
// The memorize pop-up: the name of the report being memorized and its range relative to the run day. One
// shared window, loaded hidden on first touch. Memorize cleans the name and hides the pop-up; Exit and the
// close box unload it, which the caller reads as a cancel. Enter and Escape do nothing.
#include "reports/screen/RangeBoxes.h"
#include "windows/Forms.h"

#include <QDialog>
#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv {

class frmPopUpDateSettings : public QDialog, public Form {
    Q_OBJECT
public:
    frmPopUpDateSettings();

    // Shows the pop-up modally; returns once it has been hidden (memorize) or unloaded (cancel).
    void ShowModal();

    void cmdMemorize_Click(); // "FPUDS:1"
    void cmdExitPopUp_Click();

    QLabel* lblInstructions;
    QLineEdit* txtMemRepName;
    QLabel* lblDateType;
    QGroupBox* Frame1;
    QPushButton* cmdMemorize;
    QPushButton* cmdExitPopUp;
    RangeBoxes range;

protected:
    void formLoad() override;   // "FPUDS:2"
    void formUnload() override; // "FPUDS:3"
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<QWidget*> tabOrder() const;
};

} // namespace tv
