// A million priced TempGRTable rows of one printer through the group reports: (a) the full detail's query, data
// tree, pagination and page 1 painted; (b) the group summary's query (one row per group and user), tree,
// pagination and page 1. Each is compared with running the same query on the sqlite3 C API and reading every
// row it gives, in the same run. Limits: both within 2x.
#include "core/Schema.h"
#include "platform/Db.h"
#include "reports/engine/GroupReportDesigns.h"
#include "reports/engine/kit/Paginator.h"
#include "reports/engine/kit/ReportRenderer.h"
#include "reports/engine/kit/deSQL.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    const QString err = tv::schema::WriteTemplate(path, false);
    if (!err.isEmpty())
        qFatal("%s", qPrintable(err));
    tv::db::Connection c;
    c.setDataSource(path);
    c.setMode(tv::db::Mode::ShareDenyNone);
    c.open();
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

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The query on the sqlite3 C API, every column of every row read.
void floorOf(benchmark::State& state, tv::GroupReportKind kind, Figures& f) {
    const QByteArray path = gDatabase.toUtf8();
    const QByteArray sql = tv::GroupReportQuery(kind).toUtf8();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr); // as every connection of the layer
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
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
        sqlite3_close(db);
        benchmark::DoNotOptimize(sum);
        const double ms = msSince(t0);
        f.floorMs = f.floorMs > 0 ? std::min(f.floorMs, ms) : ms;
        f.floorRows = rows;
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
        const auto t0 = std::chrono::steady_clock::now();
        tv::deSQL de;
        de.OpenConSQL(gDatabase);
        tv::deSQL::Command& cmd = de.Commands(QStringLiteral("GroupInfo_Grouping"));
        cmd.CommandText = tv::GroupReportQuery(kind);
        cmd.ActiveConnection = &de.conSQL;
        auto data = std::make_shared<const tv::ReportData>(de.Fill(cmd, levels));
        const tv::ReportLayout layout = tv::Paginate(design, data, letter);
        QImage img(816, 1056, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            tv::QtReportSink sink(p, 96, 96);
            tv::RenderPage(layout, 1, sink);
        }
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
                ratio <= 2.0 ? "OK" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    // The rows are written by a child process, so the memory figure is the reports' alone.
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    const pid_t child = fork();
    if (child == 0) {
        generate(gDatabase);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("could not generate the database");

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Rounds of the floor and the report in turn, so load on the machine falls on both alike; the best counts.
    for (int round = 1; round <= 3; ++round) {
        const std::string r = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("FullDetailFloor" + r).c_str(), FullFloor)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("FullDetailReport" + r).c_str(), FullReport)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("GroupSummaryFloor" + r).c_str(), SummaryFloor)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark(("GroupSummaryReport" + r).c_str(), SummaryReport)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("\n%d TempGRTable rows of one printer (floor: the same query on the sqlite3 C API, every row read)\n",
                kRows);
    printFigure("(a) full detail", gFull);
    printFigure("(b) group summary", gSummary);
    std::printf("peak RSS: %.0f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
