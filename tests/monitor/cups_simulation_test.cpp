// The reading of the print server's jobs under a seeded random sequence of what a print server and an
// administrator do: jobs finishing on several queues (several in one second), held jobs and their release, purges
// of every kind, a scheduler that loses its history (sometimes with its clock set back), ids that go back while
// older jobs stay, rows deleted on the maintenance screen, failing requests, stops at any request, restarts of the
// service, caps on the answers and a server that does not name a missing job. Each reading goes through what the
// service runs (the cursor's text, the reading, the recorder's mark and UID checks), and an oracle looks at the
// outcome after every reading and once the server is quiet.
//
// TV_SIM_SEEDS=N runs N seeds (300 unless told), from TV_SIM_FIRST (1); TV_SIM_SEED=S replays seed S alone and
// prints its steps.
#include "JobRecorder.h"
#include "MonitorDbTest.h"
#include "platform/Clock.h"
#include "platform/CupsJobs.h"
#include "support/ScriptedScheduler.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>

namespace tv {
namespace {

// This machine's clock as the simulation sets it: it may be set back.
class SimClock : public Clock {
public:
    QDateTime now() override { return QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()); }
    qint64 elapsedMs() override { return 0; }
    void pause(double) override {}
    void sleep(double) override {}
    void processEvents() override {}
    std::unique_ptr<ClockTimer> createTimer(std::function<void()>) override { return nullptr; }
    int64_t at = 1'780'000'000;
};

struct WorldJob {
    int id = 0;
    int serial = 0;
    int64_t finished = 0; // 0: open (held or waiting)
    std::string queue;
    bool withheld = false;
    bool held = false; // open and held, rather than waiting
    bool onServer = true;
};

const char* const kQueues[] = {"Laser", "Ink", "Plot"};

int64_t envNumber(const char* name, int64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : otherwise;
}

class Simulation {
public:
    Simulation(ScriptedScheduler& server, db::Connection& plog, uint64_t seed, bool trace)
        : server_(server), plog_(plog), rng_(seed), trace_(trace), many_(seed % 400 == 0) {}

    // Empty when every check held; else what failed, with the steps that led there.
    std::string run() {
        server_.clear();
        server_.afterAnswer = nullptr;
        if (trace_)
            server_.afterAnswer = [this](int) {
                const std::vector<int> ids = server_.lastAnswer();
                std::printf(
                    "    answer: %zu jobs%s\n", ids.size(),
                    ids.empty() ? "" : (" " + std::to_string(ids.front()) + "-" + std::to_string(ids.back())).c_str());
            };
        server_.answerJobs = INT_MAX;
        server_.namesMissing = true;
        server_.responder().hangUps = 0;
        plog_.execute(QStringLiteral("Delete from PrintJobs"));
        recorder_ = std::make_unique<monitor::JobRecorder>(plog_, &clock_);
        recorder_->loadPrinters(QStringLiteral("PRINTSRV"));
        restart();
        cap_ = many_ ? pick({INT_MAX, 500}) : pick({INT_MAX, INT_MAX, INT_MAX, 500, 100, 7, 1});
        server_.answerJobs = cap_;
        // One seed in 400 holds more jobs than a scheduler holds at once in practice.
        if (many_) {
            note("hold 66000 jobs from id 1");
            addJobs(66000, true);
        }
        const int steps = 20 + below(41);
        for (int s = 0; s < steps && failure_.empty(); ++s) {
            step();
            if (failure_.empty() && chance(0.7))
                reading();
            if (failure_.empty() && chance(0.08))
                settle();
        }
        if (failure_.empty())
            settle();
        if (failure_.empty())
            return {};
        return failure_ + "\nsteps:\n" + log_.str();
    }

private:
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng_)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T> T pick(std::initializer_list<T> values) { return *(values.begin() + below(int(values.size()))); }
    void note(const std::string& s) {
        log_ << "  " << s << "\n";
        if (trace_)
            std::printf("%s\n", s.c_str());
    }
    void fail(const std::string& why) {
        if (failure_.empty())
            failure_ = why;
    }

