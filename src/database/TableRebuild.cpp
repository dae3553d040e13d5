/*
 * Reads a table's columns, collations and unique keys from a connection, reads the same facts from
 * a scratch database built from the creating statements, and compares the two. Where they differ,
 * the table is created anew under a temporary name, filled, counted and swapped in. Reads go
 * straight to the connection while changes go through the caller's runner, so the runner must
 * execute each statement at once on that same connection: the row counts depend on what earlier
 * statements did. No transaction is opened here.
 */
#include "database/TableRebuild.h"
#include "core/Schema.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

namespace tv {

namespace {

// Drops case and blanks so that declarations differing only in layout match: "Char (30)" and
// "char(30)" both become "char(30)".
QString normalType(const QString& type) {
    QString t = type.toLower();
    t.remove(QRegularExpression(QStringLiteral("\\s+")));
    return t;
}

// Rows of a statement on a raw handle, as text.
std::vector<QStringList> rowsOf(sqlite3* h, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &st, nullptr);
    // A failed prepare leaves st null, so there is nothing to finalize before the throw.
    if (rc != SQLITE_OK)
        throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(h)));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, sqlite3_finalize);
    std::vector<QStringList> out;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        // A NULL value comes back as a null pointer, which fromUtf8 turns into a null string;
        // callers see it as empty text.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        out.push_back(row);
    }
    // The loop ends on any code but SQLITE_ROW. Without this test an error halfway would pass for
    // a shorter result.
    if (rc != SQLITE_DONE)
        throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(h)));
    return out;
}

// Looks in the main database's catalogue and counts tables alone, so a view of that name gives
// false. The name is bound, so it needs no quoting.
bool tableExists(sqlite3* h, const QString& table) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "select 1 from sqlite_master where type = 'table' and name = ? collate nocase", -1, &st,
                           nullptr) != SQLITE_OK)
        throw db::errorFromSqlite(sqlite3_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(h)));
    return rc == SQLITE_ROW;
}

// Turns a closed connection into an E_CLOSED error before its raw handle reaches SQLite.
sqlite3* handleOf(db::Connection& c) {
    if (!c.isOpen())
        throw db::Error(db::E_CLOSED, QStringLiteral("Operation is not allowed when the object is closed."));
    return c.handle();
}

qint64 countRows(db::Connection& c, const QString& table) {
    return c.query(QStringLiteral("select count(*) from ") + db::quoteIdentifier(table)).getInt64(0);
}

