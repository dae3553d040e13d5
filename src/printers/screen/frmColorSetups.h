#pragma once
// The colour-mode set-up: at start-up, the printers whose rows carry no colour mode are listed one per row with
// two exclusive choices, and "Update Settings" writes the chosen modes. Laid out in twips as designed: a white
// canvas of rows that the scroll bar moves one row per unit under two header strips that cover it.
#include "windows/Forms.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace tv {

// Fills unknownPrinters with "" and then the names (as stored) of the printers without a colour mode; true
// when there is at least one. Needs no window, so the start-up can ask before the dialog exists.
bool GetUnknownPrinters(QStringList& unknownPrinters);

class frmColorSetups : public QDialog, public Form {
    Q_OBJECT
public:
    frmColorSetups();
    ~frmColorSetups() override;

    // Shows the dialog modally; returns when it has closed.
    void ShowModal();

    QWidget* pbxTopHeader;
    QLabel* lblInformation2;
    QWidget* pbxColorFrames;
    QWidget* pbxBottomHeader;
    QScrollBar* VScroll1;
    QPushButton* cmdUpdateSettings;
    QPushButton* cmdExitPopUp;
    // The rows; index 0 is built with the dialog, the others at run time.
    std::vector<QFrame*> frSPrinterOption;
    std::vector<QLabel*> lbSPrinterName;
    std::vector<QLabel*> imgColor;
    std::vector<QLabel*> imgBlacknWhite;
    std::vector<QRadioButton*> opSColor;
    std::vector<QRadioButton*> opSBlackandWhite;

    QStringList UnknownPrinters{QString()};
    int RowHeight = 350;
    int FramesTop = 0;
    int PrinterRowCount = 0;
    bool SettingsUpdated = false;
    int FormHeightAtLoad = 0, ExitTopAtLoad = 0, UpdateTopAtLoad = 0, ScrollHeightAtLoad = 0, BottomTopAtLoad = 0;

    // The dialog's client height and a control's place, in twips.
    int FormHeight() const;
    static int TopOf(const QWidget* w);
    static int HeightOf(const QWidget* w);

    void cmdUpdateSettings_Click();
    void VScroll1_Change();
    void opS_GotFocus(int row);
    void opSColor_Click(int row);
    void opSBlackandWhite_Click(int row);

protected:
    void formLoad() override;
    bool formQueryUnload() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPrinterRows();
    void addRow(int i);
    void removeRuntimeRows();
    void setFormHeight(int twips);
};

} // namespace tv
