#pragma once
// The rows of BPPA for the page-count screen's grid: the printer's name (read only) and its bytes per page. No
// row is added or deleted here: a printer keeps the row the service gave it.
#include "platform/Db.h"

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tv {

class BytesPerPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColPrinterName = 0, ColBytesPerPage = 1, ColRowId = 2, ColumnCount = 3 };
    struct Row {
        int64_t rowid = 0;
        QString printerName; // as stored
        QVariant bytesPerPage;
    };

    explicit BytesPerPageModel(QObject* parent = nullptr);

    static QString Query();
    // Reads every row afresh.
    void load(db::Connection& c);
    void clear();
    const Row& row(int r) const { return rows_[size_t(r)]; }

    // The one write of a cell: the row's figure, by its rowid and its name together (a compression may give the
    // rows new rowids). False when no row matched: the row is gone or renumbered, nothing was written.
    bool writeBytesPerPage(db::Connection& c, int r, int32_t value);
    // Every row's figure set to the value in one statement.
    static void writeAll(db::Connection& c, int32_t value);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    std::vector<Row> rows_;
    QString headers_[ColumnCount];
};

} // namespace tv
