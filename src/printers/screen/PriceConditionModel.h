#pragma once
// The condition editor's grid data: one printer's listed conditions (the rows with a row in each lookup table)
// in process order, in the nine columns of the grid's query. The resolution and price cells are written back to
// their row by pkid as they are accepted.
#include "platform/Db.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(tv::db::Money)

namespace tv {

class PriceConditionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColPrinterName = 0,
        ColMonitored,
        ColProcessOrder,
        ColSource,
        ColStandardSize,
        ColColor,
        ColResolution,
        ColPrice,
        ColPkid,
        ColumnCount
    };

    struct Row {
        QString printerName;
        std::optional<int64_t> monitored, processOrder;
        QString source, standardSize, color;
        std::optional<int64_t> resolution;
        std::optional<db::Money> price;
        int64_t pkid = 0;
    };

    explicit PriceConditionModel(QObject* parent = nullptr);

    // Reads the printer's listed conditions (the name as stored); the rows read so far are replaced, also when
    // the query fails (then the model is empty and the error is thrown on).
    void load(db::Connection& c, const QString& printer);
    // Reads the same printer again.
    void requery(db::Connection& c) { load(c, printer_); }
    void clear();
    const QString& printer() const { return printer_; }

    const Row& row(int r) const { return rows_[size_t(r)]; }
    // The row of a condition, -1 when it is not listed.
    int rowOfPkid(int64_t pkid) const;

    // Where accepted cells are written: the connection for one write (none: the cell is refused). A write that
    // fails calls writeFailed with the error; a row that is gone calls rowGone. Either way the cell keeps its value.
    std::function<db::Connection*()> connection;
    std::function<void(const db::Error&)> writeFailed;
    std::function<void(int64_t pkid)> rowGone;

    // Price as the grid shows it ("0.00", in the locale's notation) and as its editor opens on it (every stored
    // decimal, at least two).
    static QString priceDisplayText(db::Money m, const QLocale& locale = QLocale());
    static QString priceEditText(db::Money m, const QLocale& locale = QLocale());

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Column 6 takes an int, column 7 a db::Money (or a text that CheckPriceEntry accepts); other columns are
    // read-only.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The captions can be replaced (the translator does).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    QString printer_;
    std::vector<Row> rows_;
    QStringList captions_;
};

} // namespace tv
