// The reading of the print server's jobs under a seeded random sequence of what a print server and an
// administrator do: jobs finishing on several queues (several in one second), cancelled and aborted with and without
// pages, without a uuid, with records that cannot be read; held jobs and their release; reprints (a minute, hours and
// days after the printing before, into held, cancelled part way, two between readings, two in one second, during a
// reading); purges of every kind; a scheduler that loses its history (sometimes with its clock set back), ids that go
// back while older jobs stay, long gaps of ids; rows deleted on the maintenance screen; failing answers (no answer,
// HTTP 500, a hang-up mid-answer, a timeout); stops at any request, with and without a new process; a busy database;
// caps on the answers that change while the service runs; a server that does not name a missing job; reports lost,
// dropped and kept none of; subscriptions refused, lost, cancelled and given to another client; a scheduler killed.
// Each reading is the service's own (JobIntake: the mark and the cursor from the Services row, the reading, the
// recorder, the log), and an oracle judges it by the world (CupsSimulation.h) after every reading and once the server
// is quiet.
//
// TV_SIM_SEEDS=N runs N seeds (300 unless told), from TV_SIM_FIRST (1), under the latest version of the world's
// draws; TV_SIM_SEED=S replays seed S alone and prints its steps, under TV_SIM_VERSION (the latest unless told).
#include "CupsSimulation.h"
#include "MonitorDbTest.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace tv {
namespace {

int64_t envNumber(const char* name, int64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : otherwise;
}

class CupsSimulation : public MonitorDbTest {
protected:
    void SetUp() override {
        MonitorDbTest::SetUp();
        plogFile = env.dbFolder() + QStringLiteral("plog.mdb");
        plog.open(plogFile, db::Mode::ShareDenyNone);
        // The simulation commits thousands of small batches; what a power cut does to them is not its question. A
        // busy database answers at once.
        plog.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        plog.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
        for (const char* q : sim::kQueues)
            plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('%1', -1, 1)")
                             .arg(QLatin1String(q)));
        stat.open(env.dbFolder() + QStringLiteral("stat.mdb"), db::Mode::Unset);
        stat.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        for (const char* column : {"JobMark integer", "JobCursor text"})
            try {
                stat.execute(QStringLiteral("ALTER TABLE Services ADD COLUMN %1").arg(QLatin1String(column)));
            } catch (const db::Error&) {
                // the template has it
            }
        stat.execute(QStringLiteral("Insert or ignore into Services (MName, StartPending, StartAck, StopPending, "
                                    "StopAck) Values ('PRINTSRV', 1, 0, 0, 0)"));
    }
    struct Seed {
        uint64_t seed;
        int version;
    };
    // Runs each seed under its version of the world's draws; a line for each that fails, and the whole story of the
    // first few. How many failed.
    int run(const std::vector<Seed>& seeds, bool trace) {
        int failed = 0;
        for (const Seed& s : seeds) {
            QElapsedTimer st;
            st.start();
            const std::string why = sim::Simulation(server, plog, stat, plogFile, s.seed, s.version, trace).run();
            if (std::getenv("TV_SIM_SLOW") && st.elapsed() > 200)
                std::printf("seed %llu took %lld ms\n", static_cast<unsigned long long>(s.seed),
                            static_cast<long long>(st.elapsed()));
            if (why.empty())
                continue;
            ++failed;
            std::printf("seed %llu failed: %s\n", static_cast<unsigned long long>(s.seed),
                        why.substr(0, why.find('\n')).c_str());
            if (failed <= 3)
                ADD_FAILURE() << "seed " << s.seed << ": " << why << "\nreplay: TV_SIM_SEED=" << s.seed
                              << " TV_SIM_VERSION=" << s.version
                              << " build/tests/test_monitor --gtest_filter=CupsSimulation.*";
        }
        return failed;
    }
    QString plogFile;
    db::Connection plog, stat;
    ScriptedScheduler server;
};

