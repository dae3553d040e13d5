#include "database/CrossDatabaseCopy.h"
#include "platform/Platform.h"

#include <sqlite3.h>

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

    QStringList names, selected;
    for (const QString& column : from) {
        if (copy.leaveOut.contains(column, Qt::CaseInsensitive))
            continue;
        // A value with nowhere to go would be lost: the copy fails as a whole.
        if (!to.contains(column, Qt::CaseInsensitive))
            throw db::Error(db::E_SQL, QStringLiteral("The column %1 of the table %2 in %3 is missing from the "
                                                      "table %2 in %4.")
                                           .arg(column, copy.table, fileOfSchema(connection, source),
                                                fileOfSchema(connection, QStringLiteral("main"))));
        names << db::quoteIdentifier(column);
        selected << QStringLiteral("s.") + db::quoteIdentifier(column);
    }
    if (names.isEmpty())
        return 0;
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
