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
    // Empty when the query failed.
    std::optional<db::Recordset> QueryTable(const QString& fields, const QString& table, const QString& condition);
    // An "Access" connection opens the file database, or the console's plog.mdb when database is empty.
    void CreateConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                          const QString& integratedSecurity, const QString& databaseType);
    std::optional<db::Recordset> SQLQueryCommand(const QString& sql);
    void SQLNoResultCommand(const QString& sql);
    bool SQLCheckTable(const QString& name);
    static QString FormatSQLString(const QString& text);
    static QString FormatAccessString(const QString& text);

    // The statement QueryTable runs (exposed for its four forms).
    static QString QueryTableText(const QString& fields, const QString& table, const QString& condition);

private:
    std::shared_ptr<db::Connection> conn_;
};

} // namespace tv
