#pragma once
// The service's tests on a temporary database folder: one value read or one statement run on a file of it.
#include "platform/Db.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tv {

class MonitorDbTest : public EnvTest {
protected:
    void SetUp() override { ASSERT_TRUE(env.installDatabases()); }
    QString value(const QString& file, const QString& sql) {
        db::Connection c;
        c.open(env.dbFolder() + file, db::Mode::Unset);
        db::Recordset rs = c.query(sql);
        return rs.eof() ? QStringLiteral("<no row>") : rs.value(0).toString();
    }
    void exec(const QString& file, const QString& sql) {
        db::Connection c;
        c.open(env.dbFolder() + file, db::Mode::Unset);
        c.execute(sql);
    }
};

} // namespace tv
