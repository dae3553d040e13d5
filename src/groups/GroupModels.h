#pragma once
// The item models of the group screen and the pick-list pop-up: one item per group (or printer) and one per
// member. Views show them; the models hold the items, the bold marks and the check marks.
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tv::groups {

struct GroupItem {
    QString key;     // the stored GroupName with its kind prefix, as read; unique within a list
    QString text;    // what the list shows
    int picture = 0; // ListPicture number
    bool operator==(const GroupItem&) const = default;
};

} // namespace tv::groups

// Moved in memory as a whole when a list grows.
Q_DECLARE_TYPEINFO(tv::groups::GroupItem, Q_RELOCATABLE_TYPE);

namespace tv::groups {

// Blanks (spaces) removed at both ends, or at the end only; other white space belongs to the name.
QString TrimBlanks(const QString& s);
QString TrimTrailingBlanks(QString s);

// The item of a stored group name, chosen by its first four characters (exact case): "<Glo" 1, "<Loc" 2,
// "<Cus" 3, "<Use" 4, "<Spe" 5. nullopt for a name that no list shows.
std::optional<GroupItem> GroupListItem(const QString& storedName);

// Groups (or, in the pick-list, printers): key, text, picture and a bold mark. Items are implicitly shared, so
// two lists filled with the same items hold one copy; each model keeps its own marks.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole, PictureRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Replaces every item in one reset; no item is bold afterwards.
    void setItems(QList<GroupItem> items);
    const QList<GroupItem>& items() const { return items_; }
    const GroupItem& item(int row) const { return items_.at(row); }
    // The first row whose key equals the text exactly, -1 when none.
    int rowOfKey(const QString& key) const;

    void setBold(int row, bool bold);
    bool isBold(int row) const { return bold_.contains(row); }
    void clearBold();

private:
    QList<GroupItem> items_;
    QSet<int> bold_;
};

// The members of one group: their names, each bold when marked, and a check box while the list shows them.
class UserListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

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

private:
    enum : unsigned char { Checked = 1, Bold = 2 };
    bool flag(int row, unsigned char f) const { return row >= 0 && size_t(row) < marks_.size() && (marks_[row] & f); }
    void setFlag(int row, unsigned char f, bool on, int role);

    QStringList names_;
    std::vector<unsigned char> marks_;
    bool checkBoxes_ = false;
};

// Which names are among the selected ones (exact comparison).
std::vector<bool> MarkSelected(const QStringList& names, const QStringList& selected);

} // namespace tv::groups
