#pragma once
// Keeps the synchronised groups of plog.mdb in step with the machine's local groups and the domain's global
// groups.
//
// Kinds of group, told apart by the start of the stored name (50 characters at most):
//   "<Global>" + name   global group of the domain       GlobalGroups, members in Relation
//   "<Local> " + name   local group of this server       GlobalGroups, members in Relation
//   "<Users> " + user   one per user found as a member   GlobalGroups, that user in Relation
//   "<Custom>" + name   made on the group screen         CustomGroups, members in CustomRelation and Relation
//   "<Special> Everyone"                                 CustomGroups, members filled by each report
// CustomRelation keeps the memberships made by hand; every synchronisation puts them back into Relation.
#include "core/Session.h"
#include "platform/Db.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace tv::groups {

struct GroupRow {
    QString name;        // prefixed, not yet cut to width
    QStringList members; // in the order listed, each once
};

struct GroupArray {
    long status = 0;            // the failing status of a group or member enumeration; 0 when all succeeded
    bool abandoned = false;     // stopped by an error that has been reported already
    std::vector<GroupRow> rows; // local groups first, then global groups
    QStringList passedOver;     // groups left out: their names hold a NUL character (prefix not added)
};

// Enumerates the kinds of group that this server's StartUp.GType asks for (0 global, 1 local, 2 both): the local
// groups of session.machineName, the global groups of the domain controller pdcName (none when it is empty).
// GType is read through session.main, whatever connection the rewrite runs on; without an open main connection
// the error is reported and the array is abandoned. Every enumeration runs before anything is written, so a
// failure leaves nothing half done.
void BuildGroupArray(GroupArray& groups, const Session& session, const QString& pdcName);

enum class SyncMode {
    Update,  // the hand-made memberships go back into every group after the rewrite
    Rebuild, // the hand-made memberships of the synchronised groups of each kind rewritten are erased first
};

// Rewrites the synchronised groups on the connection in one transaction: either every group table is
// rewritten or, after a failure, none is touched. Reports failures to the operator itself. A rebuild erases
// only the hand-made memberships of the kinds it rewrites, and only once their enumeration has succeeded. The
// session and pdcName say what is enumerated (BuildGroupArray).
void SyncGroups(db::Connection& connection, const Session& session, const QString& pdcName,
                SyncMode mode = SyncMode::Update);

} // namespace tv::groups
