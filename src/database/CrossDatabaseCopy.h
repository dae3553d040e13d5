#pragma once
// How rows go from one database file into another: the source file attached read-only to the target's connection
// and each table copied in one statement, its columns matched by name; or, for a large table of a file that others
// write to, read on a connection of its own in short runs.
#include "platform/Db.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace tv {

// "file:///<path>?mode=ro": the path with "%", "?" and "#" percent-encoded and nothing else changed, so blanks,
// quotes and letters beyond ASCII name the file as they stand. The URI never creates a missing file.
QString ReadOnlyFileUri(const QString& path);

// The file attached read-only to the connection under the schema name for the guard's life. It must be made
// before the connection's transaction begins, and goes out of scope after it ended.
class AttachedReadOnly {
public:
    AttachedReadOnly(db::Connection& connection, const QString& file, const QString& schema = QStringLiteral("old"));
    ~AttachedReadOnly();
    AttachedReadOnly(const AttachedReadOnly&) = delete;
    AttachedReadOnly& operator=(const AttachedReadOnly&) = delete;

private:
    void detach(); // lets nothing out
    db::Connection& connection_;
    QString schema_;
};

// Whether the schema ("main", "old", "temp") of the connection holds the table (letter case ignored).
bool TableExistsInSchema(db::Connection& connection, const QString& schema, const QString& table);
// The table's columns in their declared order; empty when there is no such table.
QStringList ColumnsOf(db::Connection& connection, const QString& schema, const QString& table);

struct TableCopy {
    QString table;
    QString where;              // condition on the source row, whose alias is "s"; "" copies every row
    std::vector<QVariant> bind; // values of the "?" in where, in order
    QStringList leaveOut;       // columns left to the target (an auto-numbered key)
};

// INSERT OR IGNORE INTO main.table (columns) SELECT columns FROM <source>.table AS s [WHERE ...], the columns
// being the source's (less leaveOut). Returns the rows added. Throws db::Error E_NOTABLE when the source lacks
// the table, and E_SQL naming both files when a source column is missing from the target.
qint64 CopyRows(db::Connection& connection, const TableCopy& copy, const QString& source = QStringLiteral("old"));

// Rows of one table carried from a database file into the connection's main database, columns matched by name
// (every source column must be in the target). With checkDuplicates, a row equal in every column to one the target
// held before the copy is left out, and so is a print job the target held before under the same UID dated within a
// day of it, whatever its other columns (the monitoring service's rule, which records a job once); the lookups go
// by the index on (PrinterUsed, PDateTimeStamp) and the one on PDateTimeStamp. A non-empty onlyPrinters keeps the
// rows whose PrinterUsed is one of them.
struct RowsFromFile {
    QString sourceFile;
    QString table;
    bool checkDuplicates = true;
    QStringList onlyPrinters;
    int rowsPerRead = 4096;
};

// For a table too large to be read in one statement without locking out the other programs that write to that
// file: the file is read on a connection of its own in short runs of rowids, each run a read of its own that lets
// writers in after it, and the rows go into the connection's open transaction. Returns the rows added, or nullopt
// when the file has no such table. Throws db::Error.
std::optional<qint64> CopyRowsInChunks(db::Connection& connection, const RowsFromFile& copy);

// The same rows in one statement, from the file attached to the connection under the schema (AttachedReadOnly):
// for a file nobody else writes to, as the read keeps it until the connection's transaction ends. Where no row is
// compared or left out and the target's columns stand as the source's, in the same order, whole rows go over as
// they are stored.
// Returns the rows added, or nullopt when the file has no such table. Throws db::Error.
std::optional<qint64> CopyRowsAtOnce(db::Connection& connection, const RowsFromFile& copy,
                                     const QString& schema = QStringLiteral("old"));

// The insert that leaves out a row equal to one of the target's rows up to the rowid bound in parameter
// columns.size() + 1, or the same print job as one of them; the values are the parameters 1 to columns.size(), in
// the order of columns.
QString DuplicateSafeInsert(const QString& table, const QStringList& columns);

// While it lives, a long statement on the connection lets the windows repaint now and then.
class KeepWindowsPainted {
public:
    explicit KeepWindowsPainted(db::Connection& connection);
    ~KeepWindowsPainted();
    KeepWindowsPainted(const KeepWindowsPainted&) = delete;
    KeepWindowsPainted& operator=(const KeepWindowsPainted&) = delete;

private:
    static int tick(void* self);
    db::Connection& connection_;
    QElapsedTimer since_;
};

} // namespace tv
