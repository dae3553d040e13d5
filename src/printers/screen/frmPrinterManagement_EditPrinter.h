#pragma once
// The price-condition editor: one printer's ordered conditions in a grid, with the commands that add, remove
// and reorder them, the in-cell lists of paper source, paper size and colour, the tested resolution and price
// cells, the printer's monitoring switch and its colour mode. It is shown modally over the printer screen.
#include "windows/Forms.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "printers/PriceConditionWriters.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tv {

class PriceConditionModel;

class frmPrinterManagement_EditPrinter : public QDialog, public Form {
    Q_OBJECT
public:
    frmPrinterManagement_EditPrinter();
    ~frmPrinterManagement_EditPrinter() override;

    // Loads a printer, by its name as stored (blanks and all: the name is the key of its rows).
    void OpenPrinterPreferences(const QString& printerName);
    // Shows the editor modally; returns when it has closed.
    void ShowModal();

    QLabel* lblPrinterName;
    QLabel* Label2;
    QTableView* DGPrintCost;
    PriceConditionModel* adodc_PrintCost; // the grid's rows
    QLabel* lblUpdatingDatabase;
    QPushButton* cmdAddNewCondition;
    QPushButton* cmdRemoveCondition;
    std::array<QPushButton*, 2> cmdMovePrintJobOrder{};
    QLabel* Label1;
    QComboBox* cbxMonitorPrinter;
    std::array<QLabel*, 2> imgMonitorPrinter{};
    QLabel* fraPrinterColorOption;
    QGroupBox* fraColorType;
    std::array<QRadioButton*, 4> optPrinterColors{}; // indexes 2 and 3, the colour modes
    std::array<QLabel*, 4> imgPrinterColor{};        // indexes 2 and 3
    QListWidget* DataList_Source;
    QListWidget* DataList_StandardSize;
    QListWidget* DataList_Color;
    QPushButton* cmdExitPopUp;
    std::unique_ptr<ClockTimer> tmrAdd, tmrDelete;

    // The editor's state.
    bool MonitorSwitchArmed = false;
    bool PreferencesLoaded = false;
    int PrinterColorMode = 0;
    int TimerTicks = 0;
    int CountBeforeAdd = 0;
    int CountBeforeDelete = 0;
    int RowBeforeDelete = 0;
    // The printer's name as stored, the key of every statement; lblPrinterName shows it trimmed.
    QString PrinterName;

    // Grid positions: the current row (-1 when there is none) and selecting one (its column kept).
    int CurrentRow() const;
    void SelectRow(int row);
    // Whether an add or a removal is waiting for the grid.
    bool Waiting() const;
    // The list of a code column (3, 4, 5), else nullptr.
    QListWidget* ListOfColumn(int column) const;
    // Whether the point of the grid's viewport is on a code cell's button, and that cell's column.
    bool CellButtonAt(const QPoint& pos, int& column) const;

    // The commands.
    void cbxMonitorPrinter_Click();
    void cmdAddNewCondition_Click();
    void tmrAdd_Timer();
    void cmdRemoveCondition_Click();
    void tmrDelete_Timer();
    void cmdMovePrintJobOrder_Click(int index);
    // The in-cell editing: a code cell's button, a choice in the list of a code column (its current entry), an
    // entry typed into a resolution or price cell, and the colour-mode options.
    void DGPrintCost_ButtonClick(int column);
    void DataList_Click(int column);
    void AcceptResolution(const QModelIndex& index, const QString& typed);
    void AcceptPrice(const QModelIndex& index, const QString& typed);
    void optPrinterColors_Click(int index);

protected:
    void formLoad() override;
    bool formQueryUnload() override;
    void formUnload() override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Answer ask(const QString& text, Buttons buttons, const QString& title);
    void requery();
    void conditionGone();
    void beginWait();
    void endWait();
    void setColorOption(int mode);
    void setColorHighlight(bool on);
    void showMonitoringPicture();
    void loadLookupList(QListWidget* list, const QString& table, const QString& column);
    std::array<QWidget*, 4> colorArea() const;
    // Hides the code lists that are shown; false when none was.
    bool hideOpenLists();

    bool promptOpen_ = false;
    bool deactivatedByPrompt_ = false;
};

// The printer screen's call: loads the editor, opens the printer in it and shows it modally.
void EditPrinterConditions(const QString& printerName);

} // namespace tv
