#pragma once
// A small class that owns one connection to plog.mdb and runs statements on it; every failure is reported
// with the operation's tag and the operation goes on.
#include "platform/Db.h"
#include <QString>
#include <memory>
#include <optional>

namespace tv {

class clsSQL {
public:
    void CloseConnection();
    void setConnection(std::shared_ptr<db::Connection> c) { conn_ = std::move(c); }
    std::shared_ptr<db::Connection> Connection() const { return conn_; }
    // One of four SELECT forms over fields, table and condition, run on the member connection and returned open;
    // empty when it failed. The three texts go into the statement as given: the caller quotes and escapes them.
    std::optional<db::Recordset> QueryTable(const QString& fields, const QString& table, const QString& condition);
    // An "Access" connection opens the file database, or the console's plog.mdb when database is empty.
    void CreateConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                          const QString& integratedSecurity, const QString& databaseType);
    // The statement runs as given (the caller quotes and escapes what it puts into it); the result set comes back
    // open, empty when the statement failed.
    std::optional<db::Recordset> SQLQueryCommand(const QString& sql);
    // Runs the statement as given (the caller quotes and escapes what it puts into it).
    void SQLNoResultCommand(const QString& sql);
    bool SQLCheckTable(const QString& name);
    // A blank becomes "$", "-" becomes "#" and a backslash "_"; nothing is trimmed.
    static QString FormatSQLString(const QString& text);
    static QString FormatAccessString(const QString& text);

    // The statement QueryTable runs: "Select * from T", "Select * From T where C", "Select F From T" or
    // "Select F From T where C".
    static QString QueryTableText(const QString& fields, const QString& table, const QString& condition);

private:
    std::shared_ptr<db::Connection> conn_;
};

} // namespace tv
