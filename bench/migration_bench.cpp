// A million print jobs carried from one plog.mdb into another by the migration's own copy (no other server reports
// to the old database, so it is attached and read in one statement; columns by name, jobs already there left out,
// one transaction on the target), against the copy written by hand on the sqlite3 C API (attach, one INSERT ...
// SELECT, one transaction). Two targets: a new folder's empty database, against a plain copy (an empty target has
// nothing to compare with, and both files come from one template, so the hand copy is the engine's transfer of
// whole rows and index entries, "SELECT *"), and one that holds the jobs already (a move back), against the same
// tests by hand (every column, and the same UID within a day). The hand copy is the limit: the migration should stay
// within 1.5 times of it.
//
// The lock benchmark: while a migration of jobs and settings runs, a writer inserts one job into the old database
// every 0.25 s with the service's 5-second timeout, as another server's service would (its Services row is beside
// the old database, so the migration reads the jobs in short runs). Its longest wait for a lock is held to a
// multiple of one 1,000-row insert into the same database (limit printed), and no insert may fail.
#include "BenchSupport.h"

#include "database/Migration.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tv::bench;

constexpr qint64 kJobs = 1000000;

qint64 jobsIn(const QString& file) {
    tv::db::Connection c;
    c.open(file, tv::db::Mode::ShareDenyNone);
    return c.query(QStringLiteral("select count(*) from PrintJobs")).getInt64(0);
}

struct Databases {
    QTemporaryDir dir;
    QString old, empty, full, work, busyOld;
    Databases() {
        old = dir.path() + QStringLiteral("/old/plog.mdb");
        empty = dir.path() + QStringLiteral("/empty.mdb");
        full = dir.path() + QStringLiteral("/full.mdb");
        work = dir.path() + QStringLiteral("/new/plog.mdb");
        busyOld = dir.path() + QStringLiteral("/busy/plog.mdb");
        QDir().mkpath(dir.path() + QStringLiteral("/busy"));
        QDir().mkpath(dir.path() + QStringLiteral("/old"));
        QDir().mkpath(dir.path() + QStringLiteral("/new"));
        if (!QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), empty) ||
            !QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), old))
            qFatal("cannot copy the template");
        for (const QString& f : {empty, old})
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        // Jobs as the service records them: a few hundred users on forty printers over two years.
        sqlite3* db = openRaw(old, SQLITE_OPEN_READWRITE, kLayerCache);
        execOrDie(db, QStringLiteral("BEGIN"));
        execOrDie(db, QStringLiteral("INSERT INTO GlobalGroups VALUES ('<Global>Staff')"));
        execOrDie(db,
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
                                 "INSERT INTO PrintCost (PrinterName, PricePerPage, POrder) SELECT 'Printer ' || i, "
                                 "0.05, 1 FROM n"));
        execOrDie(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                                     "DocName, PagesPrinted, Color, PType, PSource, Res) SELECT printf('%015X', i), "
                                     "strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', '+' || (i * 60) || ' seconds'), "
                                     "'user' || (i % 500), 'Printer ' || (i % 40), i % 86400, 'Document number ' || i, "
                                     "1 + i % 20, 1 + i % 2, 9, 7, 600 FROM n")
                          .arg(kJobs));
        execOrDie(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
        QFile::copy(old, full);
        QFile::setPermissions(full, QFile::ReadOwner | QFile::WriteOwner);
        // The servers that report to each old database: this one alone, or another one as well beside the writer.
        services(dir.path() + QStringLiteral("/old/stat.mdb"), {QStringLiteral("PRINTSRV")});
        services(dir.path() + QStringLiteral("/busy/stat.mdb"),
                 {QStringLiteral("PRINTSRV"), QStringLiteral("OTHERSRV")});
        // On the disk before any timing, so that no run pays for writing back what the fixture wrote.
        ::sync();
    }
    static void services(const QString& stat, const QStringList& servers) {
        if (!QFile::copy(QStringLiteral(TV_BIN_DIR "/tstat.mdb"), stat))
            qFatal("cannot copy the template");
        QFile::setPermissions(stat, QFile::ReadOwner | QFile::WriteOwner);
        sqlite3* db = openRaw(stat, SQLITE_OPEN_READWRITE, 0);
        for (const QString& s : servers)
            execOrDie(db, QStringLiteral("INSERT INTO Services (MName) VALUES ('%1')").arg(s));
        sqlite3_close(db);
    }
    void fresh(const QString& target) { freshCopy(target, work); }
};

