#include "groups/Groups.h"
#include "core/Hooks.h"
#include "groups/GroupSync.h"
#include "groups/frmGrpUsers.h"
#include "startup/MenuScreens.h"

namespace tv {

void RegisterGroups() {
    SyncGroupsHook = [](db::Connection& connection) { groups::SyncGroups(connection); };
    RegisterMenuScreen<frmGrpUsers>(QStringLiteral("mnuModifyGroups"));
}

} // namespace tv
