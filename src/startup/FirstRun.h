#pragma once
// The settings every start reads from the settings store and the network, and the set-up of the first run on a
// machine: the database folder, the monitoring service, the databases from their templates, the logging
// settings, and the new database's tables, groups and default reports.
#include "platform/Paths.h"
#include <QString>
#include <cstdint>

namespace tv {

class clsReg;

// What the machine's FirstRun value says. Only an absent value, "" or "1" asks for the first-run set-up; "0" is an
// earlier run; anything else (another text, another type) is Unexpected: an earlier run, reported to the operator.
enum class FirstRunMarkerState { Pending, Done, Unexpected };
// key: the machine settings key, open. described receives the value as the settings file writes it (Unexpected).
FirstRunMarkerState ReadFirstRunMarker(clsReg& reg, int32_t key, QString* described = nullptr);

// Sets firstRun when this start runs the first-run set-up; otherwise leaves it as it was.
void InitializeSettings(bool& firstRun);

// The schema upgrade, run at most once per start: the first-run set-up runs it before the new database's
// tables are checked, and the start-up sequence then takes the version text it returned. "" when no upgrade is
// registered.
QString RunDatabaseUpgradesOnce();
// Forgets an upgrade run by an earlier start (the start-up sequence calls it first; tests between starts).
void ResetStartState();

} // namespace tv
