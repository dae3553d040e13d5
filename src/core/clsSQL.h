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
    // An "Access" connection opens the file database, or the console's plog.mdb when database is empty.
    void CreateConnection(const QString& server, const QString& database, const QString& user, const QString& password,
                          const QString& integratedSecurity, const QString& databaseType);
    bool SQLCheckTable(const QString& name);
    static QString FormatAccessString(const QString& text);

private:
    std::shared_ptr<db::Connection> conn_;
};

} // namespace tv
