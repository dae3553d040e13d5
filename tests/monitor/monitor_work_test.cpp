// The service's work in-process, on a temporary database folder with a spooler the test controls.
#include "Monitor.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tv {
namespace {

class MonitorWorkTest : public EnvTest {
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

// A retrieval whose printer list cannot be read is not done: the request stays, the reason is logged once, and
// the next look tries again.
TEST_F(MonitorWorkTest, ARetrievalThatCannotListThePrintersStaysRequested) {
    monitor::Options o;
    o.dbFolder = env.dbFolder();
    o.machine = QStringLiteral("PRINTSRV");
    o.poll = 0.02;
    o.startDelay = 0;
    FakeSpooler spooler;
    spooler.printers = {QStringLiteral("Front Desk")};
    spooler.fail = true;
    QStringList log;
    exec(QStringLiteral("stat.mdb"), QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, "
                                                    "StopAck, RefreshPrinters) Values ('PRINTSRV', 0, 0, 0, 0, 4)"));

    QString whileFailing;
    int callsWhileFailing = 0;
    QElapsedTimer t;
    t.start();
    monitor::Monitor m(
        o, spooler, [&](monitor::Monitor::Level, const QString& text) { log << text; },
        [&] {
            if (spooler.fail && t.elapsed() > 400) {
                whileFailing =
                    value(QStringLiteral("stat.mdb"), QStringLiteral("Select RefreshPrinters from Services"));
                callsWhileFailing = spooler.calls;
                spooler.fail = false;
            }
            return t.elapsed() > 800;
        });
    m.run();

    EXPECT_EQ(whileFailing, QStringLiteral("4"));
    EXPECT_GT(callsWhileFailing, 2); // tried at every look
    EXPECT_EQ(log.filter(QStringLiteral("could not be listed")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select RefreshPrinters from Services")),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintCost where "
                                                               "PrinterName='Front Desk'")),
              QStringLiteral("1"));
}

} // namespace
} // namespace tv