Databases& databases() {
    static Databases d;
    return d;
}

void Migration(benchmark::State& state, bool full) {
    Databases& d = databases();
    for (auto _ : state) {
        d.fresh(full ? d.full : d.empty);
        const auto start = Steady::now();
        {
            tv::MigrationSession session(d.work);
            tv::MigrationRequest r;
            r.oldFile = d.old;
            r.machineName = QStringLiteral("PRINTSRV");
            r.copyJobs = true;
            session.copy(r);
            session.commit();
            session.close();
        }
        state.SetIterationTime(secondsSince(start));
        if (jobsIn(d.work) != kJobs)
            state.SkipWithError("job count");
    }
}

void HandCopy(benchmark::State& state, bool full) {
    Databases& d = databases();
    QStringList columns,
        same{QStringLiteral("t.PrinterUsed IS s.PrinterUsed"), QStringLiteral("t.PDateTimeStamp IS s.PDateTimeStamp")};
    for (const char* c : {"UID", "PDateTimeStamp", "PrintUser", "PrinterUsed", "PTimeStamp", "DocName", "PagesPrinted",
                          "Color", "PType", "PSource", "Res"}) {
        columns << QString::fromLatin1(c);
        same << QStringLiteral("t.%1 IS s.%1 COLLATE BINARY").arg(QLatin1String(c));
    }
    const QString list = columns.join(QStringLiteral(", "));
    for (auto _ : state) {
        d.fresh(full ? d.full : d.empty);
        const auto start = Steady::now();
        sqlite3* db =
            openRaw(d.work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, kBusyWait | kJournalDelete | kLayerCache);
        execOrDie(db, QStringLiteral("ATTACH 'file://%1?mode=ro' AS old").arg(d.old));
        execOrDie(db, QStringLiteral("BEGIN IMMEDIATE"));
        // Into the new folder's empty database a plain copy of whole rows; into the full one, a job equal in every
        // column to one that is there, or one it holds under the same UID dated within a day, is not copied again.
        if (full)
            execOrDie(db, QStringLiteral("INSERT INTO main.PrintJobs (%1) SELECT %1 FROM old.PrintJobs AS s WHERE NOT "
                                         "EXISTS (SELECT 1 FROM main.PrintJobs t WHERE %2) AND NOT EXISTS (SELECT 1 "
                                         "FROM main.PrintJobs t WHERE length(s.UID) = 15 AND s.UID NOT GLOB "
                                         "'*[^0-9A-Fa-f]*' AND t.UID = s.UID COLLATE NOCASE AND t.PDateTimeStamp >= "
                                         "date(s.PDateTimeStamp, '-1 day') AND t.PDateTimeStamp < "
                                         "date(s.PDateTimeStamp, '+2 days'))")
                              .arg(list, same.join(QStringLiteral(" AND "))));
        else
            execOrDie(db, QStringLiteral("INSERT INTO main.PrintJobs SELECT * FROM old.PrintJobs"));
        execOrDie(db, QStringLiteral("COMMIT"));
        execOrDie(db, QStringLiteral("DETACH old"));
        sqlite3_close(db);
        state.SetIterationTime(secondsSince(start));
        if (jobsIn(d.work) != kJobs)
            state.SkipWithError("job count");
    }
}

// ---- the writer beside a migration ---------------------------------------------------------------------------

void keepWorst(double& worst, double ms) {
    worst = std::max(worst, ms);
}

struct LockFigures {
    double longestWaitMs = 0, longestInsertMs = 0, insert1000Ms = 0;
    int inserts = 0, failed = 0;
};
LockFigures gLock;

