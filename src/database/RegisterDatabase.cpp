#include "database/RegisterDatabase.h"
#include "startup/StartupHooks.h"
#include "database/modUpgrades.h"

namespace tv {

void RegisterDatabase() {
    RunDatabaseUpgradesHook = [] { return RunDatabaseUpgrades(); };
}

} // namespace tv
