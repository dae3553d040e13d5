#pragma once
// The console's own tables in plog.mdb, this server's rows in them, the default memorized reports and the
// list of this machine's printers.
#include "platform/Db.h"
#include <QStringList>

namespace tv {

// Creates every missing console table on the connection (PrintCost only when asked), this server's RegInfo
// and StartUp rows when missing, opens stat.mdb, and synchronises the groups when a group table was new.
void CreateDatabaseTables(db::Connection& connection, bool createPrintCost);

// Whether the last CreateDatabaseTables could not write this server's StartUp row because another program held
// the database (reported there).
bool StartUpRowWriteLocked();

// Stores the two memorized reports a new installation starts with, over this machine's printers.
void CreateDefaultMemorizedReports();

// Replaces names with this machine's printers when there are any; otherwise leaves it as it was. False when the
// printers could not be listed (message 295 shown), as opposed to a listing that found none.
bool GetLocalPrinters(QStringList& names, bool quiet);

} // namespace tv
