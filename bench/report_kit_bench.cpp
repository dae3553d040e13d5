// A million priced jobs through the report kit: the data tree, the pagination of every page and the painting of
// (a) the first page and (b) the last one, each against reading the same rows in the same order directly on the
// sqlite3 C API in the same run. No report can show "Page 1/N" before reading every row, so that read is the
// floor; the ratios show what the kit adds. Limits: both within 2x of the floor, (b) within 1.1x of (a), peak
// memory under 300 MB.
#include "ReportBenchSupport.h"

#include "platform/Db.h"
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

// The custom report's ordered read: every job with its (group, printer, user) number.
const char* kQuery =
    "SELECT t1.PDateTimeStamp, t1.PrintUser, t1.PrinterUsed, t1.PTimeStamp, t1.DocName, t1.PagesPrinted, "
    "t1.GroupName, t1.PricePerPage, t1.OtherInfo, t1.ATime, t2.UniqueID FROM TempCRTable1 t1 JOIN TempCRTable2 t2 "
    "ON t1.PrintUser = t2.PrintUser AND t1.GroupName = t2.GroupName AND t1.PrinterUsed = t2.PrinterUsed "
    "ORDER BY t2.UniqueID, t1.PTimeStamp, t1.UniqueID";

QString gDatabase;
double gFloorMs = 0, gFirstMs = 0, gLastMs = 0, gShowMs = 0, gPaintFirstMs = 0, gPaintLastMs = 0;
int gPages = 0;

// 4 groups × 10 printers × 100 users, jobs in time order with random owners, as the work tables hold them.
void generate(const QString& path) {
    writeTemplate(path);
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    tv::db::Transaction tx(c);
    tv::db::Command cmd(
        c, QStringLiteral("INSERT INTO TempCRTable1 (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                          "DocName, PagesPrinted, GroupName, PricePerPage, OtherInfo, Color, PType, PSource, "
                          "Res, ATime) VALUES (?,?,?,?,?,?,?,?,?,?,1,9,7,360000,?)"));
    std::mt19937 rng(7);
    const QDateTime base(QDate(2004, 1, 1), QTime(0, 0));
    const double prices[] = {0.05, 0.0825, 0.10, 0.25};
    for (int i = 0; i < kRows; ++i) {
        const QDateTime when = base.addSecs(int64_t(i) * 29);
        const int g = int(rng() % 4), p = int(rng() % 10), u = int(rng() % 100);
        cmd.bind(0, QString::number(i))
            .bind(1, when)
            .bind(2, QStringLiteral("user%1").arg(u, 3, 10, QLatin1Char('0')))
            .bind(3, QStringLiteral("Printer %1").arg(p))
            .bind(4, int64_t(when.toSecsSinceEpoch()))
            .bind(5, QStringLiteral("Document %1 of the quarter.docx").arg(i))
            .bind(6, int(1 + rng() % 40))
            .bind(7, QStringLiteral("<Global> Group %1").arg(g))
            .bind(8, prices[rng() % 4])
            .bind(9, (i & 1) ? QStringLiteral("Color") : QStringLiteral("B&W"))
            .bind(10, QStringLiteral("1899-12-30 ") + when.time().toString(QStringLiteral("HH:mm:ss")));
        cmd.execute();
    }
    c.execute(QStringLiteral("INSERT INTO TempCRTable2 (PrinterUsed, GroupName, PrintUser) SELECT DISTINCT "
                             "PrinterUsed, GroupName, PrintUser FROM TempCRTable1 ORDER BY GroupName, PrinterUsed, "
                             "PrintUser"));
    tx.commit();
}

