// The real spoolward recording the jobs of a real CUPS scheduler of the test's own, printed with lp. Real waits,
// a few seconds at most; skipped only where the scheduler cannot start.
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "platform/CupsJobs.h"
#include "platform/System.h"

#include "RealServiceTest.h"
#include "support/PrivateCups.h"

#include <QDateTime>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace tv {
namespace {

const QString kName = QStringLiteral("Tallyvane");
const QString kMachine = QStringLiteral("CUPSTEST");

class CupsRecordingTest : public RealServiceTest {
protected:
    void SetUp() override {
        cups.emplace(env.root() + QStringLiteral("cups/"));
        QString why;
        if (!cups->start(why))
            GTEST_SKIP() << "no private print server: " << why.toStdString();
        for (const auto& [queue, uri] :
             {std::pair{"pc1", "pagetest:/3"}, {"raw1", "nocount:/"}, {"off1", "pagetest:/1"}})
            ASSERT_TRUE(cups->addQueue(QString::fromLatin1(queue), QString::fromLatin1(uri), why)) << why.toStdString();
        useService(cups->server(), kMachine);
        MainConnection->execute(
            QStringLiteral("Insert into StartUp (MName, BPPASwitch, BPPADefault) values ('%1', 0, 65748)")
                .arg(kMachine));
    }
    void TearDown() override {
        RealServiceTest::TearDown();
        if (cups)
            cups->stop();
    }

