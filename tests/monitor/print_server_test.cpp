// The service's work in-process against a print server of the test's own on 127.0.0.1, which lists its jobs as a
// CUPS scheduler does and can be made slow, cap its answers, send answers that cannot be decoded, or change its jobs
// between two answers: what a job, an answer or a server of the outside may do to the recording. Real waits, a few
// seconds at most (one test waits out two 6-second silences).
#include "Monitor.h"
#include "MonitorDbTest.h"
#include "support/ScriptedScheduler.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace tv {
namespace {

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

    void add(const std::vector<ScriptedJob>& jobs) { server.add(jobs); }
    void finish(int id, int64_t at) { server.finish(id, at); }
    // Runs the service until done() holds (asked at every look) or ms passed; false when it never held.
    // The print server is read through cups when given (it then keeps what it learnt from run to run).
    bool runUntil(const std::function<bool()>& done, int ms = 8000, CupsLimits limits = {},
                  PrinterSpooler* spooler = nullptr, CupsServer* cups = nullptr) {
        CupsServer own(server.server(), limits);
        FakeSpooler none;
        QElapsedTimer t;
        t.start();
        bool held = false;
        runMonitor(spooler ? *spooler : none, cups ? cups : &own, [&] {
            held = held || done();
            return held || t.elapsed() > ms;
        });
        return held;
    }
    // Starts again from an empty print server and an empty PrintJobs.
    void startOver() {
        exec(QStringLiteral("plog.mdb"), QStringLiteral("Delete from PrintJobs"));
        exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set JobMark = 0, JobCursor = null"));
        server.clear();
        server.afterAnswer = nullptr;
        server.answerJobs = INT_MAX;
        server.getJobs = 0;
        log.clear();
    }
    QString jobs(const QString& what) { return value(QStringLiteral("plog.mdb"), what); }
    int64_t count() { return jobs(QStringLiteral("Select count(*) from PrintJobs")).toLongLong(); }
    int64_t distinct() { return jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")).toLongLong(); }
    QString logText() const { return log.join(QLatin1Char('\n')); }
    int logged(const QString& words) const { return int(log.filter(words).size()); }

    ScriptedScheduler server;
};

// Two jobs dated in 2030, then jobs of today: the early ones are recorded once and each named once in the log, and
// they hide none of the others. A mark that an earlier run let such a job move is no longer in the way either.
TEST_F(PrintServerTest, AJobDatedAheadHidesNoJobAfterIt) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, 1900000000}, {2, 1900000100}});
    bool todayAdded = false;
    ASSERT_TRUE(runUntil([&] {
        if (!todayAdded && count() == 2) {
            todayAdded = true;
            add({{3, now - 5}, {4, now - 4}, {5, now - 3}, {6, now - 2}, {7, now - 1}});
        }
        return count() == 7 && server.requests() > 8; // and a few passes more
    })) << logText().toStdString();
    EXPECT_EQ(distinct(), 7);
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QString::number(now - 1));
    EXPECT_EQ(logged(QStringLiteral("clock ran ahead: it dates print job 1 on Laser")), 1) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("clock ran ahead: it dates print job 2 on Laser")), 1) << logText().toStdString();

    exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set JobMark = 1900000000"));
    add({{8, now}});
    log.clear();
    ASSERT_TRUE(runUntil([&] { return count() == 8; })) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("lies ahead of this machine's clock")), 1) << logText().toStdString();
    EXPECT_EQ(distinct(), 8);
}