// Used for both halves of the copying insert, so that each value lands in the column it came from
// whatever the order in either table.
QString columnList(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << db::quoteIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

// Equal column counts plus a match for each name are enough, since a table cannot hold two names
// that differ only in case. The key lists are compared as they stand, which relies on SignatureOf
// having sorted them. Defaults and NOT NULL play no part.
bool TableSignature::sameAs(const TableSignature& o) const {
    if (columns.size() != o.columns.size() || uniqueKeys != o.uniqueKeys)
        return false;
    for (const ColumnFacts& c : columns) {
        const ColumnFacts* other = o.column(c.name);
        if (!other || normalType(other->type) != normalType(c.type) ||
            other->collation.compare(c.collation, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// The pointer leads into the columns vector, so it lasts only as long as this signature and its
// unchanged list.
const ColumnFacts* TableSignature::column(const QString& name) const {
    for (const ColumnFacts& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Takes the key by value to bring it to the stored form: {"UserName", "GroupName"} is looked up as
// {"groupname", "username"}.
bool TableSignature::hasUniqueKey(QStringList key) const {
    for (QString& k : key)
        k = k.toLower();
    std::sort(key.begin(), key.end());
    return std::find(uniqueKeys.begin(), uniqueKeys.end(), key) != uniqueKeys.end();
}

bool TableExistsIn(db::Connection& connection, const QString& table) {
    return tableExists(handleOf(connection), table);
}

// Field 1 of a table_info row is the column name. A table that does not exist gives no rows and so
// false, not an error.
bool ColumnExists(db::Connection& connection, const QString& table, const QString& column) {
    for (const QStringList& r : rowsOf(handleOf(connection), QStringLiteral("PRAGMA table_info(") +
                                                                 db::quoteIdentifier(table) + QStringLiteral(")")))
        if (r.value(1).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TableSignature SignatureOf(db::Connection& connection, const QString& table) {
    return SignatureOf(handleOf(connection), table);
}

TableSignature SignatureOf(sqlite3* h, const QString& table) {
    // table_info is silent about an unknown table; without this check it would look like a table
    // with no columns.
    if (!tableExists(h, table))
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: %1").arg(table));
    TableSignature s;
    const QString q = db::quoteIdentifier(table);
    const QByteArray tableUtf8 = table.toUtf8();
    for (const QStringList& r : rowsOf(h, QStringLiteral("PRAGMA table_info(") + q + QStringLiteral(")"))) {
        ColumnFacts c{r.value(1), r.value(2), QStringLiteral("BINARY")};
        const char* collation = nullptr;
        const QByteArray col = c.name.toUtf8();
        // The collation text belongs to SQLite and is copied at once. If the lookup fails, the
        // BINARY set above stays.
        if (sqlite3_table_column_metadata(h, "main", tableUtf8.constData(), col.constData(), nullptr, &collation,
                                          nullptr, nullptr, nullptr) == SQLITE_OK &&
            collation)
            c.collation = QString::fromUtf8(collation).toUpper();
        s.columns.push_back(c);
    }
    for (const QStringList& idx : rowsOf(h, QStringLiteral("PRAGMA index_list(") + q + QStringLiteral(")"))) {
        // Field 2 is the unique flag. UNIQUE constraints are listed here too, so a constraint and
        // a separately created unique index over the same columns give the same key.
        if (idx.value(2) != QLatin1String("1"))
            continue;
        QStringList key;
        for (const QStringList& r :
             rowsOf(h, QStringLiteral("PRAGMA index_info(") + db::quoteIdentifier(idx.value(1)) + QStringLiteral(")")))
            key << r.value(2).toLower();
        std::sort(key.begin(), key.end());
        s.uniqueKeys.push_back(key);
    }
    // Sorting and dropping repeats makes the list independent of index order and names, which
    // sameAs needs.
    std::sort(s.uniqueKeys.begin(), s.uniqueKeys.end());
    s.uniqueKeys.erase(std::unique(s.uniqueKeys.begin(), s.uniqueKeys.end()), s.uniqueKeys.end());
    return s;
}

TableSignature CurrentSignatureOf(const QString& table) {
    const QStringList statements = schema::CreatingStatements(table);
    if (statements.isEmpty())
        return {};
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(":memory:", &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it must be closed as well.
        sqlite3_close(h);
        throw db::Error(db::E_FAIL, QStringLiteral("Cannot open a scratch database."));
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(h, sqlite3_close);
    for (const QString& s : statements) {
        if (!s.trimmed().startsWith(QLatin1String("create"), Qt::CaseInsensitive))
            continue; // the template's rows
        char* msg = nullptr;
        if (sqlite3_exec(h, s.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The message is copied before it is freed, as the exception outlives SQLite's buffer.
            const QString m = QString::fromUtf8(msg);
            sqlite3_free(msg);
            throw db::Error(db::E_SQL, m);
        }
    }
    return SignatureOf(h, table);
}

// Only builds the statement; the table must exist. Rows are grouped by all columns and the lowest
// rowid of each group stays: with 1 'Ann', 2 'ANN' and 3 'Bob', the groups keep 1 and 3, and 2
// goes. GROUP BY treats NULLs as equal, so rows with NULL in the same places count as repeats.
QString DuplicateRowsDeletion(db::Connection& connection, const QString& table) {
    QStringList groups;
    for (const ColumnFacts& c : SignatureOf(connection, table).columns)
        groups << db::quoteIdentifier(c.name) + QStringLiteral(" collate nocase");
    const QString q = db::quoteIdentifier(table);
    return QStringLiteral("Delete from ") + q + QStringLiteral(" where rowid not in (select min(rowid) from ") + q +
           QStringLiteral(" group by ") + groups.join(QStringLiteral(", ")) + QStringLiteral(")");
}

void RebuildTable(db::Connection& connection, const QString& table, const StatementRunner& run) {
    const QStringList statements = schema::CreatingStatements(table);
    if (statements.isEmpty())
        throw db::Error(db::E_SQL, QStringLiteral("The table %1 has no current form to rebuild it to.").arg(table));
    const TableSignature now = SignatureOf(connection, table);
    const TableSignature target = CurrentSignatureOf(table);

    QStringList common;
    for (const ColumnFacts& c : now.columns) {
        // Checked before the first statement runs, so a refusal here has changed nothing. Columns
        // that only the new form has are left out of the copy and get their defaults.
        if (!target.column(c.name))
            throw db::Error(db::E_SQL, QStringLiteral("The table %1 has the column %2, which its current form does "
                                                      "not have; the table was left as it is.")
                                           .arg(table, c.name));
        common << c.name;
    }

    const QString ddl = statements.first();
    // The first creating statement must be the Create Table itself; everything from its first
    // parenthesis on, constraints included, is reused under the temporary name.
    const int paren = ddl.indexOf(QLatin1Char('('));
    const QString q = db::quoteIdentifier(table);
    const QString temp = db::quoteIdentifier(table + QStringLiteral("_rebuilt"));
    run(QStringLiteral("Drop Table If Exists ") + temp);
    run(QStringLiteral("Create Table ") + temp + QLatin1Char(' ') + ddl.mid(paren));

    // A new unique key refuses rows that only repeat one another; those go first, as a duplicate removal would.
    bool newKey = false;
    // Rows that agree in a new key but differ elsewhere are not removed; the copy, or the index
    // creation at the end, then fails on them.
    for (const QStringList& key : target.uniqueKeys)
        newKey = newKey || !now.hasUniqueKey(key);
    if (newKey)
        run(DuplicateRowsDeletion(connection, table));

    if (!common.isEmpty())
        run(QStringLiteral("Insert into ") + temp + QStringLiteral(" (") + columnList(common) +
            QStringLiteral(") Select ") + columnList(common) + QStringLiteral(" from ") + q);
    // Counted after the duplicates went, so they do not pass for lost rows: of 10 rows with 2
    // repeats, 8 are compared with 8.
    const qint64 before = countRows(connection, table);
    const qint64 after = countRows(connection, table + QStringLiteral("_rebuilt"));
    if (before != after)
        throw db::Error(db::E_FAIL, QStringLiteral("Rebuilding %1 copied %2 of its %3 rows; the table was left as "
                                                   "it is.")
                                        .arg(table)
                                        .arg(after)
                                        .arg(before));
    // The old table must go first: that frees its name for the rename and its index names for the
    // statements below.
    run(QStringLiteral("Drop Table ") + q);
    run(QStringLiteral("Alter Table ") + temp + QStringLiteral(" Rename To ") + q);
    // Starts at 1 because the table itself is already made. These statements name the real table,
    // so they have to wait for the rename.
    for (int i = 1; i < statements.size(); ++i)
        if (statements[i].trimmed().startsWith(QLatin1String("create"), Qt::CaseInsensitive))
            run(statements[i]);
}

// With equal signatures no statement reaches the runner, so repeated calls leave a current table
// untouched.
bool RebuildTableIfChanged(db::Connection& connection, const QString& table, const StatementRunner& run) {
    if (SignatureOf(connection, table).sameAs(CurrentSignatureOf(table)))
        return false;
    RebuildTable(connection, table, run);
    return true;
}

} // namespace tv
