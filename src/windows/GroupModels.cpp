/*
 * Turns stored group names into list items, packs drags into MIME data and reads them back, and
 * backs the lists with a model that uses both. A drag leaves through mimeData as a group's key; a
 * drop is let in by canDropMimeData if its bytes decode, and dropMimeData then hands it to
 * dropHandler with the target item's key. Bold marks are held by row number, so they mean nothing
 * once the items are replaced.
 */
#include "windows/GroupModels.h"
#include "windows/GroupPictures.h"

#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QMimeData>
#include <utility>

namespace tv::groups {

QVariant BoldItemFont() {
    // Only the weight is set, so Qt's styled delegate, which resolves this font against the
    // view's, keeps the view's family and size.
    QFont f;
    f.setBold(true);
    return f;
}

const QString UsersMimeType = QStringLiteral("application/x-tallyvane-users");
const QString GroupMimeType = QStringLiteral("application/x-tallyvane-group");

QMimeData* PayloadToMime(const DragPayload& payload, const QString& plainText) {
    auto* m = new QMimeData;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // PayloadFromMime reads in this same order: the key, then the list for users alone. A change
    // here needs the same change there.
    out << payload.groupKey;
    if (payload.kind == DragPayload::Kind::Users)
        out << payload.users;
    m->setData(payload.kind == DragPayload::Kind::Users ? UsersMimeType : GroupMimeType, bytes);
    m->setText(plainText);
    return m;
}

std::optional<DragPayload> PayloadFromMime(const QMimeData* data) {
    if (!data)
        return std::nullopt;
    const bool users = data->hasFormat(UsersMimeType);
    if (!users && !data->hasFormat(GroupMimeType))
        return std::nullopt;
    const QByteArray bytes = data->data(users ? UsersMimeType : GroupMimeType);
    QDataStream in(bytes);
    DragPayload p;
    p.kind = users ? DragPayload::Kind::Users : DragPayload::Kind::Group;
    in >> p.groupKey;
    if (users)
        in >> p.users;
    // Cut-off bytes leave the stream in an error state; that and an empty group key both count as
    // no payload.
    if (in.status() != QDataStream::Ok || p.groupKey.isEmpty())
        return std::nullopt;
    return p;
}

QString TrimBlanks(const QString& s) {
    // The kept text is the half-open range [b, e): "  a b " ends with b = 2 and e = 5, giving "a
    // b"; a string of blanks ends with b == e and gives an empty one.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString TrimTrailingBlanks(QString s) {
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

std::optional<GroupItem> GroupListItem(const QString& storedName) {
    static const struct {
        const char* start;
        int picture, skip;
        bool indented;
    } kinds[] = {{"<Glo", 1, 8, false},
                 {"<Loc", 2, 8, false},
                 {"<Cus", 3, 8, true},
                 {"<Use", 4, 8, true},
                 {"<Spe", 5, 9, false}};
    // "<Custom> Sales " matches "<Cus": skipping 8 characters and trimming leaves "Sales", shown
    // as " Sales" with picture 3. A name shorter than its skip still gives an item, with nothing
    // after the indent.
    for (const auto& k : kinds) {
        if (!storedName.startsWith(QLatin1String(k.start)))
            continue;
        // Built in one piece: the lists hold thousands of these.
        QStringView rest = QStringView(storedName).mid(qMin<qsizetype>(k.skip, storedName.size()));
        while (rest.startsWith(QLatin1Char(' ')))
            rest = rest.mid(1);
        while (rest.endsWith(QLatin1Char(' ')))
            rest.chop(1);
        QString text;
        text.reserve(rest.size() + (k.indented ? 1 : 0));
        if (k.indented)
            text.append(QLatin1Char(' '));
        text.append(rest);
        return GroupItem{storedName, text, k.picture};
    }
    return std::nullopt;
}

int GroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const GroupItem& it = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return it.text;
    case Qt::DecorationRole:
        return ListPicture(it.picture);
    case Qt::FontRole:
        return bold_.contains(index.row()) ? BoldItemFont() : QVariant();
    case KeyRole:
        return it.key;
    case PictureRole:
        return it.picture;
    default:
        return QVariant();
    }
}

Qt::ItemFlags GroupListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags; // nothing lands between the items
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled |
           (dropHandler ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
}

QStringList GroupListModel::mimeTypes() const {
    return {GroupMimeType, UsersMimeType, QStringLiteral("text/plain")};
}

// A drag of several rows carries just the first valid one, since the payload holds a single group;
// on nullptr Qt's item views start no drag.
QMimeData* GroupListModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& i : indexes)
        if (checkIndex(i, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
            const GroupItem& it = items_.at(i.row());
            return PayloadToMime({DragPayload::Kind::Group, it.key, {}}, it.text);
        }
    return nullptr;
}

bool GroupListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                     const QModelIndex& parent) const {
    // A drop between items arrives with an invalid parent and fails checkIndex, which is why row
    // and column can be ignored.
    return dropHandler && action == Qt::CopyAction &&
           checkIndex(parent, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) &&
           PayloadFromMime(data).has_value();
}

bool GroupListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    dropHandler(*PayloadFromMime(data), items_.at(parent.row()).key);
    return true;
}

void GroupListModel::setItems(QList<GroupItem> items) {
    beginResetModel();
    items_ = std::move(items);
    bold_.clear();
    endResetModel();
}

int GroupListModel::rowOfKey(const QString& key) const {
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_.at(i).key == key)
            return int(i);
    return -1;
}

void GroupListModel::setBold(int row, bool bold) {
    // Ignoring rows out of range lets a -1 from rowOfKey come straight in; an unchanged mark sends
    // no signal.
    if (row < 0 || row >= rowCount() || bold_.contains(row) == bold)
        return;
    if (bold)
        bold_.insert(row);
    else
        bold_.remove(row);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::FontRole});
}

void GroupListModel::clearBold() {
    // The marks are emptied before the signals go out, so a view that asks for the font while
    // handling dataChanged already gets the plain one.
    const QSet<int> rows = std::exchange(bold_, {});
    for (int row : rows) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i, {Qt::FontRole});
    }
}

} // namespace tv::groups
