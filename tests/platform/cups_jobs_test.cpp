// Reading the jobs of a Get-Jobs answer as a scheduler sends it, and what a print server of the test's own on
// 127.0.0.1 may do to a reading: the readings go by job id, from where the last one left its cursor.
#include "platform/CupsJobs.h"
#include "support/IppBytes.h"
#include "support/IppResponder.h"
#include "support/ScriptedScheduler.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <climits>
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
// they are read, a reading at rest asks two small questions (the newest job read and the one after it, by their
// naming attributes; and, since a short answer may be all a server sends at once, whether anything is listed past
// it), and new jobs cost what they are.
TEST(CupsJobsTest, AtRestALongHistoryCostsTwoSmallRequestsAReading) {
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
        EXPECT_EQ(scheduler.requests() - requests, 2) << reading;
        EXPECT_LE(scheduler.jobsAnswered - listed, 1);
        EXPECT_LT(scheduler.bytes() - bytes, 1000);
    }
    // Three new jobs, one still printing: two handed over, the third followed by its id and handed over once done.
    scheduler.add({{5001, 1768472500}, {5002, 0}, {5003, 1768472501}});
    CupsReading r;
    int requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("5001 5003"));
    EXPECT_LE(scheduler.requests() - requests, 3);
    scheduler.finish(5002, 1768472502);
    requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("5002"));
    EXPECT_LE(scheduler.requests() - requests, 4);
    // The newest job purged: the jobs read before it are still there as they were, so the reading goes on from
    // where it was, without reading the history again.
    scheduler.purge({5003});
    requests = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_TRUE(r.jobs.empty());
    EXPECT_EQ(r.startedAgainAt, 0);
    EXPECT_LE(scheduler.requests() - requests, 3);
    // After that, two requests a reading again.
    for (int reading = 0; reading < 2; ++reading) {
        requests = scheduler.requests();
        EXPECT_TRUE(server.readFinishedJobs(r));
        EXPECT_EQ(scheduler.requests() - requests, 2);
    }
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

// A hand-over that stops early (a busy database, an owner withheld) keeps the rest for the next reading, whatever
// order the jobs finished in: they are asked for again by their ids, nothing read is listed again or called
// removed, and a job the mark holds back anyway is left.
TEST(CupsJobsTest, ACursorAfterAPartHandedOverAsksForTheRestAgain) {
    ScriptedScheduler scheduler;
    scheduler.add({{1, 1001}, {2, 0}, {3, 1003}, {4, 1004}});
    CupsServer server(scheduler.server());
    CupsReading reading;
    ASSERT_TRUE(server.readFinishedJobs(reading, CupsJobCursor(), 0));
    EXPECT_EQ(idsOf(reading), QStringLiteral("1 3 4"));
    EXPECT_EQ(reading.cursor.follow, std::vector<int>{2});
    EXPECT_EQ(reading.cursorAfter(3, 1004), reading.cursor);
    // The held job finishes after newer ones: it comes last, by its id.
    scheduler.finish(2, 1010);
    scheduler.add({{5, 1005}, {6, 1006}, {7, 0}});
    CupsReading second;
    ASSERT_TRUE(server.readFinishedJobs(second, reading.cursor, 1004));
    EXPECT_EQ(idsOf(second), QStringLiteral("5 6 2"));
    const CupsJobCursor part = second.cursorAfter(1, 1005);
    EXPECT_EQ(part.next, 8);
    EXPECT_EQ(part.follow, (std::vector<int>{2, 6, 7}));
    // Each as read, so that a job printed again before it is recorded is a row for each printing; none is a reprint,
    // so one that goes is named.
    EXPECT_TRUE(part.hasPrintings(2) && part.hasPrintings(6) && !part.hasPrintings(7));
    EXPECT_TRUE(part.reprints.empty());
    // A job not new to the reading and below the mark would be held back anyway: it is not asked for again.
    CupsReading held = second;
    held.jobs[1].fresh = false;
    EXPECT_EQ(held.cursorAfter(1, 1007).follow, (std::vector<int>{2, 7}));
    // Two printings of one job, the first handed over: the second is followed as one printed again, with its own
    // count and time, so that should the job go it is not named as never recorded.
    CupsReading twice;
    twice.jobs = {second.jobs[0], second.jobs[0]};
    twice.jobs[1].completed = 1009;
    twice.jobs[1].impressions = 7;
    twice.jobs[0].reported = twice.jobs[1].reported = true;
    const CupsJobCursor rest = twice.cursorAfter(1, 1005);
    EXPECT_TRUE(rest.isFollowed(5));
    EXPECT_TRUE(rest.isReprint(5));
    ASSERT_EQ(rest.printings.size(), 1u);
    EXPECT_EQ(rest.printings[0].at, 1009);
    EXPECT_EQ(rest.printings[0].impressions, 7);
    scheduler.purge({1, 3, 4, 5}); // read long ago, or just now
    CupsReading again;
    ASSERT_TRUE(server.readFinishedJobs(again, part, 1005));
    EXPECT_EQ(idsOf(again), QStringLiteral("6 2"));
    for (const CupsJob& j : again.jobs)
        EXPECT_TRUE(j.fresh) << j.id;
    EXPECT_TRUE(again.gone.empty());
    EXPECT_TRUE(again.goneOpen.empty());
    EXPECT_EQ(again.startedAgainAt, 0);
    EXPECT_EQ(again.cursor.next, 8);
    EXPECT_EQ(again.cursor.follow, std::vector<int>{7});
}