    static std::string uuidOf(int serial) {
        char b[64];
        std::snprintf(b, sizeof b, "urn:uuid:%08x-0000-4000-8000-000000000000", unsigned(serial));
        return b;
    }
    static int serialOfUid(const QString& uid) { return uid.left(8).toInt(nullptr, 16); }

    // --- The world ---

    void addJobs(int n, bool open) {
        std::vector<ScriptedJob> add;
        for (int i = 0; i < n; ++i) {
            WorldJob w;
            w.id = nextId_++;
            w.serial = ++serial_;
            w.queue = kQueues[below(3)];
            w.withheld = !open && chance(0.05);
            w.held = open && chance(0.5);
            if (!open) {
                if (chance(0.6))
                    ++clock_.at;
                w.finished = clock_.at;
            }
            jobs_.push_back(w);
            add.push_back(scripted(w));
        }
        server_.add(add);
    }
    ScriptedJob scripted(const WorldJob& w) {
        ScriptedJob j;
        j.id = w.id;
        j.finished = w.finished;
        j.queue = w.queue;
        j.uuid = uuidOf(w.serial);
        j.user = w.withheld ? nullptr : "ann";
        j.state = w.held ? IPP_JSTATE_HELD : 0;
        j.created = w.finished ? w.finished - 1 : clock_.at;
        return j;
    }
    std::vector<WorldJob*> present(bool openOnly = false) {
        std::vector<WorldJob*> out;
        for (WorldJob& j : jobs_)
            if (j.onServer && (!openOnly || !j.finished))
                out.push_back(&j);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
        return out;
    }
    void purge(const std::vector<WorldJob*>& which) {
        std::vector<int> ids;
        for (WorldJob* j : which) {
            j->onServer = false;
            ids.push_back(j->id);
        }
        server_.purge(ids);
    }

    void step() {
        const int kind = below(100);
        if (kind < 30) {
            const int n = 1 + below(30);
            note("finish " + std::to_string(n) + " jobs from id " + std::to_string(nextId_));
            addJobs(n, false);
        } else if (kind < 40) {
            const int n = 1 + below(15);
            note("hold " + std::to_string(n) + " jobs from id " + std::to_string(nextId_));
            addJobs(n, true);
        } else if (kind < 50) {
            auto open = present(true);
            std::shuffle(open.begin(), open.end(), rng_);
            const int n = std::min<int>(int(open.size()), 1 + below(10));
            note("release " + std::to_string(n) + " held jobs");
            for (int i = 0; i < n; ++i) {
                if (chance(0.5))
                    ++clock_.at;
                open[size_t(i)]->finished = clock_.at;
                open[size_t(i)]->held = false;
                server_.finish(open[size_t(i)]->id, clock_.at);
            }
        } else if (kind < 62) {
            auto all = present();
            const int what = below(5);
            const int k = std::min<int>(int(all.size()), 1 + below(40));
            std::vector<WorldJob*> gone;
            if (what == 0) {
                gone.assign(all.end() - k, all.end());
                note("purge the newest " + std::to_string(k));
            } else if (what == 1) {
                gone.assign(all.begin(), all.begin() + k);
                note("purge the oldest " + std::to_string(k));
            } else if (what == 2) {
                const std::string q = kQueues[below(3)];
                for (WorldJob* j : all)
                    if (j->queue == q)
                        gone.push_back(j);
                note("delete queue " + q + " with its " + std::to_string(gone.size()) + " jobs");
            } else if (what == 3) {
                for (WorldJob* j : present(true))
                    if (chance(0.5))
                        gone.push_back(j);
                note("purge " + std::to_string(gone.size()) + " held jobs");
            } else {
                // In steps: the newest few, then a few more below them.
                const int first = std::min<int>(int(all.size()), 1 + below(5));
                gone.assign(all.end() - first, all.end());
                note("purge the newest " + std::to_string(first) + " (a first step)");
            }
            purge(gone);
        } else if (kind < 66) {
            const bool back = chance(0.5);
            note(std::string("the scheduler loses its history") + (back ? " and its clock is set back" : ""));
            purge(present());
            nextId_ = 1;
            if (back)
                clock_.at -= 60 + below(3 * 86400);
        } else if (kind < 70) {
            auto all = present();
            const int k = std::min<int>(int(all.size()), 1 + below(10));
            if (k > 0) {
                purge(std::vector<WorldJob*>(all.end() - k, all.end()));
                const auto rest = present();
                nextId_ = rest.empty() ? 1 : rest.back()->id + 1;
                note("the newest " + std::to_string(k) + " go and the ids go back to " + std::to_string(nextId_));
            }
        } else if (kind < 76) {
            deleteRows();
        } else if (kind < 80) {
            note("the next request fails");
            server_.responder().hangUps = 1;
        } else if (kind < 85) {
            stopAt_ = server_.requests() + 1 + below(6);
            note("a stop at request " + std::to_string(stopAt_ - server_.requests()) + " of the next reading");
        } else if (kind < 88) {
            note("the service starts again");
            restart();
        } else if (kind < 91) {
            const int cap = many_ ? pick({INT_MAX, 500}) : pick({INT_MAX, 500, 100, 7, 1});
            note("the server's answers hold at most " + std::to_string(cap) + " jobs");
            // The cap belongs to the scheduler's program: another one comes with another scheduler, and the
            // service that learnt the old one's ways starts again with it.
            if (cap != cap_)
                restart();
            cap_ = cap;
            server_.answerJobs = cap;
        } else if (kind < 94) {
            server_.namesMissing = !server_.namesMissing;
            note(std::string("a missing job is ") + (server_.namesMissing ? "named" : "not named"));
        } else if (kind < 97) {
            int n = 0;
            for (WorldJob& j : jobs_)
                if (j.withheld) {
                    j.withheld = false;
                    ++n;
                    if (j.onServer)
                        server_.update(j.id, [](ScriptedJob& s) { s.user = "ann"; });
                }
            note("the owners of " + std::to_string(n) + " jobs are shown");
        } else {
            const int s = 1 + below(600);
            note("the clock moves " + std::to_string(s) + " s");
            clock_.at += s;
        }
    }

