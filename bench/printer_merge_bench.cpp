// Merging and deleting a printer on a site of 1,000,000 jobs on 50 printers, the merged printer holding 200,000
// of them. Each is measured against the same job statement alone in BEGIN IMMEDIATE ... COMMIT on the sqlite3 C
// API; every iteration starts from a fresh copy of the site (not timed). The limit is 1.25 times the C API.
#include "BenchSupport.h"

#include "platform/Db.h"
#include "printers/PrinterManagementData.h"

#include "support/JobGenerator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

// The printed line in printFigures spells out "200,000 of 1,000,000" as text, so a change to kJobs
// or kMerged must be repeated there.
constexpr int64_t kJobs = 1000000;
constexpr int kPrinters = 50;
constexpr int64_t kMerged = 200000;

// The constructor fills master once and the benchmarks change only work, so each run can start
// again from the same rows.
struct Site {
    QTemporaryDir dir;
    QString master, work;
    QString a, b; // the printer merged or deleted, and the one it is merged into

    Site() {
        master = dir.path() + QStringLiteral("/master.mdb");
        work = dir.path() + QStringLiteral("/plog.mdb");
        tv::JobGenerator::createDatabase(master);
        auto c = tv::JobGenerator::open(master);
        tv::JobGeneratorOptions o;
        o.jobs = kJobs;
        o.printers = kPrinters;
        o.users = 400;
        o.groups = 20;
        const tv::GeneratedJobs data = tv::JobGenerator(o).fill(*c);
        a = data.printers.at(0);
        b = data.printers.at(1);
        // a holds exactly kMerged jobs.
        tv::db::Transaction t(*c);
        // The order of these two updates matters. This one first hands all of a's generated jobs
        // to b, leaving a with none; the next gives a the 200,000 lowest rowids, whoever held
        // them. Swapped, a would end up empty. How many jobs b keeps depends on the generated
        // data, so the benchmarks count them instead of assuming a number.
        tv::db::Command(*c, QStringLiteral("UPDATE PrintJobs SET PrinterUsed = ? WHERE PrinterUsed = ?"))
            .bind(0, b)
            .bind(1, a)
            .execute();
        tv::db::Command(*c, QStringLiteral("UPDATE PrintJobs SET PrinterUsed = ? WHERE rowid IN (SELECT rowid FROM "
                                           "PrintJobs ORDER BY rowid LIMIT ?)"))
            .bind(0, a)
            .bind(1, kMerged)
            .execute();
        c->execute(QStringLiteral("INSERT INTO BPPA (PrinterName, BytesPerPage) SELECT DISTINCT PrinterName, 65748 "
                                  "FROM PrintCost"));
        t.commit();
    }
    void fresh() { freshCopy(master, work); }
    int64_t count(const QString& printer) {
        auto c = tv::JobGenerator::open(work);
        tv::db::Command q(*c, QStringLiteral("SELECT count(*) FROM PrintJobs WHERE PrinterUsed = ?"));
        q.bind(0, printer);
        return q.query().getInt64(0);
    }
};

// Built on the first call and shared by all four benchmarks. Both callers fetch it before their
// timed loop, so generating the million jobs is not measured.
Site& site() {
    static Site s;
    return s;
}

// The counts after the work: a's jobs gone, b's grown by them (merge) or kept (delete).
void check(benchmark::State& state, Site& s, int64_t bBefore, bool merged) {
    // With b at 30,000 jobs before, a merge must leave it at 230,000 and a delete at 30,000; a
    // must be at 0 after both.
    if (s.count(s.a) != 0 || s.count(s.b) != bBefore + (merged ? kMerged : 0))
        state.SkipWithError("the jobs were not moved or deleted as expected");
}

void Console(benchmark::State& state, bool merge) {
    Site& s = site();
    // An earlier benchmark may have left work merged or deleted, so it is renewed before b's
    // starting count is taken.
    s.fresh();
    const int64_t bBefore = s.count(s.b);
    for (auto _ : state) {
        state.PauseTiming();
        s.fresh();
        auto c = tv::JobGenerator::open(s.work);
        state.ResumeTiming();
        if (merge)
            tv::MergePrinter(*c, s.a, s.b);
        else
            tv::DeletePrinter(*c, s.a);
        state.PauseTiming();
        // Closes the connection, untimed as in CApi, before check opens its own and the next pass
        // replaces the file.
        c.reset();
        check(state, s, bBefore, merge);
        state.ResumeTiming();
    }
}

void CApi(benchmark::State& state, bool merge) {
    Site& s = site();
    s.fresh();
    const int64_t bBefore = s.count(s.b);
    // These buffers must outlive every statement below, because SQLITE_STATIC makes SQLite use the
    // bytes in place without copying them.
    const QByteArray a = s.a.toUtf8(), b = s.b.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        s.fresh();
        sqlite3* db = openRaw(s.work, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
        state.ResumeTiming();
        // Takes the write lock at once. Beginning, preparing, binding and committing all fall
        // inside the timed span; opening and closing do not.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        if (merge) {
            sqlite3_prepare_v2(db, "UPDATE PrintJobs SET PrinterUsed = ? WHERE PrinterUsed = ?", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, a.constData(), int(a.size()), SQLITE_STATIC);
        } else {
            sqlite3_prepare_v2(db, "DELETE FROM PrintJobs WHERE PrinterUsed = ?", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_STATIC);
        }
        // The statement returns no rows, so a single step does the whole change and ends in
        // SQLITE_DONE.
        if (sqlite3_step(st) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        // Must come before sqlite3_close, which refuses to close a connection that still has an
        // open statement.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        check(state, s, bBefore, merge);
        state.ResumeTiming();
    }
}

void MergePrinterConsole(benchmark::State& state) {
    Console(state, true);
}
void MergePrinterCApi(benchmark::State& state) {
    CApi(state, true);
}
void DeletePrinterConsole(benchmark::State& state) {
    Console(state, false);
}
void DeletePrinterCApi(benchmark::State& state) {
    CApi(state, false);
}

// The count is fixed at 4 because every iteration also pays for an untimed copy of the whole
// database.
BENCHMARK(MergePrinterCApi)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(MergePrinterConsole)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(DeletePrinterCApi)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(DeletePrinterConsole)->Unit(benchmark::kMillisecond)->Iterations(4);

// Each console figure beside its limit.
void printFigures(const FigureReporter& t) {
    for (const char* what : {"MergePrinter", "DeletePrinter"}) {
        // The figures are found by function name, so the benchmarks must keep these prefixes and
        // the Console and CApi endings.
        const double console = t.time(std::string(what) + "Console"), direct = t.time(std::string(what) + "CApi");
        // Skips a pair lacking a usable time on either side, which also prevents a division by
        // zero below. With 400 ms for the C API the limit is 500 ms: 480 ms gives ratio 1.20 and
        // passes, 510 ms gives 1.28 and does not.
        if (console <= 0 || direct <= 0)
            continue;
        std::printf(
            "%s, 200,000 of 1,000,000 jobs: console %.1f ms, sqlite3 C API %.1f ms, ratio %.2f, limit 1.25 %s\n", what,
            console, direct, console / direct, verdict(console <= 1.25 * direct));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FigureReporter reporter(printFigures);
    runBenchmarks(argc, argv, &reporter);
    return 0;
}
