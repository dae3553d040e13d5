// The multiple-printer report's view from a million priced jobs in TempCRTable1 (the shared generator: 50
// printers, 500 users in 20 groups, every job gathered once) to page 1 painted: the rows numbered into
// TempCRTable2, the report's connection opened, the design adjusted, the ordered query read into the tree, every
// page laid out and page 1 painted at 96 dpi. Against it, in the same run, the same two statements (the DISTINCT
// insert and the ordered read of every column) hand-written on the sqlite3 C API: no report can show
// "Page 1/N" before both. Limit: the view within 2.0 times of them. Rounds of both in turn; the best counts.
// CUSTOM_REPORT_BENCH_JOBS sets another number of jobs.
#include "support/JobGenerator.h"

#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/engine/kit/ReportRenderer.h"
#include "reports/engine/kit/ReportViewer.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tv;
using Steady = std::chrono::steady_clock;

constexpr double kRatioLimit = 2.0;

QString gDatabase;
ReportChoices gChoices;
double gBaselineMs = 0, gEngineMs = 0, gPaintMs = 0, gEngineRss = -1;
int gPages = 0;
int64_t gRows = 0;

double msSince(Steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

// Peak resident memory since the last reset, in MB (VmHWM).
double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
// Starts a new peak from the current resident size, so a run's own peak can be read afterwards.
bool resetPeakRss() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// ---- a quiet platform: waits take no time, and any box is counted as a failure ---------------------------------

class CountingPrompts : public Prompts {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        ++shown;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> folder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<int32_t> color(int32_t) override { return std::nullopt; }
    int shown = 0;
};
CountingPrompts* gPrompts = nullptr;

class NoEventLog : public EventLog {
public:
    void write(EventType, const QString&) override {}
};

void installQuietPlatform() {
    auto p = std::make_unique<Platform>();
    p->clock = std::make_unique<VirtualClock>();
    auto prompts = std::make_unique<CountingPrompts>();
    gPrompts = prompts.get();
    p->prompts = std::move(prompts);
    p->eventLog = std::make_unique<NoEventLog>();
    installPlatform(std::move(p));
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s in %s\n", err, sql);
        sqlite3_free(err);
    }
}

// The generated jobs gathered and priced by the engine, and a copy of the priced rows that each round of the
// view starts from again (the view empties the work tables at its end).
void prepare(const QString& path, int64_t jobs) {
    JobGeneratorOptions o;
    o.seed = 20260201;
    o.jobs = jobs;
    o.printers = 50;
    o.users = 500;
    o.groups = 20;
    o.conditionsPerPrinter = 4;
    o.days = 365;
    o.secondGroupShare = 0; // one group per user: one priced row per job
    o.everyoneGroup = false;
    JobGenerator::createDatabase(path);
    const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
    const GeneratedJobs data = JobGenerator(o).fill(*c);
    const ReportChoices ch = EverythingTicked(data);
    const ReportUi ui;
    RunCustomReport(*c, CustomReportView, ch, ui); // no view attached: gathered, priced and written back
    c->execute(QStringLiteral("CREATE TABLE Priced AS SELECT * FROM TempCRTable1"));
}

const char* const kColumns =
    "UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, GroupName, PricePerPage, "
    "OtherInfo, Color, PType, PSource, Res, ATime, CDescription, SDescription, KDescription, UniqueID";

void restorePricedRows() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(gDatabase.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    exec(db, "Delete from TempCRTable2");
    exec(db, "Delete from TempCRTable1");
    const std::string copy = std::string("INSERT INTO TempCRTable1 (") + kColumns + ") SELECT " + kColumns +
                             " FROM Priced ORDER BY UniqueID";
    exec(db, copy.c_str());
    sqlite3_close(db);
}

// ---- the two statements, straight on sqlite3 -----------------------------------------------------------------

void Baseline(benchmark::State& state) {
    const QByteArray insert = CustomReportNumberingStatement().toUtf8();
    const QByteArray query = CustomReportQuery().toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        restorePricedRows();
        sqlite3* db = nullptr;
        sqlite3_open_v2(gDatabase.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        exec(db, "PRAGMA journal_mode=DELETE");
        exec(db, "PRAGMA cache_size=-65536"); // as every connection of the layer
        state.ResumeTiming();

        const auto t0 = Steady::now();
        exec(db, insert.constData());
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, query.constData(), -1, &st, nullptr);
        int64_t sum = 0, rows = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_FLOAT:
                    sum += int64_t(sqlite3_column_double(st, i));
                    break;
                case SQLITE_TEXT: {
                    const unsigned char* t = sqlite3_column_text(st, i);
                    sum += t[0] + sqlite3_column_bytes(st, i);
                    break;
                }
                default:
                    break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
        const double ms = msSince(t0);
        benchmark::DoNotOptimize(sum);
        sqlite3_close(db);
        state.SetIterationTime(ms / 1000.0);
        gBaselineMs = gBaselineMs > 0 ? std::min(gBaselineMs, ms) : ms;
        gRows = rows;
        state.counters["rows"] = double(rows);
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
            const auto p0 = Steady::now();
            QImage img(816, 1056, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                QPainter p(&img);
                QtReportSink sink(p, 96, 96);
                RenderPage(v.layout(), 1, sink);
            }
            paint = msSince(p0);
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
    const int64_t jobs = qEnvironmentVariableIsSet("CUSTOM_REPORT_BENCH_JOBS")
                             ? qEnvironmentVariable("CUSTOM_REPORT_BENCH_JOBS").toLongLong()
                             : 1000000;
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    // The jobs are generated and priced by a child process, so the memory figure is the view's alone.
    const auto g0 = Steady::now();
    const pid_t child = fork();
    if (child == 0) {
        QCoreApplication app(argc, argv);
        installQuietPlatform();
        prepare(gDatabase, jobs);
        _exit(gPrompts->shown ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("could not prepare the database");
    std::printf("generated, gathered and priced %lld jobs in %.1f s\n", static_cast<long long>(jobs),
                msSince(g0) / 1000.0);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installQuietPlatform();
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

    for (int round = 1; round <= 3; ++round) {
        const std::string r = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("Baseline" + r).c_str(), Baseline)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("Engine" + r).c_str(), Engine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ratio = gBaselineMs > 0 ? gEngineMs / gBaselineMs : 0;
    std::printf("\n%lld rows, %d pages\n", static_cast<long long>(gRows), gPages);
    std::printf("sqlite3 baseline (DISTINCT insert + ordered read, the limit basis): %.0f ms\n", gBaselineMs);
    std::printf("view to page 1 painted: %.0f ms (painting page 1: %.1f ms), ratio %.2f (limit %.2f) %s\n", gEngineMs,
                gPaintMs, ratio, kRatioLimit, ratio > 0 && ratio <= kRatioLimit ? "OK" : "OVER");
    std::printf("peak RSS during the view (tree, layout, report connection): %.0f MB\n", gEngineRss);
    return 0;
}