TEST_F(CupsSimulation, NoSeedLosesDoublesOrBringsBackAJob) {
    const int64_t one = envNumber("TV_SIM_SEED", 0);
    const int64_t first = one ? one : envNumber("TV_SIM_FIRST", 1);
    const int64_t count = one ? 1 : envNumber("TV_SIM_SEEDS", 300);
    const int version = int(one ? envNumber("TV_SIM_VERSION", sim::kLatestVersion) : sim::kLatestVersion);
    std::vector<Seed> seeds;
    for (int64_t seed = first; seed < first + count; ++seed)
        seeds.push_back({uint64_t(seed), version});
    QElapsedTimer t;
    t.start();
    const int failed = run(seeds, one != 0);
    EXPECT_EQ(failed, 0);
    std::printf("%lld seeds from %lld in %.1f s, %d failed; printings a limit excused:", static_cast<long long>(count),
                static_cast<long long>(first), double(t.elapsed()) / 1000, failed);
    for (const auto& [limit, n] : sim::Excused())
        if (limit != sim::Limit::None)
            std::printf(" %d: %lld", int(limit), static_cast<long long>(n));
    std::printf("\n");
}

// The seeds that once found a fault, each under the version of the world's draws it found it in (in the world it was
// listed with, for the first 28):
// - 22 to 242 were found among the 300 seeds of make test while the simulation first grew its steps, before any of
//   it was committed; 5141, 10404 and 15269 under the draws before 80292b3 (a failing answer drawn from 7 kinds);
//   101182, 110066 and 115396 before d7148bc (which moved a job's creation and the clock). Those worlds are gone: the
//   seeds keep the worlds they were first listed and passed in, version 1's.
// - Version 1's worlds are those of the commits before c4dd622, replayed step for step; a world follows the service
//   only where the service's own doing is drawn on (whether the printers could be listed, which rows there are to
//   delete).
// - 50002201 found a reported printing dropped without a word when its job went and another took its number.
TEST_F(CupsSimulation, TheSeedsThatFoundAFaultPass) {
    const Seed seeds[] = {
        {22, 1},       {25, 1},       {32, 1},       {99, 1},       {205, 1},      {217, 1},      {222, 1},
        {242, 1},      {5141, 1},     {10404, 1},    {15269, 1},    {101182, 1},   {110066, 1},   {115396, 1},
        {205186, 1},   {220131, 1},   {400037, 1},   {408125, 1},   {417812, 1},   {417835, 1},   {434106, 1},
        {465837, 1},   {474284, 1},   {480323, 1},   {485078, 1},   {494845, 1},   {1011841, 1},  {1017468, 1},
        {2035631, 2},  {5002161, 2},  {7004808, 2},  {7025134, 2},  {8002622, 2},  {8401160, 2},  {8401534, 2},
        {8403038, 2},  {8404365, 2},  {9073386, 2},  {9092263, 2},  {9502514, 2},  {9604922, 2},  {9621189, 2},
        {9621336, 2},  {9640198, 2},  {9641339, 2},  {9643833, 2},  {9644094, 2},  {9645096, 2},  {9650342, 2},
        {9661350, 2},  {9664425, 2},  {9666557, 2},  {9719065, 2},  {9806297, 2},  {9980224, 2},  {9993437, 2},
        {10035717, 2}, {10066170, 2}, {10097827, 2}, {10465829, 2}, {10482169, 2}, {10587901, 2}, {10798294, 2},
        {50002201, 2}, {2001130, 3},  {2001922, 3},  {2003521, 3},  {2003688, 3},  {2005675, 3},  {2006491, 3},
        {2006858, 3},  {2006982, 3},  {2007122, 3},  {2008755, 3},  {2010130, 3},  {2010324, 3},  {2011774, 3},
        {2012307, 3},  {2013020, 3},  {2013088, 3},  {2013710, 3},  {2017125, 3},  {2017174, 3},  {2019479, 3},
        {2020804, 3},  {2020858, 3},  {2021332, 3},  {2021596, 3},  {2021728, 3},  {2023443, 3},  {3001035, 3},
        {3016260, 3},  {3016461, 3},  {3032656, 3},  {3050379, 3},  {3064701, 3},  {3082070, 3},  {3082697, 3},
        {4000841, 3},  {4018353, 3},  {4080373, 3},  {4080807, 3},  {4097237, 3},  {5081232, 3},  {5081655, 3},
        {5002981, 3},  {5018233, 3},  {5034176, 3},  {6003194, 3},  {6004361, 3},  {6205574, 3},  {6224227, 3},
        {6274453, 3},  {6244997, 3},  {6294349, 3},  {6402584, 3},  {6800265, 3},  {7039102, 3},  {7091419, 3},
        {7096982, 3},  {7064207, 3},  {7025722, 3},  {7243420, 3},  {7234947, 3},  {7248809, 3},  {7648816, 3},
    };
    EXPECT_EQ(run(std::vector<Seed>(std::begin(seeds), std::end(seeds)), false), 0);
}

} // namespace
} // namespace tv
