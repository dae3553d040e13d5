/*
 * Holds a member list as two parallel sequences, the names and one byte of mark bits per row, and
 * answers the view from them. setNames replaces both inside one reset, so a row number means the
 * same in each; the mark setters then change bits and report the touched rows with the roles
 * concerned. A drag leaves as a payload of names plus group key, so the receiver can tell which
 * group the users came from. MarkSelected works out the flags that setNames takes.
 */
#include "groups/screen/UserListModel.h"

#include <QMimeData>
#include <QSet>
#include <algorithm>

namespace tv::groups {

int UserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return names_.at(row);
    case Qt::FontRole:
        // A row without the mark gives an empty value, which leaves the view's own font in use.
        return isBold(row) ? BoldItemFont() : QVariant();
    case Qt::CheckStateRole:
        if (!checkBoxes_)
            return QVariant();
        return isChecked(row) ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

Qt::ItemFlags UserListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Not user-checkable: the list's click handler toggles a box, once, only after a mouse press.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
}

QStringList UserListModel::mimeTypes() const {
    return {UsersMimeType, QStringLiteral("text/plain")};
}

QMimeData* UserListModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
        if (checkIndex(i, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            rows.push_back(i.row());
    if (rows.empty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    // The views may hand over a row more than once and in no fixed order: rows 4, 1, 4 become 1,
    // 4, so the payload follows the list.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    DragPayload p{DragPayload::Kind::Users, groupKey_, {}};
    for (int r : rows)
        p.users << names_.at(r);
    return PayloadToMime(p, p.users.join(QLatin1Char('\n')));
}

void UserListModel::setNames(QStringList names, const std::vector<bool>& marked) {
    beginResetModel();
    names_ = std::move(names);
    marks_.assign(size_t(names_.size()), 0);
    // The flags may be shorter than the list: with three names and one flag, rows 1 and 2 stay
    // unmarked. Surplus flags are ignored.
    for (size_t i = 0; i < marks_.size() && i < marked.size(); ++i)
        if (marked[i])
            marks_[i] = checkBoxes_ ? (Bold | Checked) : Bold;
    endResetModel();
}

void UserListModel::setCheckBoxes(bool on) {
    if (checkBoxes_ == on)
        return;
    // The boxes change every item's size: the views lay the items out again.
    emit layoutAboutToBeChanged();
    checkBoxes_ = on;
    emit layoutChanged();
    if (!names_.isEmpty())
        emit dataChanged(index(0), index(int(names_.size()) - 1), {Qt::CheckStateRole});
}

void UserListModel::setFlag(int row, unsigned char f, bool on, int role) {
    // A row outside the list, or a bit that already has the wanted state, sends no signal.
    if (row < 0 || size_t(row) >= marks_.size() || bool(marks_[row] & f) == on)
        return;
    marks_[row] = on ? (marks_[row] | f) : (marks_[row] & ~f);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {role});
}

void UserListModel::setChecked(int row, bool checked) {
    setFlag(row, Checked, checked, Qt::CheckStateRole);
}

void UserListModel::setBold(int row, bool bold) {
    setFlag(row, Bold, bold, Qt::FontRole);
}

void UserListModel::clearMarks() {
    std::fill(marks_.begin(), marks_.end(), 0);
    marksChanged();
}

void UserListModel::markAll() {
    for (unsigned char& m : marks_)
        m |= Checked | Bold;
    marksChanged();
}

void UserListModel::marksChanged() {
    // With no names the last row would be -1, which gives no valid index to report.
    if (!names_.isEmpty())
        emit dataChanged(index(0), index(int(names_.size()) - 1), {Qt::CheckStateRole, Qt::FontRole});
}

std::vector<bool> MarkSelected(const QStringList& names, const QStringList& selected) {
    std::vector<bool> out(size_t(names.size()), false);
    if (selected.isEmpty())
        return out;
    const QSet<QString> wanted(selected.begin(), selected.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        out[size_t(i)] = wanted.contains(names.at(i));
    return out;
}

} // namespace tv::groups
