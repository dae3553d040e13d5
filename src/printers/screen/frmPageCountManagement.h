#pragma once
// The page-count approximation screen: the switch of the approximation for this server, the default bytes per
// page for new printers (four presets), and each printer's bytes per page in a grid.
#include "windows/Forms.h"

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tv {

class BytesPerPageDelegate;
class BytesPerPageModel;
class Trace;

// The correction applied to a typed bytes-per-page text as it changes: a number beyond ±100000000 becomes
// 100000000, then a negative one its absolute value; other text stands. Returns the text to show.
QString CorrectedBytesPerPageText(const QString& text);

class frmPageCountManagement : public QWidget, public Form {
    Q_OBJECT
public:
    frmPageCountManagement();
    ~frmPageCountManagement() override;

    QLabel* lblInstructions;
    QLabel* lblDefaultApproximations;
    QGroupBox* fraDefaultApproximations;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QRadioButton* Option3;
    QRadioButton* Option4;
    QGroupBox* Frame2;
    QRadioButton* optOn;
    QRadioButton* optOff;
    QLabel* lblGridCaption;
    QTableView* DGPrintCost;
    BytesPerPageModel* adodc_PrintCost;
    QPushButton* cmdDefaultAll;

    bool FormLoading = false;
    bool ChangesMade = false;

    void Option_Click(int preset); // 1 to 4
    void optOn_Click();
    void optOff_Click();
    void cmdDefaultAll_Click();
    // The grid's cell text as it is typed; the commit of a cell as it is left (a figure in range is written, other
    // text refused with a word); and the row written while its cell's editor still holds text (the screen closed
    // during an edit): the text corrected as typing corrects it, or the default for new printers.
    void DGPrintCost_Change(QLineEdit* editor);
    void DGPrintCost_Commit(int row, const QString& text);
    void DGPrintCost_WriteRow(int row, const QString& text);

protected:
    void formLoad() override;
    void formUnload() override;

private:
    void SetBPPADefault(int32_t bytesPerPage);
    void SetBPPASwitch(int32_t on);
    void switchClicked(int32_t value);
    void showApproximations(bool on);
    void requery();
    void writeBytesPerPage(Trace& t, int row, int32_t value);

    BytesPerPageDelegate* bytesDelegate_ = nullptr;
};

} // namespace tv