// A finished job without a time of completion is recorded at the best time it has, and named once; one that carries
// no time at all (all 0, or below 0) is passed over and named once; the jobs after them come in.
TEST_F(PrintServerTest, AJobWithoutATimeOfCompletionIsDatedByTheBestTimeItHas) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    ScriptedJob processed{1, 0}, none{2, 0}, negative{3, 0};
    processed.state = none.state = negative.state = IPP_JSTATE_COMPLETED;
    processed.created = now - 30;
    processed.processing = now - 20;
    none.created = 0;
    negative.created = -5;
    add({processed, none, negative, {4, now - 10}});
    ASSERT_TRUE(runUntil([&] { return count() == 2 && server.getJobs > 10; })) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select PTimeStamp from PrintJobs where DocName = 'doc-1'")),
              QString::number(monitor::LocalStampOf(now - 20).seconds));
    EXPECT_EQ(logged(QStringLiteral("Print job 1 on Laser carries no time of completion; it is recorded at its time of "
                                    "processing")),
              1)
        << logText().toStdString();
    for (int id : {2, 3})
        EXPECT_EQ(logged(QStringLiteral("Print job %1 on Laser, cannot be read: it carries no time of completion, "
                                        "processing or creation. It was passed over")
                             .arg(id)),
                  1)
            << logText().toStdString();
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
    ASSERT_TRUE(runUntil([&] { return count() == 3 && server.requests() > 8; })) << logText().toStdString();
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
    server.responder().delayMs = 60000;
    CupsLimits limits;
    limits.readSeconds = 0.5;
    CupsServer lister(server.server(), limits);
    monitor::CupsQueueSpooler spooler(lister);
    ASSERT_TRUE(runUntil(
        [&] {
            if (logged(QStringLiteral("print jobs could not be read")) > 0)
                server.responder().delayMs = 0;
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
        server.responder().delayMs = 0;
        QElapsedTimer sinceStop;
        int asked = 0;
        bool stopped = false;
        runUntil(
            [&] {
                const bool started = value(QStringLiteral("stat.mdb"),
                                           QStringLiteral("Select Shutdown from Services")) == QLatin1String("-1");
                if (started && asked == 0) {
                    server.responder().delayMs = 60000;
                    asked = server.requests();
                }
                // A request is waiting for its answer: now the stop comes.
                if (asked > 0 && server.requests() > asked && !sinceStop.isValid()) {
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

// A job passed over in a reading that a stop then broke off is named all the same: the next reading knows it
// already and would not name it.
TEST_F(PrintServerTest, AJobPassedOverBeforeAStopIsNamed) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 10, "ann", std::string(3000, 'x')}, {2, now - 5}});
    CupsLimits limits;
    limits.answerBytes = 2500;
    // Job 1 alone, refused for its size, then named: the request after that waits until the stop.
    int alone = 0;
    server.afterAnswer = [&](int) {
        if (alone >= 2)
            server.responder().delayMs = 60000;
        if (server.lastAnswer() == std::vector<int>{1})
            ++alone;
    };
    bool stopAsked = false;
    runUntil(
        [&] {
            if (!stopAsked && server.responder().delayMs > 0) {
                stopAsked = true;
                exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set StopPending = 1, StopAck = 0"));
            }
            return stopAsked && value(QStringLiteral("stat.mdb"), QStringLiteral("Select StopAck from Services")) ==
                                    QLatin1String("1");
        },
        20000, limits);
    server.afterAnswer = nullptr;
    server.responder().delayMs = 0;
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(logged(QStringLiteral("Print job 1 on Laser")), 1) << logText().toStdString();
    EXPECT_EQ(count(), 0);
}

// A stored place of the reading that no reading could have left is thrown away with one line, and the jobs are
// read as at a first start: the jobs since the mark are recorded, none twice.
TEST_F(PrintServerTest, AnImplausibleStoredCursorIsThrownAwayWithOneLine) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 20}, {2, now - 10}});
    for (const char* stored : {"next=90000", "next=20000000 anchors=19999999:ab follow=1-10000000"}) {
        SCOPED_TRACE(stored);
        exec(QStringLiteral("plog.mdb"), QStringLiteral("Delete from PrintJobs"));
        exec(QStringLiteral("stat.mdb"),
             QStringLiteral("Update Services set JobMark = 0, JobCursor = '%1'").arg(QLatin1String(stored)));
        log.clear();
        ASSERT_TRUE(runUntil([&] { return count() == 2; })) << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("Where the reading of the print jobs stood (JobCursor in the Services row) "
                                        "cannot be used")),
                  1)
            << logText().toStdString();
        EXPECT_TRUE(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobCursor from Services"))
                        .startsWith(QStringLiteral("next=3 ")));
    }
}

