// A million print jobs carried from one plog.mdb into another by the migration's own copy (the old file attached
// read-only, columns by name, jobs already there left out, one transaction), against the same copy written by
// hand on the sqlite3 C API (attach, one INSERT ... SELECT naming the columns, one transaction). Two targets: an
// empty database, and one that holds the jobs already (a move back). The hand copy is the limit: the migration
// should stay within 1.5 times of it.
#include "BenchSupport.h"

#include "database/Migration.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
    QString old, empty, full, work;
    Databases() {
        old = dir.path() + QStringLiteral("/old/plog.mdb");
        empty = dir.path() + QStringLiteral("/empty.mdb");
        full = dir.path() + QStringLiteral("/full.mdb");
        work = dir.path() + QStringLiteral("/new/plog.mdb");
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
        execOrDie(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                                     "DocName, PagesPrinted, Color, PType, PSource, Res) SELECT 'J' || i, "
                                     "strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', '+' || (i * 60) || ' seconds'), "
                                     "'user' || (i % 500), 'Printer ' || (i % 40), i % 86400, 'Document number ' || i, "
                                     "1 + i % 20, 1 + i % 2, 9, 7, 600 FROM n")
                          .arg(kJobs));
        execOrDie(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
        QFile::copy(old, full);
        QFile::setPermissions(full, QFile::ReadOwner | QFile::WriteOwner);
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
    QStringList columns;
    for (const char* c : {"UID", "PDateTimeStamp", "PrintUser", "PrinterUsed", "PTimeStamp", "DocName", "PagesPrinted",
                          "Color", "PType", "PSource", "Res"})
        columns << QString::fromLatin1(c);
    const QString list = columns.join(QStringLiteral(", "));
    for (auto _ : state) {
        d.fresh(full ? d.full : d.empty);
        const auto start = Steady::now();
        sqlite3* db =
            openRaw(d.work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, kBusyWait | kJournalDelete | kLayerCache);
        execOrDie(db, QStringLiteral("ATTACH 'file://%1?mode=ro' AS old").arg(d.old));
        execOrDie(db, QStringLiteral("BEGIN IMMEDIATE"));
        // The same job: a job that is already there is not copied again.
        execOrDie(db,
                  QStringLiteral("INSERT INTO main.PrintJobs (%1) SELECT %1 FROM old.PrintJobs AS s WHERE NOT EXISTS "
                                 "(SELECT 1 FROM main.PrintJobs t WHERE t.PrinterUsed IS s.PrinterUsed AND "
                                 "t.PDateTimeStamp IS s.PDateTimeStamp AND t.UID IS s.UID)")
                      .arg(list));
        execOrDie(db, QStringLiteral("COMMIT"));
        execOrDie(db, QStringLiteral("DETACH old"));
        sqlite3_close(db);
        state.SetIterationTime(secondsSince(start));
        if (jobsIn(d.work) != kJobs)
            state.SkipWithError("job count");
    }
}

BENCHMARK_CAPTURE(HandCopy, empty, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(Migration, empty, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(HandCopy, full, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(Migration, full, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Each pair of figures and their ratio against the 1.5 limit.
void printFigures(const FigureReporter& t) {
    for (const char* target : {"empty", "full"}) {
        const double h = t.time(std::string("HandCopy/") + target), m = t.time(std::string("Migration/") + target);
        if (h > 0 && m > 0)
            std::printf("1,000,000 jobs into the %s database: migration %.0f ms, copy by hand (limit basis) %.0f ms, "
                        "ratio %.2f (limit 1.50) %s\n",
                        target, m, h, m / h, verdict(m / h <= 1.5));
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
