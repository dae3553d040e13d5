#pragma once
// Calls from core into subsystems built above it. A higher library registers its procedure here at start-up
// (main and the tests do that), so core never depends on it.
#include "platform/Db.h"
#include <functional>

namespace tv {

// The group synchronisation of the groups library.
extern std::function<void(db::Connection&)> SyncGroupsHook;

// Unloads the main window (its unload handling runs). Set by the main window while it exists; empty during
// start-up, when there is no main window to unload.
extern std::function<void()> UnloadMainWindowHook;

// Rewrites the synchronised groups on the connection; does nothing while no synchronisation is registered.
void SyncGroups(db::Connection& connection);

} // namespace tv
