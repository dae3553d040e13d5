// The service's work in-process, on a temporary database folder with a spooler the test controls.
#include "Monitor.h"
#include "MonitorDbTest.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tv {
namespace {

class MonitorWorkTest : public MonitorDbTest {};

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

// The days between compressions come from CFreq as the console or anyone else left it: whole days, clamped to
// what the maintenance screen accepts; a value that is no number gives one day.
TEST_F(MonitorWorkTest, TheCompressionFrequencyIsReadAsWholeDaysWithinItsRange) {
    const struct {
        const char* stored; // SQL literal
        int days;
    } cases[] = {{"3", 3},
                 {"7.9", 7},
                 {"'12'", 12},
                 {"0", 1},
                 {"-5", 1},
                 {"1e300", 2000},
                 {"9e999", 2000},
                 {"-9e999", 1},
                 {"'nan'", 1},
                 {"'inf'", 1},
                 {"'99999999999999999999'", 2000},
                 {"'three'", 1},
                 {"NULL", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        exec(QStringLiteral("stat.mdb"), QStringLiteral("Delete from Services"));
        const QDateTime due = QDateTime::currentDateTime().addSecs(-60);
        exec(QStringLiteral("stat.mdb"),
             QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, StopAck, Compress, "
                            "CFreq, CBu) Values ('PRINTSRV', 0, 1, 0, 1, '%1', %2, 0)")
                 .arg(db::dateTimeToText(due), QLatin1String(c.stored)));
        monitor::Options o;
        o.dbFolder = env.dbFolder();
        o.machine = QStringLiteral("PRINTSRV");
        o.poll = 0.02;
        o.startDelay = 0;
        FakeSpooler spooler;
        QElapsedTimer t;
        t.start();
        QString next;
        monitor::Monitor m(
            o, spooler, [](monitor::Monitor::Level, const QString&) {},
            [&] {
                next = value(QStringLiteral("stat.mdb"), QStringLiteral("Select Compress from Services"));
                return next != db::dateTimeToText(due) || t.elapsed() > 5000;
            });
        m.run();
        EXPECT_EQ(next, db::dateTimeToText(due.addDays(c.days)));
    }
}

} // namespace
} // namespace tv
