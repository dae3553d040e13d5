#include "database/RegisterDatabase.h"
#include "core/Hooks.h"
#include "database/modUpgrades.h"

namespace tv {

void RegisterDatabase() {
    RunDatabaseUpgradesHook = [] { return RunDatabaseUpgrades(); };
}

} // namespace tv
