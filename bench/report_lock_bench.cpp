// The monitoring service beside the console's long report work. A writer on a connection of its own, set up as the
// service's (5-second busy timeout, journal_mode=DELETE), inserts one job every 0.25 s into PrintJobs while the
// console works on a million generated jobs (the shared generator, every printer and group ticked):
//   - a custom report up to its window: gathering, pricing written back, numbering, counting, the report
//     connection's pass over the rows, emptying;
//   - a CSV export: gathering, the priced pass written to a file, emptying;
//   - group reports of every printer: SelectedGroups filled, TempGRTable filled and priced.
// Every insert's wait is timed. Limits: no insert fails, and the longest wait of each workload is at most one
// second (the service is never locked out for longer); the wait is also printed as a multiple of one 1,000-row
// insert on the writer's connection with the database idle. REPORT_LOCK_BENCH_KEEP names a folder that keeps the
// generated database for the next run. Under each workload the console's longest holds of
// the database on any of its connections (a statement from its first step to its reset, a transaction from BEGIN to
// its end) are named, and those beside the writer's longest wait; REPORT_LOCK_BENCH_PROFILE=1 adds the time of each
// kind of statement in all. REPORT_LOCK_BENCH_JOBS sets another number of jobs; REPORT_LOCK_BENCH_WORK picks
// workloads (custom,csv,group); REPORT_LOCK_BENCH_HOLDS names a file that gets every hold and every long wait.
#include "ReportBenchSupport.h"

#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/GroupReports.h"
#include "reports/engine/JobPricing.h"
#include "reports/engine/PricedJobExport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kLongestWaitLimitMs = 1000.0;
constexpr auto kInterval = std::chrono::milliseconds(250);

sqlite3* openLikeTheService(const QString& path);