// The custom report's bands at their design heights, on Letter paper: about 50 jobs a page.
tv::ReportDesign design() {
    using namespace tv;
    using C = ReportControl;
    ReportDesign d;
    d.Width = 9945;
    d.setMargins(720);
    d.bands = {
        ReportBand::make("PageHeader", BandKind::PageHeader, 0, 1455,
                         {C::label("lblTitle", 288, 0, 9510, 1440, "Custom Report")}),
        ReportBand::make("rsLast", BandKind::GroupHeader, 1, 330,
                         {C::textBox("Text8", 0, 0, 5184, 240, "GroupName"), C::line("Line5", 0, 288, 9936)}),
        ReportBand::make("rsPrinterGroups", BandKind::GroupHeader, 2, 885,
                         {C::textBox("Text2", 144, 288, 4890, 240, "PrinterUsed"), C::line("Line6", 144, 576, 9645)}),
        ReportBand::make("rsUniqueIDGrouping", BandKind::GroupHeader, 3, 627,
                         {C::textBox("Text1", 288, 0, 4608, 240, "PrintUser"),
                          C::label("lblDate", 576, 288, 855, 285, "Date"),
                          C::label("lblCost", 8928, 288, 885, 285, "Cost")}),
        ReportBand::make("rsJoinedTables", BandKind::Detail, 0, 243,
                         {C::textBox("txtDate", 576, 0, 855, 240, "PDateTimeStamp"),
                          C::textBox("txtTime", 1440, 0, 1005, 240, "ATime"),
                          C::textBox("txtDocumentName", 2592, 0, 3744, 240, "DocName"),
                          C::textBox("txtPricingInfo", 6480, 0, 1440, 240, "OtherInfo"),
                          C::textBox("txtPagesPrinted", 7920, 0, 870, 240, "PagesPrinted"),
                          C::textBox("txtCost", 8928, 0, 885, 240, "Cost", "#,##0.00")}),
        ReportBand::make("rsUniqueIDGrouping_footer", BandKind::GroupFooter, 3, 495,
                         {C::textBox("txtSubTotPages", 7920, 120, 870, 240, "SubTotPages", "#,##0"),
                          C::textBox("txtSubTotCost", 8928, 120, 885, 240, "SubTotCost", "#,##0.00")}),
        ReportBand::make("rsPrinterGroups_footer", BandKind::GroupFooter, 2, 462,
                         {C::textBox("txtSubPrinterPages", 7920, 144, 720, 240, "SubPrinterPages", "#,##0"),
                          C::textBox("txtSubPrinterCost", 8928, 144, 885, 240, "SubPrinterCost", "#,##0.00")}),
        ReportBand::make("rsLast_footer", BandKind::GroupFooter, 1, 483,
                         {C::textBox("txtSubGroupPages", 7920, 144, 585, 240, "SubGroupPages", "#,##0"),
                          C::textBox("txtSubGroupCost", 8928, 144, 855, 240, "SubGroupCost", "#,##0.00")}),
        ReportBand::make("Section3", BandKind::PageFooter, 0, 672,
                         {C::label("lblPgFooter", 144, 144, 9648, 285, "Page %p/%P").align(ReportAlign::Center)}),
    };
    return d;
}

tv::ReportDataSpec spec(const tv::ReportDesign& d) {
    using namespace tv;
    ReportDataSpec s;
    s.columns = {{"GroupName"},
                 {"PrinterUsed"},
                 {"PrintUser"},
                 {"UniqueID", ReportValueType::Int},
                 {"PDateTimeStamp", ReportValueType::DateTime},
                 {"ATime", ReportValueType::DateTime},
                 {"DocName"},
                 {"OtherInfo"},
                 {"PagesPrinted", ReportValueType::Int},
                 {"Cost", ReportValueType::Money, "PricePerPage", "PagesPrinted"}};
    s.levels = {
        {"rsLast", {"GroupName"}, {}, {{"SubGroupPages", "PagesPrinted"}, {"SubGroupCost", "Cost"}}},
        {"rsPrinterGroups", {"PrinterUsed"}, {}, {{"SubPrinterPages", "PagesPrinted"}, {"SubPrinterCost", "Cost"}}},
        {"rsUniqueIDGrouping", {"UniqueID"}, {"PrintUser"}, {{"SubTotPages", "PagesPrinted"}, {"SubTotCost", "Cost"}}}};
    s.rowFields = tv::DetailFields(d);
    return s;
}