    int print(const QString& queue, const QByteArray& data, const QString& user, const QStringList& options) {
        QString why;
        const int id = cups->print(queue, data, user, options, why);
        EXPECT_GT(id, 0) << why.toStdString();
        return id;
    }
    void startService() {
        StartBackendService(kName);
        ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("Shutdown")).toInt() == -1; }))
            << "Shutdown never reached -1";
    }
    int64_t count(const QString& where = QStringLiteral("1")) {
        return MainConnection->query(QStringLiteral("Select count(*) from PrintJobs where %1").arg(where)).getInt64(0);
    }
    QStringList rows() {
        QStringList out;
        for (db::Recordset rs = MainConnection->query(QStringLiteral(
                 "Select PrintUser, PrinterUsed, DocName, PagesPrinted, Color, PType, PSource, Res from PrintJobs "
                 "order by PTimeStamp, DocName"));
             !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cells << rs.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The service's log, where the machine has no system log.
    std::string logText() {
        QFile log(FallbackLogFile());
        return log.open(QIODevice::ReadOnly) ? "\n" + log.readAll().toStdString() : std::string();
    }

    std::optional<PrivateCups> cups;
};

TEST_F(CupsRecordingTest, RecordsEachFinishedJobOnceAcrossRestarts) {
    const QByteArray raw(300000, 'x'); // 293 KiB as the scheduler counts it

    // Printed before the first start: picked up at it.
    print(QStringLiteral("pc1"), "three pages\n", QStringLiteral("ann"),
          {QStringLiteral("-t"), QStringLiteral("Report one"), QStringLiteral("-n"), QStringLiteral("2"),
           QStringLiteral("-o"), QStringLiteral("print-color-mode=monochrome"), QStringLiteral("-o"),
           QStringLiteral("media=iso_a4_210x297mm"), QStringLiteral("-o"), QStringLiteral("printer-resolution=300dpi"),
           QStringLiteral("-o"), QStringLiteral("media-source=tray-2")});
    ASSERT_TRUE(cups->waitIdle());
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    // A first start: the Services row is new (RefreshPrinters Null), and the printers are in PrintCost by the time
    // the start counts as complete.
    startService();
    EXPECT_EQ(MainConnection
                  ->query(QStringLiteral("Select count(*) from PrintCost where PrinterName in ('pc1', "
                                         "'raw1', 'off1')"))
                  .getInt64(0),
              3);
    ASSERT_TRUE(waitFor([&] { return count() == 1; })) << "the job printed before the start was not recorded";
    {
        db::Recordset rs =
            MainConnection->query(QStringLiteral("Select UID, PDateTimeStamp, PTimeStamp from PrintJobs"));
        EXPECT_EQ(rs.getText(0).size(), 15);
        const QDateTime at = db::dateTimeFromText(rs.getText(1));
        ASSERT_TRUE(at.isValid()) << rs.getText(1).toStdString();
        EXPECT_LE(std::abs(at.toSecsSinceEpoch() - before), 30); // with its time of day
        EXPECT_EQ(rs.getInt64(2), at.toSecsSinceEpoch() + at.offsetFromUtc());
    }
    // 3 pages x 2 copies; monochrome, A4, tray 2, 300 x 300 dpi.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("ann|pc1|Report one|6|1|9|2|90000")});

    // A queue no longer monitored records nothing; a job without a page count counts one page with the switch off.
    MainConnection->execute(QStringLiteral("Update PrintCost set Monitored = 0 where PrinterName = 'off1'"));
    StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters = 13"));
    ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("RefreshPrinters")).toInt() == 9; }));
    print(QStringLiteral("off1"), "not counted\n", QStringLiteral("bo"), {QStringLiteral("-t"), QStringLiteral("Off")});
    print(QStringLiteral("raw1"), raw, QStringLiteral("cy"), {QStringLiteral("-t"), QStringLiteral("Raw one")});
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("PrinterUsed = 'raw1'")) == 1; }));
    EXPECT_EQ(count(QStringLiteral("PrinterUsed = 'off1'")), 0);
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select PagesPrinted from PrintJobs where PrinterUsed = 'raw1'"))
                  .getInt64(0),
              1);

    // Stopped: jobs printed meanwhile arrive after the next start, the earlier ones are not written again, and
    // the approximation switched on meanwhile applies to the new job without a page count.
    StopBackendService(kName);
    MainConnection->execute(QStringLiteral("Update StartUp set BPPASwitch = 1 where MName = '%1'").arg(kMachine));
    MainConnection->execute(QStringLiteral("Update BPPA set BytesPerPage = 100000 where PrinterName = 'raw1'"));
    print(QStringLiteral("pc1"), "while stopped\n", QStringLiteral("dan"),
          {QStringLiteral("-t"), QStringLiteral("Two")});
    print(QStringLiteral("raw1"), raw, QStringLiteral("cy"),
          {QStringLiteral("-t"), QStringLiteral("Raw two"), QStringLiteral("-n"), QStringLiteral("2")});
    ASSERT_TRUE(cups->waitIdle());
    startService();
    ASSERT_TRUE(waitFor([&] { return count() == 4; })) << rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("JobMark")).toLongLong() >= before; }));
    // Further passes write nothing twice.
    QThread::msleep(1000);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0), 4);
    const QStringList all = rows();
    EXPECT_TRUE(all.contains(QStringLiteral("dan|pc1|Two|3|1|0|7|0"))) << all.join(QLatin1Char('\n')).toStdString();
    // 300032 bytes at 100000 a page, times 2 copies.
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select PagesPrinted from PrintJobs where DocName = 'Raw two'"))
                  .getInt64(0),
              6);
}

// A finished job printed again from the scheduler's history keeps its id and uuid; each printing is a row of its
// own with the pages it added, while the service runs and while it is stopped, and nothing is written twice.
TEST_F(CupsRecordingTest, EachPrintingOfAJobPrintedAgainIsRecordedOnce) {
    startService();
    int ids[3] = {};
    for (int i = 0; i < 3; ++i)
        ids[i] = print(QStringLiteral("pc1"), "three pages\n", QStringLiteral("ann"),
                       {QStringLiteral("-t"), QStringLiteral("Job %1").arg(i + 1)});
    ASSERT_TRUE(cups->waitIdle());
    ASSERT_TRUE(waitFor([&] { return count() == 3; })) << rows().join(QLatin1Char('\n')).toStdString();
    auto reprint = [&](int id) {
        QString why;
        ASSERT_TRUE(cups->reprint(QStringLiteral("pc1"), id, why)) << why.toStdString();
        ASSERT_TRUE(cups->waitIdle());
    };
    auto pagesOf = [&](const QString& doc) {
        return MainConnection
            ->query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = '%1'").arg(doc))
            .getInt64(0);
    };
    // While the service runs.
    reprint(ids[1]);
    ASSERT_TRUE(waitFor([&] { return count() == 4; })) << rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0), 4);
    EXPECT_EQ(pagesOf(QStringLiteral("Job 2")), 6);
    // Started again: nothing twice.
    StopBackendService(kName);
    startService();
    QThread::msleep(1000);
    EXPECT_EQ(count(), 4);
    // While it is stopped: recorded at its next start.
    StopBackendService(kName);
    reprint(ids[2]);
    startService();
    ASSERT_TRUE(waitFor([&] { return count() == 5; }))
        << rows().join(QLatin1Char('\n')).toStdString() << logText()
        << servicesValue(QStringLiteral("JobCursor")).toString().toStdString();
    EXPECT_EQ(pagesOf(QStringLiteral("Job 3")), 6);
    // A reprint of a reprint.
    reprint(ids[1]);
    ASSERT_TRUE(waitFor([&] { return count() == 6; })) << rows().join(QLatin1Char('\n')).toStdString();
    QThread::msleep(1000);
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0), 6);
    EXPECT_EQ(pagesOf(QStringLiteral("Job 1")), 3);
    EXPECT_EQ(pagesOf(QStringLiteral("Job 2")), 9);
    EXPECT_EQ(pagesOf(QStringLiteral("Job 3")), 6);
    // The log names each reprint and nothing removed (where the machine has no system log, its lines are in the
    // file).
    QFile log(FallbackLogFile());
    if (log.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_EQ(text.count(QStringLiteral("was printed again")), 3) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("removed from the print server"))) << text.toStdString();
    }
}

