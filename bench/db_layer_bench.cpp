// Inserts a million print jobs in one transaction and scans them back, through the db layer and directly on the
// sqlite3 C API. The direct figure is the limit: the layer should stay within 1.5 times of it. The two run in
// turns, round after round, the order swapped each round, so neither gets the colder start; the figure is the
// median of the rounds' ratios.
#include "BenchSupport.h"

#include "platform/Db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

using namespace tv::bench;

constexpr int kRows = 1000000;

QString freshDatabase(QTemporaryDir& dir) {
    const QString path = dir.path() + QStringLiteral("/plog.mdb");
    QFile::remove(path);
    writeTemplate(path);
    return path;
}

const char* kInsert = "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                      "PagesPrinted, Color, PType, PSource, Res) VALUES (?,?,?,?,?,?,?,?,?,?,?)";
const char* kScan = "SELECT PrintUser, PrinterUsed, PagesPrinted, PDateTimeStamp FROM PrintJobs";

// One run through the layer; false when the rows did not come back.
bool LayerInsertScan(QTemporaryDir& dir) {
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    const QString path = freshDatabase(dir);
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    {
        tv::db::Transaction tx(c);
        tv::db::Command cmd(c, QString::fromLatin1(kInsert));
        for (int i = 0; i < kRows; ++i) {
            cmd.bind(0, QString::number(i))
                .bind(1, base.addSecs(i * 7))
                .bind(2, QStringLiteral("user%1").arg(i % 500))
                .bind(3, QStringLiteral("printer%1").arg(i % 40))
                .bind(4, int64_t(i))
                .bind(5, QStringLiteral("Document"))
                .bind(6, i % 12 + 1)
                .bind(7, 1)
                .bind(8, 9)
                .bind(9, 7)
                .bind(10, 360000);
            cmd.execute();
        }
        tx.commit();
    }
    int64_t pages = 0, rows = 0;
    tv::db::Recordset rs = c.query(QString::fromLatin1(kScan));
    while (!rs.eof()) {
        pages += rs.getInt64(2);
        benchmark::DoNotOptimize(rs.getText(0));
        benchmark::DoNotOptimize(rs.getText(3));
        ++rows;
        rs.moveNext();
    }
    benchmark::DoNotOptimize(pages);
    return rows == kRows;
}

// The same directly on sqlite3.
bool DirectInsertScan(QTemporaryDir& dir) {
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    sqlite3* db = openRaw(freshDatabase(dir), SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
        // The same text conversions the layer makes, so the two differ only by the layer itself.
        const QByteArray uid = QByteArray::number(i);
        const QByteArray when = base.addSecs(i * 7).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        const QByteArray user = QStringLiteral("user%1").arg(i % 500).toUtf8();
        const QByteArray printer = QStringLiteral("printer%1").arg(i % 40).toUtf8();
        sqlite3_bind_text(st, 1, uid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, when.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, user.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, printer.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 5, i);
        sqlite3_bind_text(st, 6, "Document", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 7, i % 12 + 1);
        sqlite3_bind_int64(st, 8, 1);
        sqlite3_bind_int64(st, 9, 9);
        sqlite3_bind_int64(st, 10, 7);
        sqlite3_bind_int64(st, 11, 360000);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int64_t pages = 0, rows = 0;
    sqlite3_prepare_v2(db, kScan, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        pages += sqlite3_column_int64(st, 2);
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(pages);
    return rows == kRows;
}

// Rounds of one direct and one layer run, the order swapped every round. Reports each side's median time and
// the median of the rounds' ratios.
void InterleavedRounds(benchmark::State& state) {
    const int rounds = int(state.range(0));
    QTemporaryDir dir;
    RoundTimes t;
    const auto timed = [&](bool (*run)(QTemporaryDir&)) {
        const auto start = Steady::now();
        const bool ok = run(dir);
        const double ms = msSince(start);
        if (!ok)
            state.SkipWithError("row count");
        return ms;
    };
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            timeRound(
                t, r, [&] { return timed(LayerInsertScan); }, [&] { return timed(DirectInsertScan); });
    state.counters["layer_ms"] = t.ours();
    state.counters["direct_ms"] = t.basis();
    state.counters["ratio"] = t.ratio();
    std::printf("db layer: median %.0f ms, direct sqlite3 (limit basis): median %.0f ms; ratios per round %s; "
                "median ratio %.2f (limit 1.50) %s\n",
                t.ours(), t.basis(), listed(t.ratios).c_str(), t.ratio(), verdict(t.ratio() <= 1.5));
}

BENCHMARK(InterleavedRounds)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runBenchmarks(argc, argv);
    return 0;
}