    void deleteRows() {
        std::vector<QString> uids;
        for (db::Recordset rs = plog_.query(QStringLiteral("Select UID from PrintJobs")); !rs.eof(); rs.moveNext())
            uids.push_back(rs.getText(0));
        std::shuffle(uids.begin(), uids.end(), rng_);
        uids.resize(std::min<size_t>(uids.size(), size_t(1 + below(8))));
        std::ostringstream s;
        for (const QString& u : uids) {
            plog_.execute(QStringLiteral("Delete from PrintJobs where UID = '%1'").arg(u));
            deleted_.insert(serialOfUid(u));
            s << " " << serialOfUid(u);
        }
        note("delete the rows of jobs" + s.str() + " on the maintenance screen");
    }

    void restart() {
        fresh_ = true;
        cups_ = std::make_unique<CupsServer>(server_.server());
        cups_->setInterruption([this] { return stopAt_ > 0 && server_.requests() >= stopAt_; });
    }

    // --- One reading, as the service makes it ---

    struct Outcome {
        bool complete = false, stopped = false, allHanded = false;
        int requests = 0;
        size_t jobs = 0;
    };

    Outcome reading() {
        Outcome out;
        const int before = server_.requests();
        CupsJobCursor from;
        QString why;
        if (!CupsJobCursor::parse(cursorText_, from, &why))
            fail("the cursor the reading wrote is refused: " + why.toStdString() + "\n  " +
                 cursorText_.left(300).toStdString());
        int64_t mark = mark_;
        if (mark > recorder_->markLimit())
            mark = mark_ = 0;
        CupsReading found;
        out.complete = cups_->readFinishedJobs(found, from, mark);
        out.requests = server_.requests() - before;
        out.jobs = found.jobs.size();
        const bool stopped = stopAt_ > 0 && server_.requests() >= stopAt_;
        stopAt_ = 0;
        if (cups_->interrupted() || stopped) {
            note("reading: stopped after " + std::to_string(out.requests) + " requests");
            out.stopped = true;
            restart();
            return out;
        }
        size_t handed = 0;
        for (;;) {
            const monitor::JobRecorder::Pass pass = recorder_->record(
                std::span<const CupsJob>(found.jobs).subspan(handed), mark, false, [&](int64_t m) { mark_ = m; },
                1 + below(50));
            mark = std::max(mark, pass.mark);
            handed += pass.handled;
            out.allHanded = pass.withheldJob == 0;
            break;
        }
        const CupsJobCursor after = out.allHanded ? found.cursor : found.cursorAfter(handed, mark);
        cursorText_ = after.text();
        note("reading: " + std::to_string(out.requests) + " requests, " + std::to_string(found.jobs.size()) +
             " jobs, " + std::to_string(handed) + " handed" + (out.complete ? "" : ", incomplete") +
             (found.startedAgainAt ? ", from job 1 again" : "") + "; " + cursorText_.left(160).toStdString());
        if (trace_) {
            // The whole cursor, its anchors' digests cut short, for following a replay.
            static const QRegularExpression digest(QStringLiteral(":([0-9a-f]{4})[0-9a-f]{12}"));
            std::printf("    cursor: %s\n",
                        QString(cursorText_).replace(digest, QStringLiteral(":\\1")).toUtf8().constData());
        }
        check(found, out, after);
        return out;
    }

