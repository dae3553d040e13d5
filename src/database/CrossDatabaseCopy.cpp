#include "database/CrossDatabaseCopy.h"
#include "platform/Platform.h"

#include <algorithm>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace tv {

namespace {

QString fileOfSchema(db::Connection& c, const QString& schema) {
    try {
        for (db::Recordset rs = c.query(QStringLiteral("PRAGMA database_list")); !rs.eof(); rs.moveNext())
            if (rs.getText(1).compare(schema, Qt::CaseInsensitive) == 0)
                return rs.isNull(2) ? QString() : rs.getText(2);
    } catch (const db::Error&) {
        // Only the wording of a message depends on it: the schema's name stands in for the file.
        c.errors().clear();
    }
    return schema;
}

// Every column of the source must be in the target: a value with nowhere to go would be lost, so the copy fails as
// a whole.
void requireColumnsIn(const QStringList& from, const QStringList& to, const QString& table, const QString& fromFile,
                      const QString& toFile) {
    for (const QString& column : from)
        if (!to.contains(column, Qt::CaseInsensitive))
            throw db::Error(db::E_SQL, QStringLiteral("The column %1 of the table %2 in %3 is missing from the "
                                                      "table %2 in %4.")
                                           .arg(column, table, fromFile, toFile));
}

// Where the column of that name (letter case aside) stands among columns; -1 when it is not there.
qsizetype columnAt(const QStringList& columns, const char* name) {
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The condition that the target's row t equals the row whose column i holds value(i).
QString sameRow(const QStringList& columns, const std::function<QString(qsizetype)>& value) {
    QStringList same;
    // The index's columns first, compared as the index compares them, so the lookup goes by it.
    for (const char* indexed : {"PrinterUsed", "PDateTimeStamp"}) {
        const qsizetype i = columnAt(columns, indexed);
        if (i >= 0)
            same << QStringLiteral("t.") + db::quoteIdentifier(columns[i]) + QStringLiteral(" is ") + value(i);
    }
    // Every column as it is stored: a job whose user or document differs only in letter case is another job.
    for (qsizetype i = 0; i < columns.size(); ++i)
        same << QStringLiteral("t.") + db::quoteIdentifier(columns[i]) + QStringLiteral(" is ") + value(i) +
                    QStringLiteral(" collate binary");
    return same.join(QStringLiteral(" and "));
}

// A print job is recorded once: the monitoring service takes a job whose UID (15 hex digits, letter case aside)
// the table holds dated on the job's day, the day before or the day after for the job it already has, whatever
// the row's other columns say (a page count estimated anew, a printer merged). A copy keeps to the same rule. The
// condition names the target's row t; uid and stamp are the copied row's values. Where the rows have no UID or
// date, or the UID is no job's (the collector's keys), nothing is the same job by it.
QString sameJobCondition(const QStringList& columns, const std::function<QString(qsizetype)>& value) {
    const qsizetype uidAt = columnAt(columns, "UID"), stampAt = columnAt(columns, "PDateTimeStamp");
    if (uidAt < 0 || stampAt < 0)
        return QString();
    const QString uid = value(uidAt), stamp = value(stampAt);
    return QStringLiteral("length(%1) = 15 and %1 not glob '*[^0-9A-Fa-f]*' and t.UID = %1 collate nocase and "
                          "t.PDateTimeStamp >= date(%2, '-1 day') and t.PDateTimeStamp < date(%2, '+2 days')")
        .arg(uid, stamp);
}

QStringList quoted(const QStringList& names, const QString& prefix = QString()) {
    QStringList out;
    for (const QString& n : names)
        out << prefix + db::quoteIdentifier(n);
    return out;
}

} // namespace

QString ReadOnlyFileUri(const QString& path) {
    QString p;
    p.reserve(path.size() + 8);
    for (const QChar ch : path) {
        if (ch == QLatin1Char('%'))
            p += QStringLiteral("%25");
        else if (ch == QLatin1Char('?'))
            p += QStringLiteral("%3f");
        else if (ch == QLatin1Char('#'))
            p += QStringLiteral("%23");
        else
            p += ch;
    }
    // An empty authority, so a path that itself begins with "//" is still read as a path.
    return QStringLiteral("file://") + p + QStringLiteral("?mode=ro");
}

AttachedReadOnly::AttachedReadOnly(db::Connection& connection, const QString& file, const QString& schema)
    : connection_(connection), schema_(schema) {
    db::Command attach(connection_, QStringLiteral("ATTACH ? AS ") + db::quoteIdentifier(schema_));
    attach.bind(0, ReadOnlyFileUri(file));
    attach.execute();
    // Attaching reads nothing yet; a file that is no database is found now rather than in the middle of a copy.
    // Should that fail, the guard detaches it again.
    std::unique_ptr<AttachedReadOnly, void (*)(AttachedReadOnly*)> undo(this, [](AttachedReadOnly* a) { a->detach(); });
    connection_.query(QStringLiteral("Select count(*) from ") + db::quoteIdentifier(schema_) +
                      QStringLiteral(".sqlite_master"));
    undo.release();
}

void AttachedReadOnly::detach() {
    try {
        if (connection_.isOpen()) {
            if (connection_.inTransaction())
                connection_.rollback();
            connection_.execute(QStringLiteral("DETACH ") + db::quoteIdentifier(schema_));
        }
    } catch (const std::exception&) {
        // A connection that cannot detach is on its way to being closed, which detaches as well.
        connection_.errors().clear();
    }
}

AttachedReadOnly::~AttachedReadOnly() {
    detach();
}

bool TableExistsInSchema(db::Connection& connection, const QString& schema, const QString& table) {
    db::Command c(connection, QStringLiteral("Select count(*) from ") + db::quoteIdentifier(schema) +
                                  QStringLiteral(".sqlite_master where type = 'table' and name = ? COLLATE NOCASE"));
    c.bind(0, table);
    return c.query().getInt64(0) > 0;
}

QStringList ColumnsOf(db::Connection& connection, const QString& schema, const QString& table) {
    QStringList out;
    db::Command c(connection, QStringLiteral("Select name from pragma_table_info(?, ?) order by cid"));
    c.bind(0, table).bind(1, schema);
    for (db::Recordset rs = c.query(); !rs.eof(); rs.moveNext())
        out << rs.getText(0);
    return out;
}

qint64 CopyRows(db::Connection& connection, const TableCopy& copy, const QString& source) {
    const QStringList from = ColumnsOf(connection, source, copy.table);
    if (from.isEmpty())
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: %1.%2").arg(source, copy.table));
    const QStringList to = ColumnsOf(connection, QStringLiteral("main"), copy.table);
    if (to.isEmpty())
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: main.%1").arg(copy.table));

    QStringList copied;
    for (const QString& column : from)
        if (!copy.leaveOut.contains(column, Qt::CaseInsensitive))
            copied << column;
    if (copied.isEmpty())
        return 0;
    requireColumnsIn(copied, to, copy.table, fileOfSchema(connection, source),
                     fileOfSchema(connection, QStringLiteral("main")));
    const QStringList names = quoted(copied), selected = quoted(copied, QStringLiteral("s."));
    QString sql = QStringLiteral("Insert or ignore into main.") + db::quoteIdentifier(copy.table) +
                  QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") Select ") +
                  selected.join(QStringLiteral(", ")) + QStringLiteral(" from ") + db::quoteIdentifier(source) +
                  QLatin1Char('.') + db::quoteIdentifier(copy.table) + QStringLiteral(" as s");
    if (!copy.where.isEmpty())
        sql += QStringLiteral(" where ") + copy.where;
    db::Command c(connection, sql);
    for (size_t i = 0; i < copy.bind.size(); ++i)
        c.bind(int(i), copy.bind[i]);
    c.execute();
    return c.rowsAffected();
}

