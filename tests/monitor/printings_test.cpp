// Each printing of a job its row and its pages, read from a scheduler of the test's own and recorded by the service's
// own reading and recorder: on a printer that counts pages and on one that reports its page total, after nothing, a
// kill long after the last printing or right after one, a subscription cancelled by an administrator, another
// client given the service's number, and a scheduler that keeps no reports; for a printing again, one cancelled with
// and without pages, two in one second, and one whose report is read twice.
#include "JobIntake.h"
#include "JobRecorder.h"
#include "MonitorDbTest.h"
#include "platform/CupsJobs.h"
#include "support/ScriptedScheduler.h"

#include <QStringList>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <vector>

namespace tv {
namespace {

enum class Printer { Pages, Total };
enum class Before { Nothing, KillLongAfter, KillSoonAfter, Cancelled, AnotherClient, NoneKept };
enum class Then { Again, CancelledEmpty, CancelledWithPages, TwoInOneSecond, ReadTwice };

class PrintingsTest : public MonitorDbTest {
protected:
    void SetUp() override {
        MonitorDbTest::SetUp();
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('Laser', -1, 1)"));
    }

    // The pages of the job's rows, in the order they ended; and what the log said.
    struct Outcome {
        std::vector<int64_t> rows;
        QStringList log;
    };
    Outcome run(Printer printer, Before before, Then then) {
        plog.execute(QStringLiteral("Delete from PrintJobs"));
        ScriptedScheduler scheduler;
        int64_t now = 1768000000;
        scheduler.clock = [&] { return now; };
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"));
        monitor::JobRecorder recorder(plog);
        recorder.loadPrinters(QStringLiteral("PRINTSRV"));
        Outcome out;
        int64_t mark = 0;
        QString cursor;
        bool keepCursor = true;
        monitor::JobIntake::Hooks hooks;
        hooks.log = [&](monitor::LogLevel, const QString& text) { out.log << text; };
        hooks.writeMark = [&](int64_t m) { mark = m; };
        hooks.writeCursor = [&](const QString& c) {
            if (keepCursor)
                cursor = c;
        };
        hooks.stopWanted = [] { return false; };
        hooks.retrievePrinters = [] { return false; };
        monitor::JobIntake intake(server, std::move(hooks));
        auto readings = [&](int n = 4) {
            for (int i = 0; i < n; ++i) {
                ++now;
                intake.run(recorder, mark, cursor, false);
            }
        };
        const int pages = 3;
        int count = pages; // the scheduler's count of the job
        auto printed = [&](int state, int added) {
            ASSERT_TRUE(scheduler.restart(1, false));
            count = printer == Printer::Total ? added : count + added;
            ASSERT_TRUE(scheduler.end(1, now, state, count));
        };
        ScriptedJob job{1, now - 100};
        job.impressions = job.printing = pages;
        job.created = now - 101;
        scheduler.add({job});
        readings();
        switch (before) {
        case Before::Nothing:
            break;
        case Before::KillLongAfter:
            now += 600;
            scheduler.killScheduler();
            readings();
            break;
        case Before::KillSoonAfter:
            now += 100;
            printed(IPP_JSTATE_COMPLETED, pages);
            readings();
            now += 5;
            scheduler.killScheduler(); // its count goes back to what it was 30 s before
            count = pages;
            readings();
            break;
        case Before::Cancelled: {
            // As an administrator would.
            CupsTransport admin(scheduler.server(), CupsLimits());
            CupsExchange x;
            ipp_t* r = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
            ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
            ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
            ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                          scheduler.subscriptions().front());
            ippDelete(admin.ask(r, x));
            EXPECT_TRUE(scheduler.subscriptions().empty()) << x.error.toStdString();
            readings();
            break;
        }
        case Before::AnotherClient: {
            const std::vector<int> ours = scheduler.subscriptions();
            scheduler.killScheduler(); // within 30 s of its making: it forgets it
            EXPECT_EQ(scheduler.subscribeOther("someone else", true), ours.front());
            // A job that finishes shows the service whose subscription it reads.
            ScriptedJob other{2, ++now};
            scheduler.add({other});
            readings();
            EXPECT_NE(scheduler.subscriptions().back(), ours.front());
            break;
        }
        case Before::NoneKept:
            scheduler.maxEvents = 0;
            scheduler.restartScheduler();
            readings();
            break;
        }
        now += 60;
        switch (then) {
        case Then::Again:
            printed(IPP_JSTATE_COMPLETED, pages);
            break;
        case Then::CancelledEmpty:
            printed(IPP_JSTATE_CANCELED, 0);
            break;
        case Then::CancelledWithPages:
            printed(IPP_JSTATE_ABORTED, 2);
            break;
        case Then::TwoInOneSecond:
            printed(IPP_JSTATE_COMPLETED, pages);
            printed(IPP_JSTATE_COMPLETED, pages);
            break;
        case Then::ReadTwice:
            printed(IPP_JSTATE_COMPLETED, pages);
            keepCursor = false; // recorded, and the cursor is not stored (a stop in between)
            readings(1);
            keepCursor = true;
            break;
        }
        readings();
        for (db::Recordset rs = plog.query(QStringLiteral(
                 "Select PagesPrinted from PrintJobs where DocName = 'doc-1' order by PDateTimeStamp, rowid"));
             !rs.eof(); rs.moveNext())
            out.rows.push_back(rs.getInt64(0));
        return out;
    }

    db::Connection plog;
};

TEST_F(PrintingsTest, EachPrintingIsARowWithThePagesItPrinted) {
    using R = std::vector<int64_t>;
    struct Case {
        Printer printer;
        Before before;
        Then then;
        R rows;
    };
    std::vector<Case> cases;
    for (const Printer p : {Printer::Pages, Printer::Total})
        for (const Before b : {Before::Nothing, Before::KillLongAfter, Before::KillSoonAfter, Before::Cancelled,
                               Before::AnotherClient, Before::NoneKept}) {
            R base = b == Before::KillSoonAfter ? R{3, 3} : R{3};
            auto with = [&](R more) {
                R r = base;
                // A scheduler that keeps no reports shows no printing again.
                if (b != Before::NoneKept)
                    r.insert(r.end(), more.begin(), more.end());
                return r;
            };
            cases.push_back({p, b, Then::Again, with({3})});
            cases.push_back({p, b, Then::CancelledEmpty, with({})});
            cases.push_back({p, b, Then::CancelledWithPages, with({2})});
            cases.push_back({p, b, Then::TwoInOneSecond, with({3, 3})});
            cases.push_back({p, b, Then::ReadTwice, with({3})});
        }
    const char* printers[] = {"pages", "total"};
    const char* befores[] = {"nothing",  "a kill long after", "a kill soon after",
                             "a cancel", "another client",    "none kept"};
    const char* thens[] = {"again", "cancelled empty", "cancelled with pages", "two in one second", "read twice"};
    auto text = [](const R& rows) {
        QStringList t;
        for (const int64_t n : rows)
            t << QString::number(n);
        return t.join(QLatin1Char(' ')).toStdString();
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.printer, c.before, c.then);
        EXPECT_EQ(text(o.rows), text(c.rows))
            << printers[int(c.printer)] << ", " << befores[int(c.before)] << ", " << thens[int(c.then)] << ":\n"
            << o.log.join(QLatin1Char('\n')).toStdString();
        // No printing is called uncharged.
        EXPECT_TRUE(o.log.filter(QStringLiteral("no row is recorded")).isEmpty())
            << printers[int(c.printer)] << ", " << befores[int(c.before)] << ", " << thens[int(c.then)] << ":\n"
            << o.log.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace tv
