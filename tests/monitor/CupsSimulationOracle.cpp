// One reading as the service makes it, and the oracle: what the scheduler told the service, what the service
// recorded and logged, judged by the world after every reading and once the server is quiet.
#include "CupsSimulation.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace tv::sim {

Simulation::Outcome Simulation::reading() {
    Outcome out;
    ++readings_;
    int64_t mark = 0;
    QString cursorBefore;
    {
        db::Recordset rs =
            stat_.query(QStringLiteral("Select JobMark, JobCursor from Services where MName = 'PRINTSRV'"));
        mark = rs.isNull(0) ? 0 : rs.getInt64(0);
        cursorBefore = rs.isNull(1) ? QString() : rs.getText(1);
    }
    // Another writer (a report, a deletion) holds the database for as long as the reading takes.
    std::unique_ptr<db::Connection> holder;
    heldUp_ = busy_ > 0;
    if (busy_ > 0) {
        holder = std::make_unique<db::Connection>();
        holder->open(plogFile_, db::Mode::ShareDenyNone);
        holder->execute(QStringLiteral("BEGIN IMMEDIATE"));
        --busy_;
    }
    lines_.clear();
    const int before = server_.requests();
    // A finished job printed again at once, after the first answer of the reading: any job, or one that answer held.
    WorldJob* during = nullptr;
    if (reprintDuring_) {
        reprintDuring_ = false;
        const std::vector<WorldJob*> done = finished();
        if (!done.empty())
            during = done[size_t(below(int(done.size())))];
    }
    const bool ofAnswer = std::exchange(reprintOfAnswer_, false);
    const std::function<void(int)> traced = server_.afterAnswer;
    bool reprinted = false;
    if (during)
        note("job " + std::to_string(during->id) + " (#" + std::to_string(during->serial) +
             ") is printed again during it");
    if (during || ofAnswer)
        server_.afterAnswer = [&](int n) {
            if (traced)
                traced(n);
            if (reprinted)
                return;
            WorldJob* w = during;
            if (ofAnswer) {
                std::vector<WorldJob*> held;
                for (const int id : server_.lastAnswer())
                    if (WorldJob* j = withId(id); j && j->onServer && !j->open)
                        held.push_back(j);
                if (held.empty())
                    return;
                w = held[size_t(belowFollowing(int(held.size())))];
            }
            reprinted = true;
            if (!server_.restart(w->id, false))
                return;
            ++clock_.at;
            end(*w);
            if (ofAnswer)
                note("  job " + std::to_string(w->id) + " (#" + std::to_string(w->serial) +
                     ") of that answer is printed again");
        };
    intake_->run(*recorder_, mark, cursorBefore, true);
    server_.afterAnswer = traced;
    holder.reset();
    out.requests = server_.requests() - before;
    out.complete = intake_->complete();
    out.jobs = intake_->reading().jobs.size();
    out.stopped = stopWanted() || cups_->interrupted();
    takeTold(out.stopped, before);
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
    note("reading " + std::to_string(readings_) + ": " + std::to_string(out.requests) + " requests, " +
         std::to_string(out.jobs) + " jobs" + (out.complete ? "" : ", incomplete") +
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

// A stopped reading stores nothing of what it read: the next reading asks again. What another reading was told in
// answers that went out whole (and not refused for their size) it could know; the reports only where it went on
// after them: a request that failed after them, or the reading's bound of requests reached, ends it before it takes
// them (they are asked for again).
void Simulation::takeTold(bool stopped, int before) {
    const std::vector<ScriptedScheduler::Told> told = server_.takeTold();
    for (const ScriptedScheduler::Told& t : told) {
        reportsSince_ = reportsSince_ && t.subscribed == 0;
        if (stopped && t.subscribed > 0)
            takenUpInstances_.insert(t.subscribed);
    }
    if (stopped)
        return;
    const int64_t newestBefore = newestCarried_;
    const int r = readings_;
    const int failed = server_.responder().failedAt;
    const bool bound = server_.requests() - before >= CupsLimits::kRequests;
    bool took = false, made = false;
    ReadWithoutReports read;
    read.reading = r;
    std::string seen;
    // Recording stops at a job whose owner is withheld, read now or kept from before: what ended from then on waits
    // (the jobs are recorded in the order they ended). A busy database holds up all of it.
    int64_t heldFrom = heldUp_ ? 0 : INT64_MAX;
    for (const ScriptedScheduler::Told& t : told)
        for (const ScriptedScheduler::Carried& c : t.jobs)
            if (const WorldJob* w = bySerial(serialOf(c.uuid)); w && w->withheld && c.finished > 0) {
                // Its first printing read waits as long as it is withheld: it holds up what ended from then on.
                const auto [h, made] = withheldRead_.try_emplace(w->serial, c.finished);
                h->second = std::min(h->second, c.finished);
            }
    for (auto h = withheldRead_.begin(); h != withheldRead_.end();)
        if (const WorldJob* w = bySerial(h->first); !w->withheld || !w->onServer) {
            h = withheldRead_.erase(h);
        } else {
            heldFrom = std::min(heldFrom, h->second);
            ++h;
        }
    heldUp_ = heldFrom != INT64_MAX;
    std::set<int> carriedNow;
    for (const ScriptedScheduler::Told& t : told) {
        if (t.bytes >= limits().answerBytes)
            continue;
        made = made || t.subscribed > 0;
        const bool whole = t.asked > 0 && !(failed > before && failed > t.request);
        if (whole && bound)
            for (const size_t i : t.reports)
                if (WorldJob* w = bySerial(serialOf(server_.report(i).uuid)))
                    w->reportTold = true;
        if (whole && !bound) {
            // The reports of another client's subscription under the service's number tell of printings all the
            // same: the service takes them as it finds the subscription not its own.
            const bool ours = t.askedUserData == kServiceTag;
            if (ours) {
                took = true;
                lastTaken_ = t.asked;
                // The service's first look at its subscription after a kill shows the kill, where it can; it knows
                // when only by the report of the start (asked for again from the first where the numbers went
                // back). Without it the kill lies in a span (limit 6).
                const bool startShown = std::any_of(told.begin(), told.end(), [&](const ScriptedScheduler::Told& u) {
                    return u.asked == t.asked && u.started && u.bytes < limits().answerBytes;
                });
                for (Kill& k : kills_)
                    if (k.watch == t.asked) {
                        k.seen = server_.maxEvents > 0 && startShown;
                        k.watch = 0;
                    }
            }
            for (const size_t i : t.reports) {
                const ScriptedScheduler::Report rep = server_.report(i);
                WorldJob* w = bySerial(serialOf(rep.uuid));
                if (!w || rep.ending < 1 || rep.ending > int(w->printings.size())) {
                    if (!ours)
                        continue;
                    return fail("the scheduler reported ending " + std::to_string(rep.ending) + " of job " +
                                std::to_string(rep.job) + ", which the world does not have");
                }
                Printing& p = w->printings[size_t(rep.ending - 1)];
                // A subscription the cursor knows nothing of holds the reports of printings recorded before: those
                // that ended by the newest end read are no reprints to it (limit 4).
                if (ours && !p.seen && takenUpInstances_.count(rep.instance) && w->seen && p.at <= newestBefore)
                    p.takenUp = true;
                p.reported = p.reported ? p.reported : r;
                p.seen = p.seen ? p.seen : r;
                w->seen = took = true;
                if (!ours)
                    continue;
                takenUpTo_[rep.instance] = std::max(takenUpTo_[rep.instance], rep.sequence);
                reportsSince_ = true;
                if (trace_)
                    seen += " r" + std::to_string(rep.job) + "." + std::to_string(rep.ending);
            }
        }
        for (const ScriptedScheduler::Carried& c : t.jobs) {
            WorldJob* w = bySerial(serialOf(c.uuid));
            if (!w || c.ending > int(w->printings.size()))
                return fail("the scheduler listed ending " + std::to_string(c.ending) + " of job " +
                            std::to_string(c.job) + ", which the world does not have");
            const bool shows = w->followed();
            w->seen = true;
            // A reading held up leaves unrecorded what it read new of the job; a printing recorded before stays so.
            w->carriedHeldUp =
                heldUp_ && (c.finished == 0 || c.finished >= heldFrom) &&
                (w->carriedHeldUp || c.ending != w->carriedEnding || (c.finished == 0) != w->carriedOpen);
            carriedNow.insert(w->serial);
            if (w->carriedHeldUp)
                heldUpJobs_[w->serial] = c.finished;
            else
                heldUpJobs_.erase(w->serial);
            w->carriedEnding = c.ending;
            w->carriedOpen = c.finished == 0;
            if (c.finished == 0 || c.ending == 0)
                continue;
            Printing& p = w->printings[size_t(c.ending - 1)];
            if (shows)
                p.seen = p.seen ? p.seen : r;
            read.newest = std::max(read.newest, c.finished);
            newestCarried_ = std::max(newestCarried_, c.finished);
            read.jobs[w->serial] = {c.ending, c.impressions};
        }
    }
    // What a held-up reading read and kept, a later one records once nothing holds it up there: one that reads the
    // jobs it follows (not one that failed or reached its bound of requests before it asked for them all).
    const bool readFollowed = !(failed > before) && !bound;
    for (auto h = heldUpJobs_.begin(); h != heldUpJobs_.end();)
        if (readFollowed && !carriedNow.count(h->first) && h->second > 0 && h->second < heldFrom) {
            bySerial(h->first)->carriedHeldUp = false;
            h = heldUpJobs_.erase(h);
        } else {
            ++h;
        }
    // (One without a subscription of its own has no report to take for a printing it read.)
    if (took)
        tookReports_.insert(r);
    else if (!made && !read.jobs.empty() && !server_.subscriptions(kServiceTag).empty())
        withoutReports_.push_back(std::move(read));
    if (trace_ && !seen.empty())
        std::printf("    reports taken:%s\n", seen.c_str());
}

std::vector<Simulation::Row> Simulation::rows() {
    std::vector<Row> out;
    for (db::Recordset rs = plog_.query(QStringLiteral("Select UID, PDateTimeStamp, PagesPrinted from PrintJobs"));
         !rs.eof(); rs.moveNext())
        out.push_back({rs.getText(0), rs.getText(1), rs.getInt64(2), byPrefix_.value(rs.getText(0).left(9))});
    return out;
}

QString Simulation::stampKey(int serial, const QString& at) {
    return QString::number(serial) + QLatin1Char(' ') + at;
}

QString Simulation::stampKey(const WorldJob& j, const Printing& p) {
    return stampKey(j.serial, monitor::LocalStampOf(p.at).text);
}

WorldJob* Simulation::bySerial(int serial) {
    return serial >= 1 && serial <= int(jobs_.size()) ? &jobs_[size_t(serial - 1)] : nullptr;
}

// The job a log line names by its id: the newest that had the id and is gone from the server, of those the
// service saw, not recorded and not named yet where there is one (one made and gone between two readings, or
// recorded before it went, is none the service would name). A job named gone for a printing of it not recorded
// (reprinted) has rows of the printings before.
WorldJob* Simulation::goneWithId(int id, const std::set<int>& recorded, bool reprinted) {
    const auto it = idHistory_.find(id);
    if (it == idHistory_.end())
        return nullptr;
    WorldJob* newest = nullptr;
    for (auto s = it->second.rbegin(); s != it->second.rend(); ++s) {
        WorldJob* w = bySerial(*s);
        if (w->onServer)
            continue;
        if ((w->seen || w->reportTold) &&
            (reprinted ? !w->namedReprintGone : !w->namedRemoved && !recorded.count(w->serial)))
            return w;
        newest = newest ? newest : w;
    }
    return newest;
}

WorldJob* Simulation::withId(int id) {
    const auto it = idHistory_.find(id);
    return it == idHistory_.end() ? nullptr : bySerial(it->second.back());
}

// What the log said of this reading: jobs named removed are never recorded, a job passed over is one whose record
// cannot be read, and a printing named charged nothing is one the world lets go uncharged (judged at the end).
void Simulation::checkLog() {
    static const QRegularExpression removed(
        QStringLiteral("(removed from the print server before (they printed|they could be read|they could be "
                       "recorded|that printing could be recorded))"
                       ".*\\(job ([0-9, \\-.]+)\\)"));
    static const QRegularExpression passed(QStringLiteral("^Print job (\\d+) on .* cannot be read: "));
    // A printing the service says it could not charge, with the job and its time.
    static const QRegularExpression uncharged(
        QStringLiteral("^Print job (\\d+) on .* finished (\\S+?),.*(no row is recorded|charged nothing|not charged)"));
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
        // The numbers the list names, in order; a range past a jump of the numbers is taken at the numbers jobs held.
        std::vector<int> ids;
        if (m.hasMatch())
            for (const QString& item : m.captured(3).split(QStringLiteral(", "))) {
                if (item == QStringLiteral("..."))
                    continue;
                const QStringList ends = item.split(QLatin1Char('-'));
                const int lo = ends.front().toInt(), hi = ends.back().toInt();
                if (hi - lo < 200000)
                    for (int id = lo; id <= hi; ++id)
                        ids.push_back(id);
                else
                    for (auto h = idHistory_.lower_bound(lo); h != idHistory_.end() && h->first <= hi; ++h)
                        ids.push_back(h->first);
            }
        // The list is in order: the numbers it counts past those it lists are the next gone above its last, read
        // or not.
        static const QRegularExpression counted(QStringLiteral("^(\\d+) print job\\(s\\)"));
        if (const QRegularExpressionMatch c = counted.match(line);
            c.hasMatch() && m.hasMatch() && m.captured(3).endsWith(QStringLiteral("..."))) {
            const int last = ids.empty() ? 0 : ids.back();
            std::set<int> above;
            for (const WorldJob& w : jobs_)
                if (!w.onServer && w.id > last && !recorded.count(w.serial))
                    above.insert(w.id);
            int unlisted = c.captured(1).toInt() - int(ids.size());
            for (auto id = above.begin(); id != above.end() && unlisted-- > 0; ++id)
                for (WorldJob& w : jobs_)
                    if (!w.onServer && w.id == *id && !recorded.count(w.serial))
                        w.namedRemoved = true;
        }
        if (m.hasMatch()) {
            // A job printed again is named for a printing not recorded: its rows before stay.
            const bool reprinted = m.captured(2) == QStringLiteral("that printing could be recorded");
            for (const int id : ids) {
                if (WorldJob* w = goneWithId(id, recorded, reprinted)) {
                    // One recorded before is named for a printing not recorded (a report made before the job
                    // now at its number was created names that number removed before it could be read).
                    (reprinted || recorded.count(w->serial) ? w->namedReprintGone : w->namedRemoved) = true;
                    // The log names numbers: every job gone unrecorded that held this one is named with it
                    // (also where the service took a first printing for one printed again: a number reused).
                    // So is every job gone that held it with a printing not recorded, where the line names
                    // printings of jobs printed again.
                    for (const int serial : idHistory_[id])
                        if (WorldJob* other = bySerial(serial);
                            !other->onServer && (other->seen || other->reportTold)) {
                            if (!recorded.count(serial))
                                other->namedRemoved = true;
                            if (reprinted)
                                other->namedReprintGone = true;
                        }
                    continue;
                }
                const bool jumped = std::any_of(jumps_.begin(), jumps_.end(),
                                                [&](const auto& j) { return id >= j.first && id <= j.second; });
                if (!jumped)
                    fail("the log names job " + std::to_string(id) + " removed, which never left: " + str(line));
            }
        }
        if (const QRegularExpressionMatch u = uncharged.match(line); u.hasMatch()) {
            const QDateTime at = QDateTime::fromString(u.captured(2), Qt::ISODate);
            int serial = 0;
            if (const auto held = idHistory_.find(u.captured(1).toInt()); held != idHistory_.end() && at.isValid())
                for (const int s : held->second)
                    for (const Printing& p : bySerial(s)->printings)
                        serial = p.at == at.toSecsSinceEpoch() ? s : serial;
            if (serial == 0)
                fail("the log names a printing charged nothing that the world never made: " + str(line));
            else
                uncharged_.emplace_back(serial, at.toSecsSinceEpoch());
        }
        const QRegularExpressionMatch p = passed.match(line);
        if (p.hasMatch()) {
            const WorldJob* w = withId(p.captured(1).toInt());
            if (!w || !w->unreadable)
                fail("a job whose record can be read is passed over: " + str(line));
        }
    }
}

// A job's printings, what the scheduler told of each, what the service owes it, and the job's rows, for a failure.
std::string Simulation::printingsOf(const WorldJob& w) {
    std::string t = " (printings:";
    const std::vector<Owed> owed = Judge(factsOf(w));
    for (size_t k = 0; k < w.printings.size(); ++k) {
        const Printing& p = w.printings[k];
        t += " " + str(monitor::LocalStampOf(p.at).text) + " " + std::to_string(p.pages) + "/" +
             std::to_string(p.state) + " count " + std::to_string(p.count);
        if (p.seen)
            t += " seen@" + std::to_string(p.seen) + (p.reported ? " reported@" + std::to_string(p.reported) : "");
        if (p.kill)
            t += " kill" + std::to_string(p.kill) + (kills_[size_t(p.kill - 1)].seen ? "(seen)" : "(unseen)");
        // What went before it since the printing before.
        const int64_t since = k > 0 ? w.printings[k - 1].at : 0;
        for (int n = k > 0 ? w.printings[k - 1].killsBefore : 0; n < p.killsBefore; ++n)
            t += " after-kill" + std::to_string(n + 1);
        if (std::any_of(losses_.begin(), losses_.end(), [&](int64_t at) { return at > since && at <= p.at; }))
            t += " after-loss";
        if (owed[k].limit != Limit::None)
            t += " [" + std::string(LimitName(owed[k].limit)) + "]";
        t += ";";
    }
    t += " rows:";
    for (const Row& r : rows())
        if (r.serial == w.serial)
            t += " " + str(r.at) + " " + std::to_string(r.pages);
    t += "; kills " + std::to_string(kills_.size()) + ", losses " + std::to_string(losses_.size());
    // The job that held its number before.
    if (const auto held = idHistory_.find(w.id); held != idHistory_.end())
        for (size_t n = 1; n < held->second.size(); ++n)
            if (held->second[n] == w.serial) {
                const WorldJob& b = *bySerial(held->second[n - 1]);
                t += "; its number held before by #" + std::to_string(b.serial) + (b.seen ? " (seen" : " (unseen") +
                     ", last read " + (b.carriedOpen ? "open" : "with ending " + std::to_string(b.carriedEnding)) +
                     " of " + std::to_string(b.printings.size()) + (w.reusedWhileFollowed ? ", followed)" : ")");
            }
    return t + (w.totals ? "; its printer reports totals)" : ")");
}

void Simulation::check(const Outcome& out) {
    if (out.requests > CupsLimits::kRequests + 1)
        fail("a reading made " + std::to_string(out.requests) + " requests");
    CupsJobCursor back;
    QString why;
    if (!CupsJobCursor::parse(cursorText_, back, &why) || back.text() != cursorText_)
        fail("the cursor written does not read back as written (" + str(why) + "): " + str(cursorText_.left(300)));
    if (const QString f = intake_->reading().cursor.fault(); !f.isEmpty())
        fail("the reading's cursor breaks the rule: " + str(f));
    checkLog();
    std::set<QString> uids;
    std::map<QString, int> atStamp;
    std::map<int, int64_t> pages;
    for (const Row& r : rows()) {
        WorldJob* w = bySerial(r.serial);
        if (!w)
            return fail("a row of no job: " + str(r.uid));
        if (!uids.insert(r.uid).second)
            fail("the key " + str(r.uid) + " is stored twice");
        // Two printings that end in one second are two rows; no more.
        const int inSecond = int(std::count_if(w->printings.begin(), w->printings.end(), [&](const Printing& p) {
            return p.counts() && monitor::LocalStampOf(p.at).text == r.at;
        }));
        if (++atStamp[stampKey(r.serial, r.at)] > std::max(1, inSecond))
            fail("a printing of job #" + std::to_string(r.serial) + " at " + str(r.at) + " is recorded twice" +
                 printingsOf(*w));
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
    for (const auto& [serial, n] : pages) {
        // A printing after a kill the service could not see, or after rows were deleted, may count earlier printings
        // again (limits 3 and 8).
        int64_t recount = 0;
        for (const Owed& o : Judge(factsOf(*bySerial(serial))))
            recount += o.recount;
        if (n > bySerial(serial)->impressions + recount)
            fail("the rows of job #" + std::to_string(serial) + " count " + std::to_string(n) + " pages of its " +
                 std::to_string(bySerial(serial)->impressions) + printingsOf(*bySerial(serial)));
    }
}

// Whether no reading after `from` and before `to` took the reports.
bool Simulation::noReportsTakenBetween(int from, int to) const {
    const auto between = tookReports_.upper_bound(from);
    return between == tookReports_.end() || *between >= to;
}

// The first reading that took no reports and read a later printing of the job the newest, where the printing's own
// report came only after it and no reading between took the reports (limit 9: that reading's printing counted it,
// and its report is taken for the printing read); 0 none.
int Simulation::laterReadUnreported(const WorldJob& j, size_t k) const {
    const Printing& p = j.printings[k];
    if (p.reported == 0)
        return 0;
    for (const ReadWithoutReports& w : withoutReports_) {
        const auto read = w.jobs.find(j.serial);
        if (read == w.jobs.end() || read->second.first <= int(k) + 1 || w.reading >= p.reported)
            continue;
        if (noReportsTakenBetween(w.reading, p.reported))
            return w.reading;
    }
    return 0;
}

// Whether the printing's report is taken for the late report of the printing a reading that took no reports read
// (limit 2): that reading read the job with an earlier printing the newest, the printing ended by the second
// after the newest end that reading read, counting no more than the job did then, and no reading between took the
// reports (which ends the second's watch).
bool Simulation::lateReport(const WorldJob& j, size_t k) const {
    const Printing& p = j.printings[k];
    if (k == 0 || p.reported == 0)
        return false;
    for (const ReadWithoutReports& w : withoutReports_) {
        const auto read = w.jobs.find(j.serial);
        if (read == w.jobs.end() || read->second.first >= int(k) + 1 || w.reading > p.readingsBefore ||
            w.reading >= p.reported || p.at > w.newest + 1 || p.count > read->second.second)
            continue;
        if (noReportsTakenBetween(w.reading, p.reported))
            return true;
    }
    return false;
}

std::vector<PrintingFacts> Simulation::factsOf(const WorldJob& j) {
    std::vector<PrintingFacts> out(j.printings.size());
    int laterSeen = 0;
    for (size_t k = j.printings.size(); k-- > 0;) {
        const Printing& p = j.printings[k];
        PrintingFacts& f = out[k];
        f.pages = p.pages;
        f.counts = p.counts();
        f.totals = j.totals;
        f.seen = p.seen;
        f.laterSeen = laterSeen;
        if (const int read = laterReadUnreported(j, k); read > 0)
            f.laterSeen = f.laterSeen == 0 ? read : std::min(f.laterSeen, read);
        if (p.seen > 0)
            laterSeen = laterSeen == 0 ? p.seen : std::min(laterSeen, p.seen);
        f.lateReport = lateReport(j, k);
        if (p.kill > 0) {
            // Unseen before the kill, it went with the count, unless a later printing of its job was seen before
            // the kill: that one's count held its pages then.
            const Kill& kill = kills_[size_t(p.kill - 1)];
            const bool seenBefore = p.seen > 0 && p.seen <= kill.readingsBefore;
            const bool laterBefore =
                std::any_of(j.printings.begin() + std::ptrdiff_t(k) + 1, j.printings.end(),
                            [&](const Printing& q) { return q.seen > 0 && q.seen <= kill.readingsBefore; });
            f.lostInKill = !seenBefore && !laterBefore;
            f.lostUnseen = f.lostInKill && !kill.seen && !j.totals;
            f.rolledUnseen = (seenBefore || laterBefore) && !kill.seen && !j.totals;
            f.rolledSeen = (seenBefore || laterBefore) && kill.seen && !j.totals;
            // A first printing whose count went to nothing, read after the kill, is a job that came without a page
            // count: charged one page.
            f.readWithoutCount = f.lostInKill && k == 0 && p.seen > 0;
        }
        // A printing after a kill the service could not see as one that took pages from the job's count counts
        // less (not on a printer that reports its total: its count is its own pages).
        for (size_t e = 0; e < k && !j.totals; ++e) {
            const int by = j.printings[e].kill;
            f.afterUnseenKill = f.afterUnseenKill || (by > 0 && by <= p.killsBefore && !kills_[size_t(by - 1)].seen);
            f.afterSeenKill = f.afterSeenKill || (by > 0 && by <= p.killsBefore && kills_[size_t(by - 1)].seen);
            // So does one after a start that dated such a kill, where an earlier printing ended in the half minute
            // before it: the service takes that one's pages for taken back.
            for (const int64_t start : blindStarts_)
                f.afterUnseenKill =
                    f.afterUnseenKill ||
                    (p.at > start && j.printings[e].at >= start - kCupsUnsavedSeconds && j.printings[e].at <= start);
        }
        f.firstOfReused = k == 0 && j.reusedWhileFollowed && j.printings.size() >= 2;
        // Where the service dates a kill by a later start, a printing in the half minute before that start is taken
        // for one the kill took back.
        for (const int64_t start : blindStarts_)
            f.killDated =
                f.killDated || (k > 0 && p.at >= start - kCupsUnsavedSeconds && p.at < start && p.reported == 0);
        // The service dates a known stop by the scheduler's start after it, on the clock of then.
        for (const SetBack& b : setBacks_) {
            if (b.step >= p.step)
                continue;
            auto near = [&](int64_t stop) { return p.at >= stop - kCupsUnsavedSeconds && p.at <= stop + 1; };
            for (size_t i = 0; i < b.kills; ++i)
                f.clockSetBack = f.clockSetBack || near(kills_[i].at);
            for (size_t i = 0; i < b.starts; ++i)
                f.clockSetBack = f.clockSetBack || near(blindStarts_[i]);
        }
        // Its report, in the second after a printing read from the record that no report told of, with that count,
        // is taken for that printing's.
        if (k > 0 && p.reported > 0) {
            const Printing& q = j.printings[k - 1];
            f.unreportedBefore =
                q.reported == 0 && q.seen > 0 && p.at >= q.at && p.at <= q.at + 1 && p.count == q.count;
        }
        f.rowDeleted = p.rowDeleted;
        f.takenUp = p.takenUp;
        f.afterAllDeleted = j.allDeleted && !p.rowDeleted;
        f.deletedBefore = j.deletedPages - p.deletedWhileStored;
    }
    return out;
}

// Each printing the world made is owed its row and its pages, unless a limit holds (CupsSimLimits.h).
void Simulation::checkOwed(const WorldJob& j, const std::map<QString, std::vector<int64_t>>& rowsAt, int64_t got) {
    const std::vector<Owed> owed = Judge(factsOf(j));
    int64_t printed = 0, missable = 0;
    for (size_t k = 0; k < j.printings.size(); ++k) {
        printed += j.printings[k].counts() ? j.printings[k].pages : 0;
        missable += owed[k].missable;
    }
    const std::string job = "job " + std::to_string(j.id) + " (#" + std::to_string(j.serial) + ")";
    if (got < printed - missable)
        return fail(job + " printed " + std::to_string(printed) + " pages and is recorded with " + std::to_string(got) +
                    ", of which the world lets " + std::to_string(missable) + " go" + printingsOf(j));
    // The printings owed a row of their own, by the second they ended in.
    std::map<QString, std::vector<size_t>> bySecond;
    for (size_t k = 0; k < j.printings.size(); ++k)
        if (j.printings[k].counts())
            bySecond[stampKey(j, j.printings[k])].push_back(k);
    for (const auto& [stamp, printings] : bySecond) {
        int64_t least = 0, most = 0;
        int rowsOwed = 0;
        for (const size_t k : printings) {
            // (One that may be charged nothing may have no row.)
            rowsOwed += owed[k].ownRow && owed[k].least > 0;
            least += owed[k].ownRow ? owed[k].least : 0;
            most += owed[k].ownRow ? owed[k].most : j.printings[k].pages;
        }
        const auto found = rowsAt.find(stamp);
        const std::vector<int64_t> none;
        const std::vector<int64_t>& held = found == rowsAt.end() ? none : found->second;
        int64_t sum = 0;
        for (const int64_t n : held)
            sum += n;
        const size_t k = printings.front();
        const std::string which = "printing " + std::to_string(k + 1) + " of " + job;
        if (int(held.size()) < rowsOwed)
            return fail(which +
                        (printings.size() > 1 ? " (one of " + std::to_string(printings.size()) + " in a second)"
                                              : std::string()) +
                        " has no row of its own" + printingsOf(j));
        if (rowsOwed > 0 && (sum < least || sum > most))
            return fail(which + " printed " + std::to_string(j.printings[k].pages) + " pages and its row holds " +
                        std::to_string(sum) + " (owed " + std::to_string(least) + " to " + std::to_string(most) + ")" +
                        printingsOf(j));
    }
}

// No more changes: the readings come to rest within a bounded number, each printing of every job the server
// lists is owed its row and pages, a job gone with a printing owed a row is named, a printing named charged nothing
// is one the world lets go, and a reading at rest costs two requests and one per 1,000 open jobs.
void Simulation::settle() {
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
    busy_ = 0;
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
                // Where no report can show the end of a listing, a short answer is no end and costs a request more:
                // the scheduler keeps none, or the service has taken none since it kept none or since its
                // subscription was made or lost.
                if (o.requests > rest + (server_.maxEvents <= 0 || !reportsSince_))
                    fail("a reading at rest made " + std::to_string(o.requests) + " requests (" + std::to_string(open) +
                         " open jobs)");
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
    std::map<int, int64_t> pages;
    std::map<QString, std::vector<int64_t>> rowsAt; // by job and second
    for (const Row& row : rows()) {
        pages[row.serial] += row.pages;
        rowsAt[stampKey(row.serial, row.at)].push_back(row.pages);
    }
    // A job gone from the scheduler with a printing owed a row that has none is named in the log (or its number
    // went to a job the service took its report for).
    for (const WorldJob& j : jobs_) {
        if (j.onServer || !j.seen || j.unreadable || j.namedRemoved || j.namedReprintGone || j.lostWithHistory ||
            j.followedWhenTaken)
            continue;
        const std::vector<Owed> owed = Judge(factsOf(j));
        for (size_t k = 0; k < j.printings.size(); ++k)
            if (owed[k].ownRow && owed[k].least > 0 && !rowsAt.count(stampKey(j, j.printings[k])))
                return fail("job " + std::to_string(j.id) + " (#" + std::to_string(j.serial) +
                            ") left with no row of its printing " + std::to_string(k + 1) +
                            ", and the log did not name it" + printingsOf(j));
    }
    for (WorldJob* j : all) {
        if (j->open || j->unreadable || j->printings.empty())
            continue;
        checkOwed(*j, rowsAt, pages.count(j->serial) ? pages[j->serial] : 0);
        if (!failure_.empty())
            return;
    }
    // A printing named charged nothing is one a limit lets go so (or one of its second that printed nothing).
    for (const auto& [serial, at] : uncharged_) {
        const WorldJob& j = *bySerial(serial);
        const std::vector<Owed> owed = Judge(factsOf(j));
        bool excused = false;
        for (size_t k = 0; k < j.printings.size(); ++k)
            if (j.printings[k].at == at)
                excused = excused || owed[k].mayGoUncharged || j.printings[k].pages == 0;
        if (!excused)
            return fail("the log names printing at " + str(monitor::UtcText(at)) + " of job " + std::to_string(j.id) +
                        " (#" + std::to_string(serial) + ") charged nothing, which the world says could be charged" +
                        printingsOf(j));
    }
}

} // namespace tv::sim
