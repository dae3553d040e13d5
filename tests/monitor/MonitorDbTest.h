#pragma once
// The service's tests on a temporary database folder: one value read or one statement run on a file of it, and
// the service run on it in-process.
#include "Monitor.h"
#include "platform/Db.h"
#include "support/TestEnv.h"

#include <functional>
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
    // Runs the service in-process as PRINTSRV on the test's folder (a look every 20 ms, no start delays, the jobs
    // read every 50 ms unless told) until stop() holds, asked at every look and during its waits; what it logs goes
    // to log.
    void runMonitor(PrinterSpooler& spooler, CupsServer* server, const std::function<bool()>& stop,
                    double jobInterval = 0.05) {
        monitor::Options o;
        o.dbFolder = env.dbFolder();
        o.machine = QStringLiteral("PRINTSRV");
        o.poll = 0.02;
        o.startDelay = 0;
        o.jobInterval = jobInterval;
        monitor::Monitor m(
            o, spooler, [&](monitor::Monitor::Level, const QString& text) { log << text; }, stop, server);
        m.run();
    }
    QStringList log;
};

} // namespace tv
