/*
 * Presents the printers as a two-level tree, with printer lines at the top and their conditions
 * below. setPrinters replaces the whole content under one reset; no row is changed in place, which
 * keeps the row numbers packed into the indexes usable until the next call. index and parent
 * convert between a position and internalId, and data, rowCount and printerOf tell the two levels
 * apart by it.
 */
#include "printers/screen/PrinterGridModel.h"

namespace tv {

namespace {
// internalId: 0 for a printer line, the printer's row + 1 for its condition lines.
constexpr quintptr kTop = 0;
} // namespace

PrinterGridModel::PrinterGridModel(QObject* parent) : QAbstractItemModel(parent) {
    headers_ = {QString(),
                QStringLiteral("Printer Name"),
                QStringLiteral("Monitor"),
                QStringLiteral("Source"),
                QStringLiteral("Standard Size"),
                QStringLiteral("Color/B&W"),
                QStringLiteral("Resolution"),
                QStringLiteral("Price Per Page")};
}

// The words for yes and no come with the rows, since the Monitor cells are made from them;
// changing the words takes another call.
void PrinterGridModel::setPrinters(std::vector<GridPrinter> printers, QString yes, QString no) {
    beginResetModel();
    printers_ = std::move(printers);
    yes_ = std::move(yes);
    no_ = std::move(no);
    endResetModel();
}

// Works for a line of either level: a condition under the third printer carries id 3 and gives 2,
// and that printer's own line gives 2 by its row. An invalid index gives -1.
int PrinterGridModel::printerOf(const QModelIndex& index) {
    if (!index.isValid())
        return -1;
    return index.internalId() == kTop ? index.row() : int(index.internalId() - 1);
}

QModelIndex PrinterGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(printers_.size()) ? createIndex(row, column, kTop) : QModelIndex();
    if (parent.internalId() != kTop || parent.row() >= int(printers_.size()))
        return {};
    if (row >= int(printers_[size_t(parent.row())].conditions.size()))
        return {};
    // For printer row 2 the conditions get id 2 + 1 = 3. The added 1 keeps the first printer's
    // conditions apart from kTop.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

// The parent is given in column 0, the one column under which rowCount reports children.
QModelIndex PrinterGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTop)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kTop);
}

int PrinterGridModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(printers_.size());
    if (parent.internalId() != kTop || parent.column() != 0)
        return 0;
    return int(printers_[size_t(parent.row())].conditions.size());
}

int PrinterGridModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant PrinterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == ColPrice)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (index.internalId() == kTop) {
        const GridPrinter& p = printers_[size_t(index.row())];
        switch (index.column()) {
        case ColPrinterName:
            return p.name;
        case ColMonitor:
            if (role == Qt::ToolTipRole || !p.monitored)
                return {};
            // A nonzero value counts as monitored, -1 as well as 1; Null was left blank above.
            return *p.monitored != 0 ? yes_ : no_;
        default:
            return {};
        }
    }
    // Conditions have no tool tip; the printer's name is the one cell that has.
    if (role == Qt::ToolTipRole)
        return {};
    const GridCondition& c = printers_[size_t(index.internalId() - 1)].conditions[size_t(index.row())];
    switch (index.column()) {
    case ColSource:
        return c.source;
    case ColStandardSize:
        return c.size;
    case ColColor:
        return c.color;
    case ColResolution:
        return c.resolution;
    case ColPrice:
        return c.price;
    default:
        return {};
    }
}

Qt::ItemFlags PrinterGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant PrinterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

bool PrinterGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= headers_.size())
        return false;
    headers_[section] = value.toString();
    // Without this signal an attached header view would not learn of the new caption.
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace tv
