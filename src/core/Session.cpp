/*
 * Bundles the console's globals into one Session: connections stay shared with them, while
 * settings are copies that a later LoadStartUpSettings leaves unchanged.
 */
#include "core/Session.h"
#include "core/PublicDec.h"

namespace tv {

Session ConsoleSession() {
    Session s;
    s.main = MainConnection;
    s.stat = StatConnection;
    s.dbFolder = DBFolder;
    s.machineName = MachineName;
    // Put as is into quoted SQL text; SaveDefaultDateRange binds the plain name instead.
    s.machineKey = MachineKey();
    s.startUp.syncGroupsAtStartUp = SyncGroupsAtStartUp;
    s.startUp.defaultBytesPerPage = DefaultBytesPerPage;
    s.startUp.bytesPerPageSwitch = BytesPerPageSwitch;
    s.startUp.defaultDateType = DefaultDateType;
    s.startUp.defaultStartDaysAgo = DefaultStartDaysAgo;
    s.startUp.defaultEndDaysAgo = DefaultEndDaysAgo;
    return s;
}

} // namespace tv