// An answer beyond the limit is refused whole; the reading asks for smaller pages until the jobs come, and the
// newest job, alone beyond the limit, is passed over, named in the log, without holding the others back.
TEST_F(PrintServerTest, AnOversizedAnswerIsRefusedAndTheJobsComeOnSmallerPages) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 20; ++i)
        listed.push_back({i, now - 100 + i});
    listed.push_back({21, now, "ann", std::string(3000, 'x')});
    add(listed);
    CupsLimits limits;
    limits.answerBytes = 2500;
    ASSERT_TRUE(runUntil([&] { return count() == 20; }, 15000, limits)) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(*) from PrintJobs where DocName like 'doc-%'")), QStringLiteral("20"));
    EXPECT_EQ(logged(QStringLiteral("Print job 21 on Laser, finished %1, cannot be read: the print server %2 sent "
                                    "more than 2500 bytes for it. It was passed over")
                         .arg(QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate), server.server())),
              1)
        << logText().toStdString();
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QString::number(now - 80));
}

// Eleven jobs, some unreadable by themselves (too big for any answer, or sent in an answer that cannot be decoded
// although the server names them): the jobs on either side are recorded, and so are the jobs printed later. Each
// unreadable job is named once by its own line: two side by side give two, and the newest keeps its one line when
// newer jobs are listed above it. One whose answer cannot be decoded is passed over at the second reading that
// finds it so.
TEST_F(PrintServerTest, AJobThatCannotBeReadHidesNoJobOnEitherSide) {
    struct Case {
        const char* name;
        std::vector<int> unreadable;
        bool garbled;
    };
    const Case cases[] = {
        {"the sixth too big", {6}, false},           {"the sixth cannot be decoded", {6}, true},
        {"two side by side too big", {5, 6}, false}, {"two side by side cannot be decoded", {5, 6}, true},
        {"the newest too big", {11}, false},         {"the newest cannot be decoded", {11}, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        startOver();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        std::vector<ScriptedJob> listed;
        for (int i = 1; i <= 11; ++i)
            listed.push_back({i, now - 100 + i});
        for (int id : k.unreadable) {
            listed[size_t(id - 1)].name = k.garbled ? std::string() : std::string(3000, 'x');
            listed[size_t(id - 1)].garbled = k.garbled;
        }
        add(listed);
        CupsLimits limits;
        limits.answerBytes = 2500;
        const int readable = 11 - int(k.unreadable.size());
        bool laterAdded = false;
        int seen = 0;
        ASSERT_TRUE(runUntil(
            [&] {
                if (!laterAdded && count() == readable) {
                    laterAdded = true;
                    add({{12, now - 5}, {13, now - 4}});
                    seen = server.requests();
                }
                return count() == readable + 2 && server.requests() > seen + 20;
            },
            15000, limits))
            << logText().toStdString();
        EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QString::number(readable + 2));
        EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
                  QString::number(now - 4));
        for (int id : k.unreadable) {
            const QString named =
                QStringLiteral("Print job %1 on Laser, finished %2, cannot be read: ")
                    .arg(id)
                    .arg(QDateTime::fromSecsSinceEpoch(now - 100 + id, Qt::UTC).toString(Qt::ISODate)) +
                (k.garbled
                     ? QStringLiteral("its answer cannot be decoded")
                     : QStringLiteral("the print server %1 sent more than 2500 bytes for it").arg(server.server()));
            EXPECT_EQ(logged(named), 1) << id << "\n" << logText().toStdString();
        }
        EXPECT_EQ(logged(QStringLiteral("passed over")), int(k.unreadable.size())) << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("cannot be read (")), 0) << logText().toStdString();
    }
}

