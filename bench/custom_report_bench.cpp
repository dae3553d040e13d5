// The multiple-printer report's view over priced jobs in TempCRTable1 (the shared generator: 50 printers, 500
// users in 20 groups, a year of jobs, every job gathered once), from the numbering into TempCRTable2 to page 1
// painted and on to the last page painted: the streamed tree (one pass that keeps numbers only), the layout, the
// pages' rows read again from the database. Against it, in the same run and on the sqlite3 C API:
//  - the same statements hand-written (the numbering, the ranges into the temporary table, its ordering, the
//    totals pass, the groups' first rows and page 1's rows): the view within 1.5 times of them at every size;
//  - one priced SELECT read to the end (the numbering and the report's ordered query, every value read), which
//    any report that holds its rows must wait for: the view within 1.5 times of it at 1,000,000 jobs.
// Memory: the view's peak at 1 M and 10 M jobs within 50 MB of its peak at 100,000 (printed as a ratio of that
// allowance). Time to the last page: 10 M at most 11 times 1 M.
// CUSTOM_REPORT_BENCH_JOBS lists the sizes, comma-separated (default 100000,1000000; add 10000000 for the largest).
// Each size is generated and measured in child processes, so every peak is that size's own. CUSTOM_REPORT_BENCH_KEEP
// names a folder that keeps the generated databases for the next run.
#include "ReportBenchSupport.h"

#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/kit/deSQL.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <sqlite3.h>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kRatioLimit = 1.5;
constexpr double kMemoryAllowanceMb = 50;
constexpr double kLastPageGrowthLimit = 11;

const char* const kColumns =
    "UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, GroupName, PricePerPage, "
    "OtherInfo, Color, PType, PSource, Res, ATime, CDescription, SDescription, KDescription, UniqueID";

struct Figures {
    int64_t jobs = 0, rows = 0;
    int pages = 0;
    double handMs = 0, selectMs = 0, firstMs = 0, lastMs = 0, viewRssMb = -1, handRssMb = -1, selectRssMb = -1;
};

// The view empties the work tables at its end: each round starts again from a copy of the priced rows.
void restorePricedRows(const QString& database) {
    sqlite3* db = openRaw(database, SQLITE_OPEN_READWRITE, 0);
    execOrWarn(db, "Delete from TempCRTable2");
    execOrWarn(db, "Delete from TempCRTable1");
    const std::string copy = std::string("INSERT INTO TempCRTable1 (") + kColumns + ") SELECT " + kColumns +
                             " FROM Priced ORDER BY UniqueID";
    execOrWarn(db, copy.c_str());
    sqlite3_close(db);
}

sqlite3_stmt* prepare(sqlite3* db, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s in %s", sqlite3_errmsg(db), qPrintable(sql));
    return st;
}

// ---- the view's statements, hand-written ----------------------------------------------------------------------

