// Recording finished jobs into PrintJobs, in-process on a temporary plog.mdb, and the service's use of it with a
// print server the test controls.
#include "JobIntake.h"
#include "JobRecorder.h"
#include "Monitor.h"
#include "MonitorDbTest.h"
#include "platform/Clock.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>

namespace tv {
namespace {

using monitor::JobRecorder;

CupsJob Job(int id, const char* queue, int64_t finished, int64_t impressions = 1, int state = 9) {
    CupsJob j;
    j.id = id;
    j.state = state;
    j.uuid = QStringLiteral("urn:uuid:%1-aaaa-bbbb-cccc-000000000000").arg(id, 8, 16, QLatin1Char('0'));
    j.name = QStringLiteral("doc-%1").arg(id);
    j.user = QStringLiteral("ann");
    j.userKnown = true;
    j.queue = QString::fromLatin1(queue);
    j.printerUri = QStringLiteral("ipp://localhost/printers/") + j.queue;
    j.created = j.completed = finished;
    j.impressions = impressions;
    return j;
}

// A print server whose jobs and queues the test sets.
class FakeServer : public CupsServer {
public:
    bool readFinishedJobs(CupsReading& out, const CupsJobCursor& from, int64_t) override {
        ++jobReads;
        out = CupsReading();
        out.jobs = jobs;
        out.cursor = from;
        out.cursor.reports.losses = losses;
        return true;
    }
    bool queues(std::vector<CupsQueue>& out) override {
        ++queueReads;
        out.clear();
        for (const QString& n : queueNames) {
            CupsQueue q;
            q.name = n;
            out.push_back(q);
        }
        return true;
    }
    std::vector<CupsJob> jobs;
    std::vector<CupsCountLoss> losses; // the spans of stops the reading hands over
    QStringList queueNames;
    int jobReads = 0, queueReads = 0;
};

class JobRecorderTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        for (const char* p : {"Laser", "Plotter"})
            plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('%1', -1, 1)")
                             .arg(QLatin1String(p)));
        plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('Off', 0, 1)"));
        plog.execute(QStringLiteral("Insert into BPPA values ('Laser', 1000)"));
    }
    int64_t count(const QString& where = QStringLiteral("1")) {
        return plog.query(QStringLiteral("Select count(*) from PrintJobs where %1").arg(where)).getInt64(0);
    }
    int64_t pagesOf(int id) {
        db::Recordset rs =
            plog.query(QStringLiteral("Select PagesPrinted from PrintJobs where DocName = 'doc-%1'").arg(id));
        return rs.eof() ? -1 : rs.getInt64(0);
    }
    db::Connection plog;
};

TEST_F(JobRecorderTest, ColumnsAreCodedFromTheJobOrElseTheQueueDefaults) {
    CupsQueue colour;
    colour.colorModeDefault = QStringLiteral("auto");
    colour.colorSupported = true;
    colour.mediaDefault = QStringLiteral("na_letter_8.5x11in");
    colour.mediaSourceDefault = QStringLiteral("main");
    colour.xDpi = colour.yDpi = 600;
    struct Case {
        const char* label;
        std::function<void(CupsJob&)> set;
        const CupsQueue* queue;
        int color, paper, source;
        int64_t res;
    };
    const Case cases[] = {
        {"nothing known", [](CupsJob&) {}, nullptr, 0, 0, 7, 0},
        {"queue defaults", [](CupsJob&) {}, &colour, 2, 1, 1, 360000},
        {"job's own",
         [](CupsJob& j) {
             j.colorMode = QStringLiteral("monochrome");
             j.media = QStringLiteral("iso_a4_210x297mm");
             j.mediaSource = QStringLiteral("tray-2");
             j.xDpi = j.yDpi = 300;
         },
         &colour, 1, 9, 2, 90000},
        {"auto without colour, driver names",
         [](CupsJob& j) {
             j.colorMode = QStringLiteral("auto");
             j.media = QStringLiteral("Legal");
             j.mediaSource = QStringLiteral("Manual");
         },
         nullptr, 1, 5, 4, 0},
        {"colour model, envelope, roll",
         [](CupsJob& j) {
             j.colorModel = QStringLiteral("CMYK");
             j.media = QStringLiteral("na_number-10_4.125x9.5in");
             j.mediaSource = QStringLiteral("roll-2");
             j.xDpi = 600;
             j.yDpi = 1200;
         },
         nullptr, 2, 20, 8, 720000},
        {"size only, unknown tray",
         [](CupsJob& j) {
             j.mediaWidth = 29700;
             j.mediaLength = 42000;
             j.mediaSource = QStringLiteral("tray-7");
         },
         nullptr, 0, 8, 256, 0},
        {"custom size", [](CupsJob& j) { j.media = QStringLiteral("custom_100x100mm_100x100mm"); }, nullptr, 0, 256, 7,
         0},
        {"unknown size", [](CupsJob& j) { j.media = QStringLiteral("oe_photo-l_3.5x5in"); }, &colour, 2, 0, 1, 360000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CupsJob j = Job(1, "Laser", 1000);
        c.set(j);
        EXPECT_EQ(monitor::ColorCode(j, c.queue), c.color);
        EXPECT_EQ(monitor::PaperCode(j, c.queue), c.paper);
        EXPECT_EQ(monitor::SourceCode(j, c.queue), c.source);
        EXPECT_EQ(monitor::ResolutionValue(j, c.queue), c.res);
    }
    // The recorder writes the same codes, each case twice in one pass and on both kinds of queue, so that what it
    // remembers from one job never leaks into the next.
    CupsQueue plain;
    plain.name = QStringLiteral("Plotter");
    colour.name = QStringLiteral("Laser");
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    r.setQueues({colour, plain});
    std::vector<CupsJob> jobs;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            jobs.push_back(Job(int(jobs.size()) + 1, c.queue ? "Laser" : "Plotter", 1000 + int64_t(jobs.size())));
            c.set(jobs.back());
        }
    ASSERT_EQ(r.record(jobs, 0, false, nullptr).written, int(jobs.size()));
    for (const CupsJob& j : jobs) {
        const Case& c = cases[size_t(j.id - 1) % std::size(cases)];
        SCOPED_TRACE(c.label);
        db::Recordset rs = plog.query(
            QStringLiteral("Select Color, PType, PSource, Res from PrintJobs where DocName = 'doc-%1'").arg(j.id));
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(rs.getInt64(0), c.color);
        EXPECT_EQ(rs.getInt64(1), c.paper);
        EXPECT_EQ(rs.getInt64(2), c.source);
        EXPECT_EQ(rs.getInt64(3), c.res);
    }
    // Every code written has its row in the template's tables.
    const std::pair<const char*, std::vector<int>> written[] = {
        {"ColorKinds", {0, 1, 2}}, {"PaperKinds", {0, 1, 5, 8, 9, 20, 256}}, {"PaperSources", {0, 1, 2, 4, 7, 8, 256}}};
    for (const auto& [table, codes] : written)
        for (int code : codes)
            EXPECT_EQ(plog.query(QStringLiteral("Select count(*) from %1 where CorrValue = %2")
                                     .arg(QLatin1String(table))
                                     .arg(code))
                          .getInt64(0),
                      1)
                << table << " " << code;
}

