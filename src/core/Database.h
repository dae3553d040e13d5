#pragma once
// The two shared connections and the helpers every SQL-writing procedure uses.
#include "platform/Db.h"
#include <QString>

namespace tv {

void OpenDatabase();
void OpenStatDatabase();
bool OpenDatabaseExclusive();
bool TableExists(const QString& tableName, db::Connection* connection);
// The same test, reporting other errors with the caller's tag.
bool TableExistsOn(const QString& tableName, db::Connection* connection, const QString& tag);
QString EscapeQuotes(const QString& text);

// The operator's text for a database file that is damaged (or no database at all), naming the file; detail is the
// database engine's own words.
QString DamagedDatabaseText(const QString& file, const QString& detail);
// The operator's text for a database file that another program holds, naming the file and the engine's words.
QString DatabaseInUseText(const QString& file, const QString& detail);

// Opens the connection's file (its data source and mode set) when it is a database of this console: a SQLite file
// holding PrintJobs. Anything else (an empty file, another program's database) is looked at without being
// written and left closed, and the message saying why is returned; "" when it opened. Throws db::Error when the
// file cannot be opened.
QString OpenConsoleDatabase(db::Connection& connection);

// Whether the failure to open stat.mdb has been told to the operator since it last opened: the uses of the closed
// connection that follow add nothing to it.
bool StatDatabaseFailureReported();

} // namespace tv