// The cursor is kept as a line of text in the service's row, each field under its name: it reads back as it was.
// Texts stored before, under the fields' old names and without the newer fields, still read. A text that is no
// cursor, or none a reading could have left, reads as a first reading's cursor and says why; reading it costs
// bounded time and memory whatever it holds.
TEST(CupsJobsTest, TheCursorReadsBackFromItsTextAndAnImplausibleOneIsThrownAway) {
    // At the end of the ids, at rest, with a subscription.
    CupsJobCursor atEnd;
    atEnd.next = int64_t(INT_MAX) + 1;
    atEnd.passed = atEnd.next;
    atEnd.newFrom = 31;
    atEnd.low = 17;
    atEnd.followAt = 4991;
    atEnd.addAnchor(4999, QStringLiteral("0123456789abcdef"), true);
    atEnd.addAnchor(INT_MAX, QStringLiteral("fedcba9876543210"), false, true);
    for (int id : {17, 4990, 4991, 4992, 4995})
        atEnd.addFollowed(id);
    atEnd.setHeld(4991, true);
    atEnd.setHeld(4992, true);
    atEnd.reports.subscription = INT_MAX;
    atEnd.reports.sequence = INT_MAX;
    // In a listing that went back, below jobs it handed over by id, with a subscription of no events yet.
    CupsJobCursor wentBack;
    wentBack.next = 10;
    wentBack.passed = 40;
    wentBack.newFrom = 40;
    wentBack.low = 3;
    wentBack.oldFrom = 3;
    wentBack.markFloor = 1768471200;
    wentBack.followAt = 12;
    wentBack.addAnchor(9, QStringLiteral("ab"), false, true);
    wentBack.addFollowed(3);
    wentBack.addFollowed(12);
    wentBack.setHeld(12, true);
    wentBack.addReprint(3);
    for (int id : {13, 14, 30})
        wentBack.addTaken(id);
    wentBack.reports.subscription = 7;
    wentBack.addUnread({13, 14, 30}, {3, -1, 12}, 1768471200);
    wentBack.addUnread({41}, {-1}, 1768471300); // none known: written as a cursor stored before counts were kept
    // With when each job was created: a report made before is of a job that held the number before.
    wentBack.addUnread({50, 51}, {2, 3}, 1768471400, {1768471390, 1768471398});
    // Reprints: printings kept with their reports' numbers, the last report taken, a scheduler that keeps none, and
    // spans in which it may have been stopped.
    CupsJobCursor reprinted;
    reprinted.next = 5;
    reprinted.passed = 5;
    reprinted.newFrom = 1;
    reprinted.addAnchor(4, QStringLiteral("ab"));
    reprinted.addFollowed(2);
    reprinted.addReprint(2);
    reprinted.addPrinting({2, 1768471200, 6, 9, 7});
    reprinted.addPrinting({2, 1768471200, 9, 9, 8});
    reprinted.addPrinting({2, 1768471260, INT_MAX, 7, 0});
    reprinted.reports.subscription = 3;
    reprinted.reports.sequence = 9;
    reprinted.reports.lastKnown = true;
    reprinted.reports.lastJob = 2;
    reprinted.reports.lastAt = INT_MAX;
    reprinted.addLoss({1768471000, 1768471000, true});
    reprinted.addLoss({1768471100, 1768471190, false});
    struct RoundTrip {
        CupsJobCursor cursor;
        QString text;
    };
    for (const RoundTrip& t :
         {RoundTrip{atEnd, "next=2147483648 passed=2147483648 newFrom=31 low=17 oldFrom=1 markFloor=- "
                           "anchors=4999:0123456789abcdef!,2147483647:fedcba9876543210+ follow=17,4990-4992,4995 "
                           "held=4991-4992 followAt=4991 subscription=2147483647 sequence=2147483647"},
          RoundTrip{wentBack, "next=10 passed=40 newFrom=40 low=3 oldFrom=3 markFloor=1768471200 anchors=9:ab+ "
                              "follow=3,12 held=12 followAt=12 taken=13-14,30 reprints=3 subscription=7 sequence=1 "
                              "unread=13-14,30@1768471201/3,-,12;41@1768471301;50-51@1768471401/2,3/11,3"},
          RoundTrip{reprinted, "next=5 passed=5 newFrom=1 low=- oldFrom=1 markFloor=- anchors=4:ab follow=2 held= "
                               "followAt=0 reprints=2 printings=2@1768471200:6:9:7;2@1768471200:9:9:8;"
                               "2@1768471260:2147483647:7 subscription=3 sequence=9 report=2@2147483647 "
                               "stops=2 losses=1/1768471000!,2/1768471100-1768471190"},
          RoundTrip{CupsJobCursor(), "next=1 passed=1 newFrom=- low=- oldFrom=1 markFloor=- anchors= follow= held= "
                                     "followAt=0"}}) {
        EXPECT_EQ(t.cursor.fault().toStdString(), "");
        EXPECT_EQ(t.cursor.text().toStdString(), t.text.toStdString());
        CupsJobCursor back;
        QString why;
        EXPECT_TRUE(CupsJobCursor::parse(t.text, back, &why)) << why.toStdString();
        EXPECT_EQ(back, t.cursor) << t.text.toStdString();
    }
    // A report of an unread job is of the printing read when it is made by the newest end and a second and counts
    // no more than the job did; one counting more is a later printing, however soon. Where the count is not known
    // (on either side) the time alone tells.
    struct Report {
        int id;
        int64_t at, impressions;
        bool read;
    };
    for (const Report& r :
         {Report{13, 1768471201, 3, true}, Report{13, 1768471200, 2, true}, Report{13, 1768471201, 4, false},
          Report{13, 1768471202, 3, false}, Report{13, 1768471201, -1, true}, Report{14, 1768471201, 99, true},
          Report{41, 1768471301, 99, true}, Report{41, 1768471302, 1, false}, Report{15, 1768471200, 1, false},
          // Before the newest end no later printing can have ended: one counting more is another job's.
          Report{13, 1768471199, 9, true}, Report{13, 1768471200, 4, false},
          // Made before the job read at its number was created: not its printing.
          Report{50, 1768471389, 2, false}, Report{50, 1768471390, 2, true}, Report{51, 1768471397, 3, false}})
        EXPECT_EQ(wentBack.unreadBefore(r.id, r.at, r.impressions), r.read)
            << r.id << " at " << r.at << " counting " << r.impressions;
    for (const Report& r : {Report{50, 1768471389, 0, true}, Report{50, 1768471390, 0, false},
                            Report{51, 1768471397, 0, true}, Report{13, 1, 0, false}, Report{52, 1, 0, false}})
        EXPECT_EQ(wentBack.unreadCreatedAfter(r.id, r.at), r.read) << r.id << " at " << r.at;

    CupsJobCursor back;
    QString why;
    EXPECT_TRUE(CupsJobCursor::parse(QString(), back));
    EXPECT_EQ(back, CupsJobCursor());
    // What an earlier service left reads as the same cursor in today's words: the old names (again, old, floor,
    // at), and without the newer fields (passed from next, low from the first job). Followed ids above next, which
    // a listing that went back to the first job leaves, and jobs handed over by id ahead of it, read too.
    struct Stored {
        QString before, now;
    };
    for (const Stored& s :
         {Stored{"next=10 again=5 anchors=9:ab follow=3,12",
                 "next=10 passed=10 newFrom=5 low=1 oldFrom=1 markFloor=- anchors=9:ab follow=3,12 held= followAt=0"},
          Stored{"next=5 again=40 floor=123 anchors=4:ab follow=2 at=2",
                 "next=5 passed=5 newFrom=40 low=1 oldFrom=1 markFloor=123 anchors=4:ab follow=2 held= followAt=2"},
          Stored{"next=10 passed=40 again=40 low=1 old=2 floor=5 anchors=9:ab follow=3 held= at=0 taken=12-13,30",
                 "next=10 passed=40 newFrom=40 low=1 oldFrom=2 markFloor=5 anchors=9:ab follow=3 held= followAt=0 "
                 "taken=12-13,30"},
          // Reports taken with no last one named (as written before the last one was kept, and as the last version
          // left a scheduler keeping none): the last one is not known, and nothing is said of what it keeps.
          Stored{"next=1 subscription=3 sequence=9",
                 "next=1 passed=1 newFrom=- low=1 oldFrom=1 markFloor=- anchors= follow= held= followAt=0 "
                 "subscription=3 sequence=9"},
          // A stop seen, and a subscription found gone, as times.
          Stored{"next=1 subscription=3 sequence=9 report=0@1768471000 killed=1768471000 lost=1768471100",
                 "next=1 passed=1 newFrom=- low=1 oldFrom=1 markFloor=- anchors= follow= held= followAt=0 "
                 "subscription=3 sequence=9 report=0@1768471000 stops=2 "
                 "losses=1/1768471000!,2/1768471100-1768471100"},
          Stored{"next=1 subscription=3 sequence=9 reports=none",
                 "next=1 passed=1 newFrom=- low=1 oldFrom=1 markFloor=- anchors= follow= held= followAt=0 "
                 "subscription=3 sequence=9 reports=none"},
          Stored{"next=5 anchors=4:ab follow=2 printings=2@1768471200:6:9",
                 "next=5 passed=5 newFrom=- low=1 oldFrom=1 markFloor=- anchors=4:ab follow=2 held= followAt=0 "
                 "printings=2@1768471200:6:9"}}) {
        EXPECT_TRUE(CupsJobCursor::parse(s.before, back, &why)) << why.toStdString();
        EXPECT_EQ(back.text(), s.now);
        CupsJobCursor now;
        EXPECT_TRUE(CupsJobCursor::parse(s.now, now));
        EXPECT_EQ(now, back);
    }
    const QString longText = QStringLiteral("next=10 anchors=9:ab follow=") + QString(17 << 20, QLatin1Char('1'));
    const QString unreadable = QStringLiteral("it cannot be read");
    struct Bad {
        QString text, why;
    };
    for (const Bad& bad :
         {Bad{"next=0", unreadable}, Bad{"next=10 anchors=9:ab follow=5-3", unreadable},
          Bad{"next=10 anchors=9:ab follow=5,5", unreadable}, Bad{"next=x", unreadable},
          Bad{"next=10 anchors=12:ab", unreadable}, Bad{"garbage", unreadable},
          Bad{"next=2147483649 anchors=9:ab", unreadable}, Bad{"next=10 passed=9 anchors=9:ab", unreadable},
          Bad{"next=10 anchors=9:ab follow=3 held=4", unreadable},
          Bad{"next=10 passed=40 anchors=9:ab taken=9", unreadable},
          Bad{"next=10 passed=40 anchors=9:ab taken=40", unreadable}, Bad{"next=10 anchors=9:a;b", unreadable},
          // A key it does not know, or one field given twice, under one name or both.
          Bad{"next=10 anchors=9:ab colour=red", unreadable}, Bad{"next=10 next=10 anchors=9:ab", unreadable},
          Bad{"next=10 anchors=9:ab follow=3 follow=4", unreadable},
          Bad{"next=10 again=5 newFrom=5 anchors=9:ab", unreadable},
          Bad{"next=10 anchors=9:ab at=3 followAt=3", unreadable}, Bad{"next=1 subscription=-1", unreadable},
          Bad{"next=1 subscription=3 sequence=0", unreadable},
          Bad{"next=1 subscription=3 sequence=2147483648", unreadable},
          Bad{"next=5000", "it stands at job 5000 with no job read before to check it against"},
          Bad{"next=20000000 anchors=19999999:ab follow=1-10000000", "it follows more than 1048576 print jobs"},
          Bad{longText, QStringLiteral("it is %1 characters long").arg(longText.size())},
          // What only a listing below newFrom keeps, kept where none is under way; ranges that cross.
          Bad{"next=10 newFrom=10 markFloor=5 anchors=9:ab", "it keeps the mark of a listing that is over"},
          Bad{"next=10 newFrom=10 oldFrom=5 anchors=9:ab",
              "it keeps where the ids read before begin (job 5) with no listing that went back"},
          Bad{"next=10 oldFrom=5 markFloor=5 anchors=9:ab",
              "it keeps where the ids read before begin (job 5) with no listing that went back"},
          Bad{"next=10 newFrom=20 oldFrom=21 markFloor=5 anchors=9:ab",
              "the ids it read before begin at job 21, past where the new ones begin (job 20)"},
          Bad{"next=10 passed=40 newFrom=40 markFloor=5 anchors=9:ab follow=12 taken=12",
              "it follows job 12, which it handed over already"},
          Bad{"next=1 sequence=2", "it takes events from number 2 without a subscription"},
          Bad{"next=1 unread=3@5", "it keeps jobs whose reports are unread without a subscription"},
          Bad{"next=1 subscription=3 unread=3", unreadable}, Bad{"next=1 subscription=3 unread=@5", unreadable},
          Bad{"next=1 subscription=3 unread=4,3@5", unreadable},
          // One count for each id, a number or "-".
          Bad{"next=1 subscription=3 unread=3-4@5/1", unreadable},
          Bad{"next=1 subscription=3 unread=3@5/1,2", unreadable},
          Bad{"next=1 subscription=3 unread=3@5/x", unreadable}, Bad{"next=1 subscription=3 unread=3@5/", unreadable},
          Bad{"next=1 subscription=3 unread=3@5/-2", unreadable},
          // A job printed again is one it follows.
          Bad{"next=10 anchors=9:ab follow=3 reprints=4", unreadable},
          // Numbers past what the print server gives them (its clock, counts and numbers are 32-bit).
          Bad{"next=1 subscription=3 sequence=9 report=1@9223372036854775807", unreadable},
          Bad{"next=1 subscription=3 sequence=9 report=1@2147483648", unreadable},
          Bad{"next=5 anchors=4:ab follow=2 printings=2@5:9223372036854775807:9", unreadable},
          Bad{"next=5 anchors=4:ab follow=2 printings=2@2147483648:1:9", unreadable},
          Bad{"next=5 anchors=4:ab follow=2 printings=2@5:1:9:0", unreadable},
          Bad{"next=1 subscription=3 unread=3@2147483649", unreadable}, Bad{"next=1 killed=2147483648", unreadable},
          Bad{"next=1 losses=5-4", unreadable}, Bad{"next=1 stops=1 losses=1/5-4", unreadable},
          Bad{"next=1 stops=1 losses=2/5!", unreadable}, Bad{"next=1 stops=2 losses=2/5!,1/6!", unreadable},
          Bad{"next=5 anchors=4:ab follow=2 stops=1 printings=2@5:1:9:0:2", unreadable},
          Bad{"next=1 losses=5-x", unreadable}, Bad{"next=1 losses=4-5!", unreadable},
          Bad{"next=1 reports=some", unreadable},
          Bad{"next=1 reports=none", "it finds the print server keeping no reports without a subscription"},
          Bad{"next=1 report=0@5", "it keeps the last event it took with no event taken"}}) {
        EXPECT_FALSE(CupsJobCursor::parse(bad.text, back, &why)) << bad.text.left(80).toStdString();
        EXPECT_EQ(back, CupsJobCursor());
        EXPECT_EQ(why, bad.why) << bad.text.left(80).toStdString();
    }
}