void Floor(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Steady::now();
        sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READONLY, kLayerCache);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
        const RowsRead read = readEveryValue(st);
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(read.sum);
        const double ms = msSince(t0);
        keepBest(gFloorMs, ms);
        if (read.rows != kRows)
            state.SkipWithError("row count");
    }
}

// The tree and the pagination once, then page 1 and the last page painted on page-sized images at 96 dpi, as the
// window shows them: (a) is the tree, the pagination and page 1, (b) the same with the last page. Sharing the
// first two keeps the machine's load out of (b)/(a), which then shows what reaching the last page costs.
void Kit(benchmark::State& state) {
    const tv::ReportDesign d = design();
    const tv::ReportDataSpec s = spec(d);
    tv::ReportPaper letter;
    letter.size = QPageSize(QPageSize::Letter);
    for (auto _ : state) {
        const auto t0 = Steady::now();
        tv::deSQL de;
        de.OpenConSQL(gDatabase);
        tv::deSQL::Command& cmd = de.Commands(8);
        cmd.CommandText = QString::fromLatin1(kQuery);
        cmd.ActiveConnection = &de.conSQL;
        auto data = std::make_shared<const tv::ReportData>(de.Fill(cmd, s));
        const auto gathered = Steady::now();
        const tv::ReportLayout layout = tv::Paginate(d, data, letter);
        const double shared = msSince(t0), paginated = msSince(gathered);
        const double first = paintPage(layout, 1), last = paintPage(layout, layout.pageCount());
        if (gFirstMs == 0 || shared + first < gFirstMs) {
            gFirstMs = shared + first;
            gLastMs = shared + last;
            gShowMs = paginated + first;
            gPaintFirstMs = first;
            gPaintLastMs = last;
        }
        gPages = layout.pageCount();
        if (data->rowCount() != kRows)
            state.SkipWithError("row count");
    }
}

} // namespace

int main(int argc, char** argv) {
    // The million rows are written by a child process, so the memory figure is the report's alone.
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    writeInChild(generate, gDatabase);

    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    // Rounds of the floor and the kit in turn, so load on the machine falls on both alike; the best round counts.
    registerRounds({{"Floor", Floor}, {"Kit", Kit}}, false);
    runBenchmarks(argc, argv);

    const double peakMb = processPeakRssMb();
    const double a = gFirstMs / gFloorMs, b = gLastMs / gFloorMs;
    std::printf("\n%d rows, %d pages\n", kRows, gPages);
    std::printf("floor (sqlite3 read of the same rows in the same order): %.0f ms\n", gFloorMs);
    std::printf("(a) tree + pagination + page 1:         %.0f ms, ratio %.2f (limit 2.00) %s\n", gFirstMs, a,
                verdict(a <= 2.0));
    std::printf("(b) tree + pagination + page %d:     %.0f ms, ratio %.2f (limit 2.00) %s\n", gPages, gLastMs, b,
                verdict(b <= 2.0));
    std::printf("painting page 1: %.1f ms, page %d: %.1f ms\n", gPaintFirstMs, gPages, gPaintLastMs);
    std::printf("(b)/(a): %.3f (limit 1.10) %s\n", gLastMs / gFirstMs, verdict(gLastMs / gFirstMs <= 1.1));
    std::printf("page 1 after the data is gathered (pagination of every page + painting): %.0f ms (limit 2000 ms) %s\n",
                gShowMs, verdict(gShowMs <= 2000));
    std::printf("peak RSS: %.0f MB (limit 300 MB) %s\n", peakMb, verdict(peakMb < 300));
    return 0;
}
