#include "groups/Groups.h"
#include "core/Hooks.h"
#include "groups/GroupSync.h"
#include "groups/frmGrpUsers.h"
#include "startup/MenuScreens.h"

namespace tv {

void RegisterGroups() {
    SyncGroupsHook = [](db::Connection& connection) { groups::SyncGroups(connection); };
    // "Update Groups" sets the screen's start-up box while the screen is in front; the box's handler stores it.
    RegisterMenuScreen<frmGrpUsers>(
        QStringLiteral("mnuModifyGroups"),
        MenuCommands<frmGrpUsers>{{QStringLiteral("mnuResyncGroups"),
                                   [](frmGrpUsers& screen, bool on) { screen.SetUpdateGroupsOnStartUp(on); }}});
}

} // namespace tv
