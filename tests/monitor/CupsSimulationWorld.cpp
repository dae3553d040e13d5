// The simulated world: the print server's jobs and what a scheduler and an administrator do to them, step by step,
// drawn by the seed under its version (CupsSimulation.h).
#include "CupsSimulation.h"

#include <algorithm>
#include <cstdio>

namespace tv::sim {

namespace {

std::string uuidOf(int serial) {
    char b[64];
    std::snprintf(b, sizeof b, "urn:uuid:%08x-0000-4000-8000-000000000000", unsigned(serial));
    return b;
}

} // namespace

std::map<Limit, int64_t>& Excused() {
    static std::map<Limit, int64_t> excused;
    return excused;
}

Simulation::Simulation(ScriptedScheduler& server, db::Connection& plog, db::Connection& stat, const QString& plogFile,
                       uint64_t seed, int version, bool trace)
    : server_(server), plog_(plog), stat_(stat), plogFile_(plogFile), rng_(seed), side_(seed ^ 0x5eed5eed5eedULL),
      version_(version), trace_(trace), many_(seed % 400 == 0) {}

int Simulation::serialOf(const std::string& uuid) {
    return uuid.size() > 17 ? int(std::strtoul(uuid.substr(9, 8).c_str(), nullptr, 16)) : 0;
}

void Simulation::note(const std::string& s) {
    log_ << "  " << s << "\n";
    if (trace_)
        std::printf("%s\n", s.c_str());
}

void Simulation::fail(const std::string& why) {
    if (failure_.empty())
        failure_ = why;
}

std::string Simulation::run() {
    server_.clear();
    server_.afterAnswer = nullptr;
    if (trace_)
        server_.afterAnswer = [this](int) {
            const std::vector<int> ids = server_.lastAnswer();
            std::printf("    answer: %zu jobs%s\n", ids.size(),
                        ids.empty() ? ""
                                    : (" " + std::to_string(ids.front()) + "-" + std::to_string(ids.back())).c_str());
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
    if (failure_.empty())
        for (const WorldJob& j : jobs_)
            for (const Owed& o : Judge(factsOf(j)))
                Excused()[o.limit] += o.limit != Limit::None;
    server_.clock = nullptr;
    server_.afterAnswer = nullptr;
    if (failure_.empty())
        return {};
    return failure_ + "\nsteps:\n" + log_.str();
}

// The key the recorder gives the job's first printing, from what the server tells of it.
QString Simulation::uidOf(const WorldJob& w) const {
    CupsJob j;
    j.id = w.id;
    j.uuid = w.noUuid ? QString() : QString::fromStdString(uuidOf(w.serial));
    j.printerUri = QStringLiteral("ipp://localhost/printers/") + QString::fromStdString(w.queue);
    j.created = w.created;
    return monitor::JobUid(j);
}

WorldJob& Simulation::newJob(bool open) {
    WorldJob w;
    w.id = nextId_++;
    w.serial = ++serial_;
    w.queue = chance(0.03) ? kNewQueue : kQueues[below(3)];
    w.withheld = chance(0.05);
    w.noUuid = chance(0.1);
    w.unreadable = !many_ && chance(0.015);
    w.perPrinting = 1 + below(5);
    if (version_ >= 2)
        w.totals = chance(0.1);
    w.open = open;
    w.held = open && chance(0.5);
    w.created = clock_.at;
    w.uid = uidOf(w);
    byPrefix_[w.uid.left(9)] = w.serial;
    // The service follows a job by its number until it has read what became of it: one gone while it did, whose
    // number another job takes, is that job to the service.
    if (const auto held = idHistory_.find(w.id); held != idHistory_.end()) {
        WorldJob* before = bySerial(held->second.back());
        if (!before->onServer && before->seen && before->followed()) {
            before->followedWhenTaken = true;
            w.reusedWhileFollowed = true;
        }
    }
    idHistory_[w.id].push_back(w.serial);
    jobs_.push_back(w);
    return jobs_.back();
}

ScriptedJob Simulation::scripted(const WorldJob& w, bool oversized) const {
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

// The printing that ends now: whole, cancelled or aborted part way, or before it printed. One in the same second
// as the job's printing before is a reprint issued as soon as that one completed.
Printing Simulation::ending(const WorldJob& w, bool sameSecond) {
    Printing p;
    if (!sameSecond && chance(0.6))
        ++clock_.at;
    // A printing takes its time: a reprint finishes after the printing before it.
    if (!w.printings.empty())
        clock_.at = std::max(clock_.at, w.printings.back().at + (sameSecond ? 0 : 1));
    p.at = clock_.at;
    p.step = steps_;
    p.readingsBefore = readings_;
    p.killsBefore = int(kills_.size());
    p.pages = w.perPrinting;
    const int kind = below(100);
    if (kind >= 85 && !w.totals) {
        p.state = kind >= 93 ? IPP_JSTATE_CANCELED : IPP_JSTATE_ABORTED;
        p.pages = chance(0.5) ? 0 : below(w.perPrinting);
    }
    return p;
}

void Simulation::addJobs(int n, bool open) {
    std::vector<ScriptedJob> add;
    for (int i = 0; i < n; ++i) {
        WorldJob& w = newJob(open);
        if (!open)
            printed(w, ending(w));
        else
            w.counts.push_back({clock_.at, 0});
        add.push_back(scripted(w, chance(0.3)));
    }
    server_.add(add);
}

// A job's printing ended: the scheduler's count is set by a printer's total, else counts on.
void Simulation::printed(WorldJob& w, Printing p) {
    w.impressions += p.pages;
    // A printer that reports its total sets the count when it prints; one that printed nothing leaves it.
    w.count = w.totals ? (p.pages > 0 ? p.pages : w.count) : w.count + p.pages;
    p.count = w.count;
    w.counts.push_back({p.at, w.count});
    w.printings.push_back(p);
}

void Simulation::end(WorldJob& w, bool sameSecond) {
    const Printing p = ending(w, sameSecond);
    w.open = w.held = false;
    printed(w, p);
    if (!server_.end(w.id, p.at, p.state, w.count))
        fail("the scheduler would not end job " + std::to_string(w.id));
}

std::vector<WorldJob*> Simulation::present(bool openOnly) {
    std::vector<WorldJob*> out;
    for (WorldJob& j : jobs_)
        if (j.onServer && (!openOnly || j.open))
            out.push_back(&j);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
    return out;
}

std::vector<WorldJob*> Simulation::finished(bool totalsOnly) {
    std::vector<WorldJob*> out;
    for (WorldJob* j : present())
        if (!j->open && (!totalsOnly || j->totals))
            out.push_back(j);
    return out;
}

void Simulation::purge(const std::vector<WorldJob*>& which) {
    std::vector<int> ids;
    for (WorldJob* j : which) {
        j->onServer = false;
        ids.push_back(j->id);
        // The scheduler cancels an open job before it purges it.
        if (j->open) {
            j->open = j->held = false;
            Printing p;
            p.at = clock_.at;
            p.state = IPP_JSTATE_CANCELED;
            p.step = steps_;
            p.readingsBefore = readings_;
            p.killsBefore = int(kills_.size());
            p.count = j->count;
            j->printings.push_back(p);
        }
    }
    server_.purge(ids);
}

void Simulation::step() {
    ++steps_;
    if (version_ >= 3 && chance(0.15))
        return stepAdded();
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
        nextId_ = 1;
        if (back) {
            clock_.at -= 60 + below(3 * 86400);
            setBacks_.push_back({steps_, kills_.size(), blindStarts_.size()});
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
        busy_ = 1;
        note("the database is busy at the next reading");
    } else if (kind < 95) {
        // Before version 2 the scheduler could neither be killed nor keep no reports.
        const int what = version_ >= 2 ? below(8) : below(5);
        if (what == 0) {
            note("the scheduler restarts: the reports it held are lost");
            restartScheduler();
        } else if (what == 1) {
            note("the scheduler loses its subscriptions");
            dropSubscriptions();
        } else if (what == 2) {
            const int most = version_ >= 2 ? pick({0, 3, 20, 100, 1000}) : pick({3, 20, 100, 1000});
            note("the scheduler keeps " + std::to_string(most) + " reports");
            server_.maxEvents = most;
            reportsSince_ = reportsSince_ && most > 0;
            // A scheduler reads its settings when it starts: one that keeps none holds none from then on.
            if (most == 0)
                restartScheduler();
        } else if (what == 5 || what == 6) {
            kill();
            if (what == 6) {
                const bool jobEvents = chance(0.5);
                note(std::string("another client subscribes") + (jobEvents ? " to finished jobs" : ""));
                server_.subscribeOther("someone else", jobEvents);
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

// The steps version 3 added.
void Simulation::stepAdded() {
    const int what = below(10);
    if (what == 0) {
        note("an administrator cancels the service's subscription");
        cancelOwnSubscriptions();
        totalReprintAfterLoss();
    } else if (what == 1) {
        const std::vector<WorldJob*> done = finished();
        if (done.empty())
            return;
        WorldJob& w = *done[size_t(below(int(done.size())))];
        const int64_t after = pick({60, 600, 3 * 3600});
        clock_.at += after;
        if (reprintNow(w, "printed again " + std::to_string(after) + " s on"))
            reprintNow(w, "printed again once more");
    } else if (what == 2) {
        const std::vector<WorldJob*> done = finished();
        if (!done.empty() && reprintNow(*done[size_t(below(int(done.size())))], "printed again")) {
            note("the service starts again");
            restart();
        }
    } else if (what == 3) {
        reprintOfAnswer_ = true;
        note("a job the next reading's first answer holds is printed again during it");
    } else if (what == 4) {
        busy_ = 2 + below(3);
        note("the database is busy at the next " + std::to_string(busy_) + " readings");
    } else if (what == 5 || what == 6) {
        const std::vector<WorldJob*> done = finished();
        if (done.empty())
            return;
        WorldJob& w = *done[size_t(below(int(done.size())))];
        clock_.at += 60;
        if (!reprintNow(w, "printed again", false, IPP_JSTATE_COMPLETED))
            return;
        if (what == 5)
            reprintNow(w, "printed again as soon as that completed, in the same second", true);
        else
            reprintNow(w, "printed again and cancelled in the same second, before it printed", true,
                       IPP_JSTATE_CANCELED);
    } else if (what == 7) {
        // The service's subscription made again, and the scheduler killed before it saved it: another client that
        // takes job reports gets its number.
        note("an administrator cancels the service's subscription; two readings");
        cancelOwnSubscriptions();
        reading();
        if (failure_.empty())
            reading();
        if (!failure_.empty())
            return;
        clock_.at += 1 + below(20);
        kill();
        note("another client subscribes to finished jobs");
        server_.subscribeOther("someone else", true);
        totalReprintAfterLoss();
    } else if (what == 8) {
        kill();
        totalReprintAfterLoss();
    } else {
        note("the scheduler loses its subscriptions");
        dropSubscriptions();
        totalReprintAfterLoss();
    }
}

// A finished job printed again from the history: at once, or held first; it finishes a minute, hours or days
// on, or later (released with the held jobs).
void Simulation::reprint() {
    const std::vector<WorldJob*> done = finished();
    if (done.empty())
        return;
    WorldJob& w = *done[size_t(below(int(done.size())))];
    const bool held = chance(0.3);
    if (!server_.restart(w.id, held))
        return fail("the scheduler would not restart job " + std::to_string(w.id));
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

bool Simulation::reprintNow(WorldJob& w, const std::string& how, bool sameSecond, int state) {
    if (!server_.restart(w.id, false)) {
        fail("the scheduler would not restart job " + std::to_string(w.id));
        return false;
    }
    Printing p = ending(w, sameSecond);
    if (state == IPP_JSTATE_COMPLETED) {
        p.state = state;
        p.pages = w.perPrinting;
    } else if (state != 0) {
        p.state = state;
        p.pages = 0;
    }
    printed(w, p);
    note("job " + std::to_string(w.id) + " (#" + std::to_string(w.serial) + ") is " + how +
         (p.state == IPP_JSTATE_COMPLETED ? "" : ", ending " + std::to_string(p.state)) + " (" +
         std::to_string(p.pages) + " pages" + (w.totals ? ", its printer reports its total" : "") + ")");
    if (!server_.end(w.id, p.at, p.state, w.count)) {
        fail("the scheduler would not end job " + std::to_string(w.id));
        return false;
    }
    return true;
}

// It saves a job's state half a minute late and its subscriptions when they change: every count goes back half a
// minute, the reports are numbered again from the last save, and a subscription made less than half a minute before
// is forgotten, its number to the next one made.
void Simulation::restartScheduler() {
    server_.restartScheduler();
    // A kill not looked at since shows by this start, which dates it: the kill's own time is gone.
    bool pending = false;
    for (Kill& k : kills_) {
        pending = pending || k.watch != 0;
        k.watch = 0;
    }
    if (pending)
        blindStarts_.push_back(clock_.at);
}

void Simulation::kill() {
    note("the scheduler is killed and started again");
    ++clock_.at; // its start takes a moment, and the next request finds it gone
    const std::vector<ScriptedScheduler::Renumbered> fates = server_.killScheduler();
    ++server_.responder().hangUps;
    // One killed before it, not looked at since, shows as this one: its time is gone.
    for (Kill& before : kills_)
        before.watch = 0;
    Kill k;
    k.at = clock_.at;
    k.readingsBefore = readings_;
    // The service can see it where its own subscription numbers its reports again at or below the last report it
    // took, and the scheduler keeps them.
    for (const ScriptedScheduler::Renumbered& f : fates)
        if (f.instance == lastTaken_ && !f.forgotten && f.from <= takenUpTo_[f.instance] && server_.maxEvents > 0)
            k.watch = f.instance;
    kills_.push_back(k);
    std::string forgot;
    for (const ScriptedScheduler::Renumbered& f : fates)
        if (f.forgotten) {
            forgot += " " + std::to_string(f.id);
            if (f.userData == kServiceTag) {
                losses_.push_back(k.at);
                reportsSince_ = false;
            }
        }
    if (!forgot.empty())
        note("  it forgot subscription" + forgot);
    int back = 0;
    for (WorldJob& w : jobs_) {
        if (!w.onServer)
            continue;
        const int count = KillCounts(w.counts, k.at);
        back += count != w.count;
        w.count = count;
        for (Printing& p : w.printings)
            if (p.kill == 0 && p.at >= k.at - kScriptedUnsavedSeconds && p.at <= k.at)
                p.kill = int(kills_.size());
        if (server_.impressionsOf(w.id) != w.count)
            fail("the scheduler counts " + std::to_string(server_.impressionsOf(w.id)) + " for job " +
                 std::to_string(w.id) + " after the kill, the world " + std::to_string(w.count));
    }
    if (back > 0)
        note("  the counts of " + std::to_string(back) + " jobs go back");
}

// A printer that reports its total prints a job again after the service's subscription was lost.
void Simulation::totalReprintAfterLoss() {
    const std::vector<WorldJob*> done = finished(true);
    if (done.empty() || !chance(0.5))
        return;
    clock_.at += 60;
    reprintNow(*done[size_t(below(int(done.size())))], "printed again");
}

void Simulation::cancelOwnSubscriptions() {
    for (const int id : server_.subscriptions(kServiceTag)) {
        server_.cancelSubscription(id);
        losses_.push_back(clock_.at);
        reportsSince_ = false;
    }
}

void Simulation::dropSubscriptions() {
    if (!server_.subscriptions(kServiceTag).empty()) {
        losses_.push_back(clock_.at);
        reportsSince_ = false;
    }
    server_.dropSubscriptions();
}

void Simulation::deleteRows() {
    std::vector<QString> uids;
    for (db::Recordset rs = plog_.query(QStringLiteral("Select UID from PrintJobs")); !rs.eof(); rs.moveNext())
        uids.push_back(rs.getText(0));
    // Which rows there are follows what the service recorded: from version 3 on they are shuffled apart from the
    // world's draws.
    if (version_ >= 3) {
        const int n = 1 + below(8);
        std::shuffle(uids.begin(), uids.end(), side_);
        uids.resize(std::min<size_t>(uids.size(), size_t(n)));
    } else {
        std::shuffle(uids.begin(), uids.end(), rng_);
        uids.resize(std::min<size_t>(uids.size(), size_t(1 + below(8))));
    }
    std::ostringstream s;
    std::set<QString> stored;
    for (const Row& r : rows())
        stored.insert(stampKey(r.serial, r.at));
    std::set<int> touched;
    for (const QString& u : uids) {
        QString at;
        int64_t pages = 0;
        {
            db::Command c(plog_, QStringLiteral("Select PDateTimeStamp, PagesPrinted from PrintJobs where UID = ?"));
            c.bind(0, u);
            db::Recordset rs = c.query();
            at = rs.eof() ? QString() : rs.getText(0);
            pages = rs.eof() ? 0 : rs.getInt64(1);
        }
        plog_.execute(QStringLiteral("Delete from PrintJobs where UID = '%1'").arg(u));
        const int serial = byPrefix_.value(u.left(9));
        WorldJob* w = bySerial(serial);
        w->deletedPages += pages;
        for (Printing& p : w->printings) {
            p.rowDeleted = p.rowDeleted || monitor::LocalStampOf(p.at).text == at;
            // One recorded already keeps its row as it was; one not recorded yet (or yet to print) is charged its
            // count past the rows left.
            if (stored.count(stampKey(*w, p)))
                p.deletedWhileStored += pages;
        }
        // A printing not recorded yet may bring the job back whole: one that counts and is not stored, or a
        // reprint that printed nothing whose record the readings have yet to read (no answer carried it yet, or
        // the service follows the job).
        const bool pending =
            std::any_of(w->printings.begin(), w->printings.end(),
                        [&](const Printing& p) { return p.counts() && !stored.count(stampKey(*w, p)); }) ||
            (w->printings.size() > 1 && !w->printings.back().counts() &&
             (w->carriedEnding < int(w->printings.size()) || w->followed()));
        deleted_[u] = pending ? -1 : steps_;
        touched.insert(serial);
        s << " " << serial;
    }
    for (const Row& r : rows())
        touched.erase(r.serial);
    for (const int serial : touched)
        bySerial(serial)->allDeleted = true;
    note("delete the rows of jobs" + s.str() + " on the maintenance screen");
}

void Simulation::restart() {
    cups_ = std::make_unique<CupsServer>(server_.server(), limits());
    cups_->takeReprints(QString::fromLatin1(kServiceTag));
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
        if (std::bernoulli_distribution(0.3)(follows())) {
            heldUp_ = true;
            return false; // the printers could not be listed this time
        }
        plog_.execute(QStringLiteral("Insert into PrintCost (PrinterName, Monitored, POrder) select '%1', -1, 1 "
                                     "where not exists (select 1 from PrintCost where PrinterName = '%1')")
                          .arg(QLatin1String(kNewQueue)));
        recorder_->loadPrinters(QStringLiteral("PRINTSRV"), false);
        return true;
    };
    intake_ = std::make_unique<monitor::JobIntake>(*cups_, std::move(hooks));
}

CupsLimits Simulation::limits() {
    CupsLimits l;
    l.readSeconds = 0.25;
    l.answerBytes = 256 << 10;
    return l;
}

} // namespace tv::sim
