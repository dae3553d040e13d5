/*
 * Connects the database code to the rest of the program: sets the startup hook to the schema
 * upgrade and registers two database screens by menu name.
 */
#include "database/RegisterDatabase.h"
#include "database/frmAccessSettings.h"
#include "database/frmCompactAndDelete.h"
#include "startup/StartupHooks.h"
#include "database/modUpgrades.h"
#include "startup/MenuScreens.h"

namespace tv {

void RegisterDatabase() {
    RunDatabaseUpgradesHook = [] { return RunDatabaseUpgrades(); };
    RegisterMenuScreen<frmAccessSettings>(QStringLiteral("mnuDSAccess"));
    RegisterMenuScreen<frmCompactAndDelete>(QStringLiteral("mnuCompactionOptions"));
}

} // namespace tv
