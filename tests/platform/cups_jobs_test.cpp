// Reading the jobs of a Get-Jobs answer as a scheduler sends it, and what a print server of the test's own on
// 127.0.0.1 may do to a reading.
#include "platform/CupsJobs.h"
#include "support/IppBytes.h"
#include "support/IppResponder.h"

#include <QByteArray>
#include <atomic>
#include <cups/cups.h>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(server.error().startsWith(
        QStringLiteral("the print server %1's answer cannot be read: ").arg(responder.server())))
        << server.error().toStdString();
}

} // namespace
} // namespace tv
