#include "groups/screen/Groups.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/Session.h"
#include "groups/GroupSync.h"
#include "groups/screen/frmGrpUsers.h"
#include "startup/MenuScreens.h"

namespace tv {

void RegisterGroups() {
    // The console's synchronisation: its session and domain controller, on the connection it is given.
    SyncGroupsHook = [](db::Connection& connection) { groups::SyncGroups(connection, ConsoleSession(), PDCName); };
    // "Update Groups" sets the screen's start-up box while the screen is in front; the box's handler stores it.
    RegisterMenuScreen<frmGrpUsers>(
        QStringLiteral("mnuModifyGroups"),
        MenuCommands<frmGrpUsers>{{QStringLiteral("mnuResyncGroups"),
                                   [](frmGrpUsers& screen, bool on) { screen.SetUpdateGroupsOnStartUp(on); }}});
}

} // namespace tv
