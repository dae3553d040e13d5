#pragma once
// What the group screen reads and writes, without its widgets: the group list and a group's members from the
// group tables, this server's group type and start-up update in its StartUp row, and the texts of the controls
// that follow the group type.
#include "core/HandleError.h"
#include "windows/GroupModels.h"
#include "platform/Db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv {
class MessageTable;
}

namespace tv::groups {

// The listed groups: the custom groups by stored name, then the synchronised groups by stored name (global
// before local). A name in both tables is listed once. Reading goes on after a failure; the first one is kept.
struct GroupListRead {
    QList<GroupItem> items;
    std::optional<ErrInfo> firstError;
};
GroupListRead ReadGroupList(db::Connection& c);

// The members of a group, without surrounding blanks, in the order of their stored names; the placeholder
// "Null" of a group created empty is left out.
struct MemberRead {
    QStringList names;
    std::optional<ErrInfo> firstError;
};
MemberRead ReadGroupMembers(db::Connection& c, const QString& groupKey);

// GType of the server's row as a whole number; throws db::Error without a row (3021) or for a Null (94).
int ReadGroupType(db::Connection& c, const QString& machineName);
void StoreGroupType(db::Connection& c, const QString& machineName, int groupType);
void StoreGroupSync(db::Connection& c, const QString& machineName, bool updateAtStartUp);

// The texts that follow the group type 0 (global), 1 (local) or 2 (both). Captions mark a literal ampersand
// with "&&"; the tool tips carry a single one. In a language other than English they are the loaded messages
// 145 to 159 as they stand.
struct GroupTypeTexts {
    QString resyncCaption, resyncTip, rebuildCaption, rebuildTip, startUpCaption;
    QString typeText; // "Global", "Local" or "Global and Local"
};
std::optional<GroupTypeTexts> TextsForGroupType(int groupType, const QString& language, const MessageTable& messages);

} // namespace tv::groups
