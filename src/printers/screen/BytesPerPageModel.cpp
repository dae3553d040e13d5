/*
 * Keeps an in-memory copy of the BPPA rows and presents it as a table whose bytes-per-page column
 * can be edited. load fills the copy and must run before a cell can be written, since
 * writeBytesPerPage takes the row's key from it. A cell write goes to the database first and
 * changes the copy once a row has matched. writeAll touches the database alone, so load has to
 * follow it for the grid to show the new figure.
 */
#include "printers/screen/BytesPerPageModel.h"

namespace tv {

BytesPerPageModel::BytesPerPageModel(QObject* parent)
    : QAbstractTableModel(parent), headers_{QStringLiteral("Printer Name"), QStringLiteral("Bytes Per Page"),
                                            QStringLiteral("rowid")} {}

// load reads by position: 0 is the rowid, 1 the name, 2 the figure. This is not the order of the
// Column enum, where the rowid comes last.
QString BytesPerPageModel::Query() {
    return QStringLiteral("Select rowid, PrinterName, BytesPerPage from BPPA order by PrinterName");
}

// The rows are collected before the reset begins, so a query that throws leaves the old rows in
// place and no reset half open. A Null figure stays a null QVariant, distinct from 0.
void BytesPerPageModel::load(db::Connection& c) {
    std::vector<Row> rows;
    db::Recordset rs = c.query(Query());
    for (; !rs.eof(); rs.moveNext())
        rows.push_back({rs.getInt64(0), rs.isNull(1) ? QString() : rs.getText(1),
                        rs.isNull(2) ? QVariant() : QVariant(qint64(rs.getInt64(2)))});
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void BytesPerPageModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

bool BytesPerPageModel::writeBytesPerPage(db::Connection& c, int r, int32_t value) {
    if (r < 0 || r >= rowCount())
        return false;
    Row& row = rows_[size_t(r)];
    db::Command u(c, QStringLiteral("UPDATE BPPA SET BytesPerPage = ? WHERE rowid = ? AND PrinterName = ?"));
    u.bind(0, int64_t(value)).bind(1, row.rowid).bind(2, row.printerName);
    u.execute();
    if (u.rowsAffected() == 0)
        return false;
    row.bytesPerPage = qint64(value);
    emit dataChanged(index(r, ColBytesPerPage), index(r, ColBytesPerPage));
    return true;
}

void BytesPerPageModel::writeAll(db::Connection& c, int32_t value) {
    db::Transaction tx(c);
    db::Command u(c, QStringLiteral("UPDATE BPPA SET BytesPerPage = ?"));
    u.bind(0, int64_t(value));
    u.execute();
    tx.commit();
}

int BytesPerPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int BytesPerPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BytesPerPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const Row& r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case ColPrinterName:
            return r.printerName;
        case ColBytesPerPage:
            // Given as text, the figure is shown without the group separators Qt's default
            // delegate can put into numbers.
            return r.bytesPerPage.isNull() ? QVariant() : QVariant(r.bytesPerPage.toString());
        case ColRowId:
            return qint64(r.rowid);
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColBytesPerPage)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags BytesPerPageModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // The flag lets a view open an editor; setData is not overridden and takes nothing, so an
    // accepted entry has to go through writeBytesPerPage.
    if (index.column() == ColBytesPerPage)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant BytesPerPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headers_[section];
    // Vertical headers fall through to the base class, which numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool BytesPerPageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace tv
