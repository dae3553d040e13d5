// The reading of the print server's jobs under a seeded random sequence of what a print server and an
// administrator do: jobs finishing on several queues (several in one second), cancelled and aborted with and without
// pages, without a uuid, with records that cannot be read; held jobs and their release; reprints (a minute, hours and
// days after the printing before, into held, cancelled part way); purges of every kind; a scheduler that loses its
// history (sometimes with its clock set back), ids that go back while older jobs stay, long gaps of ids; rows deleted
// on the maintenance screen; failing answers (no answer, HTTP 500, a hang-up mid-answer, a timeout); stops at any
// request, with and without a new process; a busy database; caps on the answers that change while the service runs;
// a server that does not name a missing job; lost reports of finished jobs. Each reading is the service's own
// (JobIntake: the mark and the cursor from the Services row, the reading, the recorder, the log), and an oracle looks
// at the database, the row and the log after every reading and once the server is quiet.
//
// TV_SIM_SEEDS=N runs N seeds (300 unless told), from TV_SIM_FIRST (1); TV_SIM_SEED=S replays seed S alone and
// prints its steps.
#include "JobIntake.h"
#include "JobRecorder.h"
#include "MonitorDbTest.h"
#include "platform/Clock.h"
#include "platform/CupsJobs.h"
#include "support/ScriptedScheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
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

// One printing of a job: its first, or a reprint.
struct Printing {
    int64_t at = 0; // when it finished
    int pages = 0;  // the impressions it added
    int count = 0;  // the scheduler's count of the job when it ended: what its report says
    int state = IPP_JSTATE_COMPLETED;
    bool mayMiss = false;    // a reprint whose report may have been lost before it was read
    bool reported = false;   // it ended while the service held a subscription: its report makes a row of its own
    bool ownRowLost = false; // its report was lost before it was recorded: its pages may come with a later row
    bool whileNone = false;  // a first printing completed while the scheduler keeps no reports
    bool rolledBack = false; // a kill took its pages back from the job's count
    int step = 0;            // the step it finished at
    // What the recorder counts: a completed printing, or a cancelled or aborted one that printed pages.
    bool counts() const { return state == IPP_JSTATE_COMPLETED || pages > 0; }
};

struct WorldJob {
    int id = 0, serial = 0;
    std::string queue;
    int64_t created = 0;
    bool open = false, held = false; // open: waiting or held (a first printing, or a reprint, under way)
    bool onServer = true;
    bool withheld = false;
    bool noUuid = false;
    bool unreadable = false; // its whole record cannot be read
    int perPrinting = 1;     // the pages of a whole printing
    int impressions = 0;     // of every printing so far
    int count = 0;           // what the scheduler counts: impressions, unless a printer's total set it or a kill
                             // rolled it back
    bool totals = false;     // its printer reports its page total: the count is set to each printing's pages
    bool reprinted = false;
    std::vector<Printing> printings;
    QString uid; // the key of its first printing's row
    bool namedRemoved = false;
    bool lostWithHistory = false;   // gone with the scheduler's history, which the log names as a whole
    bool seen = false;              // a reading handed it over, or follows it
    bool namedReprintGone = false;  // named gone before a printing reported of it was recorded
    bool followedWhenTaken = false; // gone while the service followed its number, which another job took
};

const char* const kQueues[] = {"Laser", "Ink", "Plot"};
// A queue PrintCost does not know until the printers are retrieved.
const char* const kNewQueue = "Fax";

int64_t envNumber(const char* name, int64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : otherwise;
}

class Simulation {
public:
    Simulation(ScriptedScheduler& server, db::Connection& plog, db::Connection& stat, const QString& plogFile,
               uint64_t seed, bool trace)
        : server_(server), plog_(plog), stat_(stat), plogFile_(plogFile), rng_(seed), trace_(trace),
          many_(seed % 400 == 0) {}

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
        server_.clock = [this] { return clock_.at; };
        server_.answerJobs = INT_MAX;
        server_.namesMissing = true;
        server_.maxEvents = 100;
        server_.subscriptionsRefused = 0;
        IppResponder& r = server_.responder();
        r.hangUps = r.serverErrors = r.stalls = r.hangUpsMidAnswer = 0;
        plog_.execute(QStringLiteral("Delete from PrintJobs"));
        plog_.execute(QStringLiteral("Delete from PrintCost where PrinterName = '%1'").arg(QLatin1String(kNewQueue)));
        stat_.execute(QStringLiteral("Update Services set JobMark = null, JobCursor = null where MName = 'PRINTSRV'"));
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
        server_.clock = nullptr;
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
    static std::string str(const QString& s) { return s.toStdString(); }

    // --- The world ---

    static std::string uuidOf(int serial) {
        char b[64];
        std::snprintf(b, sizeof b, "urn:uuid:%08x-0000-4000-8000-000000000000", unsigned(serial));
        return b;
    }

    // The key the recorder gives the job's first printing, from what the server tells of it.
    QString uidOf(const WorldJob& w) const {
        CupsJob j;
        j.id = w.id;
        j.uuid = w.noUuid ? QString() : QString::fromStdString(uuidOf(w.serial));
        j.printerUri = QStringLiteral("ipp://localhost/printers/") + QString::fromStdString(w.queue);
        j.created = w.created;
        return monitor::JobUid(j);
    }

    WorldJob& newJob(bool open) {
        WorldJob w;
        w.id = nextId_++;
        w.serial = ++serial_;
        w.queue = chance(0.03) ? kNewQueue : kQueues[below(3)];
        w.withheld = chance(0.05);
        w.noUuid = chance(0.1);
        w.unreadable = !many_ && chance(0.015);
        w.perPrinting = 1 + below(5);
        w.totals = chance(0.1);
        w.open = open;
        w.held = open && chance(0.5);
        w.created = clock_.at;
        w.uid = uidOf(w);
        byPrefix_[w.uid.left(9)] = w.serial;
        // The service follows a job by its number: one gone while it did, whose number another job takes before a
        // reading shows it gone, is that job to the service.
        if (const auto held = idHistory_.find(w.id); held != idHistory_.end()) {
            WorldJob* before = bySerial(held->second.back());
            if (!before->onServer && std::binary_search(followedNow_.begin(), followedNow_.end(), w.id))
                before->followedWhenTaken = true;
        }
        idHistory_[w.id].push_back(w.serial);
        jobs_.push_back(w);
        return jobs_.back();
    }