TEST_F(JobRecorderTest, TheUidComesFromTheUuidAndOtherwiseFromTheJobsIdentity) {
    CupsJob j = Job(7, "Laser", 1000);
    j.uuid = QStringLiteral("urn:uuid:bc87f299-6c5a-3a7f-5d3a-98c71efee4c5");
    EXPECT_EQ(monitor::JobUid(j), QStringLiteral("BC87F2996C5A3A7"));
    j.uuid.clear();
    const QString digest = monitor::JobUid(j);
    EXPECT_EQ(digest.size(), 15);
    EXPECT_EQ(monitor::JobUid(j), digest);
    j.created += 1; // the server reused the id later
    EXPECT_NE(monitor::JobUid(j), digest);
}

TEST_F(JobRecorderTest, LocalStampsMatchTheProjectsDateText) {
    for (int64_t t : {int64_t(0), int64_t(951782400), int64_t(1768471500), int64_t(1774746000), int64_t(4102444799)}) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(t);
        const monitor::LocalStamp s = monitor::LocalStampOf(t);
        EXPECT_EQ(s.text, db::dateTimeToText(at)) << t;
        EXPECT_EQ(s.seconds, t + at.offsetFromUtc()) << t;
    }
}

TEST_F(JobRecorderTest, PagesFollowTheJobsStateAndTheApproximationSwitch) {
    plog.execute(QStringLiteral("Insert into StartUp (MName, BPPASwitch) values ('SRV', 1)"));
    std::vector<CupsJob> jobs = {Job(1, "Laser", 1000, 6),  Job(2, "Laser", 1001, 0, 7), Job(3, "Laser", 1002, 2, 8),
                                 Job(4, "Laser", 1003, 0),  Job(5, "Plotter", 1004, -1), Job(6, "Off", 1005, 4),
                                 Job(7, "laser ", 1006, -1)};
    jobs[3].kOctets = 5; // 5120 bytes at 1000 a page, 2 copies
    jobs[3].copies = 2;
    jobs[6].kOctets = 3;
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    const JobRecorder::Pass pass = r.record(jobs, 0, false, nullptr);
    EXPECT_EQ(pass.written, 5);
    EXPECT_EQ(pass.mark, 1006);
    EXPECT_EQ(pagesOf(1), 6);
    EXPECT_EQ(pagesOf(2), -1); // cancelled before printing
    EXPECT_EQ(pagesOf(3), 2);  // aborted after two pages
    EXPECT_EQ(pagesOf(4), 10);
    EXPECT_EQ(pagesOf(5), 1);  // no BPPA figure
    EXPECT_EQ(pagesOf(6), -1); // not monitored
    EXPECT_EQ(pagesOf(7), 3);
    EXPECT_EQ(count(QStringLiteral("PrinterUsed = 'Laser'")), 4); // spelled as PrintCost spells it

    // Switched off, a job without a count is one page.
    plog.execute(QStringLiteral("Update StartUp set BPPASwitch = 0"));
    r.loadPrinters(QStringLiteral("SRV"));
    CupsJob off = Job(8, "Laser", 1007, 0);
    off.kOctets = 50;
    r.record(std::vector<CupsJob>{off}, 0, false, nullptr);
    EXPECT_EQ(pagesOf(8), 1);
    EXPECT_EQ(count(QStringLiteral("Color is null or PType is null or PSource is null or Res is null")), 0);

    // A retrieval while it runs reads the printers again, but the switch turned on meanwhile takes effect at the
    // next take-up only.
    plog.execute(QStringLiteral("Update StartUp set BPPASwitch = 1"));
    plog.execute(QStringLiteral("Update BPPA set BytesPerPage = 10 where PrinterName = 'Laser'"));
    plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('New', -1, 1)"));
    plog.execute(QStringLiteral("Insert into BPPA values ('New', 2048)"));
    r.loadPrinters(QStringLiteral("SRV"), false);
    CupsJob known = Job(9, "Laser", 1008, 0), fresh = Job(10, "New", 1009, 0);
    known.kOctets = fresh.kOctets = 8;
    r.record(std::vector<CupsJob>{known, fresh}, 0, false, nullptr);
    EXPECT_EQ(pagesOf(9), 1);
    EXPECT_EQ(pagesOf(10), 1);
    r.loadPrinters(QStringLiteral("SRV"));
    CupsJob later = Job(11, "New", 1010, 0);
    later.kOctets = 8;
    r.record(std::vector<CupsJob>{later}, 0, false, nullptr);
    EXPECT_EQ(pagesOf(11), 4);
}