const char* const kInsertJob = "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                               "DocName, PagesPrinted, Color, PType, PSource, Res) VALUES ('lock', "
                               "'2020-01-01 00:00:00', 'nobody', 'no printer', 0, 'lock bench', 1, 1, 1, 1, 90000)";

// One 1,000-row insert in one transaction on an idle database: the median of five, in ms.
double thousandRowInsertMs(const QString& path) {
    sqlite3* db = openLikeTheService(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsertJob, -1, &st, nullptr);
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Steady::now();
        execOrWarn(db, "BEGIN IMMEDIATE", "baseline: ");
        for (int i = 0; i < 1000; ++i) {
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        execOrWarn(db, "COMMIT", "baseline: ");
        times.push_back(msSince(t0));
    }
    sqlite3_finalize(st);
    execOrWarn(db, "DELETE FROM PrintJobs WHERE UID = 'lock'", "baseline: ");
    sqlite3_close(db);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A writer in the service's place: one insert every 0.25 s until stopped; each insert's time from its start to its
// commit.
class Writer {
public:
    explicit Writer(const QString& path) : path_(path) {
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    struct Wait {
        Steady::time_point start;
        double ms = 0;
    };
    const std::vector<Wait>& waits() const { return waits_; }
    int failures() const { return failures_; }

private:
    void run() {
        sqlite3* db = openLikeTheService(path_);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kInsertJob, -1, &st, nullptr);
        auto next = Steady::now();
        while (!stop_) {
            const auto t0 = Steady::now();
            const int rc = sqlite3_step(st);
            sqlite3_reset(st);
            waits_.push_back({t0, msSince(t0)});
            if (rc != SQLITE_DONE) {
                ++failures_;
                std::fprintf(stderr, "insert failed after %.0f ms: %s\n", waits_.back().ms, sqlite3_errmsg(db));
            }
            next += kInterval;
            std::this_thread::sleep_until(next);
        }
        sqlite3_finalize(st);
        execOrWarn(db, "DELETE FROM PrintJobs WHERE UID = 'lock'", "writer: ");
        sqlite3_close(db);
    }

    QString path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Wait> waits_;
    int failures_ = 0;
};

// The console's own holds of the database file, as the trace of every connection it opens sees them (its main
// connection and the report's own): each statement from its first step to its reset (a recordset left open counts
// for as long as it stays open), and each transaction from BEGIN to COMMIT or ROLLBACK. Each hold keeps its moment,
// so the holds beside the writer's longest wait name the step that locked the service out. The writer's own
// connections switch the trace off.
class HoldWatch {
public:
    struct Hold {
        double startMs = 0; // from the watch's start
        double ms = 0;
        std::string what;
    };

    HoldWatch() : t0_(Steady::now()) { active_ = this; }
    ~HoldWatch() { active_ = nullptr; }
    HoldWatch(const HoldWatch&) = delete;
    HoldWatch& operator=(const HoldWatch&) = delete;

    // Every connection opened from here on is traced; before any connection of the console opens.
    static void followEveryConnection() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HoldWatch::opened)); }
    static void unwatched(sqlite3* db) { sqlite3_trace_v2(db, 0, nullptr, nullptr); }

    Steady::time_point started() const { return t0_; }

    // The longest holds, longest first.
    std::vector<Hold> longest(size_t n) const {
        const std::lock_guard lock(mutex_);
        std::vector<Hold> v = holds_;
        std::sort(v.begin(), v.end(), [](const Hold& a, const Hold& b) { return a.ms > b.ms; });
        v.resize(std::min(n, v.size()));
        return v;
    }

    // Every hold, in the order they ended.
    std::vector<Hold> all() const {
        const std::lock_guard lock(mutex_);
        return holds_;
    }

    // The holds that overlap [fromMs, toMs], in their order, longest few first kept.
    std::vector<Hold> overlapping(double fromMs, double toMs) const {
        const std::lock_guard lock(mutex_);
        std::vector<Hold> v;
        for (const Hold& h : holds_)
            if (h.startMs < toMs && h.startMs + h.ms > fromMs)
                v.push_back(h);
        std::sort(v.begin(), v.end(), [](const Hold& a, const Hold& b) { return a.startMs < b.startMs; });
        return v;
    }

    // The time each kind of statement took in all, longest first (for REPORT_LOCK_BENCH_PROFILE).
    void printTotals() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<double, std::string>> v;
        for (const auto& [what, t] : totals_)
            v.push_back({t.ms, what + " (" + std::to_string(t.count) + "x)"});
        std::sort(v.rbegin(), v.rend());
        for (size_t i = 0; i < v.size() && i < 12; ++i)
            std::printf("    in all %.0f ms: %s\n", v[i].first, v[i].second.c_str());
    }

private:
    struct Total {
        double ms = 0;
        int count = 0;
    };
    static int opened(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &HoldWatch::traced, nullptr);
        return SQLITE_OK;
    }
    static std::string shortText(const char* sql) {
        std::string s = sql ? sql : "";
        return s.size() > 110 ? s.substr(0, 110) + "..." : s;
    }
    static bool startsWith(const char* sql, const char* word) {
        return sql && sqlite3_strnicmp(sql, word, int(std::strlen(word))) == 0;
    }
    void add(Steady::time_point end, double ms, std::string what) {
        const std::lock_guard lock(mutex_);
        Total& t = totals_[what.substr(0, 60)];
        t.ms += ms;
        ++t.count;
        if (ms < 50)
            return;
        const double endMs = std::chrono::duration<double, std::milli>(end - t0_).count();
        holds_.push_back({endMs - ms, ms, std::move(what)});
    }
    static int traced(unsigned type, void*, void* p, void* x) {
        HoldWatch* w = active_;
        if (!w)
            return 0;
        auto* st = static_cast<sqlite3_stmt*>(p);
        const auto now = Steady::now();
        if (type == SQLITE_TRACE_STMT) {
            const char* sql = sqlite3_sql(st);
            double ms = -1;
            {
                const std::lock_guard lock(w->mutex_);
                Transaction& tx = w->open_[sqlite3_db_handle(st)];
                if (startsWith(sql, "BEGIN")) {
                    tx.start = now;
                    tx.open = true;
                } else if (tx.open && (startsWith(sql, "COMMIT") || startsWith(sql, "ROLLBACK"))) {
                    tx.open = false;
                    ms = std::chrono::duration<double, std::milli>(now - tx.start).count();
                }
            }
            if (ms >= 0)
                w->add(now, ms, "transaction ending in " + shortText(sql));
        } else if (type == SQLITE_TRACE_PROFILE) {
            w->add(now, double(*static_cast<sqlite3_int64*>(x)) / 1e6, shortText(sqlite3_sql(st)));
        }
        return 0;
    }

    struct Transaction {
        Steady::time_point start;
        bool open = false;
    };
    static inline std::atomic<HoldWatch*> active_{nullptr};
    Steady::time_point t0_;
    mutable std::mutex mutex_;
    std::map<sqlite3*, Transaction> open_;
    std::map<std::string, Total> totals_;
    std::vector<Hold> holds_;
};

