// A million priced TempGRTable rows of one printer through the group reports: (a) the full detail's query, data
// tree, pagination and page 1 painted; (b) the group summary's query (one row per group and user), tree,
// pagination and page 1. Each is compared with running the same query on the sqlite3 C API and reading every
// row it gives, in the same run. Limits: both within 2x.
#include "ReportBenchSupport.h"

#include "platform/Db.h"
#include "reports/engine/GroupReportDesigns.h"
#include "reports/kit/Paginator.h"
#include "reports/kit/ReportRenderer.h"
#include "reports/kit/deSQL.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

constexpr int kRows = 1000000;

QString gDatabase;

struct Figures {
    double floorMs = 0, reportMs = 0, pagesMs = 0;
    int pages = 0;
    int64_t floorRows = 0;
};
Figures gFull, gSummary;

// Six groups of 400 users, a quarter of them in two groups; jobs in time order, priced at one of four prices.
void generate(const QString& path) {
    writeTemplate(path);
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    tv::db::Transaction tx(c);
    tv::db::Command cmd(c, QStringLiteral("INSERT INTO TempGRTable (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                          "PTimeStamp, DocName, PagesPrinted, GroupSelected, PricePerPage, OtherInfo, "
                                          "Color, PType, PSource, Res) VALUES (?,?,?,'Laser 1',?,?,?,?,?,'Unknown',1,9,"
                                          "7,360000)"));
    std::mt19937 rng(11);
    const QDateTime base(QDate(2004, 1, 1), QTime(0, 0));
    const double prices[] = {0.05, 0.0825, 0.10, 0.25};
    int written = 0;
    for (int i = 0; written < kRows; ++i) {
        const QDateTime when = base.addSecs(int64_t(i) * 29);
        const int u = int(rng() % 400);
        const int groups = (u % 4 == 0) ? 2 : 1;
        const int pages = int(1 + rng() % 40);
        const double price = prices[rng() % 4];
        for (int g = 0; g < groups && written < kRows; ++g, ++written) {
            cmd.bind(0, QString::number(i))
                .bind(1, when)
                .bind(2, QStringLiteral("user%1").arg(u, 3, 10, QLatin1Char('0')))
                .bind(3, int64_t(when.toSecsSinceEpoch()))
                .bind(4, QStringLiteral("Document %1 of the quarter.docx").arg(i))
                .bind(5, pages)
                .bind(6, QStringLiteral("<Global> Group %1").arg((u + g) % 6))
                .bind(7, price);
            cmd.execute();
        }
    }
    tx.commit();
}

// The query on the sqlite3 C API, every column of every row read.
void floorOf(benchmark::State& state, tv::GroupReportKind kind, Figures& f) {
    const QByteArray sql = tv::GroupReportQuery(kind).toUtf8();
    for (auto _ : state) {
        const auto t0 = Steady::now();
        sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READONLY, kLayerCache);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const RowsRead read = readEveryValue(st);
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(read.sum);
        const double ms = msSince(t0);
        keepBest(f.floorMs, ms);
        f.floorRows = read.rows;
    }
}

// The report as the engine builds it: command 7 on the report's connection, the tree, every page placed, page 1
// painted at 96 dpi as the window shows it.
void reportOf(benchmark::State& state, tv::GroupReportKind kind, Figures& f) {
    const tv::ReportDesign design = tv::GroupReportDesign(kind);
    const tv::ReportDataSpec levels = tv::GroupReportDataSpec(kind);
    tv::ReportPaper letter;
    letter.size = QPageSize(QPageSize::Letter);
    for (auto _ : state) {
        const auto t0 = Steady::now();
        tv::deSQL de;
        de.OpenConSQL(gDatabase);
        tv::deSQL::Command& cmd = de.Commands(QStringLiteral("GroupInfo_Grouping"));
        cmd.CommandText = tv::GroupReportQuery(kind);
        cmd.ActiveConnection = &de.conSQL;
        auto data = std::make_shared<const tv::ReportData>(de.Fill(cmd, levels));
        const tv::ReportLayout layout = tv::Paginate(design, data, letter);
        paintPage(layout, 1);
        const double ms = msSince(t0);
        if (f.reportMs == 0 || ms < f.reportMs)
            f.reportMs = ms;
        f.pages = layout.pageCount();
        if (kind == tv::GroupReportKind::FullDetail && data->rowCount() != uint32_t(kRows))
            state.SkipWithError("row count");
    }
}

void FullFloor(benchmark::State& s) {
    floorOf(s, tv::GroupReportKind::FullDetail, gFull);
}
void FullReport(benchmark::State& s) {
    reportOf(s, tv::GroupReportKind::FullDetail, gFull);
}
void SummaryFloor(benchmark::State& s) {
    floorOf(s, tv::GroupReportKind::GroupSummary, gSummary);
}
void SummaryReport(benchmark::State& s) {
    reportOf(s, tv::GroupReportKind::GroupSummary, gSummary);
}

void printFigure(const char* what, const Figures& f) {
    const double ratio = f.reportMs / f.floorMs;
    std::printf("%s: floor %.0f ms (%lld rows), report to page 1 %.0f ms (%d pages), ratio %.2f (limit 2.00) %s\n",
                what, f.floorMs, static_cast<long long>(f.floorRows), f.reportMs, f.pages, ratio,
                verdict(ratio <= 2.0));
}

} // namespace

int main(int argc, char** argv) {
    // The rows are written by a child process, so the memory figure is the reports' alone.
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    writeInChild(generate, gDatabase);

    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    // Rounds of the floor and the report in turn, so load on the machine falls on both alike; the best counts.
    registerRounds({{"FullDetailFloor", FullFloor},
                    {"FullDetailReport", FullReport},
                    {"GroupSummaryFloor", SummaryFloor},
                    {"GroupSummaryReport", SummaryReport}},
                   false);
    runBenchmarks(argc, argv);

    std::printf("\n%d TempGRTable rows of one printer (floor: the same query on the sqlite3 C API, every row read)\n",
                kRows);
    printFigure("(a) full detail", gFull);
    printFigure("(b) group summary", gSummary);
    std::printf("peak RSS: %.0f MB\n", processPeakRssMb());
    return 0;
}
