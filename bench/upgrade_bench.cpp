// The step to 5.72 on a database of 5.7 with a million print jobs and 300,000 rows in each of Relation and
// CustomRelation, through the upgrade's own step, against the same two tables copied by hand on the sqlite3
// C API (create, copy, drop, rename, one transaction). The hand copy is the limit: the step should stay within
// 1.5 times of it.
#include "support/OldVersionFixtures.h"
#include "core/Schema.h"
#include "database/UpgradeSteps.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlite3.h>

namespace {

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
    void fresh() {
        QFile::remove(work);
        QFile::remove(work + QStringLiteral("-journal"));
        if (!QFile::copy(base, work))
            qFatal("cannot copy the database");
        QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    }
};

Databases& databases() {
    static Databases d;
    return d;
}

using Clock = std::chrono::steady_clock;

void UpgradeStep(benchmark::State& state) {
    Databases& d = databases();
    for (auto _ : state) {
        d.fresh();
        tv::db::Connection c;
        c.setDataSource(d.work);
        c.setMode(tv::db::Mode::ShareDenyNone);
        c.open();
        const auto start = Clock::now();
        tv::upgrade::StepContext ctx(c, QStringLiteral("PRINTSRV"));
        tv::upgrade::RunStep(ctx, tv::upgrade::kVer572);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (c.query(QStringLiteral("select count(*) from Relation")).getInt64(0) != kMemberships + 3)
            state.SkipWithError("row count");
    }
}

void HandCopy(benchmark::State& state) {
    Databases& d = databases();
    auto run = [](sqlite3* db, const QString& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK)
            qFatal("%s in %s", msg, qPrintable(sql));
    };
    for (auto _ : state) {
        d.fresh();
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(d.work).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        run(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        run(db, QStringLiteral("PRAGMA cache_size=-65536"));
        const auto start = Clock::now();
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        for (const char* t : {"CustomRelation", "Relation"}) {
            const QString name = QLatin1String(t);
            const QString ddl = tv::schema::TableDDL(name);
            run(db, QStringLiteral("Create Table [%1_copy] ").arg(name) + ddl.mid(ddl.indexOf(QLatin1Char('('))));
            run(db, QStringLiteral("Insert into [%1_copy] (GroupName, UserName) Select GroupName, UserName from [%1]")
                        .arg(name));
            run(db, QStringLiteral("Drop Table [%1]").arg(name));
            run(db, QStringLiteral("Alter Table [%1_copy] Rename To [%1]").arg(name));
        }
        run(db, QStringLiteral("Update Upd Set complete = 14"));
        run(db, QStringLiteral("Update StartUp Set Ver = '5.72'"));
        run(db, QStringLiteral("COMMIT"));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        sqlite3_close(db);
    }
}

BENCHMARK(HandCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(UpgradeStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Prints both figures and the ratio against the 1.5 limit in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // With repetitions the median stands for the figure.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            if (r.benchmark_name().find("HandCopy") != std::string::npos)
                hand_ = r.GetAdjustedRealTime();
            else if (r.benchmark_name().find("UpgradeStep") != std::string::npos)
                step_ = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (hand_ > 0 && step_ > 0)
            std::printf("step to 5.72: %.0f ms, copy by hand (limit basis): %.0f ms, ratio %.2f (limit 1.50) %s\n",
                        step_, hand_, step_ / hand_, step_ / hand_ <= 1.5 ? "OK" : "OVER");
    }

private:
    double hand_ = 0, step_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    databases(); // the fixture is written once, before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
