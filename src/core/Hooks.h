#pragma once
// Calls from the core into higher subsystems, which register themselves at start-up, so the core does not
// depend on their libraries.
#include "platform/Db.h"
#include <functional>

namespace tv {

// Rebuilds the synchronised groups on a connection to plog.mdb; set by the groups subsystem.
extern std::function<void(db::Connection&)> SyncGroupsHook;

// Runs the registered group synchronisation; does nothing while none is registered.
void SyncGroups(db::Connection& c);

} // namespace tv