// --- The reading at its edges: every part makes headway, a gap names only ids never read, a split loses nothing ---

// Jobs 1..count finished a second apart from `at`, those in held still open.
std::vector<ScriptedJob> history(int count, int64_t at, const std::set<int>& held = {}) {
    std::vector<ScriptedJob> jobs;
    jobs.reserve(size_t(count));
    for (int i = 1; i <= count; ++i)
        jobs.push_back({i, held.count(i) ? 0 : at + i});
    return jobs;
}

// Reads until a reading at rest; how many jobs came. cursor: where the readings stand then.
int readToRest(CupsServer& server, int most = 20, CupsJobCursor* cursor = nullptr) {
    int jobs = 0;
    for (int i = 0; i < most; ++i) {
        CupsReading r;
        const bool ok = server.readFinishedJobs(r);
        jobs += int(r.jobs.size());
        if (cursor)
            *cursor = r.cursor;
        if (ok && r.jobs.empty())
            return jobs;
    }
    return -1;
}

QString rangesOf(const std::vector<std::pair<int, int>>& ranges) {
    QStringList out;
    for (const auto& [from, to] : ranges)
        out << (from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to));
    return out.join(QLatin1Char(','));
}

// A held job purged from a long history costs a request, once: the job held for good beside it, and the new
// jobs after it, are read all the same. So on a server whose answers are capped below the page asked for.
TEST(CupsReadingEdgesTest, AHeldJobPurgedFromALongHistoryStopsNothing) {
    ScriptedScheduler scheduler;
    scheduler.answerJobs = 100;
    scheduler.add(history(5000, 1768000000, {1, 5000}));
    CupsServer server(scheduler.server());
    ASSERT_EQ(readToRest(server), 4998);
    scheduler.purge({5000});
    std::vector<ScriptedJob> fresh;
    for (int i = 5001; i <= 5020; ++i)
        fresh.push_back({i, 1768010000 + i});
    scheduler.add(fresh);
    CupsReading r;
    const int before = scheduler.requests();
    EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
    EXPECT_EQ(int(r.jobs.size()), 20);
    EXPECT_EQ(rangesOf(r.goneOpen), QStringLiteral("5000"));
    EXPECT_TRUE(r.gone.empty()) << rangesOf(r.gone).toStdString();
    EXPECT_EQ(r.startedAgainAt, 0);
    EXPECT_LE(scheduler.requests() - before, 7);
    EXPECT_EQ(r.cursor.follow, std::vector<int>{1});
    scheduler.finish(1, 1768020000);
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("1"));
    EXPECT_TRUE(r.goneOpen.empty());
}

