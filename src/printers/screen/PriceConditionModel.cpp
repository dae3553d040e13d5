/*
 * Holds one printer's listed conditions as a flat table and writes accepted resolution and price
 * entries back one row at a time. load fills the rows; an edit passes through setData, which
 * checks the value, asks connection for a database, writes by pkid and changes the row in memory
 * last, so the grid shows a new value only after it is stored. The callbacks are set by the user
 * of the model, and without connection an edit is refused. Prices are held as db::Money and
 * formatted in two ways, short for display and with their stored decimals for editing.
 */
#include "printers/screen/PriceConditionModel.h"

#include "core/Translator.h"
#include "printers/ConditionEntry.h"
#include "printers/PriceConditionWriters.h"

namespace tv {

namespace {

// Null is tested before the read, so that an empty column stays apart from a stored 0.
std::optional<int64_t> optInt(const db::Recordset& rs, int i) {
    return rs.isNull(i) ? std::nullopt : std::optional<int64_t>(rs.getInt64(i));
}

QString optText(const db::Recordset& rs, int i) {
    return rs.isNull(i) ? QString() : rs.getText(i);
}

// |units| in ten-thousandths as "whole" and the given number of decimals, the last one rounded half away from
// zero (as a number format rounds).
QString formatUnits(int64_t units, int decimals, const QLocale& locale) {
    const bool negative = units < 0;
    // The magnitude is taken in unsigned arithmetic, because negating the smallest int64_t would
    // overflow.
    uint64_t u = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    uint64_t scale = 1;
    for (int i = decimals; i < 4; ++i)
        scale *= 10;
    // Adding half the scale before the division rounds halves up on the magnitude. For 2 decimals
    // the scale is 100: 1250 units give (1250 + 50) / 100 = 13, shown as 0.13.
    u = (u + scale / 2) / scale;
    uint64_t div = 1;
    for (int i = 0; i < decimals; ++i)
        div *= 10;
    QString s = QString::number(u / div);
    if (decimals > 0)
        s += locale.decimalPoint() + QString::number(u % div).rightJustified(decimals, QLatin1Char('0'));
    // A value that rounds to nothing loses its sign: -40 units at 2 decimals give 0.00, not -0.00.
    return negative && u != 0 ? locale.negativeSign() + s : s;
}

} // namespace

PriceConditionModel::PriceConditionModel(QObject* parent) : QAbstractTableModel(parent) {
    captions_ = {QStringLiteral("Printer Name"),  QStringLiteral("Monitor"),        QStringLiteral("Process Order"),
                 QStringLiteral("Source"),        QStringLiteral("Standard Size"),  QStringLiteral("Color/B&W"),
                 QStringLiteral("Resolution >="), QStringLiteral("Price Per Page"), QStringLiteral("pkid")};
}

// The Col constants serve as result columns too, so ListedConditionsQuery must select its columns
// in the order of Column. printer_ is set before the query runs, so requery can try the same
// printer again after a failure.
void PriceConditionModel::load(db::Connection& c, const QString& printer) {
    beginResetModel();
    printer_ = printer;
    rows_.clear();
    try {
        db::Command q(c, ListedConditionsQuery());
        q.bind(0, printer);
        std::vector<Row> rows;
        for (db::Recordset rs = q.query(); !rs.eof(); rs.moveNext()) {
            Row r;
            r.printerName = optText(rs, ColPrinterName);
            r.monitored = optInt(rs, ColMonitored);
            r.processOrder = optInt(rs, ColProcessOrder);
            r.source = optText(rs, ColSource);
            r.standardSize = optText(rs, ColStandardSize);
            r.color = optText(rs, ColColor);
            r.resolution = optInt(rs, ColResolution);
            if (!rs.isNull(ColPrice))
                r.price = db::Money::fromDouble(rs.getDouble(ColPrice));
            r.pkid = rs.getInt64(ColPkid);
            rows.push_back(std::move(r));
        }
        rows_ = std::move(rows);
    } catch (const std::exception&) {
        // rows_ was emptied above and the new rows are still local, so the model is empty here.
        // The reset must be closed before the error leaves, or attached views would stay in the
        // middle of it.
        endResetModel();
        throw;
    }
    endResetModel();
}

// printer_ is kept, so requery still reads the last printer.
void PriceConditionModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int PriceConditionModel::rowOfPkid(int64_t pkid) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pkid == pkid)
            return int(i);
    return -1;
}