// A print server whose answers break from a job on (forty jobs, answers of ten, every answer that holds a job past
// the tenth cut 50 bytes short under an HTTP length that matches), for a while, then mended. While broken, a
// reading records the jobs it read, passes nothing over, goes no further, and costs a bounded number of requests;
// the log says so once, and once when the answers can be read again. Then every job is recorded once, across
// restarts of the service.
TEST_F(PrintServerTest, APrintServerWhoseAnswersBreakLosesNoJob) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 40; ++i)
        listed.push_back({i, now - 100 + i});
    add(listed);
    auto breakAnswers = [&](bool broken) {
        server.answerJobs = 10;
        server.brokenFrom = broken ? 11 : 0;
    };
    breakAnswers(true);

    // One reading of its own: it fails as the server's fault, passes nothing over, and its requests are few.
    {
        CupsServer cups(server.server());
        for (int reading = 0; reading < 3; ++reading) {
            const int before = server.requests();
            CupsReading found;
            EXPECT_FALSE(cups.readFinishedJobs(found));
            EXPECT_TRUE(cups.answersBroken());
            EXPECT_TRUE(found.passedOver.empty());
            EXPECT_EQ(found.jobs.size(), reading == 0 ? 10u : 0u); // the next go on after the tenth
            EXPECT_EQ(found.cursor.next, 11);
            EXPECT_LE(server.requests() - before, 24) << reading;
            EXPECT_TRUE(cups.error().startsWith(
                QStringLiteral("the print server %1's answer cannot be read: ").arg(server.server())))
                << cups.error().toStdString();
        }
    }

    // The service, twice while broken (a restart between): the ten oldest come in, the mark stays at the tenth.
    for (int run = 0; run < 2; ++run) {
        log.clear();
        const int before = server.requests();
        ASSERT_TRUE(runUntil([&] { return count() == 10 && server.requests() > before + 100; }, 15000))
            << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("The print jobs cannot be read (the print server %1's answer cannot be "
                                        "read: ")
                             .arg(server.server())),
                  1)
            << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("passed over")), 0) << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("could not")), 0) << logText().toStdString();
        EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select coalesce(JobMark, 0) from Services")),
                  QString::number(now - 90));
    }

    // Mended: all forty, once each, and the log says so once.
    log.clear();
    breakAnswers(true);
    int before = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (before == 0 && logged(QStringLiteral("cannot be read (")) > 0) {
                before = server.requests();
                breakAnswers(false);
            }
            return count() == 40 && before > 0 && server.requests() > before + 20;
        },
        15000))
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("The print server %1's answers can be read again.").arg(server.server())), 1)
        << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("40"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QString::number(now - 60));

    // And after a restart, nothing twice.
    before = server.requests();
    ASSERT_TRUE(runUntil([&] { return server.requests() > before + 20; })) << logText().toStdString();
    EXPECT_EQ(count(), 40);
    EXPECT_EQ(logged(QStringLiteral("passed over")), 0) << logText().toStdString();
}

// Ten jobs that cannot be read among thirty, more than one reading passes over: each reading keeps what it read,
// the next goes on, and the other twenty are recorded within a few passes, each unreadable job named once.
TEST_F(PrintServerTest, TenUnreadableJobsAmongThirtyHoldNoOtherJobBack) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 30; ++i)
        listed.push_back({i, now - 100 + i, "ann", i % 3 == 0 ? std::string(3000, 'x') : std::string()});
    add(listed);
    CupsLimits limits;
    limits.answerBytes = 2500;
    CupsServer cups(server.server(), limits);
    ASSERT_TRUE(runUntil([&] { return count() == 20; }, 20000, limits, nullptr, &cups)) << logText().toStdString();
    add({{31, now}});
    ASSERT_TRUE(runUntil([&] { return count() == 21; }, 8000, limits, nullptr, &cups)) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("21"));
    for (int id = 3; id <= 30; id += 3)
        EXPECT_EQ(logged(QStringLiteral("Print job %1 on Laser,").arg(id)), 1) << id << "\n" << logText().toStdString();
}

// A job dated 50 seconds ahead of this machine's clock (too little for a warning), then jobs that finish now:
// the mark never passes the clock, so they come in, and the early job stays single.
TEST_F(PrintServerTest, AJobDatedAFewSecondsAheadHidesNoJobAfterIt) {
    add({{1, QDateTime::currentSecsSinceEpoch() + 50}});
    ASSERT_TRUE(runUntil([&] { return count() == 1 && server.requests() > 4; })) << logText().toStdString();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{2, now}, {3, now}, {4, now}});
    const int before = server.requests();
    ASSERT_TRUE(runUntil([&] { return count() == 4 && server.requests() > before + 4; })) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("4"));
    EXPECT_LE(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")).toLongLong(),
              QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(logged(QStringLiteral("clock ran ahead")), 0) << logText().toStdString();
}

// A print server silent for 6 seconds before each answer of jobs is read all the same; a stop in the middle of
// such a wait is answered at once, and is logged as no failure.
TEST_F(PrintServerTest, APrintServerSilentForSixSecondsIsRead) {
    server.delayFor = [](int) { return 6000; };
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 3}, {2, now - 2}, {3, now - 1}});
    ASSERT_TRUE(runUntil([&] { return count() == 3; }, 20000)) << logText().toStdString();
    add({{4, now}});
    // The run is stopped as soon as the next request is under way: the stop is answered while the server still
    // holds that request for 6 s.
    const int before = server.requests();
    QElapsedTimer held;
    runUntil(
        [&] {
            if (!held.isValid() && server.requests() > before)
                held.start();
            return held.isValid();
        },
        20000);
    ASSERT_TRUE(held.isValid());
    EXPECT_LT(held.elapsed(), 2000);
    EXPECT_EQ(logged(QStringLiteral("could not")), 0) << logText().toStdString();
}