namespace {

struct RawDb {
    sqlite3* db = nullptr;
    ~RawDb() {
        if (db)
            sqlite3_close_v2(db);
    }
};
struct RawStatement {
    sqlite3_stmt* st = nullptr;
    ~RawStatement() {
        if (st)
            sqlite3_finalize(st);
    }
};

struct HeldValues {
    std::vector<sqlite3_value*> values;
    ~HeldValues() {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
};

struct ResetAtEnd {
    sqlite3_stmt* st;
    ~ResetAtEnd() { sqlite3_reset(st); }
};

[[noreturn]] void failOn(sqlite3* db, int rc, const QString& file) {
    db::Error e = db::errorFromSqlite(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    if (e.file.isEmpty())
        e.file = file;
    throw e;
}

void prepare(sqlite3* db, const QString& sql, RawStatement& s, const QString& file) {
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.st, nullptr);
    if (rc != SQLITE_OK)
        failOn(db, rc, file);
}

QStringList columnsOf(sqlite3* db, const QString& table, const QString& file) {
    RawStatement s;
    prepare(db, QStringLiteral("Select name from pragma_table_info(?) order by cid"), s, file);
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s.st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)));
    if (rc != SQLITE_DONE)
        failOn(db, rc, file);
    return out;
}

sqlite3_int64 singleInteger(sqlite3* db, const QString& sql, const QString& file, sqlite3_int64 ifNull) {
    RawStatement s;
    prepare(db, sql, s, file);
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failOn(db, rc, file);
    return rc == SQLITE_ROW && sqlite3_column_type(s.st, 0) != SQLITE_NULL ? sqlite3_column_int64(s.st, 0) : ifNull;
}

} // namespace