TEST_F(JobRecorderTest, NothingIsWrittenTwiceWhateverTheMark) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    std::vector<CupsJob> jobs;
    for (int i = 0; i < 25; ++i)
        jobs.push_back(Job(i + 1, "Laser", 1768471200 + i / 2)); // pairs in the same second
    std::vector<int64_t> marks;
    JobRecorder::Pass p = r.record(
        jobs, 0, false, [&](int64_t m) { marks.push_back(m); }, 10);
    EXPECT_EQ(p.written, 25);
    EXPECT_EQ(marks, (std::vector<int64_t>{1768471204, 1768471209, 1768471212}));
    // The same history again from the mark, and from no mark at all (a new stat.mdb, a database joined back).
    EXPECT_EQ(r.record(jobs, p.mark, false, nullptr).written, 0);
    EXPECT_EQ(r.record(jobs, 0, false, nullptr, 7).written, 0);
    // A reused job id is a new job.
    CupsJob reused = Job(1, "Laser", 1768471300);
    reused.uuid = QStringLiteral("urn:uuid:034d1f85-0000-0000-0000-000000000000");
    jobs.push_back(reused);
    EXPECT_EQ(r.record(jobs, p.mark, false, nullptr).written, 1);
    EXPECT_EQ(count(), 26);

    // A job the reading knows to be new by its id is recorded wherever its time lies (a print server whose clock
    // was set back); the mark does not move back for it.
    CupsJob early = Job(30, "Laser", 1768471100), again = Job(31, "Laser", 1768471101);
    early.fresh = true;
    p = r.record(std::vector<CupsJob>{early, again}, 1768471300, false, nullptr);
    EXPECT_EQ(p.written, 1);
    EXPECT_EQ(p.mark, 1768471300);
    EXPECT_EQ(p.handled, 2u);
    EXPECT_EQ(count(QStringLiteral("DocName = 'doc-30'")), 1);
}