// A print server whose answers take longer the more jobs they hold: an answer that does not begin in time halves
// the page, as an answer too large does, until the answers come in time.
TEST_F(PrintServerTest, ATimeoutShrinksThePage) {
    server.delayFor = [](int answered) { return answered * 10; };
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 300; ++i)
        listed.push_back({i, now - 1000 + i});
    add(listed);
    CupsLimits limits;
    limits.readSeconds = 1.5;
    CupsServer cups(server.server(), limits);
    ASSERT_TRUE(runUntil([&] { return count() == 300; }, 20000, limits, nullptr, &cups)) << logText().toStdString();
    EXPECT_LE(cups.pageJobs(), 125);
    EXPECT_EQ(logged(QStringLiteral("did not answer within 1.5 seconds (timed out)")), 1) << logText().toStdString();
}

// One job too large for any answer, then 300 ordinary jobs: the page the refusals shrank grows back to 500 across
// the readings after, and the 300 jobs take a few dozen requests, not one each.
TEST_F(PrintServerTest, ThePageGrowsBackAfterReadingsThatSucceed) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 1000, "ann", std::string(250000, 'x')}});
    CupsLimits limits;
    limits.answerBytes = 200000;
    CupsServer cups(server.server(), limits);
    ASSERT_TRUE(runUntil([&] { return logged(QStringLiteral("passed over")) > 0; }, 15000, limits, nullptr, &cups))
        << logText().toStdString();
    EXPECT_LT(cups.pageJobs(), 500);
    // The readings after start with the page the last one earned, and it grows across them: not one job an
    // answer again and again because the big job is listed in the first.
    ASSERT_TRUE(runUntil([&] { return cups.pageJobs() >= 16; }, 8000, limits, nullptr, &cups))
        << "page " << cups.pageJobs();
    std::vector<ScriptedJob> listed;
    for (int i = 2; i <= 301; ++i)
        listed.push_back({i, now - 900 + i});
    add(listed);
    const int before = server.requests();
    ASSERT_TRUE(runUntil([&] { return count() == 300 && cups.pageJobs() == 500; }, 15000, limits, nullptr, &cups))
        << logText().toStdString() << "\npage " << cups.pageJobs();
    EXPECT_LT(server.requests() - before, 100);
    EXPECT_EQ(logged(QStringLiteral("passed over")), 1) << logText().toStdString();
}

// A list longer than an answer, read from the mark: a long job finishes after jobs printed later than it (a lower
// id, a later time). The reading may end early only below the jobs that were still printing, so it is found.
TEST_F(PrintServerTest, ALongJobFinishingAfterLaterOnesIsFoundInAListOfManyAnswers) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 10; ++i)
        listed.push_back({i, i == 3 ? 0 : now - 100 + i});
    add(listed);
    CupsLimits limits;
    limits.pageJobs = 2;
    CupsServer cups(server.server(), limits);
    int before = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (count() == 9 && before == 0)
                before = server.requests();
            return before > 0 && server.requests() > before + 20; // a few readings from the same mark
        },
        8000, limits, nullptr, &cups))
        << logText().toStdString();
    finish(3, now);
    ASSERT_TRUE(runUntil([&] { return count() == 10; }, 8000, limits, nullptr, &cups)) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(distinct UID) from PrintJobs")), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")), QString::number(now));
}