// Where the scheduler's count of a job does not grow with a printing, the printing is still charged what it
// printed: a printer that reports its page total, two printings while the service is stopped, and three after the
// scheduler was killed once reprints were read. A row each, nothing named removed, no key twice.
TEST_F(CupsRecordingTest, EachPrintingIsChargedWhereTheCountDoesNotGrow) {
    QString why;
    ASSERT_TRUE(cups->addQueue(QStringLiteral("tot1"), QStringLiteral("pagetest:/total3"), why)) << why.toStdString();
    startService();
    const int total = print(QStringLiteral("tot1"), "three pages\n", QStringLiteral("ann"),
                            {QStringLiteral("-t"), QStringLiteral("Total")});
    const int counted = print(QStringLiteral("pc1"), "three pages\n", QStringLiteral("ann"),
                              {QStringLiteral("-t"), QStringLiteral("Counted")});
    ASSERT_TRUE(cups->waitIdle());
    ASSERT_TRUE(waitFor([&] { return count() == 2; })) << rows().join(QLatin1Char('\n')).toStdString();
    // A printing in the second of the one before is that printing as far as the times tell: a second apart.
    auto reprint = [&](const QString& queue, int id) {
        QThread::msleep(1100);
        ASSERT_TRUE(cups->reprint(queue, id, why)) << why.toStdString();
        ASSERT_TRUE(cups->waitIdle());
    };
    auto pagesOf = [&](const QString& doc) {
        return MainConnection
            ->query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = '%1'").arg(doc))
            .getInt64(0);
    };
    auto cursor = [&] { return servicesValue(QStringLiteral("JobCursor")).toString(); };
    ASSERT_TRUE(waitFor([&] { return cursor().contains(QStringLiteral(" subscription=")); })) << cursor().toStdString();
    // The printer's total stays 3.
    reprint(QStringLiteral("tot1"), total);
    ASSERT_TRUE(waitFor([&] { return count() == 3; })) << rows().join(QLatin1Char('\n')).toStdString() << logText();
    EXPECT_EQ(pagesOf(QStringLiteral("Total")), 6);
    // Two printings while the service is stopped: two rows at its start.
    StopBackendService(kName);
    reprint(QStringLiteral("pc1"), counted);
    reprint(QStringLiteral("pc1"), counted);
    startService();
    ASSERT_TRUE(waitFor([&] { return count() == 5; }))
        << rows().join(QLatin1Char('\n')).toStdString() << logText()
        << servicesValue(QStringLiteral("JobCursor")).toString().toStdString();
    EXPECT_EQ(pagesOf(QStringLiteral("Counted")), 9);
    ASSERT_TRUE(waitFor([&] { return cursor().contains(QStringLiteral(" report=")); })) << cursor().toStdString();
    // Printed again and read; the scheduler (saving 2 seconds after a change here, not 30) saves the job, and is
    // killed. Three printings after it.
    QThread::msleep(2500);
    reprint(QStringLiteral("pc1"), counted);
    ASSERT_TRUE(waitFor([&] { return count() == 6; })) << rows().join(QLatin1Char('\n')).toStdString();
    QThread::msleep(3000);
    ASSERT_TRUE(cups->killAndStart(why)) << why.toStdString();
    // The service has taken the report of the scheduler's start (of no job).
    ASSERT_TRUE(waitFor([&] { return cursor().contains(QStringLiteral(" report=0@")); })) << cursor().toStdString();
    for (int i = 0; i < 3; ++i)
        reprint(QStringLiteral("pc1"), counted);
    ASSERT_TRUE(waitFor([&] { return count() == 9; }))
        << rows().join(QLatin1Char('\n')).toStdString() << logText() << cursor().toStdString();
    QThread::msleep(1000);
    EXPECT_EQ(count(), 9);
    EXPECT_EQ(pagesOf(QStringLiteral("Counted")), 21) << rows().join(QLatin1Char('\n')).toStdString() << logText();
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0), 9);
    QFile log(FallbackLogFile());
    if (log.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_FALSE(text.contains(QStringLiteral("removed from the print server"))) << text.toStdString();
    }
}