QString DuplicateSafeInsert(const QString& table, const QStringList& columns) {
    const auto param = [](qsizetype i) { return QStringLiteral("?") + QString::number(i + 1); };
    QStringList values;
    for (qsizetype i = 0; i < columns.size(); ++i)
        values << param(i);
    const QString held = QStringLiteral(" and t.rowid <= ") + param(columns.size()) + QLatin1Char(')');
    const QString target = QStringLiteral("main.") + db::quoteIdentifier(table);
    QString sql = QStringLiteral("Insert into ") + target + QStringLiteral(" (") +
                  quoted(columns).join(QStringLiteral(", ")) + QStringLiteral(") Select ") +
                  values.join(QStringLiteral(", ")) + QStringLiteral(" where not exists (select 1 from ") + target +
                  QStringLiteral(" t where ") + sameRow(columns, param) + held;
    // Two lookups, each by its own index.
    const QString sameJob = sameJobCondition(columns, param);
    if (!sameJob.isEmpty())
        sql +=
            QStringLiteral(" and not exists (select 1 from ") + target + QStringLiteral(" t where ") + sameJob + held;
    return sql;
}

std::optional<qint64> CopyRowsInChunks(db::Connection& connection, const RowsFromFile& copy) {
    const QString file = copy.sourceFile;
    RawDb src;
    {
        const QByteArray uri = ReadOnlyFileUri(file).toUtf8();
        const int rc = sqlite3_open_v2(uri.constData(), &src.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK)
            failOn(src.db, rc, file);
    }
    // As long as the monitoring service waits for the lock.
    sqlite3_busy_timeout(src.db, 5000);
    sqlite3_extended_result_codes(src.db, 1);

    const QStringList from = columnsOf(src.db, copy.table, file);
    if (from.isEmpty())
        return std::nullopt;
    const QStringList to = ColumnsOf(connection, QStringLiteral("main"), copy.table);
    if (to.isEmpty())
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: main.%1").arg(copy.table));
    requireColumnsIn(from, to, copy.table, file, fileOfSchema(connection, QStringLiteral("main")));
    sqlite3* target = connection.handle();
    const QString targetFile = connection.dataSource();

    // A target without rows has nothing to compare with; only the rows it held before are compared with.
    sqlite3_int64 heldBefore = 0;
    if (copy.checkDuplicates)
        heldBefore = singleInteger(
            target, QStringLiteral("Select max(rowid) from main.") + db::quoteIdentifier(copy.table), targetFile, 0);
    const bool compare = heldBefore > 0;
    // Without the test, rows go in many to a statement: one statement per row would cost more than the copy.
    const int columns = int(from.size());
    const int perStatement = compare ? 1 : std::max(1, std::min(64, 32000 / columns));
    const int limitParameter = perStatement * columns + 1;
    RawStatement insert;
    if (compare) {
        prepare(target, DuplicateSafeInsert(copy.table, from), insert, targetFile);
        sqlite3_bind_int64(insert.st, columns + 1, heldBefore);
    } else {
        const QStringList names = quoted(from);
        QStringList rows;
        for (int r = 0; r < perStatement; ++r) {
            QStringList values;
            for (int i = 0; i < columns; ++i)
                values << QStringLiteral("?") + QString::number(r * columns + i + 1);
            rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        // The last statement of a read may have fewer rows: the limit leaves out what is left from the one before.
        prepare(target,
                QStringLiteral("Insert into main.") + db::quoteIdentifier(copy.table) + QStringLiteral(" (") +
                    names.join(QStringLiteral(", ")) + QStringLiteral(") Select * from (Values ") +
                    rows.join(QStringLiteral(", ")) + QStringLiteral(") limit ?") + QString::number(limitParameter),
                insert, targetFile);
    }
    qint64 added = 0;
    int pending = 0; // rows bound to the insert and not yet written
    auto write = [&] {
        if (pending == 0)
            return;
        if (!compare)
            sqlite3_bind_int64(insert.st, limitParameter, pending);
        const int rc = sqlite3_step(insert.st);
        if (rc != SQLITE_DONE)
            failOn(target, rc, targetFile);
        added += sqlite3_changes(target);
        sqlite3_reset(insert.st);
        pending = 0;
    };

    QString sql = QStringLiteral("Select rowid, ") + quoted(from).join(QStringLiteral(", ")) +
                  QStringLiteral(" from ") + db::quoteIdentifier(copy.table) +
                  QStringLiteral(" where rowid > ?1 and rowid <= ?2");
    if (!copy.onlyPrinters.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < copy.onlyPrinters.size(); ++i)
            marks << QStringLiteral("?") + QString::number(i + 3);
        sql += QStringLiteral(" and PrinterUsed collate nocase in (") + marks.join(QStringLiteral(", ")) +
               QLatin1Char(')');
    }
    sql += QStringLiteral(" order by rowid");
    RawStatement read;
    prepare(src.db, sql, read, file);
    std::vector<QByteArray> printers;
    for (const QString& p : copy.onlyPrinters)
        printers.push_back(p.toUtf8());
    for (size_t i = 0; i < printers.size(); ++i)
        sqlite3_bind_text(read.st, int(i) + 3, printers[i].constData(), int(printers[i].size()), SQLITE_STATIC);
    const QString maxSql = QStringLiteral("Select max(rowid) from ") + db::quoteIdentifier(copy.table);
    RawStatement last;
    prepare(src.db, maxSql, last, file);

    QElapsedTimer painted;
    painted.start();
    const sqlite3_int64 span = std::max(1, copy.rowsPerRead);
    // Rowids up to here are copied.
    sqlite3_int64 done =
        singleInteger(src.db, QStringLiteral("Select min(rowid) from ") + db::quoteIdentifier(copy.table), file, 1) - 1;
    for (;;) {
        // Each read below is a statement of its own: between two of them the file is free for its writers.
        int rc = sqlite3_step(last.st);
        if (rc != SQLITE_ROW)
            failOn(src.db, rc, file);
        const sqlite3_int64 highest =
            sqlite3_column_type(last.st, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(last.st, 0);
        sqlite3_reset(last.st);
        if (done >= highest)
            break;
        const sqlite3_int64 until = highest - done > span ? done + span : highest;
        sqlite3_bind_int64(read.st, 1, done);
        sqlite3_bind_int64(read.st, 2, until);
        // The run is read into memory and the old database let go before any of it is written: writing may have
        // to wait for the disk, and its writers must not wait with it.
        HeldValues held;
        {
            const ResetAtEnd readEnds{read.st};
            while ((rc = sqlite3_step(read.st)) == SQLITE_ROW)
                for (int i = 0; i < columns; ++i) {
                    sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(read.st, i + 1));
                    if (!v)
                        failOn(nullptr, SQLITE_NOMEM, file);
                    held.values.push_back(v);
                }
        }
        if (rc != SQLITE_DONE)
            failOn(src.db, rc, file);
        for (size_t row = 0; row < held.values.size() / size_t(columns); ++row) {
            for (int i = 0; i < columns; ++i)
                sqlite3_bind_value(insert.st, pending * columns + i + 1, held.values[row * size_t(columns) + i]);
            if (++pending == perStatement)
                write();
        }
        write();
        done = until;
        // A tenth of a second between two rounds of painting, as for one long statement.
        if (painted.elapsed() >= 100) {
            painted.restart();
            if (Clock* c = platform().clock.get())
                c->processEvents();
        }
    }
    return added;
}