// Jobs that finish while a reading goes on (between two of its answers) move every list the print server keeps of
// its finished jobs: one after every answer, as many as an answer holds, and more. With five jobs recorded before
// and twenty waiting, each of the eighty-five is recorded once, and the log warns of nothing.
TEST_F(PrintServerTest, JobsFinishingBetweenTwoAnswersAreEachRecordedOnce) {
    struct Case {
        const char* name;
        int page, finishing;
    };
    const Case cases[] = {
        {"one after every answer of one", 1, 1}, {"as many as an answer holds", 4, 4}, {"more than it holds", 4, 7}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        startOver();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        std::vector<ScriptedJob> listed;
        for (int i = 1; i <= 5; ++i)
            listed.push_back({i, now - 300 + i});
        add(listed);
        ASSERT_TRUE(runUntil([&] { return count() == 5; })) << logText().toStdString();
        listed.clear();
        for (int i = 6; i <= 25; ++i)
            listed.push_back({i, now - 200 + i});
        for (int i = 26; i <= 85; ++i)
            listed.push_back({i, 0});
        add(listed);
        server.answerJobs = k.page;
        CupsLimits limits;
        limits.pageJobs = k.page;
        int nextOpen = 26; // the responder's thread only
        server.afterAnswer = [&, k](int) {
            for (int n = 0; n < k.finishing && nextOpen <= 85; ++n, ++nextOpen)
                server.finish(nextOpen, now - 100 + nextOpen);
        };
        ASSERT_TRUE(runUntil([&] { return count() == 85; }, 20000, limits)) << count() << " recorded\n"
                                                                            << logText().toStdString();
        EXPECT_EQ(distinct(), 85);
        EXPECT_EQ(logged(QStringLiteral("no longer")), 0) << logText().toStdString();
        EXPECT_EQ(logged(QStringLiteral("removed from the print server")), 0) << logText().toStdString();
        server.afterAnswer = nullptr;
    }
}

// Jobs purged while a reading goes on (an administrator's purge, a printer deleted on the print server): ten that
// the reading listed already are recorded; ten it had not listed yet are named in one warning; jobs that were still
// printing when they went are named as well. No other job is lost. (A first reading names no gap: the history
// before it was never the service's to read.)
TEST_F(PrintServerTest, JobsPurgedBetweenTwoAnswersHideNoOtherJob) {
    struct Case {
        const char* name;
        bool listedAlready;
    };
    for (const Case& k : {Case{"ten the first answer listed", true}, Case{"ten not listed yet", false}}) {
        SCOPED_TRACE(k.name);
        startOver();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        // Five jobs read before: the service knows where it stands.
        std::vector<ScriptedJob> listed;
        for (int i = 1; i <= 5; ++i)
            listed.push_back({i, now - 2000 + i});
        add(listed);
        ASSERT_TRUE(runUntil([&] { return count() == 5; })) << logText().toStdString();
        listed.clear();
        for (int i = 6; i <= 205; ++i)
            listed.push_back({i, now - 1000 + i});
        add(listed);
        server.getJobs = 0;
        server.answerJobs = 50;
        // After the first answer of the listing (the check before it names the newest job read and the next).
        bool purgedOnce = false;
        server.afterAnswer = [&, k](int) {
            const std::vector<int> first = server.lastAnswer();
            if (purgedOnce || first.size() <= 2)
                return;
            purgedOnce = true;
            std::vector<int> purged;
            if (k.listedAlready) {
                purged.assign(first.begin(), first.begin() + 10);
            } else {
                for (int id = 6; id <= 205; ++id)
                    if (std::find(first.begin(), first.end(), id) == first.end())
                        purged.push_back(id);
                purged = std::vector<int>(purged.begin() + 40, purged.begin() + 50);
            }
            server.purge(purged);
        };
        const int expected = k.listedAlready ? 205 : 195;
        ASSERT_TRUE(runUntil([&] { return count() == expected && server.getJobs > 10; }, 15000))
            << count() << " recorded\n"
            << logText().toStdString();
        server.afterAnswer = nullptr;
        EXPECT_EQ(distinct(), expected);
        EXPECT_EQ(logged(QStringLiteral("10 print job(s) were removed from the print server before they could be "
                                        "read")),
                  k.listedAlready ? 0 : 1)
            << logText().toStdString();
    }
    // Five held, followed by their ids, then purged.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> held;
    for (int id = 206; id <= 210; ++id) {
        held.push_back({id, 0});
        held.back().state = IPP_JSTATE_HELD;
    }
    held.push_back({211, now});
    add(held);
    log.clear();
    bool purged = false;
    ASSERT_TRUE(runUntil([&] {
        if (!purged && count() == 196) {
            purged = true;
            server.purge({206, 207, 208, 209, 210});
        }
        return logged(QStringLiteral("removed from the print server")) > 0;
    })) << logText().toStdString();
    // Held jobs never printed, so losing them costs no job history: the words say what became of them, without
    // that advice.
    EXPECT_EQ(logged(QStringLiteral("5 held print job(s) were removed from the print server before they printed "
                                    "(job 206-210)")),
              1)
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("job history")), 0) << logText().toStdString();
    // A waiting job may have printed and left a short history before it was read: that advice comes with it.
    add({{212, 0}, {213, now}});
    log.clear();
    purged = false;
    ASSERT_TRUE(runUntil([&] {
        if (!purged && count() == 197) {
            purged = true;
            server.purge({212});
        }
        return logged(QStringLiteral("removed from the print server")) > 0;
    })) << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("1 print job(s) read before but not recorded yet were removed from the print "
                                    "server before they could be recorded (job 212): waiting jobs")),
              1)
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("Keep more job history")), 1) << logText().toStdString();
}

