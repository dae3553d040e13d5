#include "core/clsSQL.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/Trace.h"

namespace tv {

void clsSQL::CloseConnection() {
    try {
        db::require(conn_).close();
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("CS:1"), e);
    }
    conn_.reset();
}

QString clsSQL::QueryTableText(const QString& fields, const QString& table, const QString& condition) {
    if (fields.isEmpty() && condition.isEmpty())
        return QStringLiteral("Select * from ") + table;
    if (fields.isEmpty())
        return QStringLiteral("Select * From ") + table + QStringLiteral(" where ") + condition;
    if (condition.isEmpty())
        return QStringLiteral("Select ") + fields + QStringLiteral(" From ") + table;
    return QStringLiteral("Select ") + fields + QStringLiteral(" From ") + table + QStringLiteral(" where ") +
           condition;
}

namespace {
std::optional<db::Recordset> Query(const std::shared_ptr<db::Connection>& conn, const QString& sql, const char* tag) {
    std::optional<db::Recordset> rs;
    Trace(QString::fromLatin1(tag)).run([&] { rs = db::require(conn).query(sql); });
    return rs;
}
} // namespace

std::optional<db::Recordset> clsSQL::QueryTable(const QString& fields, const QString& table, const QString& condition) {
    return Query(conn_, QueryTableText(fields, table, condition), "CS:5");
}

void clsSQL::CreateConnection(const QString&, const QString& database, const QString&, const QString&, const QString&,
                              const QString& databaseType) {
    conn_ = std::make_shared<db::Connection>();
    try {
        if (databaseType == QLatin1String("Access"))
            conn_->setDataSource(database.isEmpty() ? DBFolder + QStringLiteral("plog.mdb") : database);
        conn_->open();
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("CS:6"), e);
    }
}

std::optional<db::Recordset> clsSQL::SQLQueryCommand(const QString& sql) {
    return Query(conn_, sql, "CS:7");
}

void clsSQL::SQLNoResultCommand(const QString& sql) {
    Trace(QStringLiteral("CS:8")).run([&] { db::require(conn_).execute(sql); });
}

bool clsSQL::SQLCheckTable(const QString& name) {
    return TableExistsOn(name, conn_.get(), QStringLiteral("CS:9"));
}

QString clsSQL::FormatSQLString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            out += QLatin1Char('$');
        else if (c == QLatin1Char('-'))
            out += QLatin1Char('#');
        else if (c == QLatin1Char('\\'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

QString clsSQL::FormatAccessString(const QString& text) {
    QString out;
    // Blanks only, as the name's own trim does; other white space stays.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    const QString t = text.mid(b, e - b);
    out.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case '!':
            out += QChar(0x00E6);
            break;
        case '.':
            out += QChar(0x00BA);
            break;
        case '`':
            out += QChar(0x00AA);
            break;
        case '[':
            out += QChar(0x00C6);
            break;
        case ']':
            out += QChar(0x00AC);
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace tv
