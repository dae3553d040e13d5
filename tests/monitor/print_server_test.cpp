// The service's work in-process against a print server of the test's own on 127.0.0.1, which answers Get-Jobs
// with the jobs the test lists (newest first, a page as the request asks) and can be made slow: what a job, an
// answer or a server of the outside may do to the recording. Real waits, a few seconds at most.
#include "Monitor.h"
#include "MonitorDbTest.h"
#include "support/IppResponder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace tv {
namespace {

struct ServerJob {
    int id;
    int64_t finished;         // UTC seconds
    const char* user = "ann"; // nullptr: withheld
    std::string name = {};    // empty: "doc-<id>"
};

class PrintServerTest : public MonitorDbTest {
protected:
    void SetUp() override {
        MonitorDbTest::SetUp();
        exec(QStringLiteral("plog.mdb"),
             QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('Laser', -1, 1)"));
        exec(QStringLiteral("stat.mdb"), QStringLiteral("Insert into Services (MName, StartPending, StartAck, "
                                                        "StopPending, StopAck, RefreshPrinters) Values ('PRINTSRV', "
                                                        "0, 1, 0, 1, 0)"));
    }

    void add(const std::vector<ServerJob>& jobs) {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.insert(jobs_.end(), jobs.begin(), jobs.end());
    }
    // Runs the service until done() holds (asked at every look) or ms passed; false when it never held.
    bool runUntil(const std::function<bool()>& done, int ms = 8000, CupsLimits limits = {},
                  PrinterSpooler* spooler = nullptr) {
        CupsServer cups(server.server(), limits);
        FakeSpooler none;
        QElapsedTimer t;
        t.start();
        bool held = false;
        runMonitor(spooler ? *spooler : none, &cups, [&] {
            held = held || done();
            return held || t.elapsed() > ms;
        });
        return held;
    }
    QString jobs(const QString& what) { return value(QStringLiteral("plog.mdb"), what); }
    int64_t count() { return jobs(QStringLiteral("Select count(*) from PrintJobs")).toLongLong(); }
    QString logText() const { return log.join(QLatin1Char('\n')); }
    int logged(const QString& words) const { return int(log.filter(words).size()); }

    // Declared before the server, whose thread reads them.
    std::mutex mutex_;
    std::vector<ServerJob> jobs_;
    // The jobs newest first, as a scheduler lists them, from first-index on and no more than limit.
    IppResponder server{[this](ipp_t* request, ipp_t* response) {
        if (ippGetOperation(request) != IPP_OP_GET_JOBS)
            return;
        int first = 1, limit = INT_MAX;
        if (ipp_attribute_t* a = ippFindAttribute(request, "first-index", IPP_TAG_INTEGER))
            first = ippGetInteger(a, 0);
        if (ipp_attribute_t* a = ippFindAttribute(request, "limit", IPP_TAG_INTEGER))
            limit = ippGetInteger(a, 0);
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ServerJob> listed = jobs_;
        std::stable_sort(listed.begin(), listed.end(),
                         [](const ServerJob& a, const ServerJob& b) { return a.finished > b.finished; });
        for (int i = first - 1; i >= 0 && i < int(listed.size()) && i - (first - 1) < limit; ++i) {
            const ServerJob& j = listed[size_t(i)];
            ippAddSeparator(response);
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
            const QByteArray uuid =
                QStringLiteral("urn:uuid:%1-aaaa-bbbb-cccc-000000000000").arg(j.id, 8, 16, QLatin1Char('0')).toLatin1();
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, uuid.constData());
            const QByteArray name =
                j.name.empty() ? "doc-" + QByteArray::number(j.id) : QByteArray::fromStdString(j.name);
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, name.constData());
            if (j.user)
                ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, j.user);
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                         "ipp://localhost/printers/Laser");
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", int(j.finished));
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", 1);
        }
    }};
};

// One job dated in 2030, then jobs of today: the early one is recorded once and named once in the log, and it
// hides none of the others. A mark that an earlier run let such a job move is no longer in the way either.
TEST_F(PrintServerTest, AJobDatedAheadHidesNoJobAfterIt) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, 1900000000}});
    bool todayAdded = false;
    ASSERT_TRUE(runUntil([&] {
        if (!todayAdded && count() == 1) {
            todayAdded = true;
            add({{2, now - 5}, {3, now - 4}, {4, now - 3}, {5, now - 2}, {6, now - 1}});
        }
        return count() == 6 && server.requests > 8; // and a few passes more
    })) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("6"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QString::number(now - 1));
    EXPECT_EQ(logged(QStringLiteral("clock ran ahead: it dates print job 1 on Laser")), 1) << logText().toStdString();

    exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set JobMark = 1900000000"));
    add({{7, now}});
    log.clear();
    ASSERT_TRUE(runUntil([&] { return count() == 7; })) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("lies ahead of this machine's clock")), 1) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("7"));
}

