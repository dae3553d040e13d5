// Reading the jobs of a Get-Jobs answer as a scheduler sends it, and what a print server of the test's own on
// 127.0.0.1 may do to a reading: the readings go by job id, from where the last one left its cursor.
#include "platform/CupsJobs.h"
#include "support/IppBytes.h"
#include "support/IppResponder.h"
#include "support/ScriptedScheduler.h"

#include <QByteArray>
#include <atomic>
#include <cups/cups.h>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace tv {
namespace {

QByteArray bytesOf(ipp_t* r) {
    return TakeIppBytes(r);
}

ipp_t* answer() {
    ipp_t* r = ippNew();
    ippSetVersion(r, 2, 0);
    ippSetStatusCode(r, IPP_STATUS_OK);
    ippSetRequestId(r, 1);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    return r;
}

TEST(CupsJobsTest, AnAnswersFinishedJobsAreReadWithEveryAttributeOldestFirst) {
    ipp_t* r = answer();
    // A job still printing: left out.
    ippAddSeparator(r);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 9);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PROCESSING);
    // The newest finished job, on a class with an escaped name, its paper given as a collection.
    ippAddSeparator(r);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 8);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_ABORTED);
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, "ipp://localhost/classes/Front%20Desk");
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-processing", 2000);
    ipp_t* col = ippNew();
    ipp_t* size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 29700);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 42000);
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", nullptr, "bottom");
    ippAddCollection(r, IPP_TAG_JOB, "media-col", col);
    ippDelete(size);
    ippDelete(col);
    ippAddResolution(r, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_CM, 118, 118);
    // The oldest, with what a scheduler reports of a printed job; its owner withheld (no value).
    ippAddSeparator(r);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, "urn:uuid:bc87f299-6c5a-3a7f-5d3a-98c71efee4c5");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, "Budget.ods");
    ippAddOutOfBand(r, IPP_TAG_JOB, IPP_TAG_NOVALUE, "job-originating-user-name");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, "ipp://localhost:631/printers/pc1");
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-creation", 990);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", 1000);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", 6);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-media-sheets-completed", 3);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", 293);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 2);
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "sides", nullptr, "two-sided-long-edge");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-color-mode", nullptr, "monochrome");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, "iso_a4_210x297mm");
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media-source", nullptr, "tray-2");
    ippAddResolution(r, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, 300, 300);

    std::vector<CupsJob> jobs;
    ASSERT_TRUE(ParseCupsJobsAnswer({bytesOf(r)}, jobs));
    ASSERT_EQ(jobs.size(), 2u);
    const CupsJob& a = jobs[0];
    EXPECT_EQ(a.id, 7);
    EXPECT_EQ(a.uuid, QStringLiteral("urn:uuid:bc87f299-6c5a-3a7f-5d3a-98c71efee4c5"));
    EXPECT_EQ(a.name, QStringLiteral("Budget.ods"));
    EXPECT_FALSE(a.userKnown);
    EXPECT_EQ(a.queue, QStringLiteral("pc1"));
    EXPECT_EQ(a.finished(), 1000);
    EXPECT_EQ(a.impressions, 6);
    EXPECT_EQ(a.sheets, 3);
    EXPECT_EQ(a.kOctets, 293);
    EXPECT_EQ(a.copies, 2);
    EXPECT_EQ(a.colorMode, QStringLiteral("monochrome"));
    EXPECT_EQ(a.media, QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(a.mediaSource, QStringLiteral("tray-2"));
    EXPECT_EQ(a.xDpi * a.yDpi, 90000);
    const CupsJob& b = jobs[1];
    EXPECT_EQ(b.id, 8);
    EXPECT_EQ(b.state, IPP_JSTATE_ABORTED);
    EXPECT_EQ(b.queue, QStringLiteral("Front Desk"));
    EXPECT_EQ(b.finished(), 2000); // no completion time: when it was processed
    EXPECT_EQ(b.impressions, -1);
    EXPECT_EQ(b.mediaWidth, 29700);
    EXPECT_EQ(b.mediaLength, 42000);
    EXPECT_EQ(b.mediaSource, QStringLiteral("bottom"));
    EXPECT_EQ(b.xDpi, 300); // 118 dots per cm
}