    // --- The oracle ---

    std::map<int, int> rows() {
        std::map<int, int> out;
        for (db::Recordset rs = plog_.query(QStringLiteral("Select UID from PrintJobs")); !rs.eof(); rs.moveNext())
            ++out[serialOfUid(rs.getText(0))];
        return out;
    }

    void check(const CupsReading& found, const Outcome& out, const CupsJobCursor& after) {
        if (out.requests > CupsLimits::kRequests)
            fail("a reading made " + std::to_string(out.requests) + " requests");
        CupsJobCursor back;
        if (!CupsJobCursor::parse(cursorText_, back) || !(back == after))
            fail("the cursor does not read back as written: " + cursorText_.left(300).toStdString());
        const std::map<int, int> stored = rows();
        for (const auto& [serial, n] : stored) {
            if (n > 1)
                fail("job " + std::to_string(serial) + " is recorded " + std::to_string(n) + " times");
            if (deleted_.count(serial))
                fail("the deleted row of job " + std::to_string(serial) + " came back");
            recorded_.insert(serial);
        }
        // An id named removed belongs to a job that was never recorded.
        for (const auto& [from, to] : found.gone)
            for (int id = from; id <= to && id - from < 100000; ++id) {
                const WorldJob* last = nullptr;
                for (const WorldJob& j : jobs_)
                    if (j.id == id && !j.onServer)
                        last = &j;
                if (last && recorded_.count(last->serial))
                    fail("job " + std::to_string(id) + " is named removed, though it was recorded");
            }
    }