const char* const kOneJob = "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                            "PagesPrinted, Color, PType, PSource, Res) VALUES ('W' || abs(random() % 1000000000), "
                            "datetime('now'), 'writer', 'Printer 1', 0, 'Written meanwhile', 1, 1, 9, 7, 600)";

// The time an insert spends waiting for another connection's lock, as the busy handler sees it: the service's
// 5-second timeout, waited out in steps of 2 ms. The rest of an insert's time is its own work and the disk.
struct LockWait {
    double waitedMs = 0;
    Steady::time_point since;
};
int WaitForLock(void* p, int calls) {
    auto* w = static_cast<LockWait*>(p);
    if (calls == 0)
        w->since = Steady::now();
    if (msSince(w->since) >= 5000)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    w->waitedMs = msSince(w->since);
    return 1;
}

// One insert every 0.25 s on a connection of its own with the service's 5-second timeout, until told to stop.
void Writer(const QString& file, std::atomic<bool>& stop, LockFigures& f) {
    sqlite3* db = openRaw(file, SQLITE_OPEN_READWRITE, kJournalDelete);
    LockWait wait;
    sqlite3_busy_handler(db, WaitForLock, &wait);
    while (!stop.load()) {
        wait.waitedMs = 0;
        const auto start = Steady::now();
        const int rc = sqlite3_exec(db, kOneJob, nullptr, nullptr, nullptr);
        keepWorst(f.longestInsertMs, msSince(start));
        keepWorst(f.longestWaitMs, wait.waitedMs);
        ++f.inserts;
        if (rc != SQLITE_OK) {
            ++f.failed;
            std::fprintf(stderr, "writer: %s\n", sqlite3_errmsg(db));
        }
        for (int i = 0; i < 25 && !stop.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sqlite3_close(db);
}

void MigrationBesideAWriter(benchmark::State& state) {
    Databases& d = databases();
    for (auto _ : state) {
        d.fresh(d.empty);
        freshCopy(d.old, d.busyOld);
        // What one 1,000-row insert takes in this database when nothing else runs.
        {
            sqlite3* db = openRaw(d.busyOld, SQLITE_OPEN_READWRITE, kBusyWait | kJournalDelete);
            for (int round = 0; round < 3; ++round) {
                const auto start = Steady::now();
                execOrDie(db, QStringLiteral("BEGIN IMMEDIATE"));
                for (int i = 0; i < 1000; ++i)
                    execOrDie(db, QString::fromLatin1(kOneJob));
                execOrDie(db, QStringLiteral("ROLLBACK"));
                keepBest(gLock.insert1000Ms, msSince(start));
            }
            sqlite3_close(db);
        }
        std::atomic<bool> stop{false};
        LockFigures during;
        std::thread writer(Writer, d.busyOld, std::ref(stop), std::ref(during));
        // The writer has had its first go before the migration starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = Steady::now();
        {
            tv::MigrationSession session(d.work);
            tv::MigrationRequest r;
            r.oldFile = d.busyOld;
            r.machineName = QStringLiteral("PRINTSRV");
            r.copyJobs = r.copySettings = true;
            session.copy(r);
            session.commit();
            session.close();
        }
        state.SetIterationTime(secondsSince(start));
        stop = true;
        writer.join();
        keepWorst(gLock.longestWaitMs, during.longestWaitMs);
        keepWorst(gLock.longestInsertMs, during.longestInsertMs);
        gLock.inserts += during.inserts;
        gLock.failed += during.failed;
        if (jobsIn(d.work) < kJobs)
            state.SkipWithError("job count");
    }
}

// The migration first in each pair: whatever the first runs of a process pay counts against it.
BENCHMARK_CAPTURE(Migration, empty, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(HandCopy, empty, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(Migration, full, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(HandCopy, full, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(MigrationBesideAWriter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Times one 1,000-row insert (some 25 ms here): about the second the service may be kept waiting at most.
constexpr double kWaitLimit = 40;

// Each pair of figures and their ratio against the 1.5 limit.
void printFigures(const FigureReporter& t) {
    for (const char* target : {"empty", "full"}) {
        const double h = t.time(std::string("HandCopy/") + target), m = t.time(std::string("Migration/") + target);
        if (h > 0 && m > 0)
            std::printf("1,000,000 jobs into the %s database: migration %.0f ms, %s by hand (limit basis) %.0f "
                        "ms, ratio %.2f (limit 1.50) %s\n",
                        target, m, std::string(target) == "empty" ? "plain copy" : "copy", h, m / h,
                        verdict(m / h <= 1.5));
    }
    if (gLock.inserts > 0 && gLock.insert1000Ms > 0) {
        const double ratio = gLock.longestWaitMs / gLock.insert1000Ms;
        std::printf("a writer beside the migration (jobs and settings, 1,000,000 jobs): %d inserts, %d failed, "
                    "longest wait for a lock %.1f ms, one 1,000-row insert %.1f ms, ratio %.2f (limit %.0f) %s; "
                    "longest insert in all (its own work and the disk included) %.1f ms\n",
                    gLock.inserts, gLock.failed, gLock.longestWaitMs, gLock.insert1000Ms, ratio, kWaitLimit,
                    verdict(ratio <= kWaitLimit && gLock.failed == 0), gLock.longestInsertMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    databases(); // written once, before any timing
    FigureReporter reporter(printFigures);
    runBenchmarks(argc, argv, &reporter);
    return 0;
}
