// Reading the jobs of a Get-Jobs answer as a scheduler sends it, and what a print server of the test's own on
// 127.0.0.1 may do to a reading.
#include "platform/CupsJobs.h"
#include "support/IppBytes.h"
#include "support/IppResponder.h"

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

// Lists jobs 1..count by id, the newest first, from first-index on and no more than limit, as a scheduler does;
// job-name, which only the full attributes ask for, is given by name(id). Says whether the answer gave names.
bool ListJobs(ipp_t* request, ipp_t* response, int count, const std::function<std::string(int id)>& name) {
    int first = 1, limit = count;
    RequestedPlaces(request, first, limit, count);
    ipp_attribute_t* asked = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
    bool named = false;
    for (int i = 0; asked && i < ippGetCount(asked); ++i)
        named = named || std::string(ippGetString(asked, i, nullptr)) == "job-name";
    for (int place = first; place < first + limit && place <= count; ++place) {
        const int id = count + 1 - place;
        ippAddSeparator(response);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", 1000 + id);
        if (named)
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, name(id).c_str());
    }
    return named;
}

// A print server whose every job is too big for an answer (by name it is not): each reading stops after
// CupsLimits::kRequests requests with the jobs it got through, and the next goes on past the jobs passed over
// before, which cost it no search, until a reading gets through the whole list.
TEST(CupsJobsTest, AReadingsRequestsAreBoundedAndTheNextGoesOn) {
    constexpr int kJobs = 60;
    IppResponder responder{[](ipp_t* request, ipp_t* response) {
        ListJobs(request, response, kJobs, [](int) { return std::string(3000, 'x'); });
    }};
    CupsLimits limits;
    limits.answerBytes = 2500;
    CupsServer server(responder.server(), limits);
    std::set<int> passed;
    int readings = 0;
    for (bool complete = false; !complete && readings < 10; ++readings) {
        const int before = responder.requests;
        CupsReading reading;
        complete = server.readFinishedJobs(reading);
        EXPECT_LE(responder.requests - before, CupsLimits::kRequests) << readings;
        EXPECT_TRUE(reading.jobs.empty());
        EXPECT_FALSE(server.answersBroken());
        int fresh = 0;
        for (const CupsPassedOver& p : reading.passedOver) {
            EXPECT_EQ(p.known, passed.count(p.id) > 0) << p.id;
            fresh += passed.insert(p.id).second ? 1 : 0;
        }
        if (!complete) {
            EXPECT_GT(fresh, 0) << readings; // each reading goes on past the last
            EXPECT_EQ(server.error(), QStringLiteral("the print server %1 took more than %2 requests for one "
                                                     "reading; the next reading goes on")
                                          .arg(responder.server())
                                          .arg(CupsLimits::kRequests));
        }
    }
    EXPECT_EQ(int(passed.size()), kJobs);
    EXPECT_GT(readings, 1);
    EXPECT_LT(readings, 10);
}

// A job the server names whose own answer cannot be decoded is read around and asked for again: passed over only
// when the next reading cannot decode it either, and not at all when its answer mends meanwhile.
TEST(CupsJobsTest, AJobWhoseAnswerCannotBeDecodedIsPassedOverAtTheSecondReading) {
    for (const bool mends : {false, true}) {
        SCOPED_TRACE(mends ? "mended" : "stays undecodable");
        std::atomic<IppResponder*> self{nullptr};
        std::atomic<bool> broken{true};
        IppResponder responder{[&](ipp_t* request, ipp_t* response) {
            bool third = false;
            const bool named = ListJobs(request, response, 5, [&](int id) {
                third = third || id == 3;
                return "doc-" + std::to_string(id);
            });
            if (named && third && broken)
                self.load()->garble = true;
        }};
        self = &responder;
        CupsServer server(responder.server());
        auto ids = [](const CupsReading& r) {
            QStringList out;
            for (const CupsJob& j : r.jobs)
                out << QString::number(j.id);
            return out.join(QLatin1Char(' '));
        };
        CupsReading reading;
        EXPECT_FALSE(server.readFinishedJobs(reading));
        EXPECT_EQ(ids(reading), QStringLiteral("1 2 4 5"));
        EXPECT_TRUE(reading.passedOver.empty());
        EXPECT_FALSE(server.answersBroken());
        EXPECT_TRUE(server.error().contains(QStringLiteral("print job 3 that cannot be decoded")))
            << server.error().toStdString();
        broken = !mends;
        EXPECT_TRUE(server.readFinishedJobs(reading)) << server.error().toStdString();
        EXPECT_EQ(ids(reading), mends ? QStringLiteral("1 2 3 4 5") : QStringLiteral("1 2 4 5"));
        ASSERT_EQ(reading.passedOver.size(), mends ? 0u : 1u);
        if (!mends) {
            EXPECT_EQ(reading.passedOver[0].id, 3);
            EXPECT_FALSE(reading.passedOver[0].known);
            EXPECT_TRUE(server.readFinishedJobs(reading));
            ASSERT_EQ(reading.passedOver.size(), 1u);
            EXPECT_TRUE(reading.passedOver[0].known);
        }
    }
}

// Two readings running: a job read whole in between starts its count again, even when that reading ends early
// (here at broken answers past the last job).
TEST(CupsJobsTest, AJobReadInBetweenIsNotPassedOverAtItsNextUndecodableAnswer) {
    std::atomic<IppResponder*> self{nullptr};
    std::atomic<int> garbled{3}; // the job whose full answer is cut short; 0: every answer past the last job
    IppResponder responder{[&](ipp_t* request, ipp_t* response) {
        int first = 1, limit = 0;
        RequestedPlaces(request, first, limit, 6);
        bool holds = false;
        const bool named = ListJobs(request, response, 6, [&](int id) {
            holds = holds || id == garbled;
            return "doc-" + std::to_string(id);
        });
        if ((named && holds) || (garbled == 0 && first > 6))
            self.load()->garble = true;
    }};
    self = &responder;
    CupsServer server(responder.server());
    CupsReading reading;
    EXPECT_FALSE(server.readFinishedJobs(reading));
    EXPECT_EQ(reading.jobs.size(), 5u);
    garbled = 0;
    EXPECT_FALSE(server.readFinishedJobs(reading));
    EXPECT_TRUE(server.answersBroken());
    EXPECT_EQ(reading.jobs.size(), 6u);
    garbled = 3;
    EXPECT_FALSE(server.readFinishedJobs(reading));
    EXPECT_EQ(reading.jobs.size(), 5u);
    EXPECT_TRUE(reading.passedOver.empty());
    EXPECT_TRUE(server.error().contains(QStringLiteral("print job 3 that cannot be decoded")))
        << server.error().toStdString();
}

} // namespace
} // namespace tv
