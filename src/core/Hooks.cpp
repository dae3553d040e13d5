#include "core/Hooks.h"

namespace tv {

std::function<void(db::Connection&)> SyncGroupsHook;
std::function<void()> UnloadMainWindowHook;
std::function<QString()> RunDatabaseUpgradesHook;
std::function<bool()> GetUnknownPrintersHook;
std::function<void()> ShowColorSetupsHook;
std::function<void()> SelectNoPricingHook;
std::function<void()> InitialWelcomeSetupHook;

void SyncGroups(db::Connection& connection) {
    if (SyncGroupsHook)
        SyncGroupsHook(connection);
}

} // namespace tv
