/*
 * Connects the schema upgrade to the start-up hook and two database screens to their menu item
 * names, so it must run before either is used.
 */
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmCompactAndDelete.h"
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
