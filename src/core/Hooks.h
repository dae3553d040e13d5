#pragma once
// Calls from core into subsystems built above it. A higher library registers its procedure here at start-up
// (main and the tests do that), so core never depends on it.
#include "platform/Db.h"
#include <QString>
#include <functional>

namespace tv {

// The group synchronisation of the groups library.
extern std::function<void(db::Connection&)> SyncGroupsHook;

// Unloads the main window (its unload handling runs). Set by the main window while it exists; empty during
// start-up, when there is no main window to unload.
extern std::function<void()> UnloadMainWindowHook;

// The steps of the start-up that belong to subsystems above it. Each stays empty until its subsystem is
// built and registers it; the start-up skips a step that has nothing registered.
// The schema upgrade: brings plog.mdb to the current version and returns the version text of the last server
// row that was not current before it ran ("" when none was).
extern std::function<QString()> RunDatabaseUpgradesHook;
// The colour-mode set-up of the printers: whether printers lack a colour mode, and the modal window that asks
// for them (it sets ColorModesComplete when every printer has one).
extern std::function<bool()> GetUnknownPrintersHook;
extern std::function<void()> ShowColorSetupsHook;
// The report screen: its additional-information choice set to "None", and the welcome set-up.
extern std::function<void()> SelectNoPricingHook;
extern std::function<void()> InitialWelcomeSetupHook;

// Rewrites the synchronised groups on the connection; does nothing while no synchronisation is registered.
void SyncGroups(db::Connection& connection);

} // namespace tv
