#pragma once
// The schema upgrade that every start runs right after the main connection opens: it brings an older plog.mdb to
// the current version step by step, with this server's monitoring service stopped and the database held
// exclusively for the steps that need it, and holds all servers that share the database to one version.
#include <QString>
#include <functional>

namespace tv {

// Returns the version text, as stored, of the last StartUp row that was not current before any step ran ("" when
// none was, or when StartUp could not be read). Ends the program when a server below 5.7 shares the database.
QString RunDatabaseUpgrades();

// Stops the service through the service manager and opens plog.mdb exclusively as the new main connection;
// sets ExclusiveAccessGranted when that open succeeded.
void StopServiceForUpgrade(const QString& serviceName);

// Opens plog.mdb again for shared use as the main connection.
void ReopenDatabaseConnection();

// Whether this run holds plog.mdb exclusively: false at the start of every run, set by StopServiceForUpgrade,
// never cleared within a run.
extern bool ExclusiveAccessGranted;

// Tests only: called after every statement of a step and after its commit, with the version the step reaches.
extern std::function<void(const QString& version)> UpgradeStatementHook;

} // namespace tv