TEST(CupsJobsTest, BytesThatAreNoAnswerAreRefused) {
    std::vector<CupsJob> jobs;
    EXPECT_FALSE(ParseCupsJobsAnswer({QByteArray("HTTP/1.1 404 Not Found\r\n\r\n")}, jobs));
    EXPECT_FALSE(ParseCupsJobsAnswer({QByteArray()}, jobs));
    EXPECT_TRUE(jobs.empty());
}

TEST(CupsJobsTest, AServerThatDoesNotAnswerGivesItsReason) {
    CupsServer server(QStringLiteral("/nonexistent/cups.sock"));
    std::vector<CupsJob> jobs;
    EXPECT_FALSE(server.finishedJobs(jobs));
    EXPECT_FALSE(server.error().isEmpty());
    std::vector<CupsQueue> queues;
    EXPECT_FALSE(server.queues(queues));
}

// A server that closes the connection without an answer is called so, for the jobs and the queues alike; when a
// stop was wanted meanwhile (a signal broke the wait), the request was a stop, not a failure.
TEST(CupsJobsTest, AConnectionClosedWithoutAnAnswerIsCalledSoUnlessAStopEndedIt) {
    IppResponder responder{[](ipp_t*) {}};
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop wanted" : "no stop");
        CupsServer server(responder.server());
        const int before = responder.requests;
        server.setInterruption([&] { return stop && responder.requests > before; });
        const QString expected = stop ? QStringLiteral("the request to the print server %1 was interrupted")
                                      : QStringLiteral("the print server %1 closed the connection without an answer");
        responder.hangUps = 10;
        CupsReading reading;
        EXPECT_FALSE(server.readFinishedJobs(reading));
        EXPECT_EQ(server.error(), expected.arg(responder.server()));
        EXPECT_EQ(server.interrupted(), stop);
        std::vector<CupsQueue> queues;
        EXPECT_FALSE(server.queues(queues));
        EXPECT_EQ(server.error(), expected.arg(responder.server()));
        EXPECT_EQ(server.interrupted(), stop);
        responder.hangUps = 0;
    }
}

// A server whose every answer is cut short speaks no IPP that can be read: the reading fails with the reason and
// passes no job over.
TEST(CupsJobsTest, AServerWhoseAnswersCannotBeDecodedPassesNoJobOver) {
    std::atomic<IppResponder*> self{nullptr};
    IppResponder responder{[&](ipp_t*, ipp_t* response) {
        ippAddSeparator(response);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 1);
        if (IppResponder* r = self.load())
            r->garble = true;
    }};
    self = &responder;
    CupsServer server(responder.server());
    CupsReading reading;
    EXPECT_FALSE(server.readFinishedJobs(reading));
    EXPECT_TRUE(reading.passedOver.empty());
    EXPECT_TRUE(server.answersBroken());
    EXPECT_TRUE(server.error().startsWith(
        QStringLiteral("the print server %1's answer cannot be read: ").arg(responder.server())))
        << server.error().toStdString();
}

QString idsOf(const CupsReading& r) {
    QStringList out;
    for (const CupsJob& j : r.jobs)
        out << QString::number(j.id);
    return out.join(QLatin1Char(' '));
}

// A print server whose every job is too big for an answer (by name it is not): each reading stops after
// CupsLimits::kRequests requests with the jobs it got through, and the next goes on from there; no job is asked for
// again once passed over.
TEST(CupsJobsTest, AReadingsRequestsAreBoundedAndTheNextGoesOn) {
    constexpr int kJobs = 60;
    ScriptedScheduler scheduler;
    std::vector<ScriptedJob> jobs;
    for (int i = 1; i <= kJobs; ++i)
        jobs.push_back({i, 1000 + i, "ann", std::string(3000, 'x')});
    scheduler.add(jobs);
    CupsLimits limits;
    limits.answerBytes = 2500;
    CupsServer server(scheduler.server(), limits);
    std::set<int> passed;
    int readings = 0;
    for (bool complete = false; !complete && readings < 10; ++readings) {
        const int before = scheduler.requests();
        CupsReading reading;
        complete = server.readFinishedJobs(reading);
        EXPECT_LE(scheduler.requests() - before, CupsLimits::kRequests) << readings;
        EXPECT_TRUE(reading.jobs.empty());
        EXPECT_FALSE(server.answersBroken());
        for (const CupsPassedOver& p : reading.passedOver) {
            EXPECT_FALSE(p.known) << p.id;
            EXPECT_TRUE(passed.insert(p.id).second) << p.id;
        }
        if (!complete) {
            EXPECT_TRUE(reading.more);
            EXPECT_EQ(server.error(), QStringLiteral("the print server %1 took more than %2 requests for one "
                                                     "reading; the next reading goes on")
                                          .arg(scheduler.server())
                                          .arg(CupsLimits::kRequests));
        }
    }
    EXPECT_EQ(int(passed.size()), kJobs);
    EXPECT_GT(readings, 1);
    EXPECT_LT(readings, 10);
}