double handWritten(const QString& database, int64_t& sum) {
    const ReportStreamQuery q = CustomReportStreamQuery();
    const QByteArray numbering = CustomReportNumberingStatement().toUtf8();
    sqlite3* main = openRaw(database, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
    sqlite3* report = openRaw(database, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
    const auto t0 = Steady::now();
    execOrWarn(main, numbering.constData());
    execOrWarn(report, "PRAGMA temp_store = FILE");
    execOrWarn(report, "PRAGMA cache_size = -2048");
    const QString select = QStringLiteral("SELECT t2.UniqueID AS tvGroup, t1.PTimeStamp AS tvOrder0, t1.UniqueID AS "
                                          "tvKey, t1.PagesPrinted AS PagesPrinted, t1.PricePerPage AS PricePerPage "
                                          "FROM ") +
                           q.from;
    execOrDie(report, QStringLiteral("CREATE TEMP TABLE tvReportKeys AS ") + select + QStringLiteral(" WHERE 0"));
    int64_t low = 0, high = -1;
    {
        sqlite3_stmt* st = prepare(report, QStringLiteral("SELECT min(UniqueID), max(UniqueID) FROM TempCRTable1"));
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            low = sqlite3_column_int64(st, 0);
            high = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
    }
    sqlite3_stmt* range = prepare(report, QStringLiteral("INSERT INTO temp.tvReportKeys ") + select +
                                              QStringLiteral(" WHERE t1.UniqueID >= ? AND t1.UniqueID < ?"));
    for (int64_t from = low; from <= high; from += 50000) {
        sqlite3_bind_int64(range, 1, from);
        sqlite3_bind_int64(range, 2, from > high - 50000 ? high + 1 : from + 50000);
        sqlite3_step(range);
        sqlite3_reset(range);
    }
    sqlite3_finalize(range);
    execOrDie(report, QStringLiteral("CREATE TEMP TABLE tvReportRows (tvRow INTEGER PRIMARY KEY, tvGroup, tvKey, "
                                     "PagesPrinted, PricePerPage)"));
    execOrDie(report, QStringLiteral("INSERT INTO temp.tvReportRows (tvGroup, tvKey, PagesPrinted, PricePerPage) "
                                     "SELECT tvGroup, tvKey, PagesPrinted, PricePerPage FROM temp.tvReportKeys ORDER "
                                     "BY tvGroup, tvOrder0, tvKey"));
    execOrDie(report, QStringLiteral("DROP TABLE temp.tvReportKeys"));
    // The totals pass: rows and exact sums per group, the groups' first rows.
    std::vector<uint32_t> firsts;
    std::vector<int64_t> pages, cost;
    {
        sqlite3_stmt* st = prepare(report, QStringLiteral("SELECT tvGroup AS ReportGroup, PagesPrinted, PricePerPage "
                                                          "FROM temp.tvReportRows WHERE tvRow >= ? AND tvRow < ? "
                                                          "ORDER BY tvRow"));
        int64_t row = 0, last = -1;
        for (int64_t from = 1;; from += 1 << 20) {
            sqlite3_bind_int64(st, 1, from);
            sqlite3_bind_int64(st, 2, from + (1 << 20));
            int64_t read = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int64_t g = sqlite3_column_int64(st, 0);
                if (firsts.empty() || g != last) {
                    firsts.push_back(uint32_t(row));
                    pages.push_back(0);
                    cost.push_back(0);
                    last = g;
                }
                if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                    const int64_t p = sqlite3_column_int64(st, 1);
                    pages.back() += p;
                    cost.back() += std::llround(sqlite3_column_double(st, 2) * 10000.0) * p;
                }
                ++row;
                ++read;
            }
            sqlite3_reset(st);
            if (read == 0)
                break;
        }
        sqlite3_finalize(st);
    }
    const QString rows = QStringLiteral("SELECT ") + q.columns +
                         QStringLiteral(" FROM temp.tvReportRows tvR CROSS JOIN ") + q.from +
                         QStringLiteral(" WHERE t1.UniqueID = tvR.tvKey AND t2.UniqueID = tvR.tvGroup AND ");
    for (size_t i = 0; i < firsts.size(); i += 500) {
        QStringList numbers;
        for (size_t j = i; j < std::min(firsts.size(), i + 500); ++j)
            numbers << QString::number(qint64(firsts[j]) + 1);
        sqlite3_stmt* st = prepare(report, rows + QStringLiteral("tvR.tvRow IN (") + numbers.join(QLatin1Char(',')) +
                                               QStringLiteral(") ORDER BY tvR.tvRow"));
        sum += readEveryValue(st).sum;
        sqlite3_finalize(st);
    }
    sqlite3_stmt* page =
        prepare(report, rows + QStringLiteral("tvR.tvRow >= 1 AND tvR.tvRow < 513 ORDER BY tvR.tvRow"));
    sum += readEveryValue(page).sum;
    sqlite3_finalize(page);
    const double ms = msSince(t0);
    for (size_t g = 0; g < pages.size(); ++g)
        sum += pages[g] + cost[g];
    sqlite3_close(report);
    sqlite3_close(main);
    return ms;
}

// ---- one priced SELECT read to the end --------------------------------------------------------------------------

double pricedSelect(const QString& database, int64_t& rows, int64_t& sum) {
    const QByteArray insert = CustomReportNumberingStatement().toUtf8();
    const QByteArray query = CustomReportQuery().toUtf8();
    sqlite3* db = openRaw(database, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
    const auto t0 = Steady::now();
    execOrWarn(db, insert.constData());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr);
    const RowsRead read = readEveryValue(st);
    sqlite3_finalize(st);
    const double ms = msSince(t0);
    sqlite3_close(db);
    rows = read.rows;
    sum += read.sum;
    return ms;
}

// ---- the engine's view path up to page 1, then the last page, painted -------------------------------------------

// Where the view's memory is when the last page has been painted, in MB: SQLite's peak allocation, the page caches
// of the engine's connection and of the report's.
struct ViewMemory {
    double sqlitePeak = 0, mainCache = 0, reportCache = 0;
};

double cacheUsedMb(sqlite3* db) {
    int cur = 0, hi = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &cur, &hi, 0);
    return cur / 1048576.0;
}

