#include "groups/Groups.h"
#include "core/Hooks.h"
#include "groups/GroupSync.h"

namespace tv {

void RegisterGroups() {
    SyncGroupsHook = [](db::Connection& connection) { groups::SyncGroups(connection); };
}

} // namespace tv
