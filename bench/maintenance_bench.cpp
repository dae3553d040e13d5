// The maintenance jobs against hand-written SQL in the same run:
// - deleting 1,000,000 of 2,000,000 print jobs in the screen's committed batches, against one DELETE of the
//   same range on the sqlite3 C API (limit: 1.5 times);
// - collecting 200,000 print records of a saved event-log file, against inserting the same rows by hand in
//   one transaction (limit: 2 times).
// Each in rounds of one run of either side, the order swapped every round and every run on a fresh copy made
// before its clock starts; the figure is the median of the rounds' ratios, so load on the machine that falls on
// one run does not decide it.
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
constexpr double kDeleteLimit = 1.5;
constexpr double kCollectLimit = 2.0;
constexpr int kRounds = 5; // a round of the deletes takes some twenty seconds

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

// ---- one run of each side, its time in ms; the fresh copy it starts from is made before the clock starts --------

double HandDelete(const QString& path, int64_t& deleted) {
    sqlite3* db = OpenRaw(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "Delete from PrintJobs where PDateTimeStamp >= ? and PDateTimeStamp < ?", -1, &st, nullptr);
    const QByteArray a = tv::db::dateTimeToText(kRange.start).toUtf8(), b = tv::db::dateTimeToText(kRange.end).toUtf8();
    sqlite3_bind_text(st, 1, a.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, b.constData(), -1, SQLITE_TRANSIENT);
    const auto start = Steady::now();
    sqlite3_step(st);
    const double ms = msSince(start);
    deleted = sqlite3_changes(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ms;
}

double BatchDelete(const QString& path, int64_t& deleted) {
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    const auto start = Steady::now();
    tv::maintenance::DeleteProgress done;
    done.total = tv::maintenance::CountJobs(c, kRange);
    tv::maintenance::DeleteJobs(c, kRange, tv::maintenance::kDeleteBatch, done, {});
    const double ms = msSince(start);
    deleted = done.deleted;
    return ms;
}

double HandInsert(const QString& path) {
    sqlite3* db = OpenRaw(path);
    const auto start = Steady::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, tv::schema::PrinterJobTableDDL(QStringLiteral("Laser 1")).toUtf8().constData(), nullptr, nullptr,
                 nullptr);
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
    const double ms = msSince(start);
    sqlite3_close(db);
    return ms;
}

double CollectFile(const QString& path, const QString& file, int64_t& stored) {
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    const auto start = Steady::now();
    tv::PushDatatoSQL p(c, {QStringLiteral("PRINTSRV"), false});
    bool live = false, whole = false;
    QString name = file;
    p.PipeDatatoSQL(live, name, whole);
    const double ms = msSince(start);
    stored = p.counts().stored;
    return ms;
}

// ---- rounds of ours and the hand-written twin in turn, the order swapped every round ----------------------------

void printRounds(const char* what, const RoundTimes& t, double limit) {
    std::printf("%s: median %.0f ms, by hand (limit basis): median %.0f ms; ratios per round %s; median ratio %.2f "
                "(limit %.2f) %s\n",
                what, t.ours(), t.basis(), listed(t.ratios).c_str(), t.ratio(), limit, verdict(t.ratio() <= limit));
}

void DeleteRounds(benchmark::State& state) {
    Database& f = jobs();
    RoundTimes t;
    const auto run = [&](double (*side)(const QString&, int64_t&)) {
        f.fresh();
        int64_t deleted = 0;
        const double ms = side(f.work, deleted);
        if (std::llabs(deleted - kExpectedDeleted) > kJobs / 100)
            state.SkipWithError("row count");
        return ms;
    };
    for (auto _ : state)
        for (int r = 0; r < state.range(0); ++r)
            timeRound(
                t, r, [&] { return run(BatchDelete); }, [&] { return run(HandDelete); });
    state.counters["ratio"] = t.ratio();
    printRounds("batched delete of 1,000,000 of 2,000,000 jobs", t, kDeleteLimit);
}

void CollectRounds(benchmark::State& state) {
    EventLog& f = eventLog();
    RoundTimes t;
    for (auto _ : state)
        for (int r = 0; r < state.range(0); ++r)
            timeRound(
                t, r,
                [&] {
                    f.db.fresh();
                    int64_t stored = 0;
                    const double ms = CollectFile(f.db.work, f.file, stored);
                    if (stored != kRecords)
                        state.SkipWithError("row count");
                    return ms;
                },
                [&] {
                    f.db.fresh();
                    return HandInsert(f.db.work);
                });
    state.counters["ratio"] = t.ratio();
    printRounds("collecting 200,000 event-log records", t, kCollectLimit);
}

BENCHMARK(DeleteRounds)->Arg(kRounds)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(CollectRounds)->Arg(kRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runBenchmarks(argc, argv);
    return 0;
}
