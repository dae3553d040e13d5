#include "platform/CupsJobs.h"
#include "platform/CupsHandover.h"
#include "platform/IppMessage.h"

#include <QRegularExpression>
#include <QSet>
#include <climits>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <utility>

namespace tv {

namespace {

// Ids asked for in one answer of their naming attributes (some 150 bytes a job).
constexpr int kNamesAnswer = 1000;
// The shares of a reading's requests: naming the followed jobs takes at most a quarter, reading those that
// finished the rest of a half, so the listing of new ids always has the other half.
constexpr int kNameRequests = CupsLimits::kRequests / 4;
constexpr int kFollowRequests = CupsLimits::kRequests / 2;

// The first of jobs listed by rising id whose id is id or higher.
template <class It> It firstFrom(It first, It last, int64_t id) {
    return std::lower_bound(first, last, id, [](const CupsJob& job, int64_t id) { return job.id < id; });
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The page size

CupsPageSize::CupsPageSize(const CupsLimits& limits)
    : limits_(limits), most_(std::max(1, limits.pageJobs)), start_(most_), timely_(most_) {}

void CupsPageSize::late(int size) {
    // A page the server could not gather in time is halved for the next reading, and trusted no more.
    late_ = true;
    timely_ = std::max(1, size / 2);
    start_ = std::min(start_, timely_);
}

int CupsPageSize::answered(int size, int jobs, qint64 bytes, double seconds) {
    ++answers_;
    earned_ = std::max(earned_, size);
    slowest_ = std::max(slowest_, seconds);
    bytes_ += bytes;
    jobs_ += jobs;
    // The pages grow again after a small one: as far as the answers so far show the size limit allows, and as far
    // as the server answered in time.
    const qint64 perJob = jobs_ > 0 ? std::max<qint64>(1, bytes_ / jobs_) : 1;
    const int fits = int(std::clamp<qint64>(limits_.answerBytes / (2 * perJob), 1, most_));
    return std::max(1, std::min({size * 2, fits, timely_}));
}

void CupsPageSize::readingDone(bool complete) {
    if (!late_) {
        // The next reading starts with the page this one earned after a refusal, and the page grows back across
        // readings that go through with answers well in time.
        int next = refused_ ? std::max(1, earned_) : start_;
        // A reading at rest brings no page to judge by: the page grows back as far as answers came in time before.
        if (complete && slowest_ < limits_.readSeconds / 3) {
            if (answers_ > 0)
                timely_ = std::min(most_, timely_ * 2);
            next = std::min(timely_, next * 2);
        }
        start_ = std::clamp(next, 1, most_);
    }
    refused_ = late_ = false;
    answers_ = earned_ = 0;
    bytes_ = jobs_ = 0;
    slowest_ = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The cursor after a hand-over that stopped early

CupsJobCursor CupsReading::cursorAfter(size_t handed, int64_t mark) const {
    // The jobs not handed over are asked for by their ids, so where the next reading takes them up does not depend
    // on the order they finished in, and nothing listed is listed, or called removed, again.
    CupsJobCursor c = cursor;
    // A job is one printed again (should it go, it was recorded) where its earliest printing here is one, or where
    // an earlier printing was handed over now; else it stays one that is named should it go.
    std::vector<int> recorded;
    for (size_t i = 0; i < handed && i < jobs.size(); ++i)
        recorded.push_back(jobs[i].id);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::pair<int, size_t>> first; // each job's entries by id, the earliest first
    for (size_t i = 0; i < jobs.size(); ++i)
        first.emplace_back(jobs[i].id, i);
    std::stable_sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto printedBefore = [&](int id) {
        const auto at = std::lower_bound(first.begin(), first.end(), std::pair<int, size_t>{id, 0});
        return (at != first.end() && at->first == id && jobs[at->second].again) ||
               std::binary_search(recorded.begin(), recorded.end(), id);
    };
    for (size_t i = handed; i < jobs.size(); ++i) {
        if (jobs[i].again || jobs[i].fresh || jobs[i].finished() >= mark) {
            c.addFollowed(jobs[i].id);
            if (printedBefore(jobs[i].id))
                c.addReprint(jobs[i].id);
            else
                std::erase(c.reprints, jobs[i].id);
            // The printing as read: one printed again before it is recorded is a row of its own.
            c.addPrinting({jobs[i].id, jobs[i].completed, jobs[i].impressions, jobs[i].state, jobs[i].reportSequence,
                           std::max(0, jobs[i].stopsSeen)});
            std::erase(c.taken, jobs[i].id);
        }
    }
    return c;
}

// ---------------------------------------------------------------------------------------------------------------
// One reading

class CupsServer::Reading : public CupsServer::Handover, public CupsReportsHost {
public:
    Reading(CupsServer& server, CupsReading& reading, const CupsJobCursor& from, int64_t mark)
        : Handover(server, reading, from, mark) {}

    bool run() {
        // The jobs followed by id first, then the ids not listed yet; each within its share of the requests.
        const bool ok = followJobs() && listNewJobs() && s_.reports_.read(*this, c_, r_.reports);
        // Jobs handed over before the reports were taken: the reports of the printings they were read with come
        // later, and are no reprints.
        if (!s_.reports_.taken() && c_.reports.subscription != 0 && !handed_.empty()) {
            int64_t newest = 0;
            std::vector<int> counts(handed_.size(), -1);
            std::vector<int64_t> created(handed_.size(), 0);
            for (const CupsJob& j : r_.jobs) {
                newest = std::max(newest, j.finished());
                const auto at = std::lower_bound(handed_.begin(), handed_.end(), j.id);
                if (at != handed_.end() && *at == j.id) {
                    int& n = counts[size_t(at - handed_.begin())];
                    n = std::max(n, j.impressions);
                    int64_t& t = created[size_t(at - handed_.begin())];
                    t = j.created > 0 && (t == 0 || j.created < t) ? j.created : t;
                }
            }
            // (A job passed over was handled unread too: a report made before it was created is not of it.)
            for (const auto& [id, at] : passedCreated_)
                if (const auto h = std::lower_bound(handed_.begin(), handed_.end(), id);
                    h != handed_.end() && *h == id) {
                    int64_t& t = created[size_t(h - handed_.begin())];
                    t = t == 0 ? at : std::min(t, at);
                }
            for (int64_t& t : created)
                t = std::min<int64_t>(t, newest); // no later than the end kept
            switch (c_.addUnread(handed_, std::move(counts), newest, std::move(created))) {
            case CupsJobCursor::UnreadKept::Whole:
                break;
            case CupsJobCursor::UnreadKept::Merged:
                r_.reports.unreadMerged = true;
                break;
            case CupsJobCursor::UnreadKept::Dropped:
                r_.reports.unreadDropped = true;
                break;
            }
        }
        s_.page_.readingDone(ok);
        s_.reports_.readingDone(ok);
        std::erase_if(c_.taken, [&](int id) { return id < c_.next || id >= c_.passed; });
        if (c_.next >= c_.newFrom) {
            c_.markFloor = CupsJobCursor::kNoFloor;
            c_.oldFrom = 1;
        }
        // The records read now were read after every span of a possible stop found so far.
        for (CupsJob& j : r_.jobs)
            if (j.stopsSeen < 0)
                j.stopsSeen = c_.reports.stops;
        SortCupsJobs(r_.jobs);
        merge(r_.gone);
        merge(r_.goneHeld);
        merge(r_.goneOpen);
        merge(r_.goneReprinted);
        return ok;
    }

private:
    using Answer = Requests::Answer;
    using Query = Requests::Query;
    // What the check of the jobs read before found.
    enum class Top {
        Same,   // the server holds the newest as it was
        Purged, // the newest went, and a job read before is still there or the numbering went on
        Lost,   // every job read before that was looked at went, and nothing shows whether the numbering went on
        Reused, // another job holds the id of one read before: the server numbers its jobs again
        Failed, // the reading failed
    };
    static void merge(std::vector<std::pair<int, int>>& ranges);

    // Jobs by id.
    bool followJobs();
    bool nameFollowed(std::vector<CupsJob>& finished);
    bool readByIds(std::vector<CupsJob> named);
    // New ids.
    bool listNewJobs();
    Top checkNewest(Answer& check);
    Top walk(size_t i, CupsJob first, int64_t nothingFrom);
    Top searchBelow(size_t i);
    Top reusedAt(size_t i, int64_t nothingFrom);
    void lower(int64_t from);
    void startAgain();
    void goBack(int64_t to);
    bool listFrom(int size, int64_t past = 0, bool prove = false);
    bool nameUnreadable(int first, const Answer& refused);
    bool listingDone();
    bool call(const std::function<ipp_t*()>& make, CupsExchange& x, IppMessage& answer) override {
        return rq_.call(make, x, answer);
    }
    bool readBefore(int id) const override { return Handover::readBefore(id); }
    bool take(const CupsJob& job);
    bool handedNow(int id) const override { return Handover::handedNow(id); }
    // What the reports borrow besides.
    bool fail(const QString& error) override {
        s_.error_ = error;
        return false;
    }
    QString error() const override { return s_.error_; }
    void clearError() override { s_.error_.clear(); }
    QString serverName() const override { return s_.name(); }
    bool listOn(int64_t past, bool prove) override { return listFrom(s_.page_.first(), past, prove); }
    bool trustedEnd() const override { return trusted_; }
    std::vector<CupsJob>& handed() override { return r_.jobs; }
    bool wentNow(int id) const override {
        if (std::binary_search(went_.begin(), went_.end(), id))
            return true;
        // And the ids the listing passed without a job, named removed.
        if (goneSeen_ != r_.gone.size()) {
            goneSorted_ = r_.gone;
            goneSeen_ = r_.gone.size();
            merge(goneSorted_);
        }
        const auto at = std::upper_bound(goneSorted_.begin(), goneSorted_.end(), std::pair<int, int>{id, INT_MAX});
        return at != goneSorted_.begin() && std::prev(at)->second >= id;
    }
    int64_t passedBefore() const override { return passedBefore_; }
    int64_t mark() const override { return markNow_; }
    void goneReprinted(int id) override { r_.goneReprinted.emplace_back(id, id); }
    mutable std::vector<std::pair<int, int>> goneSorted_; // r_.gone as last merged, for wentNow
    mutable size_t goneSeen_ = 0;
    bool listedPast(int id) const override { return id < c_.next || endShown_; }
    int64_t createdOpen(int id) const override {
        const auto at = openCreated_.find(id);
        return at == openCreated_.end() ? 0 : at->second;
    }
    void goneUnread(int id) override {
        r_.gone.emplace_back(id, id);
        c_.passed = std::max<int64_t>(c_.passed, int64_t(id) + 1);
    }
};

void CupsServer::Reading::merge(std::vector<std::pair<int, int>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& g : ranges)
        if (!merged.empty() && int64_t(g.first) <= int64_t(merged.back().second) + 1)
            merged.back().second = std::max(merged.back().second, g.second);
        else
            merged.push_back(g);
    ranges = std::move(merged);
}

// --- Jobs by id ---

bool CupsServer::Reading::followJobs() {
    if (c_.follow.empty()) {
        c_.followAt = 0;
        return true;
    }
    std::vector<CupsJob> finished;
    return nameFollowed(finished) && readByIds(std::move(finished));
}

// Which followed jobs are open still, which finished, which are gone: their naming attributes, a small answer a
// job. The naming goes round the followed ids from where the last reading stopped, within its share of the
// requests, so no number of them keeps the rest of the reading, or the next, from going on. Once one is gone
// (the server answers "does not exist" and no job at all), the rest is listed by id instead: a followed id the
// listing passes went, so any number of them gone costs a request a listing's page, whether the server names the
// missing one or not.
bool CupsServer::Reading::nameFollowed(std::vector<CupsJob>& finished) {
    std::vector<int> ids;
    const auto at = std::lower_bound(c_.follow.begin(), c_.follow.end(), c_.followAt);
    ids.assign(at, c_.follow.end());
    ids.insert(ids.end(), c_.follow.begin(), at);
    std::vector<int> went;
    auto done = [&](bool ok) {
        std::sort(went.begin(), went.end());
        wentBefore(went);
        return ok;
    };
    // A job at a followed id that an anchor there does not name is another job: the print server numbers its jobs
    // again, and the one followed went.
    auto other = [&](const CupsJob& j) {
        const auto a = std::lower_bound(c_.anchors.begin(), c_.anchors.end(), j.id,
                                        [](const CupsJobCursor::Anchor& x, int id) { return x.id < id; });
        return a != c_.anchors.end() && a->id == j.id && CupsJobDigest(j) != a->digest;
    };
    size_t pos = 0;
    bool listing = false;
    while (pos < ids.size()) {
        if (rq_.count() >= kNameRequests) {
            c_.followAt = ids[pos]; // the rest at the next reading
            return done(true);
        }
        // Asked for by id, a share of them; listed, a run of rising ids (the naming wraps round once).
        size_t end = pos + 1;
        while (end < ids.size() && (listing ? ids[end] > ids[end - 1] : end - pos < size_t(kNamesAnswer)))
            ++end;
        if (!listing) {
            const std::vector<int> chunk(ids.begin() + qsizetype(pos), ids.begin() + qsizetype(end));
            Query q;
            q.ids = &chunk;
            q.attributes = &CupsNamingAttributes();
            Answer a = rq_.ask(q);
            if (a.outcome == Answer::NotFound) {
                listing = true;
                continue;
            }
            if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
                return done(rq_.broken(a.why));
            if (a.outcome != Answer::Jobs)
                return done(false);
            if (!rq_.asAsked(a.jobs, chunk))
                return done(rq_.notAsAsked(QStringLiteral("asked for jobs by number, it listed others")));
            pos += a.jobs.size();
            for (CupsJob& j : a.jobs)
                if (other(j))
                    went.push_back(j.id);
                else if (!isOpen(j))
                    finished.push_back(std::move(j));
                else
                    seenOpen(j);
            continue;
        }
        Answer a;
        if (!rq_.names(ids[pos], kNamesAnswer, a))
            return done(false);
        // Only an empty answer shows that the rest went: a short one may be as many as the server sends at once,
        // and of the ids past its last job nothing is known yet.
        rq_.endOfList(int(a.jobs.size()), kNamesAnswer);
        const bool toTheEnd = a.jobs.empty();
        const int last = a.jobs.empty() ? ids[pos] - 1 : a.jobs.back().id;
        for (; pos < end && (toTheEnd || ids[pos] <= last); ++pos) {
            const auto j = firstFrom(a.jobs.begin(), a.jobs.end(), ids[pos]);
            if (j == a.jobs.end() || j->id != ids[pos] || other(*j))
                went.push_back(ids[pos]);
            else if (!isOpen(*j))
                finished.push_back(*j);
            else
                seenOpen(*j);
        }
    }
    c_.followAt = 0;
    return done(true);
}

// The whole records of finished jobs, each named before: handed over, or passed over by the rule. What the share
// of the requests leaves is named first at the next reading.
bool CupsServer::Reading::readByIds(std::vector<CupsJob> named) {
    int size = s_.page_.first();
    while (!named.empty()) {
        if (rq_.count() >= kFollowRequests) {
            c_.followAt = named.front().id;
            return true;
        }
        std::vector<int> chunk;
        for (size_t i = 0; i < named.size() && int(i) < size; ++i)
            chunk.push_back(named[i].id);
        Query q;
        q.ids = &chunk;
        Answer a = rq_.ask(q);
        if (a.outcome == Answer::Failed)
            return false;
        if (a.outcome == Answer::NotFound && (a.missing || chunk.size() == 1)) {
            // Gone since it was named a moment ago, finished and never read.
            const int id = a.missing ? a.missing : chunk.front();
            if (!c_.isReprint(id))
                gone(id, id);
            c_.dropFollowed(id);
            std::erase_if(named, [&](const CupsJob& j) { return j.id == id; });
            continue;
        }
        if (a.outcome != Answer::Jobs) {
            // One of the jobs may be the cause: half as many an answer, down to the job alone.
            if (chunk.size() > 1) {
                size = int(chunk.size() / 2);
                continue;
            }
            passOverOrAskAgain(named.front(), a.outcome == Answer::TooBig, a.why);
            named.erase(named.begin());
            continue;
        }
        if (!rq_.asAsked(a.jobs, chunk))
            return rq_.notAsAsked(QStringLiteral("asked for jobs by number, it listed others"));
        size = s_.page_.answered(int(chunk.size()), int(a.jobs.size()), a.bytes, a.seconds);
        named.erase(named.begin(), named.begin() + qsizetype(a.jobs.size()));
        for (CupsJob& j : a.jobs)
            if (!isOpen(j)) { // a job taken up again (restarted) is followed on
                j.again = c_.isReprint(j.id);
                handOverPrintings(std::move(j), true);
            }
    }
    return true;
}

// --- New ids ---

// Checks that the server still holds the newest job read before, then lists the ids from where the last reading
// stood. At rest the check alone shows that nothing follows, as far as a short answer can: the print server's
// reports of finished jobs (reprints()) then show any job past it, and without them the listing looks once more.
bool CupsServer::Reading::listNewJobs() {
    if (!c_.anchors.empty()) {
        Answer check;
        const Top t = checkNewest(check);
        if (t == Top::Failed)
            return false;
        if (atEnd_) {
            shownEnd();
            return listingDone();
        }
        if (t == Top::Same && check.jobs.size() == 1) {
            const int64_t after = int64_t(check.jobs.front().id) + 1;
            if (c_.next > after) {
                // Ids after it were passed before: when nothing is listed there now, a job listed there later is
                // new (a scheduler that lost its newest jobs numbers on from there).
                CupsJob named;
                bool none = false;
                if (!rq_.nameAt(int(after), named, none))
                    return false;
                if (none) {
                    lower(after);
                    shownEnd();
                    return listingDone();
                }
            } else if (shortEnds()) {
                trusted_ = true;
                return listingDone();
            }
        }
    }
    return listFrom(s_.page_.first());
}

// The newest job read before and the one after it, by their naming attributes (a job whose whole record cannot be
// read costs nothing more), and what became of the jobs read before when it went. check: that answer.
CupsServer::Reading::Top CupsServer::Reading::checkNewest(Answer& check) {
    const size_t top = c_.anchors.size() - 1;
    const int id = c_.anchors[top].id;
    newestRead_ = id;
    if (!rq_.names(id, 2, check))
        return Top::Failed;
    if (check.jobs.empty())
        return searchBelow(top);
    return walk(top, check.jobs.front(), CupsJobCursor::kNotYet);
}

// first is the job listed first from anchor i's id on. The anchors are looked at from there down: one still there
// as it was shows a purge, one that holds another job shows that the ids are numbered again. nothingFrom: no job
// is listed from that id on.
CupsServer::Reading::Top CupsServer::Reading::walk(size_t i, CupsJob first, int64_t nothingFrom) {
    // A few jobs that cannot tell (not read as anchors) are looked past; past those, the listing from the first
    // job is the last resort.
    constexpr int kSteps = 8;
    if (i + 1 == c_.anchors.size() && first.id >= c_.passed && ceiling_ == CupsJobCursor::kNotYet) {
        // A job newer than any listed (a listing that went back meets jobs read before up to where it passed): the
        // numbering went on past the one that went, unless the server numbers its jobs again and has gone past it
        // already. The anchors below show which: they are searched for one with a job listed from it on, below that
        // newer one.
        ceiling_ = first.id;
        return searchBelow(i);
    }
    for (int step = 0;; ++step) {
        const CupsJobCursor::Anchor& a = c_.anchors[i];
        if (first.id == a.id) {
            if (CupsJobDigest(first) != a.digest)
                return reusedAt(i, nothingFrom);
            if (i + 1 == c_.anchors.size() && nothingFrom == CupsJobCursor::kNotYet)
                return Top::Same;
            // The anchors above it went. Where each lay next to the one below it, nothing read before lies between
            // it and them: whatever is listed there now is new. Not so in a listing that went back: what it has yet
            // to pass again was read before.
            bool close = c_.newFrom == CupsJobCursor::kNotYet || c_.next >= c_.newFrom;
            for (size_t k = i + 1; k < c_.anchors.size() && c_.anchors[k].id <= nothingFrom; ++k)
                close = close && c_.anchors[k].adjacent;
            const int64_t after = int64_t(a.id) + 1;
            c_.anchors.resize(i + 1);
            lower(close ? after : nothingFrom);
            // Otherwise what lies between it and where nothing is listed any more was read before but not looked
            // at: it is listed again, and only what is new there is taken (a scheduler that lost its newest jobs
            // numbers on from its newest one).
            if (c_.next > after)
                goBack(after);
            return Top::Purged;
        }
        if (i == 0 || step == kSteps) {
            lower(nothingFrom);
            startAgain();
            return Top::Lost;
        }
        --i;
        bool none = false;
        if (!rq_.nameAt(c_.anchors[i].id, first, none))
            return Top::Failed;
        if (none || first.id >= ceiling_) { // gone meanwhile
            startAgain();
            return Top::Lost;
        }
    }
}

// Nothing is listed from anchor i's id on: the anchor below it with a job listed from its id on is searched for by
// halves (whether anything is listed from an id on goes from yes to no once), then looked at.
CupsServer::Reading::Top CupsServer::Reading::searchBelow(size_t i) {
    // The newest anchors below it first, in one answer of their naming attributes: the newest jobs purged and
    // nothing since, the usual case, costs that one request.
    if (i > 0) {
        const size_t from = i - std::min(i, CupsJobCursor::kNewest);
        // No more than the server has put in one answer: a shorter answer then shows that nothing follows.
        const int limit = s_.largestAnswer_ >= 2 ? std::min(kNamesAnswer, s_.largestAnswer_) : kNamesAnswer;
        Answer a;
        if (!rq_.names(c_.anchors[from].id, limit, a))
            return Top::Failed;
        // What lies below the newer job that was listed, if any, is all in the answer: it reached that job, or
        // nothing is listed after its last.
        bool whole = a.jobs.empty() || a.jobs.back().id >= ceiling_;
        if (!whole && rq_.endOfList(int(a.jobs.size()), limit)) {
            bool none = false;
            if (!rq_.nothingFrom(int64_t(a.jobs.back().id) + 1, none))
                return Top::Failed;
            whole = none;
        }
        const auto below = firstFrom(a.jobs.begin(), a.jobs.end(), ceiling_);
        if (whole) {
            for (size_t k = i; k-- > from;) {
                const CupsJobCursor::Anchor& x = c_.anchors[k];
                const auto j = firstFrom(a.jobs.begin(), below, x.id);
                if (j == below || j->id != x.id)
                    continue; // purged
                if (CupsJobDigest(*j) != x.digest || j + 1 != below)
                    break; // another job there, or jobs after it: searched for below
                c_.anchors.resize(k + 1);
                lower(int64_t(x.id) + 1);
                atEnd_ = below == a.jobs.end();
                return Top::Purged;
            }
        }
    }
    int lo = -1, hi = int(i); // something is listed from anchor lo on (-1: not known), nothing from hi on
    CupsJob found;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        CupsJob named;
        bool none = false;
        if (!rq_.nameAt(c_.anchors[size_t(mid)].id, named, none))
            return Top::Failed;
        if (none || named.id >= ceiling_) {
            hi = mid;
        } else {
            lo = mid;
            found = named;
        }
    }
    const int64_t nothingFrom = c_.anchors[size_t(hi)].id;
    if (lo < 0) {
        // Every job read before went. A newer job shows that the numbering went on, unless jobs are listed below
        // the oldest read (a scheduler that lost its history numbers from 1, and may have gone on past it since):
        // then what is new there is looked for too.
        const int oldest = c_.anchors.front().id;
        lower(nothingFrom);
        if (ceiling_ != CupsJobCursor::kNotYet) {
            CupsJob named;
            bool none = false;
            if (oldest > 1 && !rq_.nameAt(1, named, none))
                return Top::Failed;
            if (oldest <= 1 || none || named.id >= oldest)
                return Top::Purged;
        }
        startAgain();
        return Top::Lost;
    }
    return walk(size_t(lo), found, nothingFrom);
}

// Anchor i holds another job: the server numbers its ids again. Below the newest anchor still there as it was,
// the ids are as they were; from the next one on every job is new, recorded whatever its date. Where the numbering
// went back is searched for by halves: an anchor below it is still there as it was, one from it on is not. Each
// look lists the jobs from an anchor on by their naming attributes, so purged anchors nearby do not mislead it.
CupsServer::Reading::Top CupsServer::Reading::reusedAt(size_t i, int64_t nothingFrom) {
    int kept = -1, hi = int(i), reused = int(i);
    std::vector<int> purged; // anchors found gone, rising
    while (hi - kept > 1) {
        // From the middle anchor up to the first one still there; an answer that stops short of it (a server that
        // sends few jobs at once) is followed by one from the next anchor not looked at.
        const int mid = (kept + hi) / 2;
        int k = mid;
        int same = -1, other = hi;
        bool found = false;
        while (!found && k < hi) {
            Answer a;
            if (!rq_.names(c_.anchors[size_t(k)].id, kNamesAnswer, a)) {
                // Out of requests, most likely: the next reading searches again, without the anchors found gone, so
                // however few jobs the server sends at once each reading gets further.
                c_.dropAnchors(purged);
                return Top::Failed;
            }
            rq_.endOfList(int(a.jobs.size()), kNamesAnswer);
            const int64_t last = a.jobs.empty() ? INT64_MAX : a.jobs.back().id;
            for (; k < hi && c_.anchors[size_t(k)].id <= last; ++k) {
                const CupsJobCursor::Anchor& x = c_.anchors[size_t(k)];
                const auto j = firstFrom(a.jobs.begin(), a.jobs.end(), x.id);
                if (j == a.jobs.end() || j->id != x.id) {
                    purged.insert(std::lower_bound(purged.begin(), purged.end(), x.id), x.id);
                    continue;
                }
                found = true;
                if (CupsJobDigest(*j) != x.digest) {
                    other = k;
                    break;
                }
                same = k;
            }
        }
        if (same >= 0)
            kept = same;
        if (other < hi)
            reused = other;
        // Where no anchor from the middle one up is still there, none of them tells: they are taken for reused.
        hi = other < hi ? other : same >= 0 ? hi : mid;
    }
    lower(nothingFrom);
    r_.startedAgainAt = newestRead_;
    r_.idsReused = true;
    // From the lowest anchor that holds another job on, every job is new. Between it and the newest anchor still
    // there as it was, where purged anchors leave it open, a job is taken only when it is new by the mark of now.
    // Where every anchor up to the one that holds another job lies next to the one below it, nothing read before
    // lies between: all of it is new.
    bool close = true;
    for (int k = kept + 1; k <= reused; ++k)
        close = close && c_.anchors[size_t(k)].adjacent;
    const int64_t from = close ? (kept < 0 ? 1 : int64_t(c_.anchors[size_t(kept)].id) + 1)
                               : std::min<int64_t>(c_.anchors[size_t(reused)].id, c_.next);
    c_.anchors.resize(size_t(kept + 1));
    c_.next = kept < 0 ? 1 : int64_t(c_.anchors.back().id) + 1;
    // A job an earlier reading handed over by id from there on was one of the old jobs: the new one there is taken.
    std::erase_if(c_.taken, [&](int id) { return id >= from && !handedNow(id); });
    // So was a job followed there: it went, whatever holds its number now (which the listing takes as new).
    std::vector<int> old;
    const int to = int(std::min<int64_t>(ceiling_, INT_MAX));
    for (auto f = std::lower_bound(c_.follow.begin(), c_.follow.end(), int(std::min<int64_t>(from, INT_MAX)));
         f != c_.follow.end() && *f < to; ++f)
        if (!handedNow(*f))
            old.push_back(*f);
    wentBefore(old);
    wentBackTo(c_.next);
    r_.readAgainFrom = int(c_.next);
    c_.newFrom = std::max(from, c_.next);
    c_.markFloor = c_.next < c_.newFrom ? markNow_ : CupsJobCursor::kNoFloor;
    c_.oldFrom = c_.next < c_.newFrom ? std::clamp<int64_t>(c_.low, 1, c_.newFrom) : 1;
    return Top::Reused;
}

// The server lists no job from that id on (below the ceiling, if any): any job listed there later is new, and the
// followed ids there went.
void CupsServer::Reading::lower(int64_t from) {
    if (from > INT_MAX)
        return;
    // Up to a newer job the check listed, when there is one: what lies from there on was never listed.
    const int to = int(std::min<int64_t>(ceiling_, INT_MAX));
    std::vector<int> went;
    for (auto f = std::lower_bound(c_.follow.begin(), c_.follow.end(), int(from)); f != c_.follow.end() && *f < to; ++f)
        went.push_back(*f);
    wentBefore(went);
    std::erase_if(c_.anchors, [&](const CupsJobCursor::Anchor& a) { return a.id >= from; });
    std::erase_if(c_.taken, [&](int id) { return id >= from; });
    c_.next = std::min(c_.next, from);
    if (c_.newFrom != CupsJobCursor::kNotYet)
        c_.newFrom = std::min(c_.newFrom, from);
    if (from <= c_.low) // every job handed over went
        c_.low = CupsJobCursor::kNotYet;
}

// Nothing shows whether the numbering went on: the listing goes back to the server's first job. Below where it
// stood it takes only what is new: followed jobs, and those that finished after the mark.
void CupsServer::Reading::startAgain() {
    r_.startedAgainAt = newestRead_;
    r_.readAgainFrom = 1;
    r_.idsReused = false;
    goBack(1);
    c_.anchors.clear();
    // The unread jobs stay: the reports of their printings may still come (a purge of the newest jobs looks the
    // same), and a job given one of their ids again finishes after them.
}

// The listing goes back to an id below where it stood: every id it meets up to there may have been handed over. A
// first listing keeps the mark it began with; another takes the mark of now as its floor.
void CupsServer::Reading::goBack(int64_t to) {
    if (c_.newFrom != CupsJobCursor::kNotYet) {
        c_.newFrom = std::max(c_.newFrom, c_.next);
        c_.oldFrom = std::clamp<int64_t>(c_.low, 1, c_.newFrom);
        c_.markFloor = markNow_;
    } else if (c_.markFloor == CupsJobCursor::kNoFloor) {
        c_.markFloor = markNow_;
    }
    c_.next = to;
    wentBackTo(to);
}

// Lists the ids from next on. A short answer may be as many jobs as the server sends at once: it ends a plain listing
// of new ids once that is past `past` (what follows it is read at the next reading, or at once when the print
// server reports a finished job past it), but a listing that meets jobs read before, or one that must show its end,
// goes on to an empty answer.
bool CupsServer::Reading::listFrom(int size, int64_t past, bool prove) {
    endShown_ = false;
    for (;;) {
        if (c_.next > INT_MAX)
            return listingDone(); // no id lies beyond
        const int first = int(c_.next);
        Answer a;
        if (!rq_.page(first, size, a))
            return false;
        if (a.outcome != Answer::Jobs) {
            if (!nameUnreadable(first, a))
                return false;
            continue;
        }
        const int count = int(a.jobs.size()), asked = size;
        for (const CupsJob& j : a.jobs)
            if (!take(j))
                return true;
        size = s_.page_.answered(asked, count, a.bytes, a.seconds);
        const bool mayEnd = rq_.endOfList(count, asked);
        if (count == 0) {
            shownEnd();
            return listingDone();
        }
        if (mayEnd && !prove && shortEnds() && c_.next > past) {
            trusted_ = true;
            return listingDone();
        }
    }
}

// One job alone that cannot be read: its naming attributes tell which it is.
bool CupsServer::Reading::nameUnreadable(int first, const Answer& refused) {
    CupsJob named;
    bool none = false;
    if (!rq_.nameAt(first, named, none))
        return false;
    if (none)
        return true; // it went meanwhile
    if (isOpen(named) && !c_.mayFollow(named.id)) {
        r_.followFull = true;
        return true;
    }
    passedFromFirst(named.id);
    gap(c_.next, named.id - 1);
    c_.next = int64_t(named.id) + 1;
    c_.passed = std::max(c_.passed, c_.next);
    c_.addAnchor(named.id, CupsJobDigest(named), true, adjacent(named.id));
    if (handedNow(named.id) || c_.isTaken(named.id))
        return true; // read by id already
    if (isOpen(named)) {
        followOpen(named, c_.isFollowed(named.id)); // its record is asked for once it finished
    } else if (c_.isFollowed(named.id) || isNew(named, false) || c_.newFrom == CupsJobCursor::kNotYet)
        passOverOrAskAgain(named, refused.outcome == Answer::TooBig, refused.why);
    return true;
}

// Nothing is listed from next on: any job there later is new, and the floor has done its work.
bool CupsServer::Reading::listingDone() {
    c_.taken.clear(); // gone
    c_.newFrom = std::min(c_.newFrom, c_.next);
    c_.passed = std::max(c_.passed, c_.next);
    c_.markFloor = CupsJobCursor::kNoFloor;
    c_.oldFrom = 1;
    return true;
}

// A job of the listing of new ids. False when the listing stops before it: an open job that would make the
// followed ids more than a reader takes waits until some of them finished.
bool CupsServer::Reading::take(const CupsJob& job) {
    if (job.id < c_.next)
        return true; // read before; a followed one is asked for by its id
    const bool followed = c_.isFollowed(job.id);
    if (isOpen(job) && !c_.mayFollow(job.id)) {
        r_.followFull = true;
        return false;
    }
    passedFromFirst(job.id);
    gap(c_.next, job.id - 1);
    c_.next = int64_t(job.id) + 1;
    c_.passed = std::max(c_.passed, c_.next);
    c_.addAnchor(job.id, CupsJobDigest(job), false, adjacent(job.id));
    if (handedNow(job.id) || c_.isTaken(job.id))
        return true; // read by id already
    if (isOpen(job)) {
        followOpen(job, followed);
        return true;
    }
    // A listing that went back to the first job hands over only what is new: a job read before stays as it was
    // recorded, or deleted; one that finished since was printed again (the recorder tells that printing apart).
    if (!followed && c_.newFrom != CupsJobCursor::kNotYet && !isNew(job, false))
        return true;
    // Printed again since it was read: should it go before it is recorded, it is not named, as its first printing
    // was recorded.
    CupsJob handed = job;
    handed.again = (!followed && printedAgain(job)) || c_.isReprint(job.id);
    handOverPrintings(std::move(handed), followed);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

CupsServer::CupsServer(QString server, CupsLimits limits) : transport_(std::move(server), limits), page_(limits) {}

CupsServer::~CupsServer() = default;

bool CupsServer::readFinishedJobs(CupsReading& reading, const CupsJobCursor& from, int64_t mark) {
    const bool ok = Reading(*this, reading, from, mark).run();
    cursor_ = reading.cursor;
    return ok;
}

bool CupsServer::finishedJobs(std::vector<CupsJob>& jobs) {
    jobs.clear();
    CupsJobCursor from;
    // A later reading may go back to the first job (the newest read were purged meanwhile): each job once.
    QSet<QString> seen;
    for (;;) {
        CupsReading reading;
        const bool ok = readFinishedJobs(reading, from, 0);
        for (CupsJob& j : reading.jobs) {
            const qsizetype before = seen.size();
            seen.insert(CupsPassedKey(j));
            if (seen.size() > before)
                jobs.push_back(std::move(j));
        }
        if (ok)
            break;
        // A reading that reached its bound made headway: the next goes on from there.
        if (!reading.more || reading.cursor == from) {
            jobs.clear();
            return false;
        }
        from = reading.cursor;
    }
    SortCupsJobs(jobs);
    return true;
}

bool CupsServer::queues(std::vector<CupsQueue>& out) {
    out.clear();
    interrupted_ = false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {
        "printer-name",  "printer-type",         "print-color-mode-default",  "color-supported",
        "media-default", "media-source-default", "printer-resolution-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof wanted / sizeof *wanted), nullptr, wanted);
    CupsExchange x;
    ipp_t* response = transport_.ask(request, x);
    interrupted_ = x.interrupted;
    error_ = x.error;
    if (!response) {
        // A scheduler without any queue answers "not found".
        if (!x.timedOut && !x.interrupted && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            error_.clear();
            return true;
        }
        return false;
    }
    ReadCupsQueues(response, out);
    ippDelete(response);
    return true;
}

} // namespace tv
