// The step to 5.72 on a database of 5.7 with a million print jobs and 300,000 rows in each of Relation and
// CustomRelation, through the upgrade's own step, against the same two tables copied by hand on the sqlite3
// C API (create, copy, drop, rename, one transaction). The hand copy is the limit: the step should stay within
// 1.5 times of it.
#include "BenchSupport.h"

#include "support/OldVersionFixtures.h"
#include "core/Schema.h"
#include "database/UpgradeSteps.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

constexpr qint64 kJobs = 1000000;
constexpr int kMemberships = 300000;

struct Databases {
    QTemporaryDir dir;
    QString base, work;
    Databases() {
        base = dir.path() + QStringLiteral("/base.mdb");
        work = dir.path() + QStringLiteral("/plog.mdb");
        tv::fixtures::FixtureOptions o;
        o.jobs = kJobs;
        o.memberships = kMemberships;
        const QString err = tv::fixtures::WriteOldVersion(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), base,
                                                          tv::fixtures::OldVersion::V57, o);
        if (!err.isEmpty())
            qFatal("%s", qPrintable(err));
    }
    void fresh() { freshCopy(base, work); }
};

Databases& databases() {
    static Databases d;
    return d;
}

void UpgradeStep(benchmark::State& state) {
    Databases& d = databases();
    for (auto _ : state) {
        d.fresh();
        tv::db::Connection c;
        c.open(d.work, tv::db::Mode::ShareDenyNone);
        const auto start = Steady::now();
        tv::upgrade::StepContext ctx(c, QStringLiteral("PRINTSRV"));
        tv::upgrade::RunStep(ctx, tv::upgrade::kVer572);
        state.SetIterationTime(secondsSince(start));
        if (c.query(QStringLiteral("select count(*) from Relation")).getInt64(0) != kMemberships + 3)
            state.SkipWithError("row count");
    }
}

void HandCopy(benchmark::State& state) {
    Databases& d = databases();
    for (auto _ : state) {
        d.fresh();
        sqlite3* db = openRaw(d.work, SQLITE_OPEN_READWRITE, kBusyWait | kJournalDelete | kLayerCache);
        const auto start = Steady::now();
        execOrDie(db, QStringLiteral("BEGIN IMMEDIATE"));
        for (const char* t : {"CustomRelation", "Relation"}) {
            const QString name = QLatin1String(t);
            const QString ddl = tv::schema::TableDDL(name);
            execOrDie(db, QStringLiteral("Create Table [%1_copy] ").arg(name) + ddl.mid(ddl.indexOf(QLatin1Char('('))));
            execOrDie(db,
                      QStringLiteral("Insert into [%1_copy] (GroupName, UserName) Select GroupName, UserName from [%1]")
                          .arg(name));
            execOrDie(db, QStringLiteral("Drop Table [%1]").arg(name));
            execOrDie(db, QStringLiteral("Alter Table [%1_copy] Rename To [%1]").arg(name));
        }
        execOrDie(db, QStringLiteral("Update Upd Set complete = 14"));
        execOrDie(db, QStringLiteral("Update StartUp Set Ver = '5.72'"));
        execOrDie(db, QStringLiteral("COMMIT"));
        state.SetIterationTime(secondsSince(start));
        sqlite3_close(db);
    }
}

BENCHMARK(HandCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(UpgradeStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    databases(); // the fixture is written once, before any timing
    // Both figures and the ratio against the 1.5 limit.
    FigureReporter reporter([](const FigureReporter& t) {
        const double hand = t.time("HandCopy"), step = t.time("UpgradeStep");
        if (hand > 0 && step > 0)
            std::printf("step to 5.72: %.0f ms, copy by hand (limit basis): %.0f ms, ratio %.2f (limit 1.50) %s\n",
                        step, hand, step / hand, verdict(step / hand <= 1.5));
    });
    runBenchmarks(argc, argv, &reporter);
    return 0;
}