    ScriptedJob scripted(const WorldJob& w, bool oversized) const {
        ScriptedJob j;
        j.id = w.id;
        j.queue = w.queue;
        j.uuid = uuidOf(w.serial);
        j.noUuid = w.noUuid;
        j.user = w.withheld ? nullptr : "ann";
        j.created = w.created;
        j.impressions = w.count;
        j.printing = w.perPrinting;
        if (w.unreadable) {
            if (oversized)
                j.name = std::string(300000, 'x');
            else
                j.garbled = true;
        }
        if (w.open) {
            j.finished = 0;
            j.state = w.held ? IPP_JSTATE_HELD : 0;
        } else {
            j.finished = w.printings.back().at;
            j.state = w.printings.back().state == IPP_JSTATE_COMPLETED ? 0 : w.printings.back().state;
        }
        return j;
    }

    // The printing that ends now: whole, cancelled or aborted part way, or before it printed.
    Printing ending(const WorldJob& w) {
        Printing p;
        if (chance(0.6))
            ++clock_.at;
        // A printing takes its time: a reprint finishes after the printing before it.
        if (!w.printings.empty())
            clock_.at = std::max(clock_.at, w.printings.back().at + 1);
        p.at = clock_.at;
        p.step = steps_;
        p.pages = w.perPrinting;
        const int kind = below(100);
        if (kind >= 85 && !w.totals) {
            p.state = kind >= 93 ? IPP_JSTATE_CANCELED : IPP_JSTATE_ABORTED;
            p.pages = chance(0.5) ? 0 : below(w.perPrinting);
        }
        return p;
    }

    void addJobs(int n, bool open) {
        std::vector<ScriptedJob> add;
        for (int i = 0; i < n; ++i) {
            WorldJob& w = newJob(open);
            if (!open)
                printed(w, ending(w));
            add.push_back(scripted(w, chance(0.3)));
        }
        server_.add(add);
    }

    // An open job (its first printing or a reprint) ends.
    void printed(WorldJob& w, Printing p) {
        p.reported = heldSubscription_ != 0 && server_.maxEvents > 0;
        // While the scheduler keeps no reports, a reprint may never be recorded: once the log says so, or where no
        // job finished since that could show it.
        if (server_.maxEvents <= 0 && !w.printings.empty()) {
            p.mayMiss = p.mayMiss || noReportsSaid_;
            if (!noReportsSaid_)
                unsaidNone_.emplace_back(w.serial, p.at);
        }
        // Likewise while the service reads, under its number, another client's subscription that reports no job.
        if (takenAt_ > 0 && !w.printings.empty()) {
            p.reported = false;
            unsaidTaken_.emplace_back(w.serial, p.at);
        }
        p.whileNone = server_.maxEvents <= 0 && w.printings.empty() && p.state == IPP_JSTATE_COMPLETED;
        w.impressions += p.pages;
        w.count = w.totals ? p.pages : w.count + p.pages;
        p.count = w.count;
        // A printer's total tells nothing of the printings before it: one not recorded by then may never be.
        if (w.totals && !w.printings.empty()) {
            const std::set<QString> stored = storedStamps();
            for (Printing& q : w.printings)
                if (!stored.count(stampKey(w, q)))
                    q.mayMiss = true;
        }
        w.printings.push_back(p);
    }

    void end(WorldJob& w) {
        const Printing p = ending(w);
        w.open = w.held = false;
        printed(w, p);
        if (!server_.end(w.id, p.at, p.state, w.count))
            fail("the scheduler would not end job " + std::to_string(w.id));
    }

    std::vector<WorldJob*> present(bool openOnly = false) {
        std::vector<WorldJob*> out;
        for (WorldJob& j : jobs_)
            if (j.onServer && (!openOnly || j.open))
                out.push_back(&j);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
        return out;
    }
    void purge(const std::vector<WorldJob*>& which) {
        std::vector<int> ids;
        for (WorldJob* j : which) {
            j->onServer = false;
            ids.push_back(j->id);
            // The scheduler cancels an open job before it purges it.
            if (j->open) {
                j->open = j->held = false;
                j->printings.push_back({clock_.at, 0, IPP_JSTATE_CANCELED});
            }
        }
        server_.purge(ids);
    }
    // The reports held by the scheduler are lost: a reprint not read yet may never be.
    void reportsLost() {
        const std::set<QString> stored = storedStamps();
        for (WorldJob& j : jobs_)
            for (size_t k = 0; k < j.printings.size(); ++k)
                if (!stored.count(stampKey(j, j.printings[k]))) {
                    j.printings[k].mayMiss = j.printings[k].mayMiss || k > 0;
                    j.printings[k].ownRowLost = true;
                }
    }