// 19,500 held jobs among 26,000: following them takes its share of a reading, and goes on where it stopped, so
// the 150 that finish are read within a rotation, and new jobs within every reading.
TEST(CupsReadingEdgesTest, ManyHeldJobsStarveNeitherTheFinishedOnesNorTheNewOnes) {
    ScriptedScheduler scheduler;
    std::set<int> held;
    for (int i = 1; i <= 26000; ++i)
        if (i % 4)
            held.insert(i);
    scheduler.add(history(26000, 1768000000, held));
    CupsServer server(scheduler.server());
    ASSERT_EQ(readToRest(server, 30), 6500);
    int finished = 0;
    for (int id : held)
        if (finished < 150) {
            scheduler.finish(id, 1768100000 + id);
            ++finished;
        }
    scheduler.add({{26001, 1768200000}});
    std::set<int> read;
    bool newRead = false;
    for (int i = 0; i < 3; ++i) {
        CupsReading r;
        const int before = scheduler.requests();
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        EXPECT_LE(scheduler.requests() - before, CupsLimits::kRequests);
        for (const CupsJob& j : r.jobs)
            if (j.id == 26001)
                newRead = true;
            else
                read.insert(j.id);
        if (i == 0) {
            EXPECT_TRUE(newRead);
        }
    }
    EXPECT_EQ(int(read.size()), 150);
}

// More held jobs than a scheduler holds at once in practice: the followed set has room for them, the cursor that
// follows them all reads back, the finished jobs above them are read, and a reading at rest names them a share at
// a time. Held jobs deleted in bulk cost a request a page and are named in one go.
TEST(CupsReadingEdgesTest, SeventyThousandHeldJobsKeepNothingWaiting) {
    ScriptedScheduler scheduler;
    std::vector<ScriptedJob> jobs;
    for (int i = 1; i <= 70000; ++i) {
        jobs.push_back({i, 0});
        jobs.back().state = IPP_JSTATE_HELD;
    }
    for (int i = 70001; i <= 70100; ++i)
        jobs.push_back({i, 1768000000 + i});
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    CupsJobCursor cursor;
    ASSERT_EQ(readToRest(server, 40, &cursor), 100);
    EXPECT_EQ(cursor.follow.size(), 70000u);
    CupsJobCursor back;
    QString why;
    EXPECT_TRUE(CupsJobCursor::parse(cursor.text(), back, &why)) << why.toStdString();
    EXPECT_EQ(back, cursor);
    const int before = scheduler.requests();
    CupsReading r;
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_TRUE(r.jobs.empty());
    // The newest job, a look past it, and 10,000 held ones by their ids.
    EXPECT_EQ(scheduler.requests() - before, 12);
    // Half of them deleted with their queue, and a few of the others released.
    std::vector<int> purged;
    for (int i = 1; i <= 35000; ++i)
        purged.push_back(i);
    scheduler.purge(purged);
    for (int i = 69991; i <= 70000; ++i)
        scheduler.finish(i, 1768100000 + i);
    std::set<int> released;
    int named = 0, readings = 0;
    while (readings < 12 && (released.size() < 10 || named < 35000)) {
        CupsReading next;
        const int start = scheduler.requests();
        EXPECT_TRUE(server.readFinishedJobs(next)) << server.error().toStdString();
        EXPECT_LE(scheduler.requests() - start, CupsLimits::kRequests);
        ++readings;
        for (const CupsJob& j : next.jobs)
            released.insert(j.id);
        for (const auto& [from, to] : next.goneHeld)
            named += to - from + 1;
        EXPECT_TRUE(next.goneOpen.empty());
    }
    EXPECT_EQ(released.size(), 10u);
    EXPECT_EQ(named, 35000);
    EXPECT_LE(readings, 6);
}