sqlite3* openLikeTheService(const QString& path) {
    sqlite3* db = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, kBusyWait | kJournalDelete);
    HoldWatch::unwatched(db);
    return db;
}

struct Outcome {
    const char* what = "";
    double seconds = 0;
    size_t inserts = 0;
    double longestMs = 0;
    int failures = 0;
    std::vector<HoldWatch::Hold> holds;
    double longestAtMs = 0;                     // when the longest wait began, from the work's start
    std::vector<HoldWatch::Hold> besideLongest; // the console's holds during it
};

Outcome beside(const char* what, const QString& path, const std::function<void()>& work) {
    Outcome o;
    o.what = what;
    Writer writer(path);
    const auto t0 = Steady::now();
    const HoldWatch watch;
    work();
    o.seconds = secondsSince(t0);
    writer.stop();
    o.holds = watch.longest(3);
    if (qEnvironmentVariableIsSet("REPORT_LOCK_BENCH_PROFILE"))
        watch.printTotals();
    o.inserts = writer.waits().size();
    o.failures = writer.failures();
    for (const Writer::Wait& w : writer.waits())
        if (w.ms > o.longestMs) {
            o.longestMs = w.ms;
            o.longestAtMs = std::chrono::duration<double, std::milli>(w.start - watch.started()).count();
        }
    o.besideLongest = watch.overlapping(o.longestAtMs, o.longestAtMs + o.longestMs);
    // Every hold and every long wait, for a closer look at a run.
    const QString list = qEnvironmentVariable("REPORT_LOCK_BENCH_HOLDS");
    if (FILE* f = list.isEmpty() ? nullptr : std::fopen(QFile::encodeName(list).constData(), "a")) {
        std::fprintf(f, "== %s\n", what);
        for (const HoldWatch::Hold& h : watch.all())
            std::fprintf(f, "hold at %.0f ms %.0f ms: %s\n", h.startMs, h.ms, h.what.c_str());
        for (const Writer::Wait& w : writer.waits())
            if (w.ms >= 200)
                std::fprintf(f, "wait at %.0f ms %.0f ms\n",
                             std::chrono::duration<double, std::milli>(w.start - watch.started()).count(), w.ms);
        std::fclose(f);
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    installQuietPlatform();
    HoldWatch::followEveryConnection();
    // The console's own waits, in real time: the pauses of the run and the moments it leaves the database alone.
    platform().clock = std::make_unique<RealClock>();
    const int64_t jobs = jobsFromEnvironment("REPORT_LOCK_BENCH_JOBS", 1000000);
    QTemporaryDir dir;
    // A folder to keep the database in and take it from on the next run (ten million jobs take long to make).
    const QString keep = qEnvironmentVariable("REPORT_LOCK_BENCH_KEEP");
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("plog.mdb"))
                                        : keep + QStringLiteral("/report-lock-%1.mdb").arg(jobs);
    const JobGeneratorOptions site = reportSite(40, jobs);
    GeneratedJobs data;
    if (keep.isEmpty() || !QFile::exists(path)) {
        const auto g0 = Steady::now();
        JobGenerator::createDatabase(path);
        const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
        data = JobGenerator(site).fill(*c);
        std::printf("generated %lld jobs in %.1f s\n", static_cast<long long>(jobs), secondsSince(g0));
    } else {
        // What the generator wrote, as it names it: the same options give the same names and days.
        JobGeneratorOptions none = site;
        none.jobs = 0;
        const QString scratch = dir.filePath(QStringLiteral("names.mdb"));
        JobGenerator::createDatabase(scratch);
        const std::unique_ptr<db::Connection> c = JobGenerator::open(scratch);
        data = JobGenerator(none).fill(*c);
        data.firstStamp = QDateTime(site.firstDay, QTime(0, 0));
        data.lastStamp = QDateTime(site.firstDay.addDays(site.days - 1), QTime(23, 59, 59));
    }
    const double thousandMs = thousandRowInsertMs(path);
    std::printf("one 1,000-row insert on an idle database: %.2f ms\n", thousandMs);

    const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
    const ReportRequest everything = EverythingTicked(data);
    const ReportUi ui;
    std::vector<Outcome> outcomes;
    // REPORT_LOCK_BENCH_WORK=custom,csv,group picks workloads (all by default).
    const QStringList work = qEnvironmentVariable("REPORT_LOCK_BENCH_WORK", QStringLiteral("custom,csv,group"))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts);

    // The view's whole path without a window: the numbering, the count, the report connection's pass over the
    // rows (its key table, numbering and totals), the common end.
    CustomReportOutput.view = ShowCustomDataReport;
    if (work.contains(QStringLiteral("custom")))
        outcomes.push_back(
            beside("custom report", path, [&] { RunCustomReport(*c, CustomReportView, everything, ui); }));

    const QString csv = dir.filePath(QStringLiteral("jobs.csv"));
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        WritePricedJobFile(run, csv, CustomReportCsv);
        ClearCustomReportTables(run);
    };
    if (work.contains(QStringLiteral("csv")))
        outcomes.push_back(beside("CSV export", path, [&] { RunCustomReport(*c, CustomReportCsv, everything, ui); }));

    if (work.contains(QStringLiteral("group")))
        outcomes.push_back(beside("group reports", path, [&] {
            ReportRequest first;
            first.groups = data.groups;
            first.range = ReportRangeFromDates(data.firstStamp, data.lastStamp);
            GroupReportContext cx;
            const std::shared_ptr<db::Connection> main(c.get(), [](db::Connection*) {});
            cx.mainConnection = [main] { return main; };
            RunGroupReport(first, cx); // no kind: SelectedGroups only
            const ReportRange range = first.range;
            for (const QString& printer : data.printers) {
                FillTempGRTable(*c, range.start, range.end, printer);
                ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));
            }
        }));

    bool ok = true;
    for (const Outcome& o : outcomes) {
        const double ratio = o.longestMs / thousandMs;
        const bool pass = o.failures == 0 && o.longestMs <= kLongestWaitLimitMs;
        ok = ok && pass;
        std::printf("%s (%.1f s): %zu inserts, %d failed, longest wait %.1f ms = %.1f x one 1,000-row insert, limit "
                    "%.0f ms = %.1f x %s\n",
                    o.what, o.seconds, o.inserts, o.failures, o.longestMs, ratio, kLongestWaitLimitMs,
                    kLongestWaitLimitMs / thousandMs, verdict(pass));
        for (const HoldWatch::Hold& h : o.holds)
            std::printf("    held %.0f ms: %s\n", h.ms, h.what.c_str());
        std::printf("    beside the longest wait (%.0f ms to %.0f ms):\n", o.longestAtMs, o.longestAtMs + o.longestMs);
        for (const HoldWatch::Hold& h : o.besideLongest)
            std::printf("      at %.0f ms held %.0f ms: %s\n", h.startMs, h.ms, h.what.c_str());
    }
    return ok ? 0 : 1;
}
