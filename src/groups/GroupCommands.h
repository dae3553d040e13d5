#pragma once
// What the group screen's commands write, without its widgets: custom groups, hand-made memberships and the
// removal of members and groups. Each command's writes run in one transaction: a failure rolls every one of them
// back and is thrown as db::Error, so a membership is never left in one table without the other.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tv::groups {

constexpr int kCustomGroupNameWidth = 35; // of the typed name, after "<Custom>"
constexpr int kUserNameWidth = 50;

// The first n characters (UTF-16 units, as the Char columns count them), never half of a character, without the
// white space the cut leaves at the end: the columns keep no trailing blanks, and a key compared later must be
// the text that was stored.
QString CutToWidth(const QString& s, int n);

// This server's row is the one whose MName is the first 99 characters of the machine name.
QString MachineRowName(const QString& machineName);

// The stored name of a custom group: "<Custom>" and the typed name (trimmed already) cut to 35 characters.
QString CustomGroupKey(const QString& typedName);

// A custom group name that the group list leaves out ("<Users>" or "<Special>" anywhere, in any letter case, as
// the list's query compares): such a group could be neither seen nor removed.
bool IsHiddenGroupName(const QString& name);
// The member name that marks a custom group created empty ("Null", in any letter case as the tables compare):
// such a member would never be listed, and a group with the mark could not take it.
bool IsPlaceholderMember(const QString& name);

// A unique index refused the row.
bool IsUniqueRefusal(const db::Error& e);

enum class CreateOutcome { Created, AlreadyExists };
// The group's row in CustomGroups and its placeholder member "Null" in Relation. AlreadyExists when the name is
// taken (in any letter case); nothing is written then.
CreateOutcome CreateCustomGroup(db::Connection& c, const QString& groupKey);

// Adds each user who is not yet a member of the group, by hand (CustomRelation) or by synchronisation
// (Relation), as a hand-made member: one row in each table. Returns how many were added.
int AddMembers(db::Connection& c, const QString& groupKey, const QStringList& users);
// Takes the users out of the group in both tables; users who are not members are passed over.
void RemoveMembers(db::Connection& c, const QString& groupKey, const QStringList& users);
// Removes the group of any kind with every membership.
void RemoveGroup(db::Connection& c, const QString& groupKey);

// Whether GMPopUp of this server's row is 1 (no row, or a Null, is not).
bool InstructionsRequested(db::Connection& c, const QString& machineName);

} // namespace tv::groups