// The newest jobs purged (their printer deleted, a history expired while quiet, a short history trimmed while the
// service was stopped): a job listed above the newest one read shows the numbering went on, and only ids never
// read are named; with nothing to show either way the listing looks from the first job again, recording nothing
// it read before and naming nothing below where it stood.
TEST(CupsReadingEdgesTest, APurgeOfTheNewestJobsIsNoRestart) {
    struct Case {
        const char* name;
        std::vector<int> purged;
        int newFrom, newTo; // the jobs added after the purge
        int recorded;       // the jobs a recorder takes: new to the reading, or finished at or after the mark
        const char* gone;   // the ids named as removed
        bool startedAgain;
    };
    auto span = [](int from, int to) {
        std::vector<int> ids;
        for (int i = from; i <= to; ++i)
            ids.push_back(i);
        return ids;
    };
    const int64_t mark = 1768000060; // the newest job read
    for (const Case& k : {Case{"a printer deleted with the eight newest", span(53, 60), 61, 61, 1, "", false},
                          Case{"a history expired while quiet", span(1, 60), 61, 61, 1, "", false},
                          Case{"a short history trimmed while stopped", span(1, 360), 61, 560, 200, "61-360", false},
                          Case{"every job last read trimmed, nothing new", span(53, 60), 0, -1, 0, "", false},
                          Case{"the whole history trimmed, nothing new", span(1, 60), 0, -1, 0, "", true}}) {
        SCOPED_TRACE(k.name);
        // Sixty jobs read in two turns: the first listing's end lies well below where the reading stands.
        ScriptedScheduler scheduler;
        scheduler.add(history(30, 1768000000));
        CupsServer server(scheduler.server());
        CupsJobCursor from;
        ASSERT_EQ(readToRest(server, 20, &from), 30);
        std::vector<ScriptedJob> more = history(60, 1768000000);
        scheduler.add(std::vector<ScriptedJob>(more.begin() + 30, more.end()));
        ASSERT_EQ(readToRest(server, 20, &from), 30);
        // Even a cursor that holds every id from 1 on as never handed over brings nothing read before back.
        from.newFrom = 1;
        std::vector<ScriptedJob> fresh;
        for (int i = k.newFrom; i <= k.newTo; ++i)
            fresh.push_back({i, 1768001000 + i});
        scheduler.add(fresh);
        scheduler.purge(k.purged);
        std::set<int> recorded;
        std::vector<std::pair<int, int>> gone;
        bool startedAgain = false;
        for (int i = 0; i < 3; ++i) {
            CupsReading r;
            EXPECT_TRUE(server.readFinishedJobs(r, from, mark)) << server.error().toStdString();
            for (const CupsJob& j : r.jobs) {
                if (j.fresh || j.finished() >= mark) {
                    EXPECT_TRUE(recorded.insert(j.id).second) << j.id;
                }
            }
            gone.insert(gone.end(), r.gone.begin(), r.gone.end());
            gone.insert(gone.end(), r.goneOpen.begin(), r.goneOpen.end());
            startedAgain = startedAgain || r.startedAgainAt > 0;
            from = r.cursor;
        }
        // Only jobs added since: none read before comes again, so none deleted since comes back.
        EXPECT_EQ(int(recorded.size()), k.recorded);
        if (!recorded.empty()) {
            EXPECT_GE(*recorded.begin(), 61);
        }
        EXPECT_EQ(rangesOf(gone), QString::fromLatin1(k.gone));
        EXPECT_EQ(startedAgain, k.startedAgain);
    }
}

// A reading split by its bound, or by a failure after its first answer, never lets the mark pass a job it has not
// read: the rest of the listing is held back only by the mark from before it began. A job-id reset makes every job
// new, whatever its date.
TEST(CupsReadingEdgesTest, ASplitReadingLosesNothing) {
    const int64_t at = 1768000000;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed after its first answer" : "split by its bound");
        ScriptedScheduler scheduler;
        std::vector<ScriptedJob> jobs = history(600, at);
        jobs[4].finished = at - 500;  // job 5: before the mark, maybe handed over before
        jobs[2].finished = at + 1000; // job 3: read in the first part, it moves the mark past job 550
        jobs[549].finished = at + 50; // job 550: after the mark from before, read in a later part
        scheduler.add(jobs);
        CupsLimits limits;
        limits.pageJobs = 10;
        if (fails)
            scheduler.afterAnswer = [&](int answer) {
                if (answer == 2)
                    scheduler.responder().hangUps = 1000;
            };
        CupsServer server(scheduler.server(), limits);
        const int64_t mark = at;
        CupsReading first;
        EXPECT_FALSE(server.readFinishedJobs(first, CupsJobCursor(), mark));
        ASSERT_FALSE(first.jobs.empty());
        for (const CupsJob& j : first.jobs)
            EXPECT_EQ(j.fresh, j.finished() >= mark) << j.id;
        scheduler.afterAnswer = nullptr;
        scheduler.responder().hangUps = 0;
        const int64_t moved = first.jobs.back().finished();
        ASSERT_EQ(moved, at + 1000);
        CupsJobCursor from = first.cursor;
        bool seen = false;
        for (int i = 0; i < 5 && !seen; ++i) {
            CupsReading rest;
            server.readFinishedJobs(rest, from, moved);
            for (const CupsJob& j : rest.jobs)
                if (j.id == 550) {
                    seen = true;
                    EXPECT_TRUE(j.fresh);
                }
            from = rest.cursor;
        }
        EXPECT_TRUE(seen);
        EXPECT_EQ(from.markFloor, CupsJobCursor::kNoFloor);
    }
    // A reset: another job under the newest id read. The new jobs are dated before the mark (the clock went back
    // too): each is new all the same.
    ScriptedScheduler scheduler;
    scheduler.add(history(30, at));
    CupsServer server(scheduler.server());
    CupsReading r;
    ASSERT_TRUE(server.readFinishedJobs(r, CupsJobCursor(), 0));
    ASSERT_EQ(r.jobs.size(), 30u);
    scheduler.reset();
    scheduler.add(history(90, at - 100000));
    CupsJobCursor from = r.cursor;
    int read = 0, fresh = 0;
    for (int i = 0; i < 3; ++i) {
        CupsReading x;
        EXPECT_TRUE(server.readFinishedJobs(x, from, at + 30)) << server.error().toStdString();
        for (const CupsJob& j : x.jobs) {
            ++read;
            fresh += j.fresh;
        }
        if (i == 0) {
            EXPECT_TRUE(x.idsReused);
        }
        from = x.cursor;
    }
    EXPECT_EQ(read, 90);
    EXPECT_EQ(fresh, 90);
}

// CUPS answers a listing that asks for job-uuid with 500 jobs at most, whatever the limit: such an answer ends
// nothing. Followed jobs beyond it are no more removed than those before it.
TEST(CupsReadingEdgesTest, ACappedAnswerIsNoEnd) {
    ScriptedScheduler scheduler;
    scheduler.answerJobs = 500;
    std::vector<ScriptedJob> jobs = history(1200, 1768000000, {1, 1000, 1200});
    jobs[1199].queue = "Other";
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    ASSERT_EQ(readToRest(server), 1197);
    scheduler.purge({1200}); // its printer deleted
    CupsReading r;
    EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
    EXPECT_EQ(rangesOf(r.goneOpen), QStringLiteral("1200"));
    EXPECT_TRUE(r.gone.empty()) << rangesOf(r.gone).toStdString();
    scheduler.finish(1, 1768005000);
    scheduler.finish(1000, 1768005001);
    EXPECT_TRUE(server.readFinishedJobs(r));
    EXPECT_EQ(idsOf(r), QStringLiteral("1 1000"));
}

// Prints a finished job again, finished at `at`, and gives what the next three readings hand over.
std::vector<CupsJob> printAgainAndRead(ScriptedScheduler& scheduler, CupsServer& server, int id, int64_t at) {
    EXPECT_TRUE(scheduler.restart(id, false));
    scheduler.finish(id, at);
    std::vector<CupsJob> handed;
    for (int i = 0; i < 3; ++i) {
        CupsReading r;
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        handed.insert(handed.end(), r.jobs.begin(), r.jobs.end());
    }
    return handed;
}

