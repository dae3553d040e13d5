#include "core/Hooks.h"

namespace tv {

std::function<void(db::Connection&)> SyncGroupsHook;

void SyncGroups(db::Connection& c) {
    if (SyncGroupsHook)
        SyncGroupsHook(c);
}

} // namespace tv