// A job the server names whose own answer cannot be decoded is read around and asked for again by its id: passed
// over only when the next reading cannot decode it either, and not at all when its answer mends meanwhile.
TEST(CupsJobsTest, AJobWhoseAnswerCannotBeDecodedIsPassedOverAtTheSecondReading) {
    for (const bool mends : {false, true}) {
        SCOPED_TRACE(mends ? "mended" : "stays undecodable");
        ScriptedScheduler scheduler;
        scheduler.add({{1, 1001}, {2, 1002}, {3, 1003, "ann", {}, true}, {4, 1004}, {5, 1005}});
        CupsServer server(scheduler.server());
        CupsReading reading;
        EXPECT_TRUE(server.readFinishedJobs(reading)) << server.error().toStdString();
        EXPECT_EQ(idsOf(reading), QStringLiteral("1 2 4 5"));
        EXPECT_TRUE(reading.passedOver.empty());
        EXPECT_EQ(reading.cursor.follow, std::vector<int>{3});
        if (mends) {
            scheduler.purge({3});
            scheduler.add({{3, 1003}});
        }
        EXPECT_TRUE(server.readFinishedJobs(reading)) << server.error().toStdString();
        EXPECT_EQ(idsOf(reading), mends ? QStringLiteral("3") : QString());
        ASSERT_EQ(reading.passedOver.size(), mends ? 0u : 1u);
        EXPECT_TRUE(reading.cursor.follow.empty());
        if (!mends) {
            EXPECT_EQ(reading.passedOver[0].id, 3);
            EXPECT_EQ(reading.passedOver[0].why.left(29), QStringLiteral("its answer cannot be decoded:"));
        }
    }
}

// Five thousand finished jobs listed as CUPS lists them (the latest completion first, several in one second): once
// they are read, a reading at rest asks one small question, and new jobs cost what they are.
TEST(CupsJobsTest, AtRestALongHistoryCostsOneSmallRequestAReading) {
    ScriptedScheduler scheduler;
    std::vector<ScriptedJob> jobs;
    for (int i = 1; i <= 5000; ++i)
        jobs.push_back({i, 1768471200 + i / 4});
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    int read = 0;
    for (int reading = 0; reading < 5 && read < 5000; ++reading) {
        CupsReading r;
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        read += int(r.jobs.size());
    }
    ASSERT_EQ(read, 5000);
    for (int reading = 0; reading < 5; ++reading) {
        const int requests = scheduler.requests();
        const qint64 listed = scheduler.jobsAnswered, bytes = scheduler.bytes();
        CupsReading r;
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        EXPECT_TRUE(r.jobs.empty());
        // The first also learns that the server keeps to the limit it is given.
        EXPECT_EQ(scheduler.requests() - requests, reading == 0 ? 2 : 1) << reading;
        EXPECT_LE(scheduler.jobsAnswered - listed, 1);
        EXPECT_LT(scheduler.bytes() - bytes, 1000);
    }
    // Three new jobs, one still printing: two handed over, the third followed by its id and handed over once done.
    scheduler.add({{5001, 1768472500}, {5002, 0}, {5003, 1768472501}});
    CupsReading r;
    int requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("5001 5003"));
    EXPECT_LE(scheduler.requests() - requests, 2);
    scheduler.finish(5002, 1768472502);
    requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("5002"));
    EXPECT_LE(scheduler.requests() - requests, 3);
    // The newest job purged: the jobs read before it are still there as they were, so the reading goes on from
    // where it was, without reading the history again.
    scheduler.purge({5003});
    requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_TRUE(r.jobs.empty());
    EXPECT_EQ(r.startedAgainAt, 0);
    EXPECT_LE(scheduler.requests() - requests, 3);
}

