/*
 * Holds the hook variables, empty at start; SyncGroups tests its hook because calling an empty
 * std::function throws.
 */
#include "core/Hooks.h"

namespace tv {

std::function<void(db::Connection&)> SyncGroupsHook;
std::function<void()> UnloadMainWindowHook;
std::function<void()> UnloadReportWindows;

void SyncGroups(db::Connection& connection) {
    if (SyncGroupsHook)
        SyncGroupsHook(connection);
}

} // namespace tv