bool view(const QString& database, const ReportRequest& choices, CountingPrompts& prompts, double& firstMs,
          double& lastMs, int& pages, ViewMemory& memory) {
    const std::unique_ptr<db::Connection> c = JobGenerator::open(database);
    const ReportUi ui;
    CustomReportRun run(*c, CustomReportView, choices, ui);
    run.gathering.range = choices.range;
    run.gathering.PrinterCaption = QStringLiteral("All Printers");
    run.gathering.PricingSelection = choices.pricingSelection;
    firstMs = lastMs = -1;
    Steady::time_point t0;
    const ShowReportFunction saved = SetShowReportFunction([&](ReportViewer& v) {
        paintPage(v.layout(), 1);
        firstMs = msSince(t0); // page 1 is on the screen
        v.setPage(v.pageCount());
        paintPage(v.layout(), v.currentPage());
        lastMs = msSince(t0);
        pages = v.pageCount();
        sqlite3_int64 cur = 0, hi = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 0);
        memory.sqlitePeak = double(hi) / 1048576.0;
        memory.mainCache = cacheUsedMb(c->handle());
        if (ReportDataEnvironment)
            memory.reportCache = cacheUsedMb(ReportDataEnvironment->conSQL.handle());
    });
    sqlite3_int64 cur = 0, hi = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 1);
    t0 = Steady::now();
    ShowCustomDataReport(run); // then empties the work tables, which is not timed
    SetShowReportFunction(saved);
    return firstMs >= 0 && !prompts.shown;
}

// Measures one size in this (child) process and writes its figures to the file.
int measure(int argc, char** argv, const QString& database, int64_t jobs, const QString& out) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    CountingPrompts* prompts = installQuietPlatform();
    DefaultPrinterPageSize = [] { return std::optional<QPageSize>(); }; // no machine printer counts
    ReportRequest choices;
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(database);
        db::Recordset rs = c->query(QStringLiteral("select min(PDateTimeStamp), max(PDateTimeStamp) from Priced"));
        choices.range = ReportRangeFromDates(rs.getDateTime(0), rs.getDateTime(1));
        TickEveryColumnAndTotal(choices);
    }
    Figures f;
    f.jobs = jobs;
    int64_t sum = 0;
    const int rounds = jobs >= 5000000 ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        restorePricedRows(database);
        bool reset = resetPeakRss();
        keepBest(f.handMs, handWritten(database, sum));
        if (reset)
            f.handRssMb = std::max(f.handRssMb, peakRssMb());

        restorePricedRows(database);
        reset = resetPeakRss();
        keepBest(f.selectMs, pricedSelect(database, f.rows, sum));
        if (reset)
            f.selectRssMb = std::max(f.selectRssMb, peakRssMb());

        restorePricedRows(database);
        reset = resetPeakRss();
        double first = 0, last = 0;
        ViewMemory memory;
        if (!view(database, choices, *prompts, first, last, f.pages, memory)) {
            std::fprintf(stderr, "the report was not shown, or a message was\n");
            return 1;
        }
        if (reset)
            f.viewRssMb = std::max(f.viewRssMb, peakRssMb());
        keepBest(f.firstMs, first);
        keepBest(f.lastMs, last);
        std::printf("  %lld jobs, round %d: hand-written %.0f ms, priced SELECT %.0f ms, view to page 1 %.0f ms, to "
                    "the last page %.0f ms; view peak %.0f MB, of it SQLite at most %.0f MB (page caches: the "
                    "engine's connection %.0f MB, the report's %.0f MB)\n",
                    static_cast<long long>(jobs), round + 1, f.handMs, f.selectMs, first, last,
                    reset ? peakRssMb() : -1.0, memory.sqlitePeak, memory.mainCache, memory.reportCache);
        std::fflush(stdout);
    }
    benchmark::DoNotOptimize(sum);
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                   .arg(f.jobs)
                   .arg(f.rows)
                   .arg(f.pages)
                   .arg(f.handMs)
                   .arg(f.selectMs)
                   .arg(f.firstMs)
                   .arg(f.lastMs)
                   .arg(f.viewRssMb)
                   .arg(f.handRssMb)
                   .arg(f.selectRssMb)
                   .toUtf8());
    return 0;
}

