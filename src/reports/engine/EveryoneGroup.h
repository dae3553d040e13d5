#pragma once
// The built-in group "<Special> Everyone": before a report uses it, its members become every user who has a
// recorded job.
#include "platform/Db.h"

namespace tv {

inline const QString EveryoneGroupName = QStringLiteral("<Special> Everyone");

// Rewrites the group's rows of Relation from the distinct users of PrintJobs. The delete and the insert hold
// together: when either fails both are undone and the group keeps the members it had. Failures of the kinds a
// busy or older database gives (0x80004005, 0x80040E14, 0x80040E37, 1) are passed over without a message,
// others reported with "FGR:29"; a report is never stopped here.
void RebuildEveryoneGroup(db::Connection& connection);

} // namespace tv