// Each report of a job printed again is a printing of its own, handed over with the count and the time the report
// carries: two printings between two readings, one on a printer that reports its page total (the count is set, not
// grown), and one made while the reading that read the job's first printing was still under way.
TEST(CupsReadingEdgesTest, EachReportedPrintingIsHandedOverWithItsOwnCountAndTime) {
    ScriptedScheduler scheduler;
    std::vector<ScriptedJob> jobs = history(2, 1768000000);
    for (ScriptedJob& j : jobs)
        j.impressions = j.printing = 3;
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    server.takeReprints(QStringLiteral("spoolward TEST"));
    ASSERT_EQ(readToRest(server), 2);
    auto handedOver = [&] {
        QStringList out;
        for (int i = 0; i < 3; ++i) {
            CupsReading r;
            EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
            for (const CupsJob& j : r.jobs)
                out << QStringLiteral("%1@%2:%3%4")
                           .arg(j.id)
                           .arg(j.completed)
                           .arg(j.impressions)
                           .arg(j.again ? "+" : "");
        }
        return out.join(QLatin1Char(' ')).toStdString();
    };

    for (const int64_t at : {1768000100, 1768000200}) {
        ASSERT_TRUE(scheduler.restart(1, false));
        scheduler.finish(1, at);
    }
    EXPECT_EQ(handedOver(), "1@1768000100:6+ 1@1768000200:9+");

    ASSERT_TRUE(scheduler.restart(2, false));
    ASSERT_TRUE(scheduler.end(2, 1768000300, IPP_JSTATE_COMPLETED, 3));
    EXPECT_EQ(handedOver(), "2@1768000300:3+");

    ScriptedJob third{3, 1768000400};
    third.impressions = third.printing = 3;
    scheduler.add({third});
    // Printed again right after the answer that brought its whole record (the one before it only named it).
    bool reprinted = false;
    int listings = 0;
    scheduler.afterAnswer = [&](int) {
        const std::vector<int> listed = scheduler.lastAnswer();
        if (!reprinted && std::find(listed.begin(), listed.end(), 3) != listed.end() && ++listings == 2) {
            reprinted = scheduler.restart(3, false);
            scheduler.finish(3, 1768000401);
        }
    };
    EXPECT_EQ(handedOver(), "3@1768000400:3 3@1768000401:6+");
    EXPECT_TRUE(reprinted);
    scheduler.afterAnswer = nullptr;

    // Jobs printed again whose reports were taken, purged before their records were read: named for that printing,
    // in one range as other jobs gone are.
    for (const int id : {2, 1}) {
        ASSERT_TRUE(scheduler.restart(id, false));
        scheduler.finish(id, 1768000450 + id);
    }
    CupsReading reported;
    ASSERT_TRUE(server.readFinishedJobs(reported)) << server.error().toStdString();
    ASSERT_TRUE(reported.cursor.hasPrintings(1) && reported.cursor.hasPrintings(2));
    scheduler.purge({1, 2});
    CupsReading gone;
    ASSERT_TRUE(server.readFinishedJobs(gone)) << server.error().toStdString();
    EXPECT_EQ(gone.goneReprinted, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_TRUE(gone.goneOpen.empty());

    // A job new to the readings, printed twice before one reads it: a printing each, the first no reprint.
    ScriptedJob fourth{4, 1768000500};
    fourth.impressions = fourth.printing = 3;
    scheduler.add({fourth});
    ASSERT_TRUE(scheduler.restart(4, false));
    scheduler.finish(4, 1768000600);
    EXPECT_EQ(handedOver(), "4@1768000500:3 4@1768000600:6+");
}

// The reports as the print server keeps them: one killed numbers them again from where it last saved them (below
// what was read) and rolls a reprinted job's count back; one killed right after the subscription was made forgets
// it and gives its number to another client; one that keeps none answers every request empty.
TEST(CupsReadingEdgesTest, TheReportsAreTakenAsThePrintServerKeepsThem) {
    int64_t now = 1768000000;
    auto printings = [](CupsServer& server, CupsReading* seen = nullptr) {
        QStringList out;
        for (int i = 0; i < 3; ++i) {
            CupsReading r;
            EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
            for (const CupsJob& j : r.jobs)
                out << QStringLiteral("%1:%2%3").arg(j.id).arg(j.impressions).arg(j.again ? "+" : "");
            if (seen) {
                seen->reports.renumbered |= r.reports.renumbered;
                seen->reports.notOurs = std::max(seen->reports.notOurs, r.reports.notOurs);
                seen->cursor.reports.noneKept |= r.cursor.reports.noneKept;
                seen->reports.missed += r.reports.missed;
            }
        }
        return out.join(QLatin1Char(' ')).toStdString();
    };
    auto printAgain = [&](ScriptedScheduler& scheduler, int id) {
        ASSERT_TRUE(scheduler.restart(id, false));
        scheduler.finish(id, ++now);
    };
    auto started = [&](ScriptedScheduler& scheduler, CupsServer& server) {
        scheduler.clock = [&] { return now; };
        std::vector<ScriptedJob> jobs = history(2, now - 100);
        for (ScriptedJob& j : jobs)
            j.impressions = j.printing = 3;
        scheduler.add(jobs);
        server.takeReprints(QStringLiteral("spoolward TEST"));
        ASSERT_EQ(readToRest(server), 2);
    };
    {
        ScriptedScheduler scheduler;
        CupsServer server(scheduler.server());
        started(scheduler, server);
        now += 3600;
        printAgain(scheduler, 1);
        printAgain(scheduler, 2);
        EXPECT_EQ(printings(server), "1:6+ 2:6+");
        scheduler.killScheduler();
        now += 60;
        printAgain(scheduler, 1); // counts on from its first printing's 3
        printAgain(scheduler, 2);
        CupsReading seen;
        EXPECT_EQ(printings(server, &seen), "1:6+ 2:6+");
        EXPECT_TRUE(seen.reports.renumbered);
        printAgain(scheduler, 1);
        EXPECT_EQ(printings(server), "1:9+");
    }
    {
        ScriptedScheduler scheduler;
        CupsServer server(scheduler.server());
        started(scheduler, server);
        const std::vector<int> ours = scheduler.subscriptions();
        ASSERT_EQ(ours.size(), 1u);
        now += 10;
        scheduler.killScheduler();
        EXPECT_EQ(scheduler.subscribeOther("someone else", false), ours.front());
        ScriptedJob third{3, ++now};
        scheduler.add({third});
        CupsReading seen;
        EXPECT_EQ(printings(server, &seen), "3:1");
        EXPECT_EQ(seen.reports.notOurs, ours.front());
        printAgain(scheduler, 1);
        EXPECT_EQ(printings(server), "1:6+");
        EXPECT_EQ(scheduler.subscriptions().size(), 2u); // the other client's is left to it
    }
    {
        // The machine renamed: the service's subscription under the old name is cancelled when the new one is
        // made; another client's stays.
        ScriptedScheduler scheduler;
        scheduler.clock = [&] { return now; };
        const int old = scheduler.subscribeOther("spoolward OLDNAME", true, cupsUser());
        const int other = scheduler.subscribeOther("someone else", true, cupsUser());
        scheduler.subscribeOther("spoolward ANOTHERUSER", true); // not the service's: another user made it
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"), QStringLiteral("spoolward "));
        CupsReading r;
        ASSERT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        ASSERT_GT(r.reports.subscribed, 0);
        ASSERT_EQ(r.reports.cancelledOthers.size(), 1u);
        EXPECT_EQ(r.reports.cancelledOthers[0].first, old);
        EXPECT_EQ(r.reports.cancelledOthers[0].second, QStringLiteral("spoolward OLDNAME"));
        EXPECT_EQ(scheduler.subscriptions(), (std::vector<int>{other, other + 1, r.reports.subscribed}));
        // Renamed back: its subscription under that name is taken up, and the one it made meanwhile cancelled.
        const int meanwhile = scheduler.subscribeOther("spoolward LATERNAME", true, cupsUser());
        CupsServer back(scheduler.server());
        back.takeReprints(QStringLiteral("spoolward TEST"), QStringLiteral("spoolward "));
        CupsReading again;
        ASSERT_TRUE(back.readFinishedJobs(again)) << back.error().toStdString();
        EXPECT_EQ(again.reports.subscribed, 0);
        ASSERT_EQ(again.reports.cancelledOthers.size(), 1u);
        EXPECT_EQ(again.reports.cancelledOthers[0].first, meanwhile);
        EXPECT_EQ(scheduler.subscriptions(), (std::vector<int>{other, other + 1, r.reports.subscribed}));
    }
    {
        ScriptedScheduler scheduler;
        scheduler.maxEvents = 0;
        CupsServer server(scheduler.server());
        started(scheduler, server);
        now += 60;
        ScriptedJob third{3, ++now};
        scheduler.add({third});
        CupsReading seen;
        EXPECT_EQ(printings(server, &seen), "3:1");
        EXPECT_TRUE(seen.cursor.reports.noneKept);
        EXPECT_EQ(seen.reports.notOurs, 0);
        // Keeping two again, it holds only the newest two of the four finished before the next reading: the two it
        // dropped are said, though every report it holds is taken from its first.
        scheduler.maxEvents = 2;
        std::vector<ScriptedJob> more;
        for (int id = 4; id <= 7; ++id)
            more.push_back({id, ++now});
        scheduler.add(more);
        CupsReading keeping;
        EXPECT_EQ(printings(server, &keeping), "4:1 5:1 6:1 7:1");
        EXPECT_EQ(keeping.reports.missed, 2);
        EXPECT_FALSE(keeping.cursor.reports.noneKept);
    }
}

// A reading cut short hands over what it read before it takes the server's reports of finished jobs. Those
// reports reach a later reading, which takes none of them for a reprint (the job would be read again, and rows of
// it deleted meanwhile would come back); a job printed again after it was handed over is handed over again, also
// in the second after the newest end that reading read, where its report's count tells it from the one read.
TEST(CupsReadingEdgesTest, AReportReadLateIsNoReprintOfAJobACutShortReadingHandedOver) {
    ScriptedScheduler scheduler;
    scheduler.answerJobs = 1;
    CupsServer server(scheduler.server());
    server.takeReprints(QStringLiteral("spoolward TEST"));
    ASSERT_EQ(readToRest(server), 0); // it subscribes
    scheduler.add(history(60, 1768000000));
    CupsReading first;
    EXPECT_FALSE(server.readFinishedJobs(first));
    ASSERT_TRUE(first.more);
    ASSERT_FALSE(first.jobs.empty());
    int64_t newest = 0;
    for (const CupsJob& j : first.jobs)
        newest = std::max(newest, j.finished());
    const CupsJob soon = first.jobs.front();
    ASSERT_TRUE(scheduler.restart(soon.id, false));
    scheduler.finish(soon.id, newest + 1);
    size_t handed = first.jobs.size();
    std::vector<CupsJob> again;
    CupsJobCursor rest;
    for (int i = 0; i < 10 && handed < 61; ++i) {
        CupsReading r;
        server.readFinishedJobs(r);
        handed += r.jobs.size();
        std::copy_if(r.jobs.begin(), r.jobs.end(), std::back_inserter(again), [](const CupsJob& j) { return j.again; });
    }
    EXPECT_EQ(handed, 61u);
    EXPECT_EQ(readToRest(server, 5, &rest), 0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, soon.id);
    EXPECT_EQ(again[0].finished(), newest + 1);
    EXPECT_GT(again[0].impressions, soon.impressions);
    EXPECT_TRUE(rest.follow.empty()) << rest.text().toStdString();
    EXPECT_TRUE(rest.reports.unread.empty()) << rest.text().toStdString();

    const std::vector<CupsJob> reprinted = printAgainAndRead(scheduler, server, 5, 1768000100);
    ASSERT_EQ(reprinted.size(), 1u);
    EXPECT_EQ(reprinted[0].id, 5);
    EXPECT_TRUE(reprinted[0].again);
}

// A burst of reports, more than one answer may hold: they go with their subscription, said once, and the readings
// go on under a new one, which brings the next reprint.
TEST(CupsReadingEdgesTest, ReportsTooManyForOneAnswerGoWithTheirSubscription) {
    ScriptedScheduler scheduler;
    scheduler.maxEvents = 5000;
    scheduler.add(history(1, 1768000000));
    CupsLimits limits;
    limits.answerBytes = 16 << 10;
    CupsServer server(scheduler.server(), limits);
    server.takeReprints(QStringLiteral("spoolward TEST"));
    CupsJobCursor before, after;
    ASSERT_EQ(readToRest(server, 20, &before), 1);
    ASSERT_NE(before.reports.subscription, 0);
    for (int i = 0; i < 200; ++i) { // a report each
        ASSERT_TRUE(scheduler.restart(1, false));
        scheduler.finish(1, 1768000010 + i);
    }

    int tooMany = 0;
    for (int i = 0; i < 3; ++i) {
        CupsReading r;
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        tooMany += !r.reports.tooMany.isEmpty();
    }
    EXPECT_EQ(tooMany, 1);
    ASSERT_EQ(readToRest(server, 5, &after), 0);
    EXPECT_NE(after.reports.subscription, 0);
    EXPECT_NE(after.reports.subscription, before.reports.subscription);

    const std::vector<CupsJob> reprinted = printAgainAndRead(scheduler, server, 1, 1768000500);
    ASSERT_EQ(reprinted.size(), 1u);
    EXPECT_TRUE(reprinted[0].again);
}

// A server that puts few jobs in one answer, quiet for a while: its short answers are no end, and the jobs that
// come later are all read within a few readings.
TEST(CupsReadingEdgesTest, AServerThatSendsFewJobsAtOnceIsReadWhole) {
    for (const int cap : {1, 7}) {
        SCOPED_TRACE(cap);
        ScriptedScheduler scheduler;
        scheduler.answerJobs = cap;
        scheduler.add(history(1, 1768000000));
        CupsServer server(scheduler.server());
        ASSERT_EQ(readToRest(server), 1);
        std::vector<ScriptedJob> more;
        for (int i = 2; i <= 121; ++i)
            more.push_back({i, 1768000000 + i});
        scheduler.add(more);
        EXPECT_EQ(readToRest(server, 8), 120);
    }
}

// Five hundred held jobs deleted with their queue, and ten held on another queue released: the ten come within
// two readings and the five hundred are named in one go, whether the server names a missing job or not.
TEST(CupsReadingEdgesTest, HeldJobsGoneInBulkKeepNoneWaiting) {
    for (const bool names : {true, false}) {
        SCOPED_TRACE(names);
        ScriptedScheduler scheduler;
        scheduler.namesMissing = names;
        std::vector<ScriptedJob> jobs = history(100, 1768000000);
        for (int i = 101; i <= 610; ++i) {
            jobs.push_back({i, 0});
            jobs.back().state = IPP_JSTATE_HELD;
            jobs.back().queue = i <= 600 ? "Laser" : "Ink";
        }
        scheduler.add(jobs);
        CupsServer server(scheduler.server());
        ASSERT_EQ(readToRest(server), 100);
        std::vector<int> deleted;
        for (int i = 101; i <= 600; ++i)
            deleted.push_back(i);
        scheduler.purge(deleted);
        for (int i = 601; i <= 610; ++i)
            scheduler.finish(i, 1768100000 + i);
        int released = 0;
        std::vector<std::pair<int, int>> named;
        for (int reading = 0; reading < 2; ++reading) {
            CupsReading r;
            EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
            released += int(r.jobs.size());
            named.insert(named.end(), r.goneHeld.begin(), r.goneHeld.end());
        }
        EXPECT_EQ(released, 10);
        EXPECT_EQ(rangesOf(named), QStringLiteral("101-600"));
    }
}

// A waiting job whose whole record cannot be decoded (any longer), standing as the newest job read, costs nothing at
// rest: the check names it by its naming attributes. A new process does not read the whole records of the jobs read
// before either.
TEST(CupsReadingEdgesTest, AnUndecodableNewestJobCostsNothingAtRest) {
    ScriptedScheduler scheduler;
    scheduler.add(history(40, 1768000000, {40}));
    CupsJobCursor cursor;
    {
        CupsServer server(scheduler.server());
        ASSERT_EQ(readToRest(server, 20, &cursor), 39);
        ASSERT_EQ(cursor.follow, std::vector<int>{40});
        scheduler.update(40, [](ScriptedJob& j) { j.garbled = true; });
        for (int reading = 0; reading < 3; ++reading) {
            const int before = scheduler.requests();
            CupsReading r;
            EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
            // The newest job and one past it, a look further, and the waiting job by its id.
            EXPECT_LE(scheduler.requests() - before, 3) << reading;
        }
    }
    CupsServer started(scheduler.server());
    const int before = scheduler.requests();
    const qint64 listed = scheduler.jobsAnswered;
    CupsReading r;
    EXPECT_TRUE(started.readFinishedJobs(r, cursor, 0)) << started.error().toStdString();
    EXPECT_TRUE(r.jobs.empty());
    EXPECT_LE(scheduler.requests() - before, 3);
    EXPECT_LE(scheduler.jobsAnswered - listed, 3);
}

// A server whose answers shrink while the service runs (from as many as asked to seven): a short answer is no end, so
// the held jobs after it are not named as gone, and only those that went are.
TEST(CupsReadingEdgesTest, AnswersThatShrinkMidRunNameNoHeldJobThatStays) {
    ScriptedScheduler scheduler;
    std::vector<ScriptedJob> jobs;
    for (int i = 1; i <= 1500; ++i) {
        jobs.push_back({i, 0});
        jobs.back().state = IPP_JSTATE_HELD;
    }
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    ASSERT_EQ(readToRest(server, 20), 0);
    std::vector<int> gone;
    for (int i = 1; i <= 10; ++i)
        gone.push_back(i);
    scheduler.purge(gone); // found by a listing of their numbers, 1,000 an answer
    std::vector<std::pair<int, int>> named;
    for (int reading = 0; reading < 3; ++reading) {
        CupsReading r;
        EXPECT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
        named.insert(named.end(), r.goneHeld.begin(), r.goneHeld.end());
    }
    EXPECT_EQ(rangesOf(named), QStringLiteral("1-10"));
    scheduler.answerJobs = 7;
    gone.clear();
    for (int i = 11; i <= 20; ++i)
        gone.push_back(i);
    scheduler.purge(gone);
    named.clear();
    CupsJobCursor cursor;
    for (int reading = 0; reading < 60; ++reading) {
        CupsReading r;
        server.readFinishedJobs(r);
        named.insert(named.end(), r.goneHeld.begin(), r.goneHeld.end());
        cursor = r.cursor;
    }
    EXPECT_EQ(rangesOf(named), QStringLiteral("11-20"));
    EXPECT_EQ(cursor.follow.size(), 1480u);
}

// Ids up to 2^31-1: the cursor goes one past the last and reads back; a reading at rest there asks one question.
TEST(CupsReadingEdgesTest, TheHighestJobIdIsReadOnce) {
    ScriptedScheduler scheduler;
    scheduler.add({{INT_MAX - 2, 1768000001}, {INT_MAX - 1, 1768000002}, {INT_MAX, 1768000003}});
    CupsServer server(scheduler.server());
    CupsReading r;
    ASSERT_TRUE(server.readFinishedJobs(r, CupsJobCursor(), 0));
    EXPECT_EQ(r.jobs.size(), 3u);
    EXPECT_EQ(r.cursor.next, int64_t(INT_MAX) + 1);
    CupsJobCursor back;
    ASSERT_TRUE(CupsJobCursor::parse(r.cursor.text(), back));
    EXPECT_EQ(back, r.cursor);
    for (int i = 0; i < 3; ++i) {
        const int before = scheduler.requests();
        CupsReading again;
        EXPECT_TRUE(server.readFinishedJobs(again, back, 1768000003));
        EXPECT_TRUE(again.jobs.empty());
        EXPECT_LE(scheduler.requests() - before, 2);
        back = again.cursor;
    }
}

// The collector reads the whole history in readings of a bounded size; the newest jobs purged between two of
// them bring no job twice.
TEST(CupsReadingEdgesTest, TheCollectorReturnsEachJobOnce) {
    ScriptedScheduler scheduler;
    scheduler.add(history(600, 1768000000));
    CupsLimits limits;
    limits.pageJobs = 10;
    scheduler.afterAnswer = [&](int answer) {
        if (answer == CupsLimits::kRequests)
            scheduler.purge({391, 392, 393, 394, 395, 396, 397, 398, 399, 400});
    };
    CupsServer server(scheduler.server(), limits);
    std::vector<CupsJob> jobs;
    ASSERT_TRUE(server.finishedJobs(jobs)) << server.error().toStdString();
    std::set<int> ids;
    for (const CupsJob& j : jobs)
        EXPECT_TRUE(ids.insert(j.id).second) << j.id;
    EXPECT_EQ(ids.size(), 600u);
}

} // namespace
} // namespace tv