// A printer that reports its page total keeps doing so whatever happened to the scheduler or the subscription, and
// its reprints are charged the 3 pages the page log counts: after an administrator cancelled the service's
// subscription, and after the scheduler was killed well after the subscription was made (its reports numbered
// again from where it last saved them). A row each, no key twice.
class CupsTotalTest : public CupsRecordingTest {
protected:
    void SetUp() override {
        CupsRecordingTest::SetUp();
        if (IsSkipped())
            return;
        QString why;
        ASSERT_TRUE(cups->addQueue(QStringLiteral("tot1"), QStringLiteral("pagetest:/total3"), why))
            << why.toStdString();
        startService();
        total = print(QStringLiteral("tot1"), "three pages\n", QStringLiteral("ann"),
                      {QStringLiteral("-t"), QStringLiteral("Total")});
        ASSERT_TRUE(cups->waitIdle());
        ASSERT_TRUE(waitFor([&] { return count() == 1; })) << rows().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(waitFor([&] { return subscription() > 0; })) << cursor().toStdString();
    }
    QString cursor() { return servicesValue(QStringLiteral("JobCursor")).toString(); }
    int subscription() {
        static const QRegularExpression number(QStringLiteral(" subscription=(\\d+)"));
        return number.match(cursor()).captured(1).toInt();
    }
    // The printings the page log counts.
    int printed() { return int(cups->pageLog().filter(QStringLiteral(" total 3 ")).size()); }
    // Printed again a second after the printing before, and every printing so far recorded.
    void reprinted() {
        QString why;
        QThread::msleep(1100);
        ASSERT_TRUE(cups->reprint(QStringLiteral("tot1"), total, why)) << why.toStdString();
        ASSERT_TRUE(cups->waitIdle());
        ASSERT_TRUE(waitFor([&] { return count() == printed(); }))
            << rows().join(QLatin1Char('\n')).toStdString() << logText() << cursor().toStdString();
    }
    // Cancelled as an administrator would; the service makes another.
    void cancelled() {
        QString why;
        const int before = subscription();
        ASSERT_TRUE(cups->cancelSubscription(before, why)) << why.toStdString();
        ASSERT_TRUE(waitFor([&] { return subscription() > 0 && subscription() != before; })) << logText();
    }
    // Each printing the page log counts a row of 3 pages, no key twice. (A scheduler killed right after a printing
    // may print the job once more when it starts again: it saved the job late too.)
    void eachPrintingCharged(int atLeast) {
        QThread::msleep(1000);
        const int printings = printed();
        EXPECT_GE(printings, atLeast) << cups->pageLog().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(count(), printings) << rows().join(QLatin1Char('\n')).toStdString() << logText();
        EXPECT_EQ(
            MainConnection->query(QStringLiteral("Select count(*) from PrintJobs where PagesPrinted = 3")).getInt64(0),
            printings)
            << rows().join(QLatin1Char('\n')).toStdString() << logText();
        EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0),
                  printings);
        const std::string log = logText();
        EXPECT_EQ(log.find("no row is recorded"), std::string::npos) << log;
    }
    int total = 0;
};