    // No more changes: the readings come to rest within a bounded number, every finished job the server lists
    // (and no deleted one) is recorded once, and a reading at rest costs one request and one per 1,000 open jobs.
    void settle() {
        note("quiet");
        for (WorldJob& j : jobs_)
            if (j.withheld) {
                j.withheld = false;
                if (j.onServer)
                    server_.update(j.id, [](ScriptedJob& s) { s.user = "ann"; });
            }
        server_.responder().hangUps = 0;
        stopAt_ = 0;
        const auto all = present();
        const int open = int(present(true).size());
        const int capEff = std::min(cap_, 500);
        const int bound = 12 + 2 * int(all.size()) / (20 * capEff) + 2 * open / 10000;
        int resting = 0;
        for (int i = 0; i < bound && failure_.empty(); ++i) {
            const QString before = cursorText_;
            const Outcome o = reading();
            // A server that never puts two jobs in one answer shows its end only with an empty one; so does a
            // capped one when jobs read before (held ones) stand between the newest job checked and the end.
            CupsJobCursor c;
            CupsJobCursor::parse(cursorText_, c);
            const bool between = !c.anchors.empty() && c.anchors.back().id + 1 < c.next;
            const int rest = 1 + std::min(10, (open + 999) / 1000) +
                             (cap_ == 1 || all.size() < 2 || (between && cap_ < 500) ? 1 : 0);
            // At rest the naming of many followed jobs goes round them: only where it stands moves.
            auto still = [](const QString& text) {
                CupsJobCursor c;
                CupsJobCursor::parse(text, c);
                c.followAt = 0;
                return c;
            };
            // ... and only while every followed job is still open: one that went is yet to be found.
            std::set<int> openIds;
            for (WorldJob* j : present(true))
                openIds.insert(j->id);
            const CupsJobCursor now = still(cursorText_);
            const bool followsOpen =
                std::all_of(now.follow.begin(), now.follow.end(), [&](int id) { return openIds.count(id) > 0; });
            if (o.complete && o.jobs == 0 && still(before) == now && followsOpen) {
                // A new process's first reading at rest learns how many jobs the server puts in one answer.
                const bool learning = fresh_;
                if (c.anchors.size() >= 2)
                    fresh_ = false;
                if (o.requests > rest + (learning ? 1 : 0))
                    fail("a reading at rest made " + std::to_string(o.requests) + " requests (" + std::to_string(open) +
                         " open jobs)");
                if (++resting == 2)
                    break;
            } else {
                resting = 0;
            }
        }
        if (!failure_.empty())
            return;
        if (resting < 2)
            return fail("the readings did not come to rest within " + std::to_string(bound));
        const std::map<int, int> stored = rows();
        for (WorldJob* j : all)
            if (j->finished && !deleted_.count(j->serial) && !stored.count(j->serial))
                return fail("finished job " + std::to_string(j->id) + " (#" + std::to_string(j->serial) +
                            ") is listed by the server and never recorded");
    }

    ScriptedScheduler& server_;
    db::Connection& plog_;
    std::mt19937_64 rng_;
    bool trace_;
    bool many_;
    SimClock clock_;
    std::unique_ptr<monitor::JobRecorder> recorder_;
    std::unique_ptr<CupsServer> cups_;
    std::vector<WorldJob> jobs_;
    std::set<int> deleted_, recorded_;
    int nextId_ = 1, serial_ = 0, cap_ = INT_MAX;
    int stopAt_ = 0;
    bool fresh_ = true; // no reading of the service's process came to rest yet
    QString cursorText_;
    int64_t mark_ = 0;
    std::ostringstream log_;
    std::string failure_;
};

class CupsSimulation : public MonitorDbTest {
protected:
    void SetUp() override {
        MonitorDbTest::SetUp();
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        // The simulation commits thousands of small batches; what a power cut does to them is not its question.
        plog.execute(QStringLiteral("PRAGMA synchronous = OFF"));
        for (const char* q : kQueues)
            plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) values ('%1', -1, 1)")
                             .arg(QLatin1String(q)));
    }
    db::Connection plog;
    ScriptedScheduler server;
};

TEST_F(CupsSimulation, NoSeedLosesDoublesOrBringsBackAJob) {
    const int64_t one = envNumber("TV_SIM_SEED", 0);
    const int64_t first = one ? one : envNumber("TV_SIM_FIRST", 1);
    const int64_t count = one ? 1 : envNumber("TV_SIM_SEEDS", 300);
    QElapsedTimer t;
    t.start();
    int failed = 0;
    for (int64_t seed = first; seed < first + count; ++seed) {
        QElapsedTimer st;
        st.start();
        const std::string why = Simulation(server, plog, uint64_t(seed), one != 0).run();
        if (std::getenv("TV_SIM_SLOW") && st.elapsed() > 200)
            std::printf("seed %lld took %lld ms\n", static_cast<long long>(seed), static_cast<long long>(st.elapsed()));
        if (!why.empty()) {
            ++failed;
            ADD_FAILURE() << "seed " << seed << ": " << why << "\nreplay: TV_SIM_SEED=" << seed
                          << " build/tests/test_monitor --gtest_filter=CupsSimulation.*";
            if (failed >= 3)
                break;
        }
    }
    std::printf("%lld seeds in %.1f s\n", static_cast<long long>(count), double(t.elapsed()) / 1000);
}

} // namespace
} // namespace tv