// A print server that lost its history numbers its jobs from 1 again, with new uuids: its jobs are recorded as the
// new jobs they are, whether they are fewer than the jobs read before or pass the newest of them, and nothing is
// written twice.
TEST_F(PrintServerTest, AJobIdResetReadsAsNewJobs) {
    for (const int fresh : {5, 40}) {
        SCOPED_TRACE(fresh);
        startOver();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        std::vector<ScriptedJob> listed;
        for (int i = 1; i <= 30; ++i)
            listed.push_back({i, now - 300 + i});
        add(listed);
        ASSERT_TRUE(runUntil([&] { return count() == 30; })) << logText().toStdString();
        server.reset();
        listed.clear();
        for (int i = 1; i <= fresh; ++i)
            listed.push_back({i, now - 100 + i});
        add(listed);
        const int before = server.getJobs;
        ASSERT_TRUE(runUntil([&] { return count() == 30 + fresh && server.getJobs > before + 10; }))
            << count() << " recorded\n"
            << logText().toStdString();
        EXPECT_EQ(distinct(), 30 + fresh);
        // Fewer new jobs than were read, or more: either way a job read before is another now.
        EXPECT_EQ(logged(QStringLiteral("numbers its jobs again. Its jobs are read again from number 1")), 1)
            << logText().toStdString();
    }
}

// A new printer's first jobs while the print server cannot list its printers: they wait, and the listing is tried
// again; once it works, they are recorded.
TEST_F(PrintServerTest, TheJobsOfANewQueueWaitWhileThePrintersCannotBeListed) {
    exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set RefreshPrinters = 8"));
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    add({{1, now - 50}});
    add({{2, now - 40, "ann", {}, false, "Front"},
         {3, now - 30, "ann", {}, false, "Front"},
         {4, now - 20, "ann", {}, false, "Front"},
         {5, now - 10, "ann", {}, false, "Front"},
         {6, now - 5, "ann", {}, false, "Front"}});
    server.printersFail = true;
    CupsServer lister(server.server());
    monitor::CupsQueueSpooler spooler(lister);
    ASSERT_TRUE(runUntil([&] { return count() == 1 && server.getJobs > 20; }, 8000, {}, &spooler))
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("The printers could not be listed")), 1) << logText().toStdString();
    server.setQueues({"Laser", "Front"});
    server.printersFail = false;
    ASSERT_TRUE(runUntil([&] { return count() == 6; }, 8000, {}, &spooler)) << logText().toStdString();
    EXPECT_EQ(jobs(QStringLiteral("Select count(*) from PrintJobs where PrinterUsed = 'Front'")), QStringLiteral("5"));
    EXPECT_EQ(distinct(), 6);
}

// Four hundred jobs, answers of twenty, one in every ten undecodable by itself: the other 360 are recorded within a
// few readings, each reading going on where the last stopped, and each undecodable job is named once.
TEST_F(PrintServerTest, FortyUndecodableJobsAmongFourHundredHoldNothingBack) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<ScriptedJob> listed;
    for (int i = 1; i <= 400; ++i)
        listed.push_back({i, now - 1000 + i, "ann", {}, i % 10 == 0});
    add(listed);
    server.answerJobs = 20;
    ASSERT_TRUE(runUntil([&] { return count() == 360 && logged(QStringLiteral("passed over")) == 40; }, 30000))
        << count() << " recorded\n"
        << logText().toStdString();
    EXPECT_EQ(distinct(), 360);
    for (int id = 10; id <= 400; id += 10)
        EXPECT_EQ(logged(QStringLiteral("Print job %1 on Laser,").arg(id)), 1) << id;
}

} // namespace
} // namespace tv
