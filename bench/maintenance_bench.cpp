// The maintenance jobs against hand-written SQL in the same run:
// - deleting 1,000,000 of 2,000,000 print jobs in the screen's committed batches, against one DELETE of the
//   same range on the sqlite3 C API (limit: 1.5 times);
// - collecting 200,000 print records of a saved event-log file, against inserting the same rows by hand in
//   one transaction (limit: 2 times).
#include "BenchSupport.h"

#include "support/EvtWriter.h"
#include "support/JobGenerator.h"
#include "core/Schema.h"
#include "database/Maintenance.h"
#include "database/PushDatatoSQL.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

constexpr int64_t kJobs = 2000000;
constexpr int kRecords = 200000;
constexpr uint32_t kFirst = 1768471200;

// A database file copied afresh before every timed run.
struct Database {
    QString base, work;
    void fresh() { freshCopy(base, work); }
};

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// 2,000,000 jobs over 20 days.
Database& jobs() {
    static Database d = [] {
        Database d{folder().path() + QStringLiteral("/jobs.mdb"), folder().path() + QStringLiteral("/plog.mdb")};
        tv::JobGenerator::createDatabase(d.base);
        auto c = tv::JobGenerator::open(d.base);
        tv::JobGeneratorOptions o;
        o.jobs = kJobs;
        o.firstDay = QDate(2026, 1, 1);
        o.days = 20;
        tv::JobGenerator(o).fill(*c);
        c->close();
        return d;
    }();
    return d;
}

// An empty database that knows the printer, and a saved log of 200,000 of its print records.
struct EventLog {
    Database db;
    QString file;
};
EventLog& eventLog() {
    static EventLog e = [] {
        EventLog e{{folder().path() + QStringLiteral("/empty.mdb"), folder().path() + QStringLiteral("/plog2.mdb")},
                   folder().path() + QStringLiteral("/System.evt")};
        tv::JobGenerator::createDatabase(e.db.base);
        auto c = tv::JobGenerator::open(e.db.base);
        c->execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('Laser 1', 1)"));
        c->close();
        std::vector<QByteArray> recs;
        recs.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i)
            recs.push_back(tv::evt::RecordBytes(
                tv::evt::PrintRecord(kFirst + uint32_t(i), QString::number(i % 60000),
                                     QStringLiteral("Quarterly report.pdf"), QStringLiteral("user%1").arg(i % 300),
                                     QStringLiteral("Laser 1"), QStringLiteral("204800"), QString::number(1 + i % 9)),
                uint32_t(i + 1)));
        tv::evt::WriteFile(e.file, tv::evt::FileBytes(recs));
        return e;
    }();
    return e;
}

const tv::maintenance::DayRange kRange = tv::maintenance::WholeDays(QDate(2026, 1, 1), QDate(2026, 1, 10));
constexpr int64_t kExpectedDeleted = kJobs / 2;

sqlite3* OpenRaw(const QString& path) {
    return openRaw(path, SQLITE_OPEN_READWRITE, kBusyWait | kJournalDelete);
}

void HandDelete(benchmark::State& state) {
    Database& f = jobs();
    for (auto _ : state) {
        f.fresh();
        sqlite3* db = OpenRaw(f.work);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "Delete from PrintJobs where PDateTimeStamp >= ? and PDateTimeStamp < ?", -1, &st,
                           nullptr);
        const QByteArray a = tv::db::dateTimeToText(kRange.start).toUtf8(),
                         b = tv::db::dateTimeToText(kRange.end).toUtf8();
        sqlite3_bind_text(st, 1, a.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, b.constData(), -1, SQLITE_TRANSIENT);
        const auto start = Steady::now();
        sqlite3_step(st);
        state.SetIterationTime(secondsSince(start));
        if (std::llabs(sqlite3_changes(db) - kExpectedDeleted) > kJobs / 100)
            state.SkipWithError("row count");
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}

void BatchDelete(benchmark::State& state) {
    Database& f = jobs();
    for (auto _ : state) {
        f.fresh();
        tv::db::Connection c;
        c.open(f.work, tv::db::Mode::ShareDenyNone);
        const auto start = Steady::now();
        tv::maintenance::DeleteProgress done;
        done.total = tv::maintenance::CountJobs(c, kRange);
        tv::maintenance::DeleteJobs(c, kRange, tv::maintenance::kDeleteBatch, done, {});
        state.SetIterationTime(secondsSince(start));
        if (std::llabs(done.deleted - kExpectedDeleted) > kJobs / 100)
            state.SkipWithError("row count");
    }
}

void HandInsert(benchmark::State& state) {
    EventLog& f = eventLog();
    for (auto _ : state) {
        f.db.fresh();
        sqlite3* db = OpenRaw(f.db.work);
        const auto start = Steady::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, tv::schema::PrinterJobTableDDL(QStringLiteral("Laser 1")).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "Insert or Ignore into [Laser 1] (DocNumber, DocName, PrintUser, PrinterUsed, PagesPrinted, "
                           "PTimeStamp, PDateTimeStamp, UID) values (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr);
        for (int i = 0; i < kRecords; ++i) {
            const int64_t stamp = kFirst + i;
            const QByteArray user = QStringLiteral("user%1").arg(i % 300).toUtf8();
            const QByteArray uid = QStringLiteral("%1:%2").arg(stamp).arg(i % 60000).toUtf8();
            const QByteArray date =
                tv::db::dateTimeToText(QDateTime(QDate(1970, 1, 1).addDays(stamp / 86400), QTime(0, 0))).toUtf8();
            sqlite3_bind_int64(st, 1, i % 60000);
            sqlite3_bind_text(st, 2, "Quarterly report.pdf", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, user.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "Laser 1", -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 5, 1 + i % 9);
            sqlite3_bind_int64(st, 6, stamp);
            sqlite3_bind_text(st, 7, date.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 8, uid.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.SetIterationTime(secondsSince(start));
        sqlite3_close(db);
    }
}

void CollectFile(benchmark::State& state) {
    EventLog& f = eventLog();
    for (auto _ : state) {
        f.db.fresh();
        tv::db::Connection c;
        c.open(f.db.work, tv::db::Mode::ShareDenyNone);
        const auto start = Steady::now();
        tv::PushDatatoSQL p(c, {QStringLiteral("PRINTSRV"), false});
        bool live = false, whole = false;
        QString file = f.file;
        p.PipeDatatoSQL(live, file, whole);
        state.SetIterationTime(secondsSince(start));
        if (p.counts().stored != kRecords)
            state.SkipWithError("row count");
    }
}

BENCHMARK(HandDelete)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BatchDelete)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(HandInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(CollectFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Each of ours beside its hand-written twin and its limit.
void printFigures(const FigureReporter& t) {
    auto line = [&](const char* what, const std::string& ours, const std::string& hand, double limit) {
        const double a = t.time(ours), b = t.time(hand);
        if (a > 0 && b > 0)
            std::printf("%s: %.0f ms, by hand (limit basis): %.0f ms, ratio %.2f (limit %.2f) %s\n", what, a, b, a / b,
                        limit, verdict(a / b <= limit));
    };
    line("batched delete of 1,000,000 of 2,000,000 jobs", "BatchDelete", "HandDelete", 1.5);
    line("collecting 200,000 event-log records", "CollectFile", "HandInsert", 2.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FigureReporter reporter(printFigures);
    runBenchmarks(argc, argv, &reporter);
    return 0;
}