TEST_F(CupsTotalTest, AfterACancelAndAKillEachReprintIsCharged) {
    cancelled();
    reprinted();
    reprinted();
    // The scheduler saves 2 seconds after a change here, not 30: killed right after a report, it numbers its
    // reports again from where it last saved them.
    QThread::msleep(2500);
    reprinted();
    QString why;
    ASSERT_TRUE(cups->killAndStart(why)) << why.toStdString();
    ASSERT_TRUE(waitFor([&] { return cursor().contains(QLatin1Char('!')); })) << cursor().toStdString() << logText();
    reprinted();
    reprinted();
    eachPrintingCharged(6);
}

// Killed right after the service made a subscription, the scheduler forgets it, and another client subscribing first
// gets its number. The service leaves that one to the client, makes its own, and the reprints after are charged.
TEST_F(CupsTotalTest, AfterAnotherClientGotTheServicesNumberEachReprintIsCharged) {
    reprinted();
    cancelled();
    const int made = subscription();
    StopBackendService(kName);
    QString why;
    ASSERT_TRUE(cups->killAndStart(why)) << why.toStdString();
    ASSERT_EQ(cups->subscribe("someone else", true, why), made) << why.toStdString() << " (killed too late?)";
    startService();
    ASSERT_TRUE(waitFor([&] { return subscription() > 0 && subscription() != made; })) << cursor().toStdString();
    EXPECT_NE(logText().find("is another client's"), std::string::npos) << logText();
    reprinted();
    reprinted();
    eachPrintingCharged(4);
}

// Two printings of one job that end in one second (a reprint issued as soon as the one before completed) are two
// rows, each with the pages the page log counts for it.
TEST_F(CupsRecordingTest, TwoPrintingsOfOneJobInOneSecondAreTwoRows) {
    QString why;
    startService();
    const int job = print(QStringLiteral("pc1"), "three pages\n", QStringLiteral("ann"),
                          {QStringLiteral("-t"), QStringLiteral("Twice")});
    ASSERT_TRUE(cups->waitIdle());
    ASSERT_TRUE(waitFor([&] { return count() == 1; })) << rows().join(QLatin1Char('\n')).toStdString();
    // The seconds of the job's printings, from the page log: a line each, with the job's count after it.
    auto printingSeconds = [&] {
        QStringList seconds;
        static const QRegularExpression line(QStringLiteral("^pc1 \\S+ %1 \\[([^\\]]+)\\] total ").arg(job));
        for (const QString& l : cups->pageLog())
            if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
                seconds << m.captured(1);
        return seconds;
    };
    int printings = 1;
    bool oneSecond = false;
    for (int attempt = 0; attempt < 5 && !oneSecond; ++attempt) {
        StopBackendService(kName);
        ASSERT_TRUE(cups->reprint(QStringLiteral("pc1"), job, why)) << why.toStdString();
        // Again as soon as the scheduler takes it: once the printing before completed.
        QElapsedTimer t;
        t.start();
        while (!cups->reprint(QStringLiteral("pc1"), job, why) && t.elapsed() < 5000)
            ;
        ASSERT_TRUE(cups->waitIdle());
        printings += 2;
        const QStringList seconds = printingSeconds();
        ASSERT_EQ(seconds.size(), printings) << cups->pageLog().join(QLatin1Char('\n')).toStdString();
        oneSecond = seconds[printings - 1] == seconds[printings - 2];
        startService();
        ASSERT_TRUE(waitFor([&] { return count() == printings; }, 10000))
            << rows().join(QLatin1Char('\n')).toStdString() << logText();
    }
    ASSERT_TRUE(oneSecond) << "no two printings ended in one second";
    QThread::msleep(1000);
    EXPECT_EQ(count(), printings);
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs")).getInt64(0),
              3 * printings);
    EXPECT_EQ(
        MainConnection->query(QStringLiteral("Select count(*) from PrintJobs where PagesPrinted <> 3")).getInt64(0), 0)
        << rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(MainConnection->query(QStringLiteral("Select count(distinct UID) from PrintJobs")).getInt64(0),
              printings);
}

} // namespace
} // namespace tv
