#pragma once
// The one source of every table's creating statement: the templates are built from it, and the console's own
// create statements use it, so a table the console creates is the same as the template's.
#include <QString>
#include <QStringList>
#include <vector>

namespace tv::schema {

struct TableDef {
    QString name;
    QString ddl;       // CREATE TABLE statement
    QStringList extra; // indexes and rows that come with the template
};

// Tables of plog.mdb (template order) and of stat.mdb.
const std::vector<TableDef>& PlogTables();
const std::vector<TableDef>& StatTables();

// The creating statement of a named table of either database; empty when unknown.
QString TableDDL(const QString& name);
// That statement followed by what comes with the table in the template (indexes, code rows), so a table made
// later is the same as the template's; empty when unknown.
QStringList CreatingStatements(const QString& name);

// The table that holds one memorized report's definition.
QString MemorizedReportTableDDL(const QString& reportName);

// The event-log collector's tables: where each server's reading of its log stands, and one job table per
// printer (the name as a table name, FormatAccessString), made when missing.
QString LastTimeWrittenDDL();
QString PrinterJobTableDDL(const QString& tableName);

// Writes a new template file (plog or stat) at path; fails when the file exists. Returns an error text or "".
QString WriteTemplate(const QString& path, bool stat);

} // namespace tv::schema