// An owner sent as an empty name is the job's owner; only a name withheld altogether stops the recording (the
// rights the service lacks). A job whose row the database itself refuses is passed over, named once with the
// database's own reason, and the jobs after it come in.
TEST_F(PrintServerTest, OnlyAWithheldOwnerHoldsTheJobsAfterItBack) {
    exec(QStringLiteral("plog.mdb"), QStringLiteral("Create Trigger refuse Before Insert On PrintJobs When "
                                                    "new.DocName = 'refused' Begin Select Raise(Abort, 'refused by a "
                                                    "rule of the site'); End"));
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 50, ""}, {2, now - 40}, {3, now - 30, "bo", "refused"}, {4, now - 20, "cy"}});
    ASSERT_TRUE(runUntil([&] { return count() == 3 && server.requests > 8; })) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select group_concat(PrintUser || '/' || DocName, ' ') from (Select * from "
                                  "PrintJobs order by PTimeStamp)")),
              QStringLiteral("/doc-1 ann/doc-2 cy/doc-4"));
    EXPECT_EQ(logged(QStringLiteral("Print job 3 on Laser")), 1) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("cannot be recorded: refused by a rule of the site")), 1);
    EXPECT_EQ(logged(QStringLiteral("does not show who printed")), 0);

    add({{5, now - 10, nullptr}, {6, now}});
    log.clear();
    EXPECT_FALSE(runUntil([&] { return count() > 3; }, 1500));
    EXPECT_EQ(logged(QStringLiteral("does not show who printed job 5")), 1) << logText().toStdString();
}

// A print server that does not answer: the wait ends after the read timeout, both log lines say it timed out and
// name the server, and the next pass of a server that answers again records the job.
TEST_F(PrintServerTest, ASilentPrintServerTimesOutAndNamesItself) {
    exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set RefreshPrinters = 8 | 4"));
    add({{1, QDateTime::currentSecsSinceEpoch()}});
    server.delayMs = 60000;
    CupsLimits limits;
    limits.readSeconds = 0.5;
    CupsServer lister(server.server(), limits);
    monitor::CupsQueueSpooler spooler(lister);
    ASSERT_TRUE(runUntil(
        [&] {
            if (logged(QStringLiteral("print jobs could not be read")) > 0)
                server.delayMs = 0;
            return count() == 1;
        },
        8000, limits, &spooler))
        << logText().toStdString();
    const QString timedOut =
        QStringLiteral("(the print server %1 did not answer within 0.5 seconds (timed out))").arg(server.server());
    EXPECT_EQ(logged(QStringLiteral("The print jobs could not be read ") + timedOut), 1) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("The printers could not be listed ") + timedOut), 1);
    EXPECT_EQ(logged(QStringLiteral("Success")), 0);
}

// The answer to the stop comes within seconds while the print server holds a request (it would answer
// after a minute): a stop of the process, and the console's stop request in the row.
TEST_F(PrintServerTest, AStopIsAnsweredInTheMiddleOfARequest) {
    add({{1, QDateTime::currentSecsSinceEpoch()}});
    for (const bool byRequest : {false, true}) {
        SCOPED_TRACE(byRequest ? "stop request" : "stop of the process");
        exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set StopPending = 0, StopAck = 1"));
        server.delayMs = 0;
        QElapsedTimer sinceStop;
        int asked = 0;
        bool stopped = false;
        runUntil(
            [&] {
                const bool started = value(QStringLiteral("stat.mdb"),
                                           QStringLiteral("Select Shutdown from Services")) == QLatin1String("-1");
                if (started && asked == 0) {
                    server.delayMs = 60000;
                    asked = server.requests;
                }
                // A request is waiting for its answer: now the stop comes.
                if (asked > 0 && server.requests > asked && !sinceStop.isValid()) {
                    sinceStop.start();
                    if (byRequest)
                        exec(QStringLiteral("stat.mdb"),
                             QStringLiteral("Update Services set StopPending = 1, StopAck = 0"));
                }
                if (!sinceStop.isValid())
                    return false;
                stopped = !byRequest || value(QStringLiteral("stat.mdb"),
                                              QStringLiteral("Select StopAck from Services")) == QLatin1String("1");
                return stopped;
            },
            20000);
        ASSERT_TRUE(sinceStop.isValid()) << "no request was held";
        EXPECT_TRUE(stopped);
        EXPECT_LT(sinceStop.elapsed(), 5000); // well inside the 20 s of the handshake
        EXPECT_EQ(logged(QStringLiteral("could not be read")), 0) << logText().toStdString();
    }
}

// An answer beyond the limit is refused whole and the mark kept; the next readings ask for smaller pages until
// the jobs come, and a job that alone is beyond the limit is passed over, named in the log, without holding the
// others back.
TEST_F(PrintServerTest, AnOversizedAnswerIsRefusedAndTheJobsComeOnSmallerPages) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ServerJob> listed;
    for (int i = 1; i <= 20; ++i)
        listed.push_back({i, now - 100 + i});
    listed.push_back({21, now, "ann", std::string(3000, 'x')});
    add(listed);
    CupsLimits limits;
    limits.answerBytes = 2500;
    ASSERT_TRUE(runUntil([&] { return count() == 20; }, 15000, limits)) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(*) from PrintJobs where DocName like 'doc-%'")), QStringLiteral("20"));
    EXPECT_GE(logged(QStringLiteral("sent an answer of more than 2500 bytes; it was refused")), 1)
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("more than 2500 bytes for a single job; that job cannot be read and was passed "
                                    "over")),
              1);
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QString::number(now - 80));
}

} // namespace
} // namespace tv