// A job printed again from the history (a reprint) keeps its id and uuid while its impressions count on. Each
// printing is one row with the pages it added, under a key of its own that stays the same when it is read again;
// the first printing's row is untouched, and the rows of a job add up to its impressions.
TEST_F(JobRecorderTest, EachPrintingOfAJobIsRecordedOnceWithThePagesItAdded) {
    plog.execute(QStringLiteral("Insert into StartUp (MName, BPPASwitch) values ('SRV', 1)"));
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    const int64_t t1 = 1768471200;
    const CupsJob first = Job(7, "Laser", t1, 3);
    const QString uid = monitor::JobUid(first);
    auto printing = [&](int64_t at, int64_t impressions, int state, bool reported) {
        CupsJob j = first;
        j.completed = at; // time-at-creation stays that of the job
        j.impressions = impressions;
        j.state = state;
        j.again = reported;
        j.fresh = reported;
        return j;
    };
    // The print server killed and started again 10 s after a printing: the recorder is told of it from then on.
    const int64_t restart = t1 + 4 * 86400 + 310;
    struct Step {
        const char* what;
        CupsJob job;
        int64_t pages;          // of the row this printing adds; 0: none
        bool killKnown = false; // the reading has handed over the kill's window
    };
    auto killed = [&](const char* what, int64_t at, int64_t impressions, int64_t pages, int state = 9) {
        return Step{what, printing(at, impressions, state, true), pages, true};
    };
    const Step steps[] = {
        {"first printing", first, 3},
        {"read again", first, 0},
        {"printed again in the same second", printing(t1, 6, 9, true), 3},
        {"printed again, reported", printing(t1 + 60, 9, 9, true), 3},
        {"the same report again", printing(t1 + 60, 9, 9, true), 0},
        {"printed again four days on, met in a listing", printing(t1 + 4 * 86400, 12, 9, false), 3},
        {"a reprint cancelled part way", printing(t1 + 4 * 86400 + 90, 13, 7, true), 1},
        {"a reprint cancelled before it printed", printing(t1 + 4 * 86400 + 200, 13, 7, true), 0},
        // The count did not grow: a printer's total is what the printing printed; a print server killed 10 s after
        // it lost that count (13 again), and goes on from there.
        {"printed again on a printer that reports its page total", printing(t1 + 4 * 86400 + 300, 3, 9, true), 3},
        killed("a reprint cancelled just before the kill, its count not grown", t1 + 4 * 86400 + 305, 16, 0, 7),
        killed("printed again after a print server killed rolled its count back", t1 + 4 * 86400 + 400, 16, 3),
        killed("that report again", t1 + 4 * 86400 + 400, 16, 0),
        killed("printed again once more after that", t1 + 4 * 86400 + 450, 19, 3),
        {"a listing meets it again, unreported", printing(t1 + 4 * 86400 + 500, 6, 9, false), 0},
    };
    std::set<QString> keys;
    int64_t rows = 0;
    for (const Step& step : steps) {
        if (step.killKnown)
            r.setCountLosses({CupsCountLoss{restart, restart, true}});
        const JobRecorder::Pass p = r.record(std::vector<CupsJob>{step.job}, 0, false, nullptr);
        rows += step.pages > 0 ? 1 : 0;
        EXPECT_EQ(count(), rows) << step.what;
        const monitor::LocalStamp at = monitor::LocalStampOf(step.job.finished());
        if (step.pages == 0)
            continue;
        db::Recordset rs =
            plog.query(QStringLiteral("Select UID, PagesPrinted from PrintJobs where PDateTimeStamp = '%1' order by "
                                      "rowid desc")
                           .arg(at.text));
        ASSERT_FALSE(rs.eof()) << step.what;
        EXPECT_EQ(rs.getInt64(1), step.pages) << step.what;
        const QString key = rs.getText(0);
        EXPECT_EQ(key, rows == 1 ? uid : monitor::PrintingUid(uid, at.seconds)) << step.what;
        EXPECT_EQ(key.left(9), uid.left(9));
        EXPECT_TRUE(keys.insert(key).second) << step.what;
        ASSERT_EQ(p.printings.size(), rows > 1 ? 1u : 0u) << step.what;
        if (rows > 1) {
            EXPECT_EQ(p.printings[0].pages, step.pages);
        }
    }
    EXPECT_EQ(plog.query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs")).getInt64(0), 22);
    EXPECT_EQ(count(QStringLiteral("UID = '%1'").arg(uid)), 1);

    // A job that says nothing of its pages is approximated at every printing, as at its first.
    CupsJob raw = Job(8, "Laser", t1, 0);
    raw.kOctets = 2; // 2048 bytes at 1000 a page
    r.record(std::vector<CupsJob>{raw}, 0, false, nullptr);
    raw.completed = t1 + 3600;
    raw.again = raw.fresh = true;
    EXPECT_EQ(r.record(std::vector<CupsJob>{raw}, 0, false, nullptr).written, 1);
    EXPECT_EQ(plog.query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = 'doc-8'")).getInt64(0),
              4);

    // Rows deleted on the maintenance screen are no longer recorded: a later printing counts what the job printed
    // beyond the rows that are left, and of a job with none left it is recorded whole, as a job of its own. The
    // kill still known, the count lacks the 3 pages it took back, whose row is left: the deleted row's 3 pages and
    // this printing's own come to 6.
    plog.execute(QStringLiteral("Delete from PrintJobs where DocName = 'doc-7' and UID = '%1'").arg(uid));
    EXPECT_EQ(r.record(std::vector<CupsJob>{printing(t1 + 5 * 86400, 22, 9, true)}, 0, false, nullptr).written, 1);
    EXPECT_EQ(plog.query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = 'doc-7'")).getInt64(0),
              25);
    plog.execute(QStringLiteral("Delete from PrintJobs where DocName = 'doc-7'"));
    EXPECT_EQ(r.record(std::vector<CupsJob>{printing(t1 + 6 * 86400, 25, 9, true)}, 0, false, nullptr).written, 1);
    EXPECT_EQ(count(QStringLiteral("DocName = 'doc-7' and UID = '%1' and PagesPrinted = 25").arg(uid)), 1);
}

// A job read again days after it was recorded (a reprint that a listing meets again, finished since) is never
// stored twice under one key, however long ago its row was written.
TEST_F(JobRecorderTest, AJobReadAgainDaysLaterIsNeverStoredTwiceUnderOneKey) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    CupsJob job = Job(9, "Laser", 1768471200, 3);
    EXPECT_EQ(r.record(std::vector<CupsJob>{job}, 0, false, nullptr).written, 1);
    job.completed += 3 * 86400;
    job.impressions = 6;
    job.fresh = true;
    r.record(std::vector<CupsJob>{job}, 0, false, nullptr);
    EXPECT_EQ(count(QStringLiteral("UID = '%1'").arg(monitor::JobUid(job))), 1);
    EXPECT_EQ(plog.query(QStringLiteral("Select count(*) - count(distinct UID) from PrintJobs")).getInt64(0), 0);

    // The other way round: a job recorded whole at its later printing, then the report of an earlier one, days
    // before, comes as a reprint. Its pages are in the row already; it is said, not stored again.
    CupsJob late = Job(10, "Laser", 1768471200, 6);
    late.completed += 3 * 86400;
    EXPECT_EQ(r.record(std::vector<CupsJob>{late}, 0, false, nullptr).written, 1);
    CupsJob early = Job(10, "Laser", 1768471200, 2);
    early.again = early.fresh = true;
    const JobRecorder::Pass p = r.record(std::vector<CupsJob>{early}, 0, false, nullptr);
    EXPECT_EQ(p.written, 0);
    ASSERT_EQ(p.printings.size(), 1u);
    EXPECT_EQ(p.printings[0].why, monitor::ChargeWhy::CountedLater);
    EXPECT_EQ(p.printings[0].pages, 0);
    EXPECT_EQ(count(QStringLiteral("DocName = 'doc-10'")), 1);
    EXPECT_EQ(plog.query(QStringLiteral("Select count(*) - count(distinct UID) from PrintJobs")).getInt64(0), 0);
}

