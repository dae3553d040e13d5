// The multiple-printer report's view from a million priced jobs in TempCRTable1 (the shared generator: 50
// printers, 500 users in 20 groups, every job gathered once) to page 1 painted: the rows numbered into
// TempCRTable2, the report's connection opened, the design adjusted, the ordered query read into the tree, every
// page laid out and page 1 painted at 96 dpi. Against it, in the same run, the same two statements (the DISTINCT
// insert and the ordered read of every column) hand-written on the sqlite3 C API: no report can show
// "Page 1/N" before both. Limit: the view within 2.0 times of them. Rounds of both in turn; the best counts.
// CUSTOM_REPORT_BENCH_JOBS sets another number of jobs.
#include "ReportBenchSupport.h"

#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/engine/kit/ReportViewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kRatioLimit = 2.0;

QString gDatabase;
ReportChoices gChoices;
double gBaselineMs = 0, gEngineMs = 0, gPaintMs = 0, gEngineRss = -1;
int gPages = 0;
int64_t gRows = 0;
CountingPrompts* gPrompts = nullptr;

const char* const kColumns =
    "UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, GroupName, PricePerPage, "
    "OtherInfo, Color, PType, PSource, Res, ATime, CDescription, SDescription, KDescription, UniqueID";

// The view empties the work tables at its end: each round starts again from a copy of the priced rows.
void restorePricedRows() {
    sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READWRITE, 0);
    execOrWarn(db, "Delete from TempCRTable2");
    execOrWarn(db, "Delete from TempCRTable1");
    const std::string copy = std::string("INSERT INTO TempCRTable1 (") + kColumns + ") SELECT " + kColumns +
                             " FROM Priced ORDER BY UniqueID";
    execOrWarn(db, copy.c_str());
    sqlite3_close(db);
}

// ---- the two statements, straight on sqlite3 -----------------------------------------------------------------

void Baseline(benchmark::State& state) {
    const QByteArray insert = CustomReportNumberingStatement().toUtf8();
    const QByteArray query = CustomReportQuery().toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        restorePricedRows();
        sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
        state.ResumeTiming();

        const auto t0 = Steady::now();
        execOrWarn(db, insert.constData());
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr);
        const RowsRead read = readEveryValue(st);
        sqlite3_finalize(st);
        const double ms = msSince(t0);
        benchmark::DoNotOptimize(read.sum);
        sqlite3_close(db);
        state.SetIterationTime(ms / 1000.0);
        keepBest(gBaselineMs, ms);
        gRows = read.rows;
        state.counters["rows"] = double(read.rows);
    }
}

// ---- the engine's view path up to page 1 painted --------------------------------------------------------------

void Engine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        restorePricedRows();
        const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
        const ReportUi ui;
        CustomReportRun run(*c, CustomReportView, gChoices, ui);
        run.gathering.range = gChoices.range();
        run.gathering.PrinterCaption = QStringLiteral("All Printers");
        run.gathering.PricingSelection = gChoices.PricingSelection;
        double ms = -1, paint = 0;
        int pages = 0;
        Steady::time_point t0;
        const ShowReportFunction saved = SetShowReportFunction([&](ReportViewer& v) {
            paint = paintPage(v.layout(), 1);
            ms = msSince(t0); // page 1 is on the screen
            pages = v.pageCount();
        });
        state.ResumeTiming();

        const bool reset = resetPeakRss();
        t0 = Steady::now();
        ShowCustomDataReport(run); // then empties the work tables, which is not timed

        SetShowReportFunction(saved);
        const double rss = reset ? peakRssMb() : -1;
        if (ms < 0 || gPrompts->shown) {
            state.SkipWithError("the report was not shown, or a message was");
            continue;
        }
        state.SetIterationTime(ms / 1000.0);
        if (gEngineMs == 0 || ms < gEngineMs) {
            gEngineMs = ms;
            gPaintMs = paint;
        }
        gEngineRss = std::max(gEngineRss, rss);
        gPages = pages;
        state.counters["pages"] = pages;
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    // Generated and priced in a child process, so the memory figure is the view's alone.
    JobGeneratorOptions site = reportSite(20260201, jobsFromEnvironment("CUSTOM_REPORT_BENCH_JOBS", 1000000));
    site.secondGroupShare = 0; // one group per user: one priced row per job
    site.everyoneGroup = false;
    writePricedJobsInChild(argc, argv, gDatabase, site, [](db::Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE Priced AS SELECT * FROM TempCRTable1"));
    });

    useOffscreenPlatform();
    QApplication app(argc, argv);
    gPrompts = installQuietPlatform();
    DefaultPrinterPageSize = [] { return std::optional<QPageSize>(); }; // no machine printer counts
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
        db::Recordset rs = c->query(QStringLiteral("select min(PDateTimeStamp), max(PDateTimeStamp) from Priced"));
        gChoices.tbsReportTypes = 2;
        gChoices.dtpStartDate[1] = rs.getDateTime(0);
        gChoices.dtpEndDate[1] = rs.getDateTime(1);
        gChoices.cbUserTotals = gChoices.cbPrinterTotals = gChoices.cbGroupTotals = gChoices.cbCostTotals =
            gChoices.cbPageTotals = gChoices.cbCost = gChoices.cbDocName = gChoices.cbDate = gChoices.cbTime =
                gChoices.cbPgsPrinted = gChoices.cbUserName = true;
    }

    registerRounds({{"Baseline", Baseline}, {"Engine", Engine}}, true);
    runBenchmarks(argc, argv);

    const double ratio = gBaselineMs > 0 ? gEngineMs / gBaselineMs : 0;
    std::printf("\n%lld rows, %d pages\n", static_cast<long long>(gRows), gPages);
    std::printf("sqlite3 baseline (DISTINCT insert + ordered read, the limit basis): %.0f ms\n", gBaselineMs);
    std::printf("view to page 1 painted: %.0f ms (painting page 1: %.1f ms), ratio %.2f (limit %.2f) %s\n", gEngineMs,
                gPaintMs, ratio, kRatioLimit, verdict(ratio > 0 && ratio <= kRatioLimit));
    std::printf("peak RSS during the view (tree, layout, report connection): %.0f MB\n", gEngineRss);
    return 0;
}
