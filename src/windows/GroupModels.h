#pragma once
// The items of the group and printer lists that several screens and the pick-list pop-up show, how a stored
// group name becomes one, and the list model behind them: views show it; the model holds the items and the bold
// marks.
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMimeData;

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

// What a drag between the group screen's lists carries: users of a group, or one group. Each kind has a MIME
// type of its own (beside text/plain for other programs), so a drop knows what was dragged; plain text from
// elsewhere is no payload.
struct DragPayload {
    enum class Kind { Users, Group };
    Kind kind = Kind::Users;
    QString groupKey;  // the group the users were listed in, or the dragged group
    QStringList users; // the dragged users, in list order
    bool operator==(const DragPayload&) const = default;
};
extern const QString UsersMimeType;
extern const QString GroupMimeType;
QMimeData* PayloadToMime(const DragPayload& payload, const QString& plainText);
std::optional<DragPayload> PayloadFromMime(const QMimeData* data);

// The font of an item marked bold in a list.
QVariant BoldItemFont();

// Groups (or, in the pick-list, printers): key, text, picture and a bold mark. Items are implicitly shared, so
// two lists filled with the same items hold one copy; each model keeps its own marks.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole, PictureRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drag and drop: a group is dragged as its key; users or a group dropped onto an item (never between items)
    // go to the drop handler with the item's key. Copy is the only action, so a drop never removes the dragged
    // rows. Without a drop handler the model takes no drops.
    std::function<void(const DragPayload&, const QString& targetKey)> dropHandler;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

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

} // namespace tv::groups
