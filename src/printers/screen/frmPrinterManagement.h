#pragma once
// The printer screen: every printer with its listed conditions in a two-level grid, the way into a printer's
// condition editor, the collection mode and the retrieval request to the monitoring service (or a printer added
// by hand), and merging a printer into another or deleting it with its jobs.
#include "windows/Forms.h"
#include "platform/Clock.h"

#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace tv {

class PrinterGridModel;

class frmPrinterManagement : public QWidget, public Form {
    Q_OBJECT
public:
    frmPrinterManagement();
    ~frmPrinterManagement() override;

    QLabel* lblInstructions;
    QTreeView* MSHFlexGrid1;
    PrinterGridModel* AdodcForHierarchy; // the grid's data
    QPushButton* cmdExpandAll;
    QPushButton* cmdCollapseAll;
    QPushButton* cmdEditConditions;
    QPushButton* cmdMigratePrinter;
    QGroupBox* Frame1;
    std::array<QRadioButton*, 3> optCollectPrinters{};
    QCheckBox* cboxRefreshPrintersOnStartup;
    QPushButton* cmdRetrieveNewPrinters;
    std::unique_ptr<ClockTimer> tmrRefreshPrintersCheck;
    std::array<QLabel*, 7> imgPrinterManagement{};

    bool FormReady = false;

    // The grid as rows: row 0 is the header, rows 1 to Rows()-1 the visible lines from the top; column 1 holds
    // a printer's name on its own line and is empty on its condition lines.
    int Rows() const;
    int Row() const; // 0 when no line is selected
    int Col() const;
    void SetRow(int row);
    void SetCol(int col);
    QString TextMatrix(int row, int col) const;
    // Whether the printer on a row is open, and opening or closing it (rows of condition lines: their printer).
    bool RowExpanded(int row) const;
    void SetRowExpanded(int row, bool open);
    // The column widths in twips, as set for the language.
    int ColumnWidthTwips(int column) const;

    void RefreshPrinterGrid(bool KeepPosition);
    void cmdExpandAll_Click();
    void cmdCollapseAll_Click();
    // Double click, Enter in the grid and the button.
    void cmdEditConditions_Click();
    void optCollectPrinters_Click(int index);
    void cboxRefreshPrintersOnStartup_Click();
    void cmdRetrieveNewPrinters_Click();
    void tmrRefreshPrintersCheck_Timer();
    void cmdMigratePrinter_Click();
    // Whether the screen is the main window's active child with no dialog open over it.
    bool IsActiveScreen() const;

protected:
    void formLoad() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void loadGrid();
    void setColumnWidths();
    void placeControls();
    void showCollectionMode(bool byHand);
    void setMainWindowEnabled(bool on);
    QModelIndex lineOfRow(int row) const;

    std::array<int, 8> widthsTwips_{};
    int col_ = 1;                         // the column while no line is selected
    int image4Left_ = 0, image6Left_ = 0; // where the language puts pictures (4) and (6)
};

} // namespace tv