Figures readFigures(const QString& path) {
    QFile file(path);
    Figures f;
    if (!file.open(QIODevice::ReadOnly))
        return f;
    const QStringList v = QString::fromUtf8(file.readAll()).split(QLatin1Char(' '));
    if (v.size() < 10)
        return f;
    f.jobs = v[0].toLongLong();
    f.rows = v[1].toLongLong();
    f.pages = v[2].toInt();
    f.handMs = v[3].toDouble();
    f.selectMs = v[4].toDouble();
    f.firstMs = v[5].toDouble();
    f.lastMs = v[6].toDouble();
    f.viewRssMb = v[7].toDouble();
    f.handRssMb = v[8].toDouble();
    f.selectRssMb = v[9].trimmed().toDouble();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    const QString list = qEnvironmentVariable("CUSTOM_REPORT_BENCH_JOBS", QStringLiteral("100000,1000000"));
    for (const QString& s : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (s.trimmed().toLongLong() > 0)
            sizes.push_back(s.trimmed().toLongLong());
    QTemporaryDir dir;
    // A folder to keep the priced databases in and take them from on the next run (the largest takes long to make).
    const QString keep = qEnvironmentVariable("CUSTOM_REPORT_BENCH_KEEP");
    std::map<int64_t, Figures> figures;
    for (const int64_t jobs : sizes) {
        const QString database =
            (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/custom-report-bench-%1.mdb").arg(jobs);
        if (keep.isEmpty() || !QFile::exists(database)) {
            JobGeneratorOptions site = reportSite(20260201, jobs);
            site.secondGroupShare = 0; // one group per user: one priced row per job
            site.everyoneGroup = false;
            std::fflush(stdout); // a child must not print what is waiting here again
            writePricedJobsInChild(argc, argv, database, site, [](db::Connection& c) {
                c.execute(QStringLiteral("CREATE TABLE Priced AS SELECT * FROM TempCRTable1"));
            });
        }
        const QString out = dir.path() + QStringLiteral("/figures-%1").arg(jobs);
        std::fflush(stdout);
        runInChild([&] { return measure(argc, argv, database, jobs, out); }, "the measurement failed");
        figures[jobs] = readFigures(out);
        if (keep.isEmpty())
            QFile::remove(database);
    }

    std::printf("\n%10s %10s %8s %12s %12s %12s %12s %10s %10s %10s\n", "jobs", "rows", "pages", "hand ms", "SELECT ms",
                "page 1 ms", "last ms", "view MB", "hand MB", "SELECT MB");
    for (const auto& [jobs, f] : figures)
        std::printf("%10lld %10lld %8d %12.0f %12.0f %12.0f %12.0f %10.0f %10.0f %10.0f\n",
                    static_cast<long long>(jobs), static_cast<long long>(f.rows), f.pages, f.handMs, f.selectMs,
                    f.firstMs, f.lastMs, f.viewRssMb, f.handRssMb, f.selectRssMb);
    std::printf("\n");
    for (const auto& [jobs, f] : figures) {
        const double r = f.handMs > 0 ? f.firstMs / f.handMs : 0;
        std::printf("%lld jobs: page 1 against the same statements hand-written: ratio %.2f (limit %.2f) %s\n",
                    static_cast<long long>(jobs), r, kRatioLimit, verdict(r > 0 && r <= kRatioLimit));
    }
    if (figures.count(1000000)) {
        const Figures& f = figures[1000000];
        const double r = f.selectMs > 0 ? f.firstMs / f.selectMs : 0;
        std::printf("1000000 jobs: page 1 against one priced SELECT read to the end: ratio %.2f (limit %.2f) %s\n", r,
                    kRatioLimit, verdict(r > 0 && r <= kRatioLimit));
    }
    if (figures.count(100000)) {
        const double base = figures[100000].viewRssMb;
        for (const int64_t jobs : {int64_t(1000000), int64_t(10000000)})
            if (figures.count(jobs)) {
                const double grow = figures[jobs].viewRssMb - base;
                const double r = grow / kMemoryAllowanceMb;
                std::printf("%lld jobs: peak memory %.0f MB, %.0f MB above 100000 jobs' %.0f MB: ratio %.2f of the "
                            "%.0f MB allowance (limit 1.00) %s\n",
                            static_cast<long long>(jobs), figures[jobs].viewRssMb, grow, base, r, kMemoryAllowanceMb,
                            verdict(r <= 1.0));
            }
    }
    if (figures.count(1000000) && figures.count(10000000)) {
        const double r = figures[10000000].lastMs / figures[1000000].lastMs;
        std::printf("the last page at 10000000 jobs against 1000000: ratio %.2f (limit %.2f) %s\n", r,
                    kLastPageGrowthLimit, verdict(r <= kLastPageGrowthLimit));
    }
    return 0;
}