// A printing taken from a report is known by its report: two that end in one second are two rows, the same report
// read twice is one (also by a recorder started again), and the rows an earlier version stored under its keys stay
// the job's rows.
TEST_F(JobRecorderTest, APrintingTakenFromAReportIsKnownByItsReport) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    const int64_t t1 = 1768471200;
    auto report = [](CupsJob j, int64_t at, int64_t impressions, int sequence, bool reprint = true) {
        j.completed = at;
        j.impressions = impressions;
        j.again = j.fresh = reprint;
        j.reported = true;
        j.reportSequence = sequence;
        return j;
    };
    auto written = [&](JobRecorder& rec, const CupsJob& j) {
        return rec.record(std::vector<CupsJob>{j}, 0, false, nullptr).written;
    };
    auto pagesOfDoc = [&](int id) {
        return plog.query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = 'doc-%1'").arg(id))
            .getInt64(0);
    };
    // A printer that reports its page total leaves the count at 3 whatever the printing; one that counts pages
    // gives 3, 6, 9, the last two in one second.
    const CupsJob total = Job(1, "Laser", t1, 3), pages = Job(2, "Laser", t1, 3);
    ASSERT_EQ(written(r, total), 1);
    ASSERT_EQ(written(r, pages), 1);
    EXPECT_EQ(written(r, report(total, t1 + 60, 3, 2)), 1);
    EXPECT_EQ(written(r, report(total, t1 + 60, 3, 3)), 1);
    EXPECT_EQ(written(r, report(pages, t1 + 60, 6, 4)), 1);
    EXPECT_EQ(written(r, report(pages, t1 + 60, 9, 5)), 1);
    // A job new to the readings printed twice in one second: its first row keeps the job's key.
    const CupsJob fresh = Job(3, "Laser", t1 + 120, 3);
    EXPECT_EQ(written(r, report(fresh, t1 + 120, 3, 6, false)), 1);
    EXPECT_EQ(written(r, report(fresh, t1 + 120, 3, 7)), 1);
    EXPECT_EQ(pagesOfDoc(1), 9);
    EXPECT_EQ(pagesOfDoc(2), 9);
    EXPECT_EQ(pagesOfDoc(3), 6);
    const QString at = monitor::LocalStampOf(t1 + 60).text;
    const int64_t local = monitor::LocalStampOf(t1 + 60).seconds;
    EXPECT_EQ(count(QStringLiteral("UID = '%1' and PDateTimeStamp = '%2'")
                        .arg(monitor::ReportPrintingUid(monitor::JobUid(total), local, 3), at)),
              1);
    // Each report read again, by this recorder and by one started again: nothing.
    JobRecorder restarted(plog);
    restarted.loadPrinters(QStringLiteral("SRV"));
    for (JobRecorder* rec : {&r, &restarted}) {
        EXPECT_EQ(written(*rec, report(total, t1 + 60, 3, 3)), 0);
        EXPECT_EQ(written(*rec, report(pages, t1 + 60, 6, 4)), 0);
        EXPECT_EQ(written(*rec, report(fresh, t1 + 120, 3, 6, false)), 0);
        EXPECT_EQ(written(*rec, report(fresh, t1 + 120, 3, 7)), 0);
    }
    EXPECT_EQ(count(), 8);

    // Rows an earlier version wrote: a reprint keyed by its second (the second key of it, another printing having
    // held the first). Its report read now is that printing; the next is charged past it; no key changes or is
    // taken twice.
    const CupsJob old = Job(4, "Laser", t1 + 300, 3);
    ASSERT_EQ(written(r, old), 1);
    const monitor::LocalStamp oldAt = monitor::LocalStampOf(t1 + 360);
    const QString oldKey = monitor::PrintingUid(monitor::JobUid(old), oldAt.seconds, 1);
    plog.execute(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                                "DocName, PagesPrinted) values ('%1', '%2', 'ann', 'Laser', %3, 'doc-4', 3)")
                     .arg(oldKey, oldAt.text)
                     .arg(oldAt.seconds));
    for (JobRecorder* rec : {&r, &restarted})
        EXPECT_EQ(written(*rec, report(old, t1 + 360, 6, 9)), 0);
    EXPECT_EQ(written(restarted, report(old, t1 + 420, 9, 10)), 1);
    EXPECT_EQ(pagesOfDoc(4), 9);
    EXPECT_EQ(count(QStringLiteral("UID = '%1' and PagesPrinted = 3").arg(oldKey)), 1);
    EXPECT_EQ(plog.query(QStringLiteral("Select count(*) - count(distinct UID) from PrintJobs")).getInt64(0), 0);
}

