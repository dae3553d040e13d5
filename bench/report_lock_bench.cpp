// The monitoring service beside the console's long report work. A writer on a connection of its own, set up as the
// service's (5-second busy timeout, journal_mode=DELETE), inserts one job every 0.25 s into PrintJobs while the
// console works on a million generated jobs (the shared generator, every printer and group ticked):
//   - a custom report through stage 3's data: gathering, pricing written back, numbering, counting, emptying;
//   - a CSV export: gathering, the priced pass written to a file, emptying;
//   - group reports of every printer: SelectedGroups filled, TempGRTable filled and priced.
// Every insert's wait is timed. Limits: no insert fails, and the longest wait of each workload is at most 50 times
// one 1,000-row insert on the writer's connection with the database idle (about the half second the service can
// spare). REPORT_LOCK_BENCH_JOBS sets another number of jobs.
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
#include <sqlite3.h>
#include <thread>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kRatioLimit = 50.0;
constexpr auto kInterval = std::chrono::milliseconds(250);

sqlite3* openLikeTheService(const QString& path) {
    return openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, kBusyWait | kJournalDelete);
}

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

// The service's stand-in: one insert every 0.25 s until stopped; each insert's time from its start to its commit.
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
    const std::vector<double>& waits() const { return waits_; }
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
            waits_.push_back(msSince(t0));
            if (rc != SQLITE_DONE) {
                ++failures_;
                std::fprintf(stderr, "insert failed after %.0f ms: %s\n", waits_.back(), sqlite3_errmsg(db));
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
    std::vector<double> waits_;
    int failures_ = 0;
};

struct Outcome {
    const char* what;
    double seconds = 0;
    size_t inserts = 0;
    double longestMs = 0;
    int failures = 0;
};

Outcome beside(const char* what, const QString& path, const std::function<void()>& work) {
    Outcome o{what};
    Writer writer(path);
    const auto t0 = Steady::now();
    work();
    o.seconds = secondsSince(t0);
    writer.stop();
    o.inserts = writer.waits().size();
    o.failures = writer.failures();
    for (double w : writer.waits())
        o.longestMs = std::max(o.longestMs, w);
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    installQuietPlatform();
    // The console's own waits, in real time: the pauses of the run and the moments it leaves the database alone.
    platform().clock = std::make_unique<RealClock>();
    const int64_t jobs = jobsFromEnvironment("REPORT_LOCK_BENCH_JOBS", 1000000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plog.mdb"));

    const auto g0 = Steady::now();
    JobGenerator::createDatabase(path);
    GeneratedJobs data;
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
        data = JobGenerator(reportSite(40, jobs)).fill(*c);
    }
    std::printf("generated %lld jobs in %.1f s\n", static_cast<long long>(jobs), secondsSince(g0));
    const double thousandMs = thousandRowInsertMs(path);
    std::printf("one 1,000-row insert on an idle database: %.2f ms\n", thousandMs);

    const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
    const ReportChoices everything = EverythingTicked(data);
    const ReportUi ui;
    std::vector<Outcome> outcomes;

    CustomReportOutput.view = [](CustomReportRun& run) {
        NumberCustomReportRows(run.connection);
        db::Recordset rs = run.connection.query(QStringLiteral("select count(PrinterUsed) from TempCRTable2"));
        std::printf("  custom report: %lld user blocks\n", static_cast<long long>(rs.getInt64(0)));
        rs.close();
        ClearCustomReportTables(run);
    };
    outcomes.push_back(beside("custom report", path, [&] { RunCustomReport(*c, CustomReportView, everything, ui); }));

    const QString csv = dir.filePath(QStringLiteral("jobs.csv"));
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        WritePricedJobFile(run, csv, CustomReportCsv);
        ClearCustomReportTables(run);
    };
    outcomes.push_back(beside("CSV export", path, [&] { RunCustomReport(*c, CustomReportCsv, everything, ui); }));

    outcomes.push_back(beside("group reports", path, [&] {
        ReportChoices first;
        first.tbsReportTypes = 1;
        for (const QString& g : data.groups)
            first.lvGroups[0].push_back({g, g, true});
        first.dtpStartDate[0] = data.firstStamp;
        first.dtpEndDate[0] = data.lastStamp;
        GroupReportContext cx;
        const std::shared_ptr<db::Connection> main(c.get(), [](db::Connection*) {});
        cx.mainConnection = [main] { return main; };
        RunGroupReport(first, cx); // no kind: SelectedGroups only
        const ReportRange range = first.range();
        for (const QString& printer : data.printers) {
            FillTempGRTable(*c, range.start, range.end, printer);
            ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));
        }
    }));

    bool ok = true;
    for (const Outcome& o : outcomes) {
        const double ratio = o.longestMs / thousandMs;
        const bool pass = o.failures == 0 && ratio <= kRatioLimit;
        ok = ok && pass;
        std::printf("%s (%.1f s): %zu inserts, %d failed, longest wait %.1f ms = %.1f x one 1,000-row insert, limit "
                    "%.0f x (%.0f ms) %s\n",
                    o.what, o.seconds, o.inserts, o.failures, o.longestMs, ratio, kRatioLimit, kRatioLimit * thousandMs,
                    verdict(pass));
    }
    return ok ? 0 : 1;
}