// A print server that does not list its jobs as asked (from the id asked, rising, no more than the limit) is never
// taken at its word: the reading fails and hands over nothing of that answer.
TEST(CupsJobsTest, AServerThatListsOtherwiseThanAskedIsNotTakenAtItsWord) {
    struct Case {
        const char* name;
        bool fromOne, everyJob, newestFirst;
    };
    for (const Case& k :
         {Case{"it ignores first-job-id", true, false, false}, Case{"it ignores the limit", false, true, false},
          Case{"it lists the newest first", false, false, true}}) {
        SCOPED_TRACE(k.name);
        IppResponder responder{[&](ipp_t* request, ipp_t* response) {
            ipp_attribute_t* first = ippFindAttribute(request, "first-job-id", IPP_TAG_INTEGER);
            ipp_attribute_t* limit = ippFindAttribute(request, "limit", IPP_TAG_INTEGER);
            const int from = k.fromOne || !first ? 1 : ippGetInteger(first, 0);
            const int most = k.everyJob || !limit ? 100 : ippGetInteger(limit, 0);
            std::vector<int> ids;
            for (int id = from; id <= 30 && int(ids.size()) < most; ++id)
                ids.push_back(id);
            if (k.newestFirst)
                std::reverse(ids.begin(), ids.end());
            for (int id : ids) {
                ippAddSeparator(response);
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", 1000 + id);
            }
        }};
        CupsLimits limits;
        limits.pageJobs = 10;
        CupsServer server(responder.server(), limits);
        CupsReading reading;
        EXPECT_FALSE(server.readFinishedJobs(reading)) << idsOf(reading).toStdString();
        EXPECT_TRUE(server.error().contains(QStringLiteral("does not list its jobs as asked")))
            << server.error().toStdString();
        EXPECT_LE(reading.cursor.next, 11);
    }
}

// A hand-over that stops early (a busy database, an owner withheld) keeps the rest for the next reading: the cursor
// goes back to the first new job not handed over, and jobs still printing stay followed.
TEST(CupsJobsTest, ACursorAfterAPartHandedOverAsksForTheRestAgain) {
    ScriptedScheduler scheduler;
    scheduler.add({{1, 1001}, {2, 1002}, {3, 0}, {4, 1004}, {5, 1005}, {6, 1006}});
    CupsServer server(scheduler.server());
    CupsReading reading;
    ASSERT_TRUE(server.readFinishedJobs(reading, CupsJobCursor()));
    EXPECT_EQ(idsOf(reading), QStringLiteral("1 2 4 5 6"));
    EXPECT_EQ(reading.cursor.next, 7);
    EXPECT_EQ(reading.cursor.follow, std::vector<int>{3});
    EXPECT_EQ(reading.cursorAfter(5), reading.cursor);
    const CupsJobCursor part = reading.cursorAfter(2);
    EXPECT_EQ(part.next, 4);
    EXPECT_EQ(part.follow, std::vector<int>{3});
    ASSERT_FALSE(part.anchors.empty());
    EXPECT_EQ(part.anchors.back().id, 3);
    CupsReading again;
    ASSERT_TRUE(server.readFinishedJobs(again, part));
    EXPECT_EQ(idsOf(again), QStringLiteral("4 5 6"));
    EXPECT_EQ(again.cursor, reading.cursor);
}

// The cursor is kept as a line of text in the service's row: it reads back as it was, and a text that is no
// cursor's reads as a first reading's cursor.
TEST(CupsJobsTest, TheCursorReadsBackFromItsText) {
    CupsJobCursor c;
    c.next = 5001;
    c.againBelow = 31;
    c.addAnchor(4999, QStringLiteral("0123456789abcdef"));
    c.addAnchor(5000, QStringLiteral("fedcba9876543210"));
    for (int id : {17, 4990, 4991, 4992, 4995})
        c.addFollowed(id);
    EXPECT_EQ(c.text(), QStringLiteral("next=5001 again=31 anchors=4999:0123456789abcdef,5000:fedcba9876543210 "
                                       "follow=17,4990-4992,4995"));
    EXPECT_EQ(CupsJobCursor::fromText(c.text()), c);
    EXPECT_EQ(CupsJobCursor::fromText(CupsJobCursor().text()), CupsJobCursor());
    for (const char* bad : {"", "next=0", "next=10 follow=12", "next=10 follow=5-3", "next=10 follow=1-2000000000",
                            "next=10 anchors=12:ab", "next=x", "follow=1 next=10 again=y", "garbage"})
        EXPECT_EQ(CupsJobCursor::fromText(QString::fromLatin1(bad)), CupsJobCursor()) << bad;
}

} // namespace
} // namespace tv