// The log says of each later printing what it was charged and by which rule, and of a completed one charged nothing
// why: two readings, the first printings, then one printing of each job for each rule.
// More printings of a job in one second than it has keys: those past the keys are passed over and listed, never
// written under a key another row holds.
TEST_F(JobRecorderTest, NoKeyIsGivenTwiceWhenAJobsKeysForASecondRunOut) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    const int64_t t1 = 1768471200;
    CupsJob j = Job(5, "Laser", t1, 3);
    ASSERT_EQ(r.record(std::vector<CupsJob>{j}, 0, false, nullptr).written, 1);
    int written = 0;
    size_t refused = 0;
    for (int n = 2; n <= 12; ++n) {
        j.completed = t1 + 60;
        j.impressions = 3 * n;
        j.again = j.fresh = true;
        const JobRecorder::Pass p = r.record(std::vector<CupsJob>{j}, 0, false, nullptr);
        written += p.written;
        refused += p.refused.size();
    }
    EXPECT_EQ(written, 8);
    EXPECT_EQ(refused, 3u);
    EXPECT_EQ(plog.query(QStringLiteral("Select count(*) - count(distinct UID) from PrintJobs")).getInt64(0), 0);
}

TEST_F(JobRecorderTest, TheLogSaysWhatEachPrintingWasChargedAndWhy) {
    const int64_t t = 1768471200, restart = t + 1000;
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    FakeServer server;
    server.losses = {{restart, restart, true}, {t + 2000, t + 2100, false}};
    QStringList lines;
    monitor::JobIntake::Hooks hooks;
    hooks.log = [&](monitor::LogLevel, const QString& line) { lines << line; };
    hooks.writeMark = [](int64_t) {};
    hooks.writeCursor = [](const QString&) {};
    hooks.stopWanted = [] { return false; };
    hooks.retrievePrinters = [] { return true; };
    monitor::JobIntake intake(server, hooks);
    auto printing = [&](int id, int64_t at, int impressions, int state = 9) {
        CupsJob j = Job(id, "Laser", t, 3);
        j.completed = at;
        j.impressions = impressions;
        j.state = state;
        j.again = j.fresh = j.reported = at != t;
        return j;
    };
    CupsJob whole = Job(15, "Laser", t, 6); // first read at its second printing
    whole.completed = t + 200;
    server.jobs = {Job(11, "Laser", t, 3),        Job(12, "Laser", t, 3),   Job(13, "Laser", t, 3),
                   Job(14, "Laser", t, 3),        Job(16, "Laser", t, 3),   Job(17, "Laser", t, 3),
                   Job(18, "Laser", t, 0),        printing(16, t + 50, 6),  whole,
                   printing(13, restart - 10, 6), printing(14, t + 2050, 6)};
    intake.run(r, 0, QString(), false);
    lines.clear();
    server.jobs = {printing(11, t + 100, 6),       printing(12, t + 100, 3), printing(15, t + 100, 3),
                   printing(17, t + 100, 1, 7),    printing(18, t + 100, 0), printing(16, t + 300, 6),
                   printing(13, restart + 100, 6), printing(14, t + 2200, 6)};
    intake.run(r, 0, QString(), false);
    const std::pair<int, const char*> said[] = {
        {11, ": recorded as a printing of its own, 3 page(s)."},
        {12, "a printer that reports its page total sets it to what each printing printed): recorded as a printing "
             "of its own, 3 page(s)"},
        {13, "after the print server was stopped abruptly and started again at"},
        {14, "the print server may have been stopped abruptly between"},
        {15, "it ended before a later printing of the job that is recorded already"},
        {16, "nothing known explains that: no row is recorded"},
        {17, "and cancelled part way"},
        {18, "as approximated"},
    };
    for (const auto& [job, words] : said) {
        const QStringList of = lines.filter(QStringLiteral("Print job %1 on Laser was printed again").arg(job));
        ASSERT_EQ(of.size(), 1) << job << " " << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(of.front().contains(QLatin1String(words))) << of.front().toStdString();
    }
    for (int job : {13, 14})
        EXPECT_EQ(
            plog.query(QStringLiteral("Select sum(PagesPrinted) from PrintJobs where DocName = 'doc-%1'").arg(job))
                .getInt64(0),
            9)
            << job;
}

TEST_F(JobRecorderTest, APassStopsBeforeAnUnknownQueueOrAWithheldOwner) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    std::vector<CupsJob> jobs = {Job(1, "Laser", 100), Job(2, "New", 101), Job(3, "Laser", 102)};
    JobRecorder::Pass p = r.record(jobs, 0, true, nullptr);
    EXPECT_EQ(p.unknownQueue, QStringLiteral("New"));
    EXPECT_EQ(p.written, 1);
    EXPECT_EQ(p.mark, 100);
    EXPECT_EQ(p.handled, 1u);
    // Passed over when no retrieval may add it.
    p = r.record(jobs, p.mark, false, nullptr);
    EXPECT_EQ(p.written, 1);
    EXPECT_EQ(p.mark, 102);

    // No placeholder for an owner the server withholds: the pass stops before the job and keeps the mark there.
    std::vector<CupsJob> hidden = {Job(4, "Laser", 200), Job(5, "Laser", 201), Job(6, "Laser", 202)};
    hidden[1].user.clear();
    hidden[1].userKnown = false;
    p = r.record(hidden, 102, false, nullptr);
    EXPECT_EQ(p.withheldJob, 5);
    EXPECT_EQ(p.mark, 200);
    EXPECT_EQ(p.handled, 1u);
    EXPECT_EQ(count(QStringLiteral("PrintUser = '' or PrintUser is null")), 0);
    EXPECT_EQ(count(), 3);
}

