#pragma once
// The printer screen's grid data in two levels: a line per printer (the fixed column, its name and whether it is
// monitored) with a line per listed condition below it (source, size, colour, resolution and price), the
// condition columns to the right of the printer's as the two bands of the grid stand side by side.
#include "printers/PrinterManagementData.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <vector>

namespace tv {

class PrinterGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column {
        ColFixed = 0, // band 0
        ColPrinterName,
        ColMonitor,
        ColSource, // band 1
        ColStandardSize,
        ColColor,
        ColResolution,
        ColPrice,
        ColumnCount
    };
    static constexpr int Band0Columns = 3;

    explicit PrinterGridModel(QObject* parent = nullptr);

    // Replaces the lines; yes and no are the Monitor cell's texts (translated).
    void setPrinters(std::vector<GridPrinter> printers, QString yes, QString no);
    const std::vector<GridPrinter>& printers() const { return printers_; }
    // The printer line of an index (its own, or its parent's for a condition line); -1 when none.
    static int printerOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The captions can be replaced (the translator does).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    std::vector<GridPrinter> printers_;
    QString yes_, no_;
    QStringList headers_;
};

} // namespace tv
