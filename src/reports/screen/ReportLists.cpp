/*
 * Reads the printer and group names from the database, turns them into list items, and keeps such
 * items with their check marks for a list view. The reading functions hand back what they could
 * read together with the first error, so the caller can show a partial list and still report the
 * failure. In the model, marks_ runs parallel to items_ and checked_ counts its set entries;
 * setItems, setChecked and setAllChecked keep the three in step and tell the view.
 */
#include "reports/screen/ReportLists.h"

#include "core/HandleError.h"
#include "windows/GroupPictures.h"

#include <QSet>

namespace tv {

ReportPrinterRead ReadReportPrinters(db::Connection& c) {
    ReportPrinterRead out;
    KeepFirstError(out.error, [&] {
        db::Recordset rs = c.query(QStringLiteral("Select distinct PrinterName from PrintCost order by PrinterName"));
        // A NULL printer name stays in the list as an empty name; it is not skipped as a NULL
        // group name is.
        for (; !rs.eof(); rs.moveNext())
            out.names.append(rs.isNull(0) ? QString() : rs.getText(0));
    });
    return out;
}

QList<groups::GroupItem> ReportPrinterItems(const QStringList& names) {
    QList<groups::GroupItem> items;
    items.reserve(names.size());
    for (const QString& n : names)
        items.append(groups::GroupItem{n, groups::TrimTrailingBlanks(n), PrinterPicture});
    return items;
}

ReportGroupRead ReadReportGroups(db::Connection& c) {
    // Each statement reads its table in the order of its name index. (One statement over both tables would sort
    // every name again, at twice the cost.)
    static const char* const queries[] = {"Select GroupName from CustomGroups order by GroupName",
                                          "Select Distinct GroupName from GlobalGroups order by GroupName"};
    ReportGroupRead out;
    // Each statement gives a name once: only a synchronised group can repeat a custom group's key.
    QSet<QString> customKeys;
    // The recordset lives inside the guarded call, so a failure in one table ends that loop alone
    // and the second statement still runs.
    for (int q = 0; q < 2; ++q)
        KeepFirstError(out.error, [&] {
            for (db::Recordset rs = c.query(QString::fromLatin1(queries[q])); !rs.eof(); rs.moveNext()) {
                if (rs.isNull(0))
                    continue;
                std::optional<groups::GroupItem> item = groups::GroupListItem(rs.getText(0));
                if (!item)
                    continue;
                if (q == 0) {
                    customKeys.insert(item->key);
                } else if (!customKeys.isEmpty() && customKeys.contains(item->key)) {
                    // A read error from CustomGroups, or an earlier repeat, stays the reported
                    // one; the repeated item itself is left out either way.
                    if (!out.error)
                        out.error = KeyNotUniqueError();
                    continue;
                }
                out.items.append(std::move(*item));
            }
        });
    return out;
}

int ReportCheckListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant ReportCheckListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    const groups::GroupItem& it = items_.at(row);
    switch (role) {
    case Qt::DisplayRole:
        return it.text;
    case Qt::DecorationRole:
        return groups::ListPicture(it.picture);
    case Qt::CheckStateRole:
        return isChecked(row) ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
        return isChecked(row) ? groups::BoldItemFont() : QVariant();
    case KeyRole:
        return it.key;
    case PictureRole:
        return it.picture;
    default:
        return QVariant();
    }
}

Qt::ItemFlags ReportCheckListModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool ReportCheckListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // setChecked signals nothing when the mark is unchanged, but checkedByView is sent in any
    // case. A partly checked value counts as unchecked.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    emit checkedByView(index.row());
    return true;
}

void ReportCheckListModel::setItems(QList<groups::GroupItem> items) {
    beginResetModel();
    items_ = std::move(items);
    // Sized inside the reset, so the view never sees more rows than marks.
    marks_.assign(size_t(items_.size()), 0);
    checked_ = 0;
    endResetModel();
}

void ReportCheckListModel::setChecked(int row, bool checked) {
    // Without the check for an unchanged mark, checked_ would count the same row twice.
    if (row < 0 || size_t(row) >= marks_.size() || bool(marks_[size_t(row)]) == checked)
        return;
    marks_[size_t(row)] = checked;
    checked_ += checked ? 1 : -1;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole, Qt::FontRole});
}

void ReportCheckListModel::setAllChecked(bool checked) {
    // An empty list has no first and last index to signal.
    if (marks_.empty())
        return;
    std::fill(marks_.begin(), marks_.end(), char(checked));
    checked_ = checked ? int(marks_.size()) : 0;
    // One signal covers the whole list, rather than one for each row.
    emit dataChanged(index(0), index(int(marks_.size()) - 1), {Qt::CheckStateRole, Qt::FontRole});
}

std::vector<ReportListItem> ReportCheckListModel::reportItems() const {
    std::vector<ReportListItem> out;
    out.reserve(size_t(items_.size()));
    for (qsizetype i = 0; i < items_.size(); ++i)
        out.push_back({items_.at(i).text, items_.at(i).key, isChecked(int(i))});
    return out;
}

} // namespace tv