// A clock on which every look takes a millisecond: the recorder looks once as a batch begins and once after each job.
class SteppingClock : public VirtualClock {
public:
    qint64 elapsedMs() override { return ++ms_; }

private:
    qint64 ms_ = 0;
};

TEST_F(JobRecorderTest, ABatchCommitsOnceItHasHeldTheLockLongEnoughOrHandledItsShare) {
    SteppingClock clock;
    JobRecorder r(plog, &clock);
    r.loadPrinters(QStringLiteral("SRV"));
    std::vector<CupsJob> jobs;
    for (int i = 0; i < 12; ++i)
        jobs.push_back(Job(i + 1, i % 4 == 3 ? "Off" : "Laser", 3000 + i)); // skipped jobs count as well
    std::vector<int64_t> marks;
    monitor::BatchLimits limits;
    limits.holdMs = 5;
    JobRecorder::Pass p = r.record(
        jobs, 0, false, [&](int64_t m) { marks.push_back(m); }, limits);
    EXPECT_EQ(marks, (std::vector<int64_t>{3004, 3009, 3011}));
    EXPECT_EQ(p.written, 9);
    // A clock that stands still: the job limit ends the batches.
    VirtualClock still;
    JobRecorder s(plog, &still);
    s.loadPrinters(QStringLiteral("SRV"));
    for (CupsJob& j : jobs) {
        j.uuid.clear();
        j.created += 10000; // other jobs
        j.completed += 10000;
    }
    marks.clear();
    limits.holdMs = 5;
    limits.jobs = 4;
    p = s.record(
        jobs, 0, false, [&](int64_t m) { marks.push_back(m); }, limits);
    EXPECT_EQ(marks, (std::vector<int64_t>{13003, 13007, 13011}));
    EXPECT_EQ(count(), 18);
}

// What a pass knows of the table stays true only while nobody else writes to it: a row added between two of its
// batches is looked for again.
TEST_F(JobRecorderTest, ARowAddedBetweenBatchesIsNotWrittenAgain) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    std::vector<CupsJob> jobs;
    for (int i = 0; i < 6; ++i)
        jobs.push_back(Job(i + 1, "Laser", 1768471200 + i * 60));
    const QString uid = monitor::JobUid(jobs[4]);
    const QString stamp = monitor::LocalStampOf(jobs[4].finished()).text;
    bool added = false;
    const JobRecorder::Pass p = r.record(
        jobs, 0, false,
        [&](int64_t) {
            if (added)
                return;
            added = true;
            // Another writer stores the fifth job, as a second service on a database joined back would.
            plog.execute(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed) values "
                                        "('%1', '%2', 'ann', 'Laser')")
                             .arg(uid.toLower(), stamp));
        },
        3);
    EXPECT_EQ(p.written, 5);
    EXPECT_EQ(count(QStringLiteral("UID = '%1'").arg(uid)), 1);
    EXPECT_EQ(count(), 6);
}

// A report or a deletion holding the database: the batch is rolled back, the mark stays where the last committed
// batch left it, and the next pass writes the rest.
TEST_F(JobRecorderTest, ABusyDatabaseDelaysJobsButLosesNone) {
    JobRecorder r(plog);
    r.loadPrinters(QStringLiteral("SRV"));
    sqlite3_busy_timeout(plog.handle(), 50);
    std::vector<CupsJob> jobs;
    for (int i = 0; i < 30; ++i)
        jobs.push_back(Job(i + 1, "Laser", 5000 + i));
    db::Connection other;
    other.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
    JobRecorder::Pass p = r.record(
        jobs, 0, false,
        [&](int64_t) {
            if (!other.inTransaction())
                other.beginTransaction();
        },
        10);
    EXPECT_TRUE(p.busy);
    EXPECT_EQ(p.mark, 5009);
    EXPECT_EQ(p.written, 10);
    EXPECT_EQ(p.handled, 10u);
    other.rollback();
    EXPECT_EQ(count(), 10);
    p = r.record(jobs, p.mark, false, nullptr, 10);
    EXPECT_FALSE(p.busy);
    EXPECT_EQ(count(), 30);
}

// The service with a print server the test controls: the first start finds the printers before it reports its
// start complete, jobs of a queue not yet known bring a retrieval, and with printers added by hand the server's
// printers are never listed.
class MonitorRecordingTest : public MonitorDbTest {
protected:
    // Runs the service until done() holds (asked at every look) or ms passed.
    void runUntil(FakeServer& server, PrinterSpooler& spooler, const std::function<bool()>& done, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        runMonitor(spooler, &server, [&] { return done() || t.elapsed() > ms; });
    }
};

