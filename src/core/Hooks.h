#pragma once
// Calls from core into libraries built above it. A higher library sets its procedure here in its registration
// function (main and the tests call it), so core never depends on it.
#include "platform/Db.h"
#include <functional>

namespace tv {

// The group synchronisation of the groups library.
extern std::function<void(db::Connection&)> SyncGroupsHook;

// Unloads the main window (its unload handling runs). Set by the main window while it exists; empty during
// start-up, when there is no main window to unload.
extern std::function<void()> UnloadMainWindowHook;

// Unloads every open report window; the report screens register it. The stop request and the main window's
// unload call it first.
extern std::function<void()> UnloadReportWindows;

// Rewrites the synchronised groups on the connection; does nothing while no synchronisation is registered.
void SyncGroups(db::Connection& connection);

} // namespace tv
