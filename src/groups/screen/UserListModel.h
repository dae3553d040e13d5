#pragma once
// The member list of the group screen: the users of one group, their bold marks and, in check-box mode, their
// check marks. Dragged users carry the group they are listed in.
#include "windows/GroupModels.h"

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace tv::groups {

// The members of one group: their names, each bold when marked, and a check box while the list shows them.
class UserListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Dragged users carry their names and the group they are listed in; copied, never moved.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const override {
        return false;
    }
    // The group whose members are listed.
    void setGroupKey(const QString& key) { groupKey_ = key; }
    const QString& groupKey() const { return groupKey_; }

    // Replaces the names in one reset. A marked row is bold, and checked while check boxes are shown.
    void setNames(QStringList names, const std::vector<bool>& marked = {});
    const QStringList& names() const { return names_; }

    // Whether the items carry a check box (check-box mode).
    void setCheckBoxes(bool on);
    bool checkBoxes() const { return checkBoxes_; }

    void setChecked(int row, bool checked);
    bool isChecked(int row) const { return flag(row, Checked); }
    void setBold(int row, bool bold);
    bool isBold(int row) const { return flag(row, Bold); }
    // Clears every check mark and bold mark.
    void clearMarks();
    // Checks every item and makes it bold.
    void markAll();

private:
    enum : unsigned char { Checked = 1, Bold = 2 };
    bool flag(int row, unsigned char f) const { return row >= 0 && size_t(row) < marks_.size() && (marks_[row] & f); }
    void setFlag(int row, unsigned char f, bool on, int role);

    void marksChanged();

    QStringList names_;
    std::vector<unsigned char> marks_;
    bool checkBoxes_ = false;
    QString groupKey_;
};

// Which names are among the selected ones (exact comparison).
std::vector<bool> MarkSelected(const QStringList& names, const QStringList& selected);

} // namespace tv::groups
