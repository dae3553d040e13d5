// The print server's reports of finished jobs read into printings: the rules as tables, and what a scripted
// scheduler's reports and refusals do to a reading.
#include "platform/CupsJobs.h"
#include "platform/CupsReports.h"
#include "support/ScriptedScheduler.h"

#include <QRegularExpression>
#include <QStringList>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <string>

namespace tv {
namespace {

using Printing = CupsJobCursor::Printing;

CupsJob record(int id, int64_t created, int64_t completed, int impressions, bool again = false) {
    CupsJob j;
    j.id = id;
    j.state = IPP_JSTATE_COMPLETED;
    j.created = created;
    j.completed = completed;
    j.impressions = impressions;
    j.again = again;
    return j;
}

CupsJob reported(int id, int64_t created, int64_t completed, int impressions, int sequence) {
    CupsJob j = record(id, created, completed, impressions, true);
    j.reported = true;
    j.reportSequence = sequence;
    return j;
}

// What a report of a job handed over in the same reading is: the same printing (by its number, or where one of
// the two has none, by its end and count, never a report made before that printing ended), one the record holds,
// one between two reported, one later, or one of the job that held the number before.
TEST(CupsReportRulesTest, AReportOfAJobHandedOverNowIsJudgedByItsNumberNotItsSecond) {
    struct Case {
        const char* what;
        Printing report;
        std::vector<CupsJob> handed;
        int reports;
        CupsReportIs is;
    };
    const Case cases[] = {
        {"the same report handed over as a printing",
         {1, 100, 6, 9, 7},
         {reported(1, 10, 100, 6, 7)},
         1,
         CupsReportIs::Read},
        {"another report of the same second, same count (a printer that reports its total)",
         {1, 100, 3, 9, 8},
         {reported(1, 10, 100, 3, 7)},
         1,
         CupsReportIs::Later},
        {"another report of the same second, grown count",
         {1, 100, 9, 9, 8},
         {reported(1, 10, 100, 6, 7)},
         1,
         CupsReportIs::Later},
        {"a printing known by no number, its report a second after",
         {1, 101, 6, 9, 9},
         {reported(1, 10, 100, 6, 0)},
         1,
         CupsReportIs::Read},
        {"a report a second before a printing known by no number is no report of it",
         {1, 99, 6, 9, 9},
         {reported(1, 10, 100, 6, 0), reported(1, 10, 50, 3, 5)},
         2,
         CupsReportIs::Between},
        {"the record of a job new to the reading, reported once",
         {1, 100, 3, 9, 4},
         {record(1, 10, 100, 3)},
         1,
         CupsReportIs::Read},
        {"the record of a job new to the reading, reported twice",
         {1, 50, 3, 9, 4},
         {record(1, 10, 100, 6)},
         2,
         CupsReportIs::Splits},
        {"the record of a job printed again",
         {1, 100, 6, 9, 4},
         {record(1, 10, 100, 6, true)},
         1,
         CupsReportIs::Splits},
        {"a report past the record's count", {1, 100, 9, 9, 4}, {record(1, 10, 100, 6)}, 1, CupsReportIs::Later},
        {"a report after the record's end and a second",
         {1, 102, 6, 9, 4},
         {record(1, 10, 100, 6)},
         1,
         CupsReportIs::Later},
        {"between two printings handed over as reported",
         {1, 60, 5, 9, 6},
         {reported(1, 10, 50, 3, 5), reported(1, 10, 100, 8, 7)},
         1,
         CupsReportIs::Between},
        {"made before the job now at the number was created",
         {1, 5, 1, 9, 2},
         {record(1, 10, 100, 3)},
         1,
         CupsReportIs::OfGoneJob},
    };
    for (const Case& c : cases) {
        std::vector<const CupsJob*> handed;
        for (const CupsJob& j : c.handed)
            handed.push_back(&j);
        EXPECT_EQ(CupsJudgeReport(c.report, handed, c.reports), c.is) << c.what;
    }
}

// A job read by id with printings kept: a printing each as reported, one more where the record ends after them (or
// in their last second with a grown count), and printings of a job that held the number before named, not taken.
TEST(CupsReportRulesTest, AJobsKeptPrintingsBecomeItsEntries) {
    struct Case {
        const char* what;
        CupsJob record;
        std::vector<Printing> kept;
        std::string entries; // at:count:sequence, "+" a reprint
        bool gone;
    };
    const Case cases[] = {
        {"nothing kept: the record", record(1, 10, 100, 3, true), {}, "100:3:0+", false},
        {"two reports in one second",
         record(1, 10, 100, 9, true),
         {{1, 100, 6, 9, 7}, {1, 100, 9, 9, 8}},
         "100:6:7+ 100:9:8+",
         false},
        {"the same second on a printer that reports its total",
         record(1, 10, 100, 3, true),
         {{1, 100, 3, 9, 7}, {1, 100, 3, 9, 8}},
         "100:3:7+ 100:3:8+",
         false},
        {"the record ends after the last kept",
         record(1, 10, 200, 9, true),
         {{1, 100, 6, 9, 7}},
         "100:6:7+ 200:9:0+",
         false},
        {"the record counts more in the last kept's second",
         record(1, 10, 100, 9, true),
         {{1, 100, 6, 9, 7}},
         "100:6:7+ 100:9:0+",
         false},
        {"a job not recorded yet: its first is no reprint",
         record(1, 10, 100, 6),
         {{1, 50, 3, 9, 2}, {1, 100, 6, 9, 3}},
         "50:3:2 100:6:3+",
         false},
        {"kept of the job before, made before this one", record(1, 10, 100, 2), {{1, 5, 1, 9, 2}}, "100:2:0", true},
        {"kept of the job before, after this one's end (a clock set back)",
         record(1, 10, 100, 2),
         {{1, 900, 4, 9, 2}},
         "100:2:0",
         true},
        {"kept of the job before that printed nothing", record(1, 10, 100, 2), {{1, 5, 0, 7, 2}}, "100:2:0", false},
    };
    for (const Case& c : cases) {
        const CupsPrintingsOfJob out = CupsSplitPrintings(c.record, c.kept);
        QStringList got;
        for (const CupsJob& j : out.entries)
            got << QStringLiteral("%1:%2:%3%4")
                       .arg(j.completed)
                       .arg(j.impressions)
                       .arg(j.reportSequence)
                       .arg(j.again ? "+" : "");
        EXPECT_EQ(got.join(QLatin1Char(' ')).toStdString(), c.entries) << c.what;
        EXPECT_EQ(out.gone, c.gone) << c.what;
    }
}

CupsEvent event(int sequence, int job, int64_t at, bool started = false) {
    CupsEvent e;
    e.sequence = sequence;
    e.job = job;
    e.state = job ? IPP_JSTATE_COMPLETED : 0;
    e.at = at;
    e.started = started;
    return e;
}

// The reports asked for from the last one taken: what is news, what was dropped, and when the scheduler numbers
// them again (another report under the last one's number, or nothing there nor after).
TEST(CupsReportRulesTest, TheReportsHeldStandAgainstTheLastOneTaken) {
    CupsJobCursor::Reports stood;
    stood.subscription = 3;
    stood.sequence = 11;
    stood.lastKnown = true;
    stood.lastJob = 7;
    stood.lastAt = 500;
    struct Renumber {
        const char* what;
        std::vector<CupsEvent> events;
        bool again;
    };
    for (const Renumber& c : {Renumber{"the last one and one after", {event(10, 7, 500), event(11, 8, 600)}, false},
                              Renumber{"only news", {event(11, 8, 600)}, false},
                              Renumber{"another under the last one's number", {event(10, 0, 700, true)}, true},
                              Renumber{"nothing there nor after", {}, true},
                              Renumber{"all below it", {event(4, 0, 700, true), event(5, 2, 710)}, true}})
        EXPECT_EQ(CupsRenumberedBelow(c.events, stood), c.again) << c.what;

    struct New {
        const char* what;
        std::vector<CupsEvent> events;
        bool fromFirst, takenUp, refetched;
        std::string news;
        int missed;
        bool renumbered, nothingKept, started;
    };
    const New cases[] = {
        {"in order", {event(10, 7, 500), event(11, 8, 600)}, false, false, false, "11", 0, false, false, false},
        {"three dropped", {event(14, 8, 600)}, false, false, false, "14", 3, false, false, false},
        {"a restart loses what it held",
         {event(14, 0, 600, true), event(15, 8, 610)},
         false,
         false,
         false,
         "14 15",
         0,
         false,
         false,
         true},
        {"taken up: no gap", {event(14, 8, 600)}, false, true, false, "14", 0, false, false, false},
        {"kept none, asked from the first: those past the last taken dropped",
         {event(13, 8, 600)},
         true,
         false,
         false,
         "13",
         2,
         false,
         false,
         false},
        {"refetched after a renumbering: from the start on",
         {event(4, 5, 300), event(5, 0, 700, true), event(6, 9, 710)},
         false,
         false,
         true,
         "5 6",
         0,
         true,
         false,
         false},
        {"refetched and none held", {}, false, false, true, "", 0, false, true, false},
    };
    for (const New& c : cases) {
        const CupsReportsAnswer a = CupsNewReports(c.events, stood, c.fromFirst, c.takenUp, c.refetched);
        QStringList news;
        for (const CupsEvent& e : a.events)
            news << QString::number(e.sequence);
        EXPECT_EQ(news.join(QLatin1Char(' ')).toStdString(), c.news) << c.what;
        EXPECT_EQ(a.missed, c.missed) << c.what;
        EXPECT_EQ(a.renumbered, c.renumbered) << c.what;
        EXPECT_EQ(a.nothingKept, c.nothingKept) << c.what;
        EXPECT_EQ(a.serverStarted, c.started) << c.what;
    }
}

// A printing is kept once per report: two reports of one second are two, the same report twice is one, and
// printings known by no report are told by their end.
TEST(CupsReportRulesTest, ACursorKeepsAPrintingOncePerReport) {
    CupsJobCursor c;
    c.addFollowed(1);
    EXPECT_TRUE(c.addPrinting({1, 100, 6, 9, 7}));
    EXPECT_TRUE(c.addPrinting({1, 100, 9, 9, 8}));
    EXPECT_TRUE(c.addPrinting({1, 100, 6, 9, 7}));
    EXPECT_TRUE(c.addPrinting({1, 50, 3, 9, 0}));
    EXPECT_TRUE(c.addPrinting({1, 50, 3, 9, 0}));
    EXPECT_TRUE(c.addPrinting({1, 50, 4, 9, 9}));
    ASSERT_EQ(c.printings.size(), 4u);
    // One known by no report is the record as it stood: after the reports of its second.
    EXPECT_EQ(c.printings[0], (Printing{1, 50, 4, 9, 9}));
    EXPECT_EQ(c.printings[1], (Printing{1, 50, 3, 9, 0}));
    EXPECT_EQ(c.printings[2], (Printing{1, 100, 6, 9, 7}));
    EXPECT_EQ(c.printings[3], (Printing{1, 100, 9, 9, 8}));
    // A late report of the printing kept from the record, made after a stop was found: the same count was taken
    // after that stop too. One that counts otherwise, or of another end, says nothing of it.
    c.reportedKept({1, 50, 4, 9, 12, 2});
    c.reportedKept({1, 50, 3, 9, 13, 3});
    EXPECT_EQ(c.printings[1], (Printing{1, 50, 3, 9, 0, 3}));
    EXPECT_EQ(c.printings[0], (Printing{1, 50, 4, 9, 9, 0}));
}

// Readings cut short before the reports, more in a row than a cursor keeps: the two oldest become one, which keeps
// every job with the higher count it was read with and the later end, so no late report of theirs is taken for a
// reprint; said by the return.
TEST(CupsReportRulesTest, ReadingsCutShortPastWhatIsKeptBecomeOne) {
    CupsJobCursor c;
    c.reports.subscription = 1;
    EXPECT_EQ(c.addUnread({1, 3}, {2, -1}, 100), CupsJobCursor::UnreadKept::Whole);
    EXPECT_EQ(c.addUnread({3, 4}, {5, 1}, 200), CupsJobCursor::UnreadKept::Whole);
    for (int i = 2; i < int(CupsJobCursor::kMostUnread); ++i)
        EXPECT_EQ(c.addUnread({100 + i}, {-1}, 300 + i), CupsJobCursor::UnreadKept::Whole);
    EXPECT_EQ(c.addUnread({999}, {1}, 999), CupsJobCursor::UnreadKept::Merged);
    ASSERT_EQ(c.reports.unread.size(), CupsJobCursor::kMostUnread);
    EXPECT_EQ(c.reports.unread.front(), (CupsJobCursor::Unread{{1, 3, 4}, {2, 5, 1}, 201, {}}));
    EXPECT_TRUE(c.unreadBefore(1, 150, 2));  // made by the later end: a printing read
    EXPECT_FALSE(c.unreadBefore(3, 201, 6)); // counting more in the last second: a later printing
    EXPECT_EQ(c.fault(), QString());
}

// --- Through a scheduler of the test's own ---

std::vector<ScriptedJob> jobsOf(int count, int64_t at, int pages) {
    std::vector<ScriptedJob> jobs;
    for (int i = 1; i <= count; ++i) {
        ScriptedJob j{i, at + i};
        j.impressions = j.printing = pages;
        jobs.push_back(j);
    }
    return jobs;
}

struct Readings {
    QStringList printings; // id@at:count:sequence, "+" a reprint
    CupsReading last;
    bool failed = false;
};

Readings read(CupsServer& server, int times = 3) {
    Readings out;
    for (int i = 0; i < times; ++i) {
        CupsReading r;
        out.failed = !server.readFinishedJobs(r) || out.failed;
        for (const CupsJob& j : r.jobs)
            out.printings
                << QStringLiteral("%1@%2:%3%4").arg(j.id).arg(j.completed).arg(j.impressions).arg(j.again ? "+" : "");
        out.last = r;
    }
    return out;
}

// Two printings of one job that end in one second are two: on a printer that counts its pages, and on one that
// reports its total (each reprint counts 3, the count stays 3).
TEST(CupsReportsTest, TwoPrintingsOfOneSecondAreTwo) {
    for (const bool totals : {false, true}) {
        ScriptedScheduler scheduler;
        int64_t now = 1768000000;
        scheduler.clock = [&] { return now; };
        scheduler.add(jobsOf(1, now - 100, 3));
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"));
        ASSERT_EQ(read(server).printings.join(QLatin1Char(' ')).toStdString(), "1@1767999901:3");
        now += 60;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(scheduler.restart(1, false));
            ASSERT_TRUE(scheduler.end(1, now, IPP_JSTATE_COMPLETED, totals ? 3 : 6 + 3 * i));
        }
        EXPECT_EQ(read(server).printings.join(QLatin1Char(' ')).toStdString(),
                  totals ? "1@1768000060:3+ 1@1768000060:3+" : "1@1768000060:6+ 1@1768000060:9+")
            << (totals ? "totals" : "pages");
    }
}

// A reprint reported, then its job purged and its number given to a job made after (no job read before is kept to
// show the number taken: it lies among many): the printing is named as one of a job printed again that went before
// it was recorded, not dropped, and the new job is handed over as its record stands. Named as soon as the new job
// is read, also while it stays held.
TEST(CupsReportsTest, APrintingOfAJobGoneIsNamedWhenAnotherJobTakesItsNumber) {
    for (const bool staysHeld : {false, true}) {
        ScriptedScheduler scheduler;
        int64_t now = 1768000000;
        scheduler.clock = [&] { return now; };
        scheduler.add(jobsOf(300, now - 1000, 1));
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"));
        read(server);
        ASSERT_TRUE(scheduler.restart(150, false));
        scheduler.finish(150, ++now);
        CupsReading reported;
        ASSERT_TRUE(server.readFinishedJobs(reported)) << server.error().toStdString();
        ASSERT_TRUE(reported.cursor.hasPrintings(150)) << reported.cursor.text().toStdString();
        for (const CupsJobCursor::Anchor& a : reported.cursor.anchors)
            ASSERT_NE(a.id, 150);
        scheduler.purge({150});
        now += 10;
        ScriptedJob held{150, 0};
        held.uuid = "urn:uuid:another-job-at-number-150";
        held.created = now;
        held.state = staysHeld ? IPP_JSTATE_HELD : IPP_JSTATE_PENDING;
        scheduler.add({held});
        if (!staysHeld)
            scheduler.finish(150, ++now);
        std::vector<std::pair<int, int>> gone;
        QStringList handed;
        for (int i = 0; i < 3; ++i) {
            CupsReading r;
            ASSERT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
            gone.insert(gone.end(), r.goneReprinted.begin(), r.goneReprinted.end());
            for (const CupsJob& j : r.jobs)
                handed << QStringLiteral("%1@%2").arg(j.id).arg(j.completed);
        }
        EXPECT_EQ(gone, (std::vector<std::pair<int, int>>{{150, 150}})) << staysHeld;
        EXPECT_EQ(handed.join(QLatin1Char(' ')).toStdString(), staysHeld ? "" : "150@1768000012");
    }
}

// A held job followed, gone; another job made under its number after it, printed and held to print again: its
// report is its own, though the job before went in the same reading. Both printings are handed over, a row each.
TEST(CupsReportsTest, AReportOfTheJobNowAtANumberIsItsOwnThoughTheJobBeforeWent) {
    ScriptedScheduler scheduler;
    int64_t now = 1768000000;
    scheduler.clock = [&] { return now; };
    std::vector<ScriptedJob> jobs = jobsOf(1, now - 100, 3);
    ScriptedJob before{2, 0};
    before.state = IPP_JSTATE_HELD;
    before.created = now - 50;
    jobs.push_back(before);
    scheduler.add(jobs);
    CupsServer server(scheduler.server());
    server.takeReprints(QStringLiteral("spoolward TEST"));
    ASSERT_EQ(read(server).printings.join(QLatin1Char(' ')).toStdString(), "1@1767999901:3");
    scheduler.purge({2});
    ScriptedJob after{2, 0};
    after.uuid = "urn:uuid:another-job-at-number-2";
    after.created = now += 10;
    after.impressions = 0;
    after.printing = 2;
    scheduler.add({after});
    ASSERT_TRUE(scheduler.end(2, now += 2, IPP_JSTATE_COMPLETED, 2));
    ASSERT_TRUE(scheduler.restart(2, true));
    CupsReading r;
    ASSERT_TRUE(server.readFinishedJobs(r)) << server.error().toStdString();
    EXPECT_TRUE(r.cursor.hasPrintings(2)) << r.cursor.text().toStdString();
    ASSERT_TRUE(scheduler.end(2, now += 2, IPP_JSTATE_COMPLETED, 4));
    EXPECT_EQ(read(server).printings.join(QLatin1Char(' ')).toStdString(), "2@1768000012:2 2@1768000014:4+");
}

// The service's own subscription, made by a process that stopped before it stored its cursor, holds the reports
// of printings another reading recorded since. Taken up, those are no reprints, also where the service stops
// again before its next reading: nothing is handed over twice.
TEST(CupsReportsTest, ASubscriptionTakenUpHandsOverNoRecordedPrintingAgainAcrossARestart) {
    ScriptedScheduler scheduler;
    int64_t now = 1768000000;
    scheduler.clock = [&] { return now; };
    {
        CupsServer made(scheduler.server());
        made.takeReprints(QStringLiteral("spoolward TEST"));
        CupsReading r;
        ASSERT_TRUE(made.readFinishedJobs(r)) << made.error().toStdString();
        ASSERT_NE(r.cursor.reports.subscription, 0);
    }
    std::vector<ScriptedJob> open = jobsOf(3, 0, 3);
    for (ScriptedJob& j : open) {
        j.state = IPP_JSTATE_PENDING;
        j.created = now;
    }
    scheduler.add(open);
    for (int id = 1; id <= 3; ++id)
        scheduler.finish(id, now += 5);
    // Recorded by a reading that takes no reports.
    CupsJobCursor stored;
    QStringList handed;
    {
        CupsServer plain(scheduler.server());
        CupsReading r;
        ASSERT_TRUE(plain.readFinishedJobs(r, stored, 0)) << plain.error().toStdString();
        for (const CupsJob& j : r.jobs)
            handed << QString::number(j.id);
        stored = r.cursor;
    }
    ASSERT_EQ(handed.join(QLatin1Char(' ')).toStdString(), "1 2 3");
    now += 60;
    // The first process stops after one reading.
    for (const int readings : {1, 3}) {
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"));
        for (int i = 0; i < readings; ++i) {
            CupsReading r;
            ASSERT_TRUE(server.readFinishedJobs(r, stored, now)) << server.error().toStdString();
            for (const CupsJob& j : r.jobs)
                handed << QStringLiteral("%1@%2").arg(j.id).arg(j.completed);
            stored = r.cursor;
        }
    }
    EXPECT_EQ(handed.join(QLatin1Char(' ')).toStdString(), "1 2 3") << stored.text().toStdString();
}

// A cursor stored by the last version names no last report: that is not known, not "the scheduler keeps none", so
// the reports are not read again from the first and no printing is handed over twice.
TEST(CupsReportsTest, ACursorWithoutItsLastReportReadsNoReportTwice) {
    ScriptedScheduler scheduler;
    int64_t now = 1768000000;
    scheduler.clock = [&] { return now; };
    scheduler.add(jobsOf(1, now - 100, 3));
    CupsServer server(scheduler.server());
    server.takeReprints(QStringLiteral("spoolward TEST"));
    read(server);
    ASSERT_TRUE(scheduler.restart(1, false));
    scheduler.finish(1, ++now);
    Readings r = read(server);
    ASSERT_EQ(r.printings.join(QLatin1Char(' ')).toStdString(), "1@1768000001:6+");
    QString text = r.last.cursor.text();
    ASSERT_TRUE(text.contains(QStringLiteral(" report=")));
    text.remove(QRegularExpression(QStringLiteral(" report=\\S+")));
    CupsJobCursor stored;
    ASSERT_TRUE(CupsJobCursor::parse(text, stored));
    CupsServer later(scheduler.server());
    later.takeReprints(QStringLiteral("spoolward TEST"));
    QStringList again;
    for (int i = 0; i < 3; ++i) {
        CupsReading next;
        ASSERT_TRUE(later.readFinishedJobs(next, stored, 0)) << later.error().toStdString();
        for (const CupsJob& j : next.jobs)
            again << QStringLiteral("%1@%2:%3").arg(j.id).arg(j.completed).arg(j.impressions);
        stored = next.cursor;
    }
    EXPECT_TRUE(again.isEmpty()) << again.join(QLatin1Char(' ')).toStdString();
}

// An answer that refuses is no fact: Get-Subscriptions refused is neither "none found" nor "another client's", a
// cancel refused is said, and the readings go on with what they hold.
TEST(CupsReportsTest, ARefusedAnswerIsNeverTakenForAFact) {
    ScriptedScheduler scheduler;
    int64_t now = 1768000000;
    scheduler.clock = [&] { return now; };
    scheduler.add(jobsOf(2, now - 100, 1));
    {
        // Refused while the subscription is made: no second subscription.
        scheduler.refuseOperation = [](int op) {
            return op == IPP_OP_GET_SUBSCRIPTIONS ? int(IPP_STATUS_ERROR_BUSY) : 0;
        };
        CupsServer server(scheduler.server());
        server.takeReprints(QStringLiteral("spoolward TEST"));
        const Readings r = read(server, 2);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(scheduler.subscriptions().empty());
        EXPECT_EQ(r.last.reports.subscribed, 0);
    }
    scheduler.refuseOperation = nullptr;
    CupsServer server(scheduler.server());
    server.takeReprints(QStringLiteral("spoolward TEST"), QStringLiteral("spoolward "));
    Readings first = read(server);
    ASSERT_FALSE(first.failed);
    ASSERT_EQ(scheduler.subscriptions().size(), 1u);
    {
        // Refused while a subscription that has brought no report is looked up: the reading fails, nothing lost.
        CupsServer later(scheduler.server());
        later.takeReprints(QStringLiteral("spoolward TEST"));
        CupsReading r;
        CupsJobCursor from = first.last.cursor;
        scheduler.refuseOperation = [](int op) {
            return op == IPP_OP_GET_SUBSCRIPTIONS ? int(IPP_STATUS_ERROR_BUSY) : 0;
        };
        EXPECT_FALSE(later.readFinishedJobs(r, from, 0));
        EXPECT_EQ(r.reports.notOurs, 0);
        EXPECT_TRUE(r.cursor.reports.losses.empty());
        EXPECT_EQ(r.cursor.reports.subscription, from.reports.subscription);
        scheduler.refuseOperation = nullptr;
        EXPECT_TRUE(later.readFinishedJobs(r, r.cursor, 0)) << later.error().toStdString();
        EXPECT_EQ(r.reports.notOurs, 0);
        EXPECT_EQ(scheduler.subscriptions().size(), 1u);
    }
    {
        // The service's own under another name, whose cancel is refused: said, and left.
        const int old = scheduler.subscribeOther("spoolward OLDNAME", true, cupsUser());
        scheduler.refuseOperation = [](int op) {
            return op == IPP_OP_CANCEL_SUBSCRIPTION ? int(IPP_STATUS_ERROR_FORBIDDEN) : 0;
        };
        CupsServer renamed(scheduler.server());
        renamed.takeReprints(QStringLiteral("spoolward NEWNAME"), QStringLiteral("spoolward "));
        CupsReading r;
        EXPECT_TRUE(renamed.readFinishedJobs(r)) << renamed.error().toStdString();
        EXPECT_TRUE(r.reports.cancelledOthers.empty());
        ASSERT_EQ(r.reports.notCancelled.size(), 2u);
        EXPECT_EQ(r.reports.notCancelled[1].first, old);
        scheduler.refuseOperation = nullptr;
    }
}

} // namespace
} // namespace tv
