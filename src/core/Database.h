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

} // namespace tv
