/*
 * Holds the single definition of each start-up hook; an unassigned one tests as false.
 */
#include "startup/StartupHooks.h"

namespace tv {

std::function<QString()> RunDatabaseUpgradesHook;
std::function<bool()> GetUnknownPrintersHook;
std::function<void()> ShowColorSetupsHook;
std::function<void()> SelectNoPricingHook;
std::function<void()> InitialWelcomeSetupHook;

} // namespace tv
