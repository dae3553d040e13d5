#pragma once
// The steps of the start-up that belong to libraries above it. Each stays empty until its library registers it
// in its registration function; the start-up skips a step that has nothing registered.
#include <QString>
#include <functional>

namespace tv {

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

} // namespace tv
