#pragma once
// What a table looks like on a connection, and the one way to bring a table to the form its creating statement
// gives it where ALTER TABLE cannot (a changed column type or collation, a new unique key): create it anew from
// that statement, copy the rows by column name, drop the old table and give the new one its name.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct sqlite3;

namespace tv {

struct ColumnFacts {
    QString name;
    QString type;      // as declared
    QString collation; // "BINARY" unless one is declared
};

// A table's columns and the column sets of its unique indexes (each set sorted, lower case).
struct TableSignature {
    std::vector<ColumnFacts> columns;
    std::vector<QStringList> uniqueKeys;

    // Same columns (names, types and collations compared without regard to case or blanks, order ignored) and the
    // same unique keys.
    bool sameAs(const TableSignature& other) const;
    const ColumnFacts* column(const QString& name) const;
    bool hasUniqueKey(QStringList columns) const;
};

bool TableExistsIn(db::Connection& connection, const QString& table);
bool ColumnExists(db::Connection& connection, const QString& table, const QString& column);
// Throws db::Error E_NOTABLE when the table does not exist.
TableSignature SignatureOf(db::Connection& connection, const QString& table);
TableSignature SignatureOf(sqlite3* handle, const QString& table);
// The signature that the table's creating statement gives a new database; empty for an unknown table.
TableSignature CurrentSignatureOf(const QString& table);

// Runs one statement of a rebuild; the caller counts it, reports it, or ends there.
using StatementRunner = std::function<void(const QString& sql)>;

// The statement that deletes every row repeating an earlier one (by rowid) in every column, text compared
// without regard to case, as the tables' text columns (COLLATE NOCASE) compare it.
QString DuplicateRowsDeletion(db::Connection& connection, const QString& table);

// Brings the table to the form of its creating statement, inside the caller's transaction: creates the new table
// (with its indexes), removes exact duplicates first when the new form brings a unique key the old one lacks,
// copies the rows by column name, checks that every row arrived, drops the old table and renames the new one.
// Throws db::Error, leaving the rest to the caller's rollback, when the old table has a column the new form
// lacks (its values would be lost), when the rows do not all arrive, or when a statement fails.
void RebuildTable(db::Connection& connection, const QString& table, const StatementRunner& run);
// The same, only when the table's signature differs from its current one. True when it rebuilt.
bool RebuildTableIfChanged(db::Connection& connection, const QString& table, const StatementRunner& run);

} // namespace tv
