#pragma once
// Groups and users: what the rest of the console reaches through the core hooks and the menu registry.

namespace tv {

// Registers the group synchronisation as the one that core's SyncGroups calls, and the group screen for
// "Group Management". main and the tests call it.
void RegisterGroups();

} // namespace tv