TEST_F(MonitorRecordingTest, TheFirstStartListsThePrintersBeforeItCompletes) {
    FakeServer server;
    server.queueNames = {QStringLiteral("Front"), QStringLiteral("Back")};
    monitor::CupsQueueSpooler spooler(server);
    server.jobs = {Job(1, "Front", 1768471200, 2)};
    QString printersAtComplete;
    runUntil(server, spooler, [&] {
        if (printersAtComplete.isEmpty() &&
            value(QStringLiteral("stat.mdb"), QStringLiteral("Select Shutdown from Services")) == QLatin1String("-1"))
            printersAtComplete = value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintCost"));
        return value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintJobs")) ==
               QLatin1String("1");
    });
    EXPECT_EQ(printersAtComplete, QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select RefreshPrinters from Services")),
              QStringLiteral("9"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select JobMark from Services")),
              QStringLiteral("1768471200"));
    // No schedule yet: the next 03:00, and only the date is written.
    const QDateTime next =
        db::dateTimeFromText(value(QStringLiteral("stat.mdb"), QStringLiteral("Select Compress from Services")));
    EXPECT_EQ(next.time(), QTime(3, 0));
    EXPECT_GT(next, QDateTime::currentDateTime());
    EXPECT_LE(next, QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select coalesce(CTime, CFreq, CBu, 'none') from "
                                                               "Services")),
              QStringLiteral("none"));
}

TEST_F(MonitorRecordingTest, AJobOfAnUnknownQueueBringsARetrievalUnlessPrintersAreAddedByHand) {
    FakeServer server;
    monitor::CupsQueueSpooler spooler(server);
    exec(QStringLiteral("stat.mdb"), QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, "
                                                    "StopAck, RefreshPrinters) Values ('PRINTSRV', 1, 0, 0, 0, 8)"));
    server.queueNames = {QStringLiteral("Later")};
    server.jobs = {Job(1, "Later", 1768471200, 2)};
    runUntil(server, spooler, [&] {
        return value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintJobs")) ==
               QLatin1String("1");
    });
    EXPECT_EQ(value(QStringLiteral("plog.mdb"), QStringLiteral("Select PrinterUsed from PrintJobs")),
              QStringLiteral("Later"));

    // Mode 64 with a request: PrintCost is read again, the server's printers are not listed, the hand-added
    // printer gets its BPPA row and its jobs are recorded; a queue not added is not.
    exec(QStringLiteral("plog.mdb"), QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values "
                                                    "('Hand', -1, 1)"));
    exec(QStringLiteral("stat.mdb"), QStringLiteral("Update Services set RefreshPrinters = 64 | 4 | 1"));
    server.queueNames = {QStringLiteral("Hand"), QStringLiteral("Other")};
    server.jobs = {Job(2, "Other", 1768471300, 1), Job(3, "Hand", 1768471301, 1)};
    runUntil(server, spooler, [&] {
        return value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintJobs")) ==
               QLatin1String("2");
    });
    EXPECT_EQ(value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from PrintCost where PrinterName = "
                                                               "'Other'")),
              QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("plog.mdb"), QStringLiteral("Select count(*) from BPPA where PrinterName = 'Hand'")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("stat.mdb"), QStringLiteral("Select RefreshPrinters from Services")),
              QStringLiteral("65"));
}

TEST_F(MonitorRecordingTest, MissingLookupTablesAreCreatedWithTheTemplatesRows) {
    for (const char* t : {"ColorKinds", "PaperKinds", "PaperSources"})
        exec(QStringLiteral("plog.mdb"), QStringLiteral("Drop table %1").arg(QLatin1String(t)));
    FakeServer server;
    monitor::CupsQueueSpooler spooler(server);
    runUntil(server, spooler, [&] {
        return value(QStringLiteral("stat.mdb"), QStringLiteral("Select Shutdown from Services")) ==
               QLatin1String("-1");
    });
    db::Connection tpl;
    tpl.open(env.programFolder() + QStringLiteral("tplog.mdb"), db::Mode::Unset); // the test's copy
    for (const char* t : {"ColorKinds", "PaperKinds", "PaperSources"}) {
        const QString sql = QStringLiteral("Select group_concat(CorrValue) from (Select CorrValue from %1 order by 1)")
                                .arg(QLatin1String(t));
        EXPECT_EQ(value(QStringLiteral("plog.mdb"), sql), tpl.query(sql).value(0).toString()) << t;
    }
}

// The backup cannot be put in place: the compression does not happen, and nothing half-written is left beside
// the database.
TEST_F(MonitorRecordingTest, AFailedBackupLeavesNoPartialFile) {
    QDir().mkpath(env.dbFolder() + QStringLiteral("plog.mdb-BU/keep"));
    exec(QStringLiteral("stat.mdb"),
         QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, StopAck, RefreshPrinters, "
                        "Compress) Values ('PRINTSRV', 0, 1, 0, 1, 0, '%1')")
             .arg(db::dateTimeToText(QDateTime::currentDateTime().addSecs(-60))));
    FakeServer server;
    monitor::CupsQueueSpooler spooler(server);
    runUntil(server, spooler,
             [&] { return log.join(QLatin1Char('\n')).contains(QLatin1String("could not be written")); });
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("could not be written")));
    const QStringList left = QDir(env.dbFolder()).entryList({QStringLiteral("plog.mdb-BU.*")}, QDir::AllEntries);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace tv