QString PriceConditionModel::priceDisplayText(db::Money m, const QLocale& locale) {
    return formatUnits(m.units(), 2, locale);
}

QString PriceConditionModel::priceEditText(db::Money m, const QLocale& locale) {
    // Trailing zeros are dropped one at a time, down to 2 decimals: 12345 units stay 1.2345, 1250
    // become 0.125, 15000 become 1.50. As the dropped digits are zeros, formatUnits has nothing to
    // round.
    int decimals = 4;
    while (decimals > 2 && m.units() % (decimals == 4 ? 10 : 100) == 0)
        --decimals;
    return formatUnits(m.units(), decimals, locale);
}

int PriceConditionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int PriceConditionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PriceConditionModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row& r = rows_[size_t(index.row())];
    auto number = [](const std::optional<int64_t>& v) { return v ? QVariant(qint64(*v)) : QVariant(); };
    if (role == Qt::TextAlignmentRole)
        return index.column() == ColProcessOrder ? QVariant(Qt::AlignCenter) : QVariant();
    // A description cut short by its column is shown whole as the cell's tool tip.
    if (role == Qt::ToolTipRole)
        return index.column() == ColSource         ? r.source
               : index.column() == ColStandardSize ? r.standardSize
               : index.column() == ColColor        ? r.color
                                                   : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case ColPrinterName:
        return r.printerName;
    case ColMonitored:
        return number(r.monitored);
    case ColProcessOrder:
        return number(r.processOrder);
    case ColSource:
        return r.source;
    case ColStandardSize:
        return r.standardSize;
    case ColColor:
        return r.color;
    case ColResolution:
        return r.resolution ? QVariant(QString::number(*r.resolution)) : QVariant();
    case ColPrice:
        if (!r.price)
            return QVariant();
        return role == Qt::EditRole ? priceEditText(*r.price) : priceDisplayText(*r.price);
    case ColPkid:
        return qint64(r.pkid);
    default:
        return QVariant();
    }
}

bool PriceConditionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int col = index.column();
    if (col != ColResolution && col != ColPrice)
        return false;
    // r points into rows_, so connection must not reload or clear the model. writeFailed and
    // rowGone may do so, as r is not used after them.
    Row& r = rows_[size_t(index.row())];
    std::optional<int32_t> resolution;
    std::optional<db::Money> price;
    if (col == ColResolution) {
        bool ok = false;
        // toInt fails on text that is no whole number and on one outside the int range, such as
        // 3000000000; the cell then keeps its value.
        const int v = value.toInt(&ok);
        if (!ok)
            return false;
        resolution = v;
    } else if (value.metaType() == QMetaType::fromType<db::Money>()) {
        price = value.value<db::Money>();
    } else {
        price = CheckPriceEntry(value.toString());
        if (!price)
            return false;
    }
    db::Connection* c = connection ? connection() : nullptr;
    if (!c)
        return false;
    bool found = false;
    try {
        // Exactly one of the two is set by now, so resolution alone chooses the writer. A
        // resolution of 0 counts as set.
        found =
            resolution ? WriteConditionResolution(*c, r.pkid, *resolution) : WriteConditionPrice(*c, r.pkid, *price);
    } catch (const db::Error& e) {
        if (writeFailed)
            writeFailed(e);
        return false;
    }
    if (!found) {
        if (rowGone)
            rowGone(r.pkid);
        return false;
    }
    if (resolution)
        r.resolution = *resolution;
    else
        r.price = *price;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags PriceConditionModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // These are the two columns setData accepts; the two tests must be changed together.
    if (index.column() == ColResolution || index.column() == ColPrice)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant PriceConditionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A vertical header gets no text, not even the row numbers the base class would give.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return captions_[section];
    if (role == Qt::ToolTipRole && section == ColResolution)
        return Translate(946, QStringLiteral("A job matches when its resolution is greater than this value; 0 "
                                             "matches any."));
    return QVariant();
}

bool PriceConditionModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    captions_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace tv