    void step() {
        ++steps_;
        const int kind = below(100);
        if (kind < 24) {
            const int n = 1 + below(30);
            note("finish " + std::to_string(n) + " jobs from id " + std::to_string(nextId_));
            addJobs(n, false);
        } else if (kind < 32) {
            const int n = 1 + below(15);
            note("hold " + std::to_string(n) + " jobs from id " + std::to_string(nextId_));
            addJobs(n, true);
        } else if (kind < 40) {
            auto open = present(true);
            std::shuffle(open.begin(), open.end(), rng_);
            const int n = std::min<int>(int(open.size()), 1 + below(10));
            note("release " + std::to_string(n) + " held or waiting jobs");
            for (int i = 0; i < n; ++i)
                end(*open[size_t(i)]);
        } else if (kind < 48) {
            reprint();
        } else if (kind < 58) {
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
                const int first = std::min<int>(int(all.size()), 1 + below(5));
                gone.assign(all.end() - first, all.end());
                note("purge the newest " + std::to_string(first) + " (a first step)");
            }
            purge(gone);
        } else if (kind < 61) {
            const bool back = chance(0.5);
            note(std::string("the scheduler loses its history") + (back ? " and its clock is set back" : ""));
            // It takes its time: what comes after it is made after what was read before.
            ++clock_.at;
            for (WorldJob* j : present()) {
                j->onServer = false;
                j->lostWithHistory = true;
            }
            server_.reset();
            reportsLost();
            nextId_ = 1;
            if (back) {
                // Until its clock passes where it stood, nothing finishes after the service's reports began.
                noneAfter_ = std::max(noneAfter_, clock_.at);
                clock_.at -= 60 + below(3 * 86400);
            }
        } else if (kind < 64) {
            auto all = present();
            const int k = std::min<int>(int(all.size()), 1 + below(10));
            if (k > 0) {
                purge(std::vector<WorldJob*>(all.end() - k, all.end()));
                ++clock_.at;
                const auto rest = present();
                nextId_ = rest.empty() ? 1 : rest.back()->id + 1;
                note("the newest " + std::to_string(k) + " go and the ids go back to " + std::to_string(nextId_));
            }
        } else if (kind < 66) {
            // Jobs made and purged before any reading saw them.
            const int gap = pick({1000, 5000, 100000});
            jumps_.emplace_back(nextId_, nextId_ + gap - 1);
            nextId_ += gap;
            note("the ids jump by " + std::to_string(gap) + " to " + std::to_string(nextId_));
        } else if (kind < 71) {
            deleteRows();
        } else if (kind < 76) {
            IppResponder& r = server_.responder();
            // A request not answered in time costs the simulation a real wait: it comes seldom.
            const int how = below(16);
            if (how < 6) {
                note("the next request is closed without an answer");
                r.hangUps = 1;
            } else if (how < 11) {
                note("the next request is answered HTTP 500");
                r.serverErrors = 1;
            } else if (how < 15) {
                note("the next answer stops half way");
                r.hangUpsMidAnswer = 1;
            } else {
                note("the next request is not answered in time");
                r.stalls = 1;
            }
        } else if (kind < 81) {
            stopAt_ = server_.requests() + 1 + below(6);
            keepProcess_ = chance(0.5);
            note("a stop at request " + std::to_string(stopAt_ - server_.requests()) + " of the next reading" +
                 (keepProcess_ ? ", the process goes on" : ", then the service starts again"));
        } else if (kind < 83) {
            note("the service starts again");
            restart();
        } else if (kind < 86) {
            const int cap = many_ ? pick({INT_MAX, 500}) : pick({INT_MAX, 500, 100, 7, 1});
            note("the server's answers hold at most " + std::to_string(cap) + " jobs from now on");
            cap_ = cap;
            server_.answerJobs = cap;
        } else if (kind < 88) {
            server_.namesMissing = !server_.namesMissing;
            note(std::string("a missing job is ") + (server_.namesMissing ? "named" : "not named"));
        } else if (kind < 90) {
            int n = 0;
            for (WorldJob& j : jobs_)
                if (j.withheld) {
                    j.withheld = false;
                    ++n;
                    if (j.onServer)
                        server_.update(j.id, [](ScriptedJob& s) { s.user = "ann"; });
                }
            note("the owners of " + std::to_string(n) + " jobs are shown");
        } else if (kind < 92) {
            busy_ = true;
            note("the database is busy at the next reading");
        } else if (kind < 95) {
            const int what = below(8);
            if (what == 0) {
                note("the scheduler restarts: the reports it held are lost");
                server_.restartScheduler();
                reportsLost();
            } else if (what == 1) {
                note("the scheduler loses its subscriptions");
                server_.dropSubscriptions();
                reportsLost();
            } else if (what == 2) {
                const int most = pick({0, 3, 20, 100, 1000});
                note("the scheduler keeps " + std::to_string(most) + " reports");
                noneShown_ = noneShown_ && most <= 0 && server_.maxEvents <= 0;
                server_.maxEvents = most;
                noReportsSaid_ = noReportsSaid_ && most <= 0;
                // A scheduler reads its settings when it starts: one that keeps none holds none from then on. The
                // reports it held go with that start, and no report of it is kept to show it: a reprint not recorded
                // by then is excused as one made while none is kept.
                if (most == 0) {
                    server_.restartScheduler();
                    const std::set<QString> stored = storedStamps();
                    for (WorldJob& j : jobs_)
                        for (size_t k = 1; k < j.printings.size(); ++k)
                            if (!stored.count(stampKey(j, j.printings[k]))) {
                                if (noReportsSaid_)
                                    j.printings[k].mayMiss = true;
                                else
                                    unsaidNone_.emplace_back(j.serial, j.printings[k].at);
                            }
                }
            } else if (what == 5 || what == 6) {
                // It renumbers its reports from where it saved them, forgets a subscription made less than 30 s
                // before, and counts a job printed again on from its first printing. The log must say what is lost.
                note("the scheduler is killed and started again");
                ++clock_.at; // its start takes a moment, and the next request finds it gone
                server_.killScheduler();
                ++server_.responder().hangUps;
                // A job printed again goes back to its count before its reprints of the last 30 s.
                for (WorldJob& w : jobs_) {
                    if (!w.onServer || w.printings.size() < 2 || clock_.at - w.printings.back().at > 30)
                        continue;
                    int count = 0;
                    for (size_t k = 0; k < w.printings.size(); ++k)
                        if (k == 0 || clock_.at - w.printings[k].at > 30)
                            count = w.totals ? w.printings[k].pages : count + w.printings[k].pages;
                        else {
                            rolledBack_.emplace_back(w.serial, w.printings[k].at);
                            w.printings[k].rolledBack = true;
                        }
                    w.count = count;
                    server_.update(w.id, [&](ScriptedJob& j) { j.impressions = w.count; });
                }
                if (what == 6) {
                    const bool jobEvents = chance(0.5);
                    note(std::string("another client subscribes") + (jobEvents ? " to finished jobs" : ""));
                    if (server_.subscribeOther("someone else", jobEvents) == heldSubscription_ && !jobEvents)
                        takenAt_ = clock_.at;
                }
            } else if (what == 7) {
                reprintDuring_ = true;
                note("a job is printed again during the next reading");
            } else {
                const bool refuse = server_.subscriptionsRefused == 0;
                note(std::string("subscriptions are ") + (refuse ? "refused" : "made again"));
                server_.subscriptionsRefused = refuse ? int(IPP_STATUS_ERROR_NOT_AUTHORIZED) : 0;
            }
        } else {
            const int s = pick({1, 60, 600, 3 * 3600, 2 * 86400});
            note("the clock moves " + std::to_string(s) + " s");
            clock_.at += s;
        }
    }

    // A finished job printed again from the history: at once, or held first; it finishes a minute, hours or days
    // on, or later (released with the held jobs).
    void reprint() {
        std::vector<WorldJob*> done;
        for (WorldJob* j : present())
            if (!j->open)
                done.push_back(j);
        if (done.empty())
            return;
        WorldJob& w = *done[size_t(below(int(done.size())))];
        const bool held = chance(0.3);
        if (!server_.restart(w.id, held))
            return fail("the scheduler would not restart job " + std::to_string(w.id));
        w.reprinted = true;
        w.open = true;
        w.held = held;
        const int when = below(5);
        if (held || when == 4) {
            note("job " + std::to_string(w.id) + " (#" + std::to_string(w.serial) + ") is printed again" +
                 (held ? ", held" : ", waiting"));
            return;
        }
        const int64_t after = pick({60, 3 * 3600, 3 * 86400});
        clock_.at += after;
        note("job " + std::to_string(w.id) + " (#" + std::to_string(w.serial) + ") is printed again " +
             std::to_string(after) + " s on");
        end(w);
    }

    void deleteRows() {
        std::vector<QString> uids;
        for (db::Recordset rs = plog_.query(QStringLiteral("Select UID from PrintJobs")); !rs.eof(); rs.moveNext())
            uids.push_back(rs.getText(0));
        std::shuffle(uids.begin(), uids.end(), rng_);
        uids.resize(std::min<size_t>(uids.size(), size_t(1 + below(8))));
        std::ostringstream s;
        const std::set<QString> stored = storedStamps();
        CupsJobCursor followed;
        CupsJobCursor::parse(cursorText_, followed);
        for (const QString& u : uids) {
            plog_.execute(QStringLiteral("Delete from PrintJobs where UID = '%1'").arg(u));
            const int serial = byPrefix_.value(u.left(9));
            // A printing not recorded yet may bring the job back whole: one that counts and is not stored, or a
            // reprint that printed nothing whose record the readings have yet to read (it finished after the last
            // reading that went through, or its job is followed).
            const WorldJob* w = bySerial(serial);
            const bool pending =
                std::any_of(w->printings.begin(), w->printings.end(),
                            [&](const Printing& p) { return p.counts() && !stored.count(stampKey(*w, p)); }) ||
                (w->printings.size() > 1 && !w->printings.back().counts() &&
                 (w->printings.back().step > lastThrough_ || followed.isFollowed(w->id)));
            deleted_[u] = pending ? -1 : steps_;
            deletedSerials_.insert(serial);
            s << " " << serial;
        }
        note("delete the rows of jobs" + s.str() + " on the maintenance screen");
    }

    void restart() {
        // A service started anew takes the reports from its first look at them.
        reportsUnseen_ = true;
        cups_ = std::make_unique<CupsServer>(server_.server(), limits());
        cups_->takeReprints(QStringLiteral("spoolward PRINTSRV"));
        cups_->setInterruption([this] { return stopWanted(); });
        monitor::JobIntake::Hooks hooks;
        hooks.log = [this](monitor::LogLevel, const QString& text) {
            lines_ << text;
            if (trace_)
                std::printf("    log: %s\n", text.toUtf8().constData());
        };
        hooks.writeMark = [this](int64_t mark) {
            db::Command c(stat_, QStringLiteral("Update Services set JobMark = ? where MName = 'PRINTSRV'"));
            c.bind(0, mark);
            c.execute();
        };
        hooks.writeCursor = [this](const QString& cursor) {
            db::Command c(stat_, QStringLiteral("Update Services set JobCursor = ? where MName = 'PRINTSRV'"));
            c.bind(0, cursor);
            c.execute();
        };
        hooks.stopWanted = [this] { return stopWanted(); };
        hooks.retrievePrinters = [this] {
            if (chance(0.3))
                return false; // the printers could not be listed this time
            plog_.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) select '%1', -1, 1 "
                                         "where not exists (select 1 from PrintCost where PrinterName = '%1')")
                              .arg(QLatin1String(kNewQueue)));
            recorder_->loadPrinters(QStringLiteral("PRINTSRV"), false);
            return true;
        };
        intake_ = std::make_unique<monitor::JobIntake>(*cups_, std::move(hooks));
    }
    static CupsLimits limits() {
        CupsLimits l;
        l.readSeconds = 0.25;
        l.answerBytes = 256 << 10;
        return l;
    }
    bool stopWanted() const { return stopAt_ > 0 && server_.requests() >= stopAt_; }

    // --- One reading, as the service makes it ---

    struct Outcome {
        bool complete = false, stopped = false;
        int requests = 0;
        size_t jobs = 0;
    };

    Outcome reading() {
        Outcome out;
        int64_t mark = 0;
        QString cursorBefore;
        {
            db::Recordset rs =
                stat_.query(QStringLiteral("Select JobMark, JobCursor from Services where MName = 'PRINTSRV'"));
            mark = rs.isNull(0) ? 0 : rs.getInt64(0);
            cursorBefore = rs.isNull(1) ? QString() : rs.getText(1);
        }
        // What finished while the service had no subscription was never reported.
        bool unsubscribed = false;
        {
            CupsJobCursor stored;
            CupsJobCursor::parse(cursorBefore, stored);
            unsubscribed = stored.reports.subscription == 0;
            followedBefore_ = stored.follow;
            if (unsubscribed)
                reportsLost();
        }
        // Another writer (a report, a deletion) holds the database for as long as the reading takes.
        std::unique_ptr<db::Connection> holder;
        if (busy_) {
            holder = std::make_unique<db::Connection>();
            holder->open(plogFile_, db::Mode::ShareDenyNone);
            holder->execute(QStringLiteral("BEGIN IMMEDIATE"));
            busy_ = false;
        }
        // The service's reports begin at its first look at a subscription, in a reading that gets as far as the
        // reports: what finished before may not show it.
        const int64_t lookAt = clock_.at;
        lines_.clear();
        const int before = server_.requests();
        // A finished job printed again at once, after the first answer of the reading.
        WorldJob* during = nullptr;
        if (reprintDuring_) {
            reprintDuring_ = false;
            std::vector<WorldJob*> done;
            for (WorldJob* j : present())
                if (!j->open)
                    done.push_back(j);
            if (!done.empty())
                during = done[size_t(below(int(done.size())))];
        }
        bool reprinted = false;
        if (during) {
            note("job " + std::to_string(during->id) + " (#" + std::to_string(during->serial) +
                 ") is printed again during it");
            server_.afterAnswer = [&](int) {
                if (reprinted || !server_.restart(during->id, false))
                    return;
                reprinted = true;
                during->reprinted = true;
                ++clock_.at;
                end(*during);
                // A reading without a subscription makes one at its end: that report comes before it.
                during->printings.back().mayMiss = during->printings.back().mayMiss || unsubscribed;
            };
        }
        intake_->run(*recorder_, mark, cursorBefore, true);
        server_.afterAnswer = nullptr;
        holder.reset();
        out.requests = server_.requests() - before;
        out.complete = intake_->complete();
        out.jobs = intake_->reading().jobs.size();
        out.stopped = stopWanted() || cups_->interrupted();
        if (reportsUnseen_ && out.complete) {
            noneAfter_ = std::max(noneAfter_, lookAt);
            reportsUnseen_ = false;
        }
        // A reading that ended before it took the reports (or took up a subscription, whose reports the next reading
        // takes) leaves them to a later one, which takes a report of a job it handed over, made within a second of
        // the newest end it read and counting no more than the job did, for that printing: a reprint finished so
        // soon after whose count did not grow may not be recorded.
        int64_t newest = 0;
        for (const CupsJob& j : intake_->reading().jobs)
            newest = std::max(newest, j.finished());
        const std::vector<CupsJobCursor::Unread>& unread = intake_->reading().cursor.reports.unread;
        const bool leftUnread = !unread.empty() && unread.back().until == newest + 1;
        if ((!out.complete || leftUnread) && !intake_->reading().jobs.empty()) {
            for (const CupsJob& j : intake_->reading().jobs)
                if (WorldJob* w = withId(j.id)) {
                    soonAfter_.emplace(w->serial, std::pair<int64_t, int>{newest + 1, j.impressions});
                    // The reports of the printings its record holds are taken for it: one row for them.
                    for (Printing& p : w->printings)
                        p.ownRowLost = p.ownRowLost || p.at <= j.finished();
                }
        }
        stopAt_ = 0;
        if (out.stopped) {
            note("reading: stopped after " + std::to_string(out.requests) + " requests");
            if (!keepProcess_)
                restart();
            checkLog();
            return out;
        }
        {
            db::Recordset rs = stat_.query(QStringLiteral("Select JobCursor from Services where MName = 'PRINTSRV'"));
            cursorText_ = rs.isNull(0) ? QString() : rs.getText(0);
        }
        if (out.complete)
            lastThrough_ = steps_;
        note("reading: " + std::to_string(out.requests) + " requests, " + std::to_string(out.jobs) + " jobs" +
             (out.complete ? "" : ", incomplete") +
             (intake_->reading().startedAgainAt
                  ? ", from job " + std::to_string(intake_->reading().readAgainFrom) + " again"
                  : "") +
             "; " + str(cursorText_.left(160)) + " ..." +
             str(cursorText_.mid(cursorText_.indexOf(QStringLiteral(" followAt="))).left(240)));
        if (trace_ && out.jobs > 0) {
            std::string handed;
            for (const CupsJob& j : intake_->reading().jobs)
                if (handed.size() < 400)
                    handed += " " + std::to_string(j.id) + "@" + std::to_string(j.finished()) + (j.again ? "a" : "") +
                              (j.reported ? "r" : "") + (j.fresh ? "f" : "");
            std::printf("    handed:%s\n", handed.c_str());
        }
        if (trace_) {
            static const QRegularExpression digest(QStringLiteral(":([0-9a-f]{4})[0-9a-f]{12}"));
            std::printf("    cursor: %s\n",
                        QString(cursorText_).replace(digest, QStringLiteral(":\\1")).toUtf8().constData());
        }
        check(out);
        return out;
    }

    // --- The oracle ---

    struct Row {
        QString uid, at;
        int64_t pages = 0;
        int serial = 0;
    };
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (db::Recordset rs = plog_.query(QStringLiteral("Select UID, PDateTimeStamp, PagesPrinted from PrintJobs"));
             !rs.eof(); rs.moveNext())
            out.push_back({rs.getText(0), rs.getText(1), rs.getInt64(2), byPrefix_.value(rs.getText(0).left(9))});
        return out;
    }
    static QString stampKey(int serial, const QString& at) { return QString::number(serial) + QLatin1Char(' ') + at; }
    static QString stampKey(const WorldJob& j, const Printing& p) {
        return stampKey(j.serial, monitor::LocalStampOf(p.at).text);
    }
    std::set<QString> storedStamps() {
        std::set<QString> out;
        for (const Row& r : rows())
            out.insert(stampKey(r.serial, r.at));
        return out;
    }
    WorldJob* bySerial(int serial) {
        return serial >= 1 && serial <= int(jobs_.size()) ? &jobs_[size_t(serial - 1)] : nullptr;
    }
    // The job a log line names by its id: the newest that had the id and is gone from the server, of those a reading
    // saw, not recorded and not named yet where there is one (one made and gone between two readings, or recorded
    // before it went, is none the service would name).
    // A job named gone for a printing of it not recorded (reprinted) has rows of the printings before.
    WorldJob* goneWithId(int id, const std::set<int>& recorded, bool reprinted) {
        const auto it = idHistory_.find(id);
        if (it == idHistory_.end())
            return nullptr;
        WorldJob* newest = nullptr;
        for (auto s = it->second.rbegin(); s != it->second.rend(); ++s) {
            WorldJob* w = bySerial(*s);
            if (w->onServer)
                continue;
            if (w->seen && (reprinted ? !w->namedReprintGone : !w->namedRemoved && !recorded.count(w->serial)))
                return w;
            newest = newest ? newest : w;
        }
        return newest;
    }
    WorldJob* withId(int id) {
        const auto it = idHistory_.find(id);
        return it == idHistory_.end() ? nullptr : bySerial(it->second.back());
    }

    // What the log said of this reading: jobs named removed are never recorded, a job passed over is one whose
    // record cannot be read, lost reports of reprints are said.
    void checkLog() {
        static const QRegularExpression removed(
            QStringLiteral("(removed from the print server before (they printed|they could be read|they could be "
                           "recorded|that printing could be recorded))"
                           ".*\\(job ([0-9, \\-.]+)\\)"));
        static const QRegularExpression passed(QStringLiteral("^Print job (\\d+) on .* cannot be read: "));
        // A printing the service could not charge, said so with the job and its time.
        static const QRegularExpression uncharged(
            QStringLiteral("^Print job (\\d+) on .* was printed again, finished (\\S+), but the print server's page "
                           "count of it did not grow past what is recorded"));
        for (const QString& line : lines_) {
            const QRegularExpressionMatch m = removed.match(line);
            // A long list ends in "...": the jobs gone that it counts past those it lists are named with them. Every
            // job read before is named as a whole where none of them is left.
            std::set<int> recorded;
            if (m.hasMatch() || line.contains(QStringLiteral("nor any job read before it that was looked at")))
                for (const Row& r : rows())
                    recorded.insert(r.serial);
            if ((m.hasMatch() && m.captured(3).endsWith(QStringLiteral("..."))) ||
                line.contains(QStringLiteral("nor any job read before it that was looked at"))) {
                for (WorldJob& w : jobs_)
                    if (!w.onServer && w.seen && !recorded.count(w.serial))
                        w.namedRemoved = true;
            }
            if (m.hasMatch()) {
                for (const QString& item : m.captured(3).split(QStringLiteral(", "))) {
                    if (item == QStringLiteral("..."))
                        continue;
                    const QStringList ends = item.split(QLatin1Char('-'));
                    for (int id = ends.front().toInt(); id <= ends.back().toInt() && id - ends.front().toInt() < 200000;
                         ++id) {
                        // A job printed again is named for a printing not recorded: its rows before stay.
                        const bool reprinted = m.captured(2) == QStringLiteral("that printing could be recorded");
                        if (WorldJob* w = goneWithId(id, recorded, reprinted)) {
                            (reprinted ? w->namedReprintGone : w->namedRemoved) = true;
                            continue;
                        }
                        const bool jumped = std::any_of(jumps_.begin(), jumps_.end(),
                                                        [&](const auto& j) { return id >= j.first && id <= j.second; });
                        if (!jumped)
                            fail("the log names job " + std::to_string(id) +
                                 " removed, which never left: " + str(line));
                    }
                }
            }
            const QRegularExpressionMatch u = uncharged.match(line);
            if (u.hasMatch())
                if (WorldJob* w = withId(u.captured(1).toInt())) {
                    const QDateTime at = QDateTime::fromString(u.captured(2), Qt::ISODate);
                    for (Printing& p : w->printings)
                        p.mayMiss = p.mayMiss || (at.isValid() && p.at == at.toSecsSinceEpoch());
                }
            const QRegularExpressionMatch p = passed.match(line);
            if (p.hasMatch()) {
                const WorldJob* w = withId(p.captured(1).toInt());
                if (!w || !w->unreadable)
                    fail("a job whose record can be read is passed over: " + str(line));
            }
            if (line.contains(QStringLiteral("reports of finished print jobs was made"))) {
                takenAt_ = 0;
                reportsUnseen_ = true;
                noneAfter_ = std::max(noneAfter_, clock_.at);
            }
            if (line.contains(QStringLiteral("report(s) of finished print jobs before they were read")) ||
                line.contains(QStringLiteral("no longer held the subscription")) ||
                line.contains(QStringLiteral("started again and lost the reports")) ||
                line.contains(QStringLiteral("makes no subscription")) ||
                line.contains(QStringLiteral("reports of finished print jobs could not be taken")) ||
                line.contains(QStringLiteral("numbers its reports of finished print jobs again")) ||
                line.contains(QStringLiteral("is another client's")) ||
                line.contains(QStringLiteral("keeps no reports of finished print jobs"))) {
                reportsLost();
                unsaidTaken_.clear();
                // What the kill took from a job's count may be missing, once the log says what happened.
                excuse(rolledBack_);
            }
            if (line.contains(QStringLiteral("keeps no reports of finished print jobs"))) {
                noReportsSaid_ = true;
                noneBelieved_ = true;
                excuse(unsaidNone_);
            }
        }
    }

    // A job's printings and rows, for a failure.
    std::string printingsOf(const WorldJob& w) {
        std::string t = " (printings:";
        for (const Printing& p : w.printings)
            t += " " + str(monitor::LocalStampOf(p.at).text) + " " + std::to_string(p.pages) + "/" +
                 std::to_string(p.state) + (p.mayMiss ? "?" : "");
        t += "; rows:";
        for (const Row& r : rows())
            if (r.serial == w.serial)
                t += " " + str(r.at) + " " + std::to_string(r.pages);
        return t + (w.totals ? "; its printer reports totals)" : ")");
    }

    void check(const Outcome& out) {
        if (out.requests > CupsLimits::kRequests + 1)
            fail("a reading made " + std::to_string(out.requests) + " requests");
        CupsJobCursor back;
        QString why;
        if (!CupsJobCursor::parse(cursorText_, back, &why) || back.text() != cursorText_)
            fail("the cursor written does not read back as written (" + str(why) + "): " + str(cursorText_.left(300)));
        if (const QString f = intake_->reading().cursor.fault(); !f.isEmpty())
            fail("the reading's cursor breaks the rule: " + str(f));
        // A reading with no subscription to bring reprints: one not read yet may never be.
        if (back.reports.subscription == 0)
            reportsLost();
        // A subscription taken up (one of the service's own found on the scheduler) has its reports read from the
        // next reading on: until then the service has not looked at them.
        const int heldBefore = std::exchange(heldSubscription_, back.reports.subscription);
        const bool takenUp = back.reports.subscription != 0 && back.reports.subscription != heldBefore;
        followedNow_ = back.follow;
        for (const CupsJob& j : intake_->reading().jobs)
            if (WorldJob* w = withId(j.id))
                w->seen = true;
        // An id followed before stands for the job it stood for then (seen then), not for one that took its number
        // since.
        for (const int id : back.follow)
            if (WorldJob* w = withId(id); w && !std::binary_search(followedBefore_.begin(), followedBefore_.end(), id))
                w->seen = true;
        const bool saidBefore = noneBelieved_;
        checkLog();
        if (takenUp) {
            reportsUnseen_ = true;
            noneAfter_ = std::max(noneAfter_, clock_.at);
        }
        for (const CupsJob& j : intake_->reading().jobs) {
            // A job handed over that completed after the service's reports began while none were kept shows the
            // service that none are (not one that finished before a subscription this reading made, nor one read
            // while the service has no subscription or has not looked at its reports yet).
            const WorldJob* w = withId(j.id);
            if (!w || reportsUnseen_ || j.again || w->printings.empty())
                continue;
            const Printing& first = w->printings.front();
            noneShown_ = noneShown_ || (back.reports.subscription != 0 && first.whileNone && first.at > noneAfter_);
            // So does one that completed after another client took the service's subscription number.
            takenShown_ = takenShown_ || (takenAt_ > 0 && first.state == IPP_JSTATE_COMPLETED &&
                                          first.at > std::max(takenAt_, noneAfter_));
        }
        if (back.reports.subscription != heldBefore)
            takenAt_ = 0;
        // The service believes the scheduler keeps no reports from the reading that said so until it takes one.
        const std::pair<int, int> taken{back.reports.subscription, back.reports.sequence};
        if (noneBelieved_ && !saidBefore)
            believedAt_ = taken;
        else if (noneBelieved_ && taken != believedAt_)
            noneBelieved_ = false;
        const std::vector<Row> stored = rows();
        std::set<QString> uids, stamps;
        std::map<int, int64_t> pages;
        for (const Row& r : stored) {
            WorldJob* w = bySerial(r.serial);
            if (!w)
                return fail("a row of no job: " + str(r.uid));
            if (!uids.insert(r.uid).second)
                fail("the key " + str(r.uid) + " is stored twice");
            if (!stamps.insert(stampKey(r.serial, r.at)).second)
                fail("a printing of job #" + std::to_string(r.serial) + " at " + str(r.at) + " is recorded twice");
            // A job printed again after all its rows were deleted is recorded whole, as a job of its own: what that
            // printing added cannot be told apart. Nothing else deleted comes back. (A step that deletes prints
            // nothing: a printing of its step came during the reading after it.)
            const auto d = deleted_.find(r.uid);
            if (d != deleted_.end() && std::none_of(w->printings.begin(), w->printings.end(),
                                                    [&](const Printing& p) { return p.step >= d->second; }))
                fail("the deleted row " + str(r.uid) + " of job #" + std::to_string(r.serial) + " came back");
            if (w->namedRemoved)
                fail("job #" + std::to_string(r.serial) + " is recorded, though the log named it removed");
            // Dated at a printing's end; a job first read after it was printed again is one row, dated at its
            // latest end, with what every printing till then counted.
            bool printing = false, counted = false;
            for (const Printing& p : w->printings) {
                counted = counted || p.counts();
                printing = printing || (counted && monitor::LocalStampOf(p.at).text == r.at);
            }
            if (!printing)
                fail("job #" + std::to_string(r.serial) + " is recorded at " + str(r.at) +
                     ", when none of its printings that count had finished");
            pages[r.serial] += r.pages;
        }
        for (const auto& [serial, n] : pages)
            if (n > bySerial(serial)->impressions)
                fail("the rows of job #" + std::to_string(serial) + " count " + std::to_string(n) + " pages of its " +
                     std::to_string(bySerial(serial)->impressions) + printingsOf(*bySerial(serial)));
    }

    // The printings (serial, end) of a list may be missing from now on; the list is done with.
    void excuse(std::vector<std::pair<int, int64_t>>& printings) {
        for (const auto& [serial, at] : printings)
            for (Printing& p : bySerial(serial)->printings)
                p.mayMiss = p.mayMiss || p.at == at;
        printings.clear();
    }

    // No more changes: the readings come to rest within a bounded number, each printing of every job the server
    // lists is recorded once (the rows of a job add up to its impressions), and a reading at rest costs two
    // requests and one per 1,000 open jobs.
    void settle() {
        note("quiet");
        for (WorldJob& j : jobs_)
            if (j.withheld) {
                j.withheld = false;
                if (j.onServer)
                    server_.update(j.id, [](ScriptedJob& s) { s.user = "ann"; });
            }
        IppResponder& r = server_.responder();
        r.hangUps = r.serverErrors = r.stalls = r.hangUpsMidAnswer = 0;
        stopAt_ = 0;
        busy_ = false;
        const auto all = present();
        const int open = int(present(true).size());
        // A server that sends few jobs at once takes a request for each few jobs the readings look at again.
        const int capEff = std::min(cap_, 20);
        const int bound = 20 + 2 * int(all.size()) / capEff + open / 500;
        const int rest = 2 + std::min(10, (open + 999) / 1000);
        int resting = 0;
        for (int i = 0; i < bound && failure_.empty(); ++i) {
            const QString before = cursorText_;
            const Outcome o = reading();
            // At rest the naming of many followed jobs goes round them: only where it stands moves.
            auto still = [](const QString& text) {
                CupsJobCursor c;
                CupsJobCursor::parse(text, c);
                c.followAt = 0;
                return c;
            };
            std::set<int> openIds;
            for (WorldJob* j : present(true))
                openIds.insert(j->id);
            const CupsJobCursor now = still(cursorText_);
            const bool followsOpen =
                std::all_of(now.follow.begin(), now.follow.end(), [&](int id) { return openIds.count(id) > 0; });
            // (The first of two such readings may still be asking again for a record it could not read.)
            if (o.complete && o.jobs == 0 && still(before) == now && followsOpen) {
                if (++resting == 2) {
                    // A scheduler that keeps no reports (or that the log last said keeps none), or a subscription
                    // that has brought none yet, costs a request more: a short answer is no end.
                    if (o.requests > rest + (server_.maxEvents <= 0 || noneBelieved_ || now.reports.sequence == 1))
                        fail("a reading at rest made " + std::to_string(o.requests) + " requests (" +
                             std::to_string(open) + " open jobs)");
                    break;
                }
            } else {
                resting = 0;
            }
        }
        if (!failure_.empty())
            return;
        if (resting < 2)
            return fail("the readings did not come to rest within " + std::to_string(bound));
        // Nothing finished since the scheduler keeps none that could have shown the service that it does.
        if (!noneShown_)
            excuse(unsaidNone_);
        // Nothing finished since another client took the service's subscription number that could have shown it.
        if (!takenShown_)
            excuse(unsaidTaken_);
        std::map<int, int64_t> pages;
        std::map<QString, int64_t> rowPages; // by job and time
        for (const Row& row : rows()) {
            pages[row.serial] += row.pages;
            rowPages[stampKey(row.serial, row.at)] += row.pages;
        }
        // A job that printed and left the scheduler with no row is named in the log.
        for (const WorldJob& j : jobs_) {
            if (j.onServer || !j.seen || j.unreadable || j.namedRemoved || j.namedReprintGone || j.lostWithHistory ||
                j.followedWhenTaken || deletedSerials_.count(j.serial) || pages.count(j.serial))
                continue;
            int printed = 0;
            // (A printing whose report may be lost, as the log said, may leave unseen.)
            for (const Printing& p : j.printings)
                printed += p.counts() && !p.mayMiss ? p.pages : 0;
            if (printed > 0)
                return fail("job " + std::to_string(j.id) + " (#" + std::to_string(j.serial) +
                            ") printed and left with no row, and the log did not name it" + printingsOf(j));
        }
        for (WorldJob* j : all) {
            if (j->open || j->unreadable || deletedSerials_.count(j->serial) || j->printings.empty())
                continue;
            int64_t expected = 0, missable = 0;
            const auto [soonFrom, soonTo] = soonAfter_.equal_range(j->serial);
            // A reprint so soon after a reading cut short that its report may be taken for the printing read.
            auto soon = [&](size_t k) {
                const Printing& p = j->printings[k];
                return k > 0 && std::any_of(soonFrom, soonTo, [&](const auto& s) {
                           return p.at <= s.second.first && (s.second.second < 0 || p.count <= s.second.second);
                       });
            };
            for (size_t k = 0; k < j->printings.size(); ++k) {
                const Printing& p = j->printings[k];
                if (!p.counts())
                    continue;
                expected += p.pages;
                missable += p.mayMiss || soon(k) ? p.pages : 0;
            }
            const int64_t got = pages.count(j->serial) ? pages[j->serial] : 0;
            if (got < expected - missable)
                return fail("job " + std::to_string(j->id) + " (#" + std::to_string(j->serial) + ") printed " +
                            std::to_string(expected) + " pages and is recorded with " + std::to_string(got) +
                            printingsOf(*j));
            // Each printing reported, and not lost on the way, is a row of its own dated at its end, with the pages
            // that printing printed (and those of one before it that lost its own row; less those of one before it
            // whose count a kill took back, which its own row may hold).
            bool clean = true; // every printing before had its own row
            int rolled = 0;    // the pages of the printings before whose count a kill took back
            // (Not for a job at a number an earlier job held: a report under the number may be taken for the one
            // that went, and the two printings make one row. Its pages are checked above.)
            const bool reused = idHistory_.count(j->id) && idHistory_[j->id].front() != j->serial;
            for (size_t k = 0; !reused && k < j->printings.size(); ++k) {
                const Printing& p = j->printings[k];
                const bool own = p.counts() && p.pages > 0 && p.reported && !p.mayMiss && !p.ownRowLost && !soon(k);
                const auto row = rowPages.find(stampKey(j->serial, monitor::LocalStampOf(p.at).text));
                if (own && row == rowPages.end())
                    return fail("printing " + std::to_string(k + 1) + " of job " + std::to_string(j->id) + " (#" +
                                std::to_string(j->serial) + "), reported, has no row of its own" + printingsOf(*j));
                if (own && (clean ? row->second != p.pages : row->second + rolled < p.pages))
                    return fail("printing " + std::to_string(k + 1) + " of job " + std::to_string(j->id) + " (#" +
                                std::to_string(j->serial) + ") printed " + std::to_string(p.pages) +
                                " pages and its row holds " + std::to_string(row->second) + printingsOf(*j));
                clean = clean && (own || (p.counts() && p.pages == 0 && !p.mayMiss) || !p.counts());
                rolled += p.rolledBack ? p.pages : 0;
            }
        }
    }

    ScriptedScheduler& server_;
    db::Connection& plog_;
    db::Connection& stat_;
    QString plogFile_;
    std::mt19937_64 rng_;
    bool trace_;
    bool many_;
    SimClock clock_;
    std::unique_ptr<monitor::JobRecorder> recorder_;
    std::unique_ptr<CupsServer> cups_;
    std::unique_ptr<monitor::JobIntake> intake_;
    std::vector<WorldJob> jobs_;                // by serial
    QHash<QString, int> byPrefix_;              // the first digits of a job's keys, to its serial
    std::map<int, std::vector<int>> idHistory_; // the serials that held each id, oldest first
    // The rows deleted, with the step they were deleted at (-1: a printing of the job was not recorded yet).
    std::map<QString, int> deleted_;
    int steps_ = 0;
    int lastThrough_ = 0; // the step of the last reading that went through
    std::set<int> deletedSerials_;
    // Jobs handed over unreported, to the newest end then and a second, and the count they were read with.
    std::multimap<int, std::pair<int64_t, int>> soonAfter_;
    int nextId_ = 1, serial_ = 0, cap_ = INT_MAX;
    int stopAt_ = 0;
    bool keepProcess_ = false;
    bool busy_ = false;
    bool reprintDuring_ = false;
    bool noReportsSaid_ = false;
    bool noneBelieved_ = false;                       // the log said it keeps none, and no report was taken since
    std::pair<int, int> believedAt_;                  // the subscription and sequence the cursor stood at then
    std::vector<std::pair<int, int64_t>> rolledBack_; // printings (serial, end) whose count a kill took back
    std::vector<std::pair<int, int64_t>> unsaidNone_; // reprints (serial, end) while none was kept, not said yet
    int64_t takenAt_ = 0;     // when another client took the number of the service's subscription, reporting no job
    bool takenShown_ = false; // a first printing completed since that could show it
    std::vector<std::pair<int, int64_t>> unsaidTaken_; // reprints (serial, end) since, not said yet
    int heldSubscription_ = 0;                         // the subscription the cursor last stored holds (0: none)
    bool noneShown_ = false;     // a first printing completed while the scheduler keeps no reports
    int64_t noneAfter_ = 0;      // and after this: what finished by then may lie before the service's reports began
    bool reportsUnseen_ = false; // the service started, or made a subscription, and has not read its reports since
    std::vector<std::pair<int, int>> jumps_; // ids of jobs made and purged unseen
    QString cursorText_;
    std::vector<int> followedBefore_; // the ids the stored cursor followed when the reading began
    std::vector<int> followedNow_;    // and those it follows since the last reading
    QStringList lines_;
    std::ostringstream log_;
    std::string failure_;
};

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
        for (const char* q : kQueues)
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
    QString plogFile;
    db::Connection plog, stat;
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
        const std::string why = Simulation(server, plog, stat, plogFile, uint64_t(seed), one != 0).run();
        if (std::getenv("TV_SIM_SLOW") && st.elapsed() > 200)
            std::printf("seed %lld took %lld ms\n", static_cast<long long>(seed), static_cast<long long>(st.elapsed()));
        if (!why.empty()) {
            ++failed;
            const std::string first = why.substr(0, why.find('\n'));
            std::printf("seed %lld failed: %s\n", static_cast<long long>(seed), first.c_str());
            // The whole story of the first few; every failing seed has its line above.
            if (failed <= 3)
                ADD_FAILURE() << "seed " << seed << ": " << why << "\nreplay: TV_SIM_SEED=" << seed
                              << " build/tests/test_monitor --gtest_filter=CupsSimulation.*";
        }
    }
    EXPECT_EQ(failed, 0);
    std::printf("%lld seeds from %lld in %.1f s, %d failed\n", static_cast<long long>(count),
                static_cast<long long>(first), double(t.elapsed()) / 1000, failed);
}

// The seeds that once found a fault, whatever range a run takes.
TEST_F(CupsSimulation, TheSeedsThatFoundAFaultPass) {
    for (const uint64_t seed :
         {22,      25,       32,       99,       205,      217,      222,      242,     5141,    10404,   15269,
          101182,  110066,   115396,   205186,   220131,   400037,   408125,   417812,  417835,  434106,  465837,
          474284,  480323,   485078,   494845,   1011841,  1017468,  2035631,  5002161, 7004808, 7025134, 8002622,
          8401160, 8401534,  8403038,  8404365,  9073386,  9092263,  9502514,  9604922, 9621189, 9621336, 9640198,
          9641339, 9643833,  9644094,  9645096,  9650342,  9661350,  9664425,  9666557, 9719065, 9806297, 9980224,
          9993437, 10035717, 10066170, 10097827, 10465829, 10482169, 10587901, 10798294})
        EXPECT_EQ(Simulation(server, plog, stat, plogFile, seed, false).run(), "") << "seed " << seed;
}

} // namespace
} // namespace tv
