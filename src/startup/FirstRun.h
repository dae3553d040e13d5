#pragma once
// The settings every start reads from the settings store and the network, and the set-up of the first run on a
// machine: the database folder, the monitoring service, the databases from their templates, the logging
// settings, and the new database's tables, groups and default reports.
#include "platform/Paths.h"
#include <QString>

namespace tv {

// Sets firstRun when this start runs the first-run set-up; otherwise leaves it as it was.
void InitializeSettings(bool& firstRun);

// The schema upgrade, run at most once per start: the first-run set-up runs it before the new database's
// tables are checked, and the start-up sequence then takes the version text it returned. "" when no upgrade is
// registered.
QString RunDatabaseUpgradesOnce();
// Forgets an upgrade run by an earlier start (the start-up sequence calls it first; tests between starts).
void ResetStartState();

} // namespace tv