std::optional<qint64> CopyRowsAtOnce(db::Connection& connection, const RowsFromFile& copy, const QString& schema) {
    const QStringList from = ColumnsOf(connection, schema, copy.table);
    if (from.isEmpty())
        return std::nullopt;
    const QStringList to = ColumnsOf(connection, QStringLiteral("main"), copy.table);
    if (to.isEmpty())
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: main.%1").arg(copy.table));
    requireColumnsIn(from, to, copy.table,
                     copy.sourceFile.isEmpty() ? fileOfSchema(connection, schema) : copy.sourceFile,
                     fileOfSchema(connection, QStringLiteral("main")));
    const QString target = QStringLiteral("main.") + db::quoteIdentifier(copy.table);
    const QString source = db::quoteIdentifier(schema) + QLatin1Char('.') + db::quoteIdentifier(copy.table);

    QStringList conditions;
    std::vector<QVariant> values;
    if (!copy.onlyPrinters.isEmpty()) {
        QStringList marks;
        for (const QString& p : copy.onlyPrinters) {
            marks << QStringLiteral("?");
            values.emplace_back(p);
        }
        conditions << QStringLiteral("s.PrinterUsed collate nocase in (") + marks.join(QStringLiteral(", ")) +
                          QLatin1Char(')');
    }
    // Only the rows the target held before are compared with, as in the short runs; a target without rows has
    // nothing to compare with.
    if (copy.checkDuplicates) {
        db::Recordset rs = connection.query(QStringLiteral("Select max(rowid) from ") + target);
        const qint64 heldBefore = rs.eof() || rs.isNull(0) ? 0 : rs.getInt64(0);
        if (heldBefore > 0) {
            conditions << QStringLiteral("not exists (select 1 from ") + target + QStringLiteral(" t where ") +
                              sameRow(
                                  from,
                                  [&](qsizetype i) { return QStringLiteral("s.") + db::quoteIdentifier(from[i]); }) +
                              QStringLiteral(" and t.rowid <= ?)");
            values.emplace_back(heldBefore);
            const QString sameJob = sameJobCondition(
                from, [&](qsizetype i) { return QStringLiteral("s.") + db::quoteIdentifier(from[i]); });
            if (!sameJob.isEmpty()) {
                conditions << QStringLiteral("not exists (select 1 from ") + target + QStringLiteral(" t where ") +
                                  sameJob + QStringLiteral(" and t.rowid <= ?)");
                values.emplace_back(heldBefore);
            }
        }
    }
    QString sql;
    const bool sameColumns = from.size() == to.size() &&
                             std::equal(from.begin(), from.end(), to.begin(), [](const QString& a, const QString& b) {
                                 return a.compare(b, Qt::CaseInsensitive) == 0;
                             });
    if (conditions.isEmpty() && sameColumns)
        // Every column in its place: the engine can carry the stored rows and index entries over as they are.
        sql = QStringLiteral("Insert into ") + target + QStringLiteral(" Select * from ") + source;
    else
        sql = QStringLiteral("Insert into ") + target + QStringLiteral(" (") + quoted(from).join(QStringLiteral(", ")) +
              QStringLiteral(") Select ") + quoted(from, QStringLiteral("s.")).join(QStringLiteral(", ")) +
              QStringLiteral(" from ") + source + QStringLiteral(" as s") +
              (conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and ")));
    db::Command c(connection, sql);
    for (size_t i = 0; i < values.size(); ++i)
        c.bind(int(i), values[i]);
    c.execute();
    return c.rowsAffected();
}

KeepWindowsPainted::KeepWindowsPainted(db::Connection& connection) : connection_(connection) {
    since_.start();
    if (connection_.handle())
        sqlite3_progress_handler(connection_.handle(), 20000, &KeepWindowsPainted::tick, this);
}

KeepWindowsPainted::~KeepWindowsPainted() {
    if (connection_.handle())
        sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
}

int KeepWindowsPainted::tick(void* self) {
    auto* k = static_cast<KeepWindowsPainted*>(self);
    // A tenth of a second between two rounds is enough for painting and costs the copy nothing measurable.
    if (k->since_.elapsed() >= 100) {
        k->since_.restart();
        if (Clock* c = platform().clock.get())
            c->processEvents();
    }
    return 0;
}

} // namespace tv
