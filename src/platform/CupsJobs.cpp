#include "platform/CupsJobs.h"
#include "platform/IppMessage.h"

#include <QRegularExpression>
#include <QSet>
#include <climits>
#include <algorithm>
#include <chrono>
#include <cups/cups.h>

namespace tv {

namespace {

// Ids asked for in one answer of their naming attributes (some 150 bytes a job).
constexpr int kNamesAnswer = 1000;
// The shares of a reading's requests: naming the followed jobs takes at most a quarter, reading those that
// finished the rest of a half, so the listing of new ids always has the other half.
constexpr int kNameRequests = CupsLimits::kRequests / 4;
constexpr int kFollowRequests = CupsLimits::kRequests / 2;

CupsPassedOver passedOverOf(const CupsJob& job, const QString& why) {
    CupsPassedOver p;
    p.why = why;
    p.id = job.id;
    p.identity = CupsJobIdentity(job);
    p.queue = job.queue;
    p.finished = job.finished();
    return p;
}

QString passedKey(const CupsJob& job) {
    return passedOverOf(job, QString()).key();
}

bool isOpen(const CupsJob& job) {
    return job.state < IPP_JSTATE_CANCELED;
}

} // namespace

QString CupsPassedOver::key() const {
    return QStringLiteral("job %1 %2").arg(id).arg(identity);
}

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
        if (complete && answers_ > 0 && slowest_ < limits_.readSeconds / 3) {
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
    for (size_t i = handed; i < jobs.size(); ++i)
        if (jobs[i].fresh || jobs[i].finished() >= mark)
            c.addFollowed(jobs[i].id);
    return c;
}

// ---------------------------------------------------------------------------------------------------------------
// One reading

class CupsServer::Reading {
public:
    Reading(CupsServer& server, CupsReading& reading, const CupsJobCursor& from, int64_t mark)
        : s_(server), r_(reading), c_(reading.cursor) {
        r_ = CupsReading();
        c_ = from;
        // A listing that meets ids handed over before (a first reading, one that went back to the first job) is
        // held back by the mark from when it began, however far its earlier parts moved the mark since.
        markNow_ = std::max<int64_t>(0, mark);
        if (c_.next < c_.newFrom && c_.markFloor == CupsJobCursor::kNoFloor)
            c_.markFloor = markNow_;
        s_.error_.clear();
        s_.interrupted_ = s_.answersBroken_ = false;
    }

    bool run() {
        // The jobs followed by id first, then the ids not listed yet; each within its share of the requests.
        const bool ok = followJobs() && listNewJobs();
        s_.page_.readingDone(ok);
        if (c_.next >= c_.newFrom)
            c_.markFloor = CupsJobCursor::kNoFloor;
        SortCupsJobs(r_.jobs);
        merge(r_.gone);
        merge(r_.goneOpen);
        return ok;
    }

private:
    // One Get-Jobs and what came of it.
    struct Answer {
        enum Outcome { Jobs, TooBig, Undecodable, NotFound, Failed } outcome = Failed;
        std::vector<CupsJob> jobs;
        QString why;     // TooBig, Undecodable: what was wrong with the answer
        int missing = 0; // NotFound: the id the server no longer holds, when it says which
        qint64 bytes = 0;
        double seconds = 0;
    };
    struct Query {
        int firstJobId = 0, limit = 0;
        const std::vector<int>* ids = nullptr;
        const std::vector<const char*>* attributes = &CupsJobAttributes();
    };
    // What became of the newest job read before.
    enum class Top {
        Same,   // the server holds it as it was
        Purged, // it went, and the numbering went on
        Lost,   // it went, and nothing shows whether the numbering went on
        Reused, // another job holds its id: the server numbers its jobs from 1 again
        Failed, // the reading failed
    };

    Answer ask(const Query& q);
    bool stopped();
    bool broken(const QString& cause);
    bool notAsAsked(const QString& what);
    bool ascending(const std::vector<CupsJob>& jobs, int first, int limit);
    static bool asAsked(const std::vector<CupsJob>& jobs, const std::vector<int>& ids);
    static void merge(std::vector<std::pair<int, int>>& ranges);

    // Jobs by id.
    bool followJobs();
    bool nameFollowed(std::vector<CupsJob>& finished);
    bool readByIds(std::vector<CupsJob> named);
    // New ids.
    bool listNewJobs();
    Top checkNewest(Answer& page, int& asked, int& size);
    Top judge(const CupsJob& listed);
    Top earlierAnchors();
    void startAgain(bool reused);
    bool listFrom(int size);
    bool nameUnreadable(int first, const Answer& refused);
    bool listingDone();
    bool nameAt(int first, CupsJob& named, bool& none);
    bool endOfList(int count, int limit);
    void take(const CupsJob& job);
    void gap(int64_t from, int to);
    // What becomes of a job.
    bool isNew(const CupsJob& job, bool byId) const;
    void handOver(CupsJob job, bool byId);
    void follow(int id) { c_.addFollowed(id); }
    void passOverOrAskAgain(const CupsJob& job, bool tooBig, const QString& why);
    void passOver(const CupsJob& job, const QString& why);
    void handled(int id) { handed_.insert(std::lower_bound(handed_.begin(), handed_.end(), id), id); }
    bool handedNow(int id) const { return std::binary_search(handed_.begin(), handed_.end(), id); }
    void gone(int from, int to) { r_.gone.emplace_back(from, to); }
    void goneOpen(int id);

    CupsServer& s_;
    CupsReading& r_;
    CupsJobCursor& c_;
    CupsJobReader reader_;
    int64_t markNow_ = 0;
    int requests_ = 0;
    int newestRead_ = 0;       // the newest job read before, as the check found it
    std::vector<int> handed_;  // ids handed over by this reading, rising
    bool checkingEnd_ = false; // the last answer was short: the next one tells whether the server caps its answers
};

bool CupsServer::Reading::stopped() {
    s_.interrupted_ = true;
    s_.error_ = QStringLiteral("the request to the print server %1 was interrupted").arg(s_.name());
    return false;
}

// The job cannot even be named: the server's answers are broken, and nothing is passed over for them.
bool CupsServer::Reading::broken(const QString& cause) {
    s_.answersBroken_ = true;
    s_.error_ = QStringLiteral("the print server %1's answer cannot be read: %2").arg(s_.name(), cause);
    return false;
}

bool CupsServer::Reading::notAsAsked(const QString& what) {
    s_.error_ = QStringLiteral("the print server %1 does not list its jobs as asked: %2").arg(s_.name(), what);
    return false;
}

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

CupsServer::Reading::Answer CupsServer::Reading::ask(const Query& q) {
    Answer a;
    const CupsTransport& t = s_.transport_;
    if (t.interruption() && t.interruption()()) {
        stopped();
        return a;
    }
    // A reading's requests are bounded, whatever the server answers; the next reading goes on.
    if (++requests_ > CupsLimits::kRequests) {
        r_.more = true;
        s_.error_ = QStringLiteral("the print server %1 took more than %2 requests for one reading; the next "
                                   "reading goes on")
                        .arg(s_.name())
                        .arg(CupsLimits::kRequests);
        return a;
    }
    auto request = [&] {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        if (q.ids) {
            ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-ids", int(q.ids->size()), q.ids->data());
        } else {
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", q.firstJobId);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", q.limit);
        }
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(q.attributes->size()),
                      nullptr, q.attributes->data());
        return request;
    };
    const auto started = std::chrono::steady_clock::now();
    CupsExchange x;
    const bool sent = t.send(request, x);
    s_.interrupted_ = x.interrupted;
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!sent) {
        s_.error_ = x.error;
        if (x.timedOut && !x.interrupted)
            s_.page_.late(q.ids ? int(q.ids->size()) : q.limit);
        if (x.oversized) {
            s_.page_.tooBig();
            a.outcome = Answer::TooBig;
            a.why = QStringLiteral("the print server %1 sent more than %2 bytes for it")
                        .arg(s_.name())
                        .arg(t.limits().answerBytes);
        }
        return a;
    }
    IppMessage answer;
    if (!answer.read(std::string_view(x.body.constData(), size_t(x.body.size())))) {
        a.outcome = Answer::Undecodable;
        a.why = QStringLiteral("its answer cannot be decoded: %1").arg(answer.error());
        return a;
    }
    if (q.ids && answer.code() == IPP_STATUS_ERROR_NOT_FOUND) {
        // "Job #N does not exist.": the first of the ids that is gone, and no jobs at all.
        static const QRegularExpression number(QStringLiteral("#(\\d+)"));
        const int id = number.match(CupsStatusMessage(answer)).captured(1).toInt();
        a.missing = std::find(q.ids->begin(), q.ids->end(), id) != q.ids->end() ? id : 0;
        a.outcome = Answer::NotFound;
        return a;
    }
    if (!CupsAnswerSucceeded(answer, s_.name(), s_.error_))
        return a;
    reader_.read(answer, a.jobs);
    a.bytes = x.body.size();
    a.outcome = Answer::Jobs;
    for (const CupsJob& j : a.jobs)
        if (j.id <= 0) {
            a.jobs.clear();
            a.outcome = Answer::Undecodable;
            a.why = QStringLiteral("it does not say which job it lists");
        }
    return a;
}

// A listing must hold ids from first on, rising, and no more than the limit: a server that ignores what was asked
// is never taken at its word.
bool CupsServer::Reading::ascending(const std::vector<CupsJob>& jobs, int first, int limit) {
    int last = first - 1;
    for (const CupsJob& j : jobs) {
        if (j.id < first)
            return notAsAsked(
                QStringLiteral("asked for jobs from number %1 on, it listed job %2").arg(first).arg(j.id));
        if (j.id <= last)
            return notAsAsked(QStringLiteral("it listed job %1 after job %2").arg(j.id).arg(last));
        last = j.id;
    }
    if (limit > 0 && int(jobs.size()) > limit)
        return notAsAsked(QStringLiteral("asked for %1 jobs at most, it listed %2").arg(limit).arg(jobs.size()));
    return true;
}

// Jobs asked for by id: exactly those, in that order; a server may send fewer, and the rest is asked for next.
bool CupsServer::Reading::asAsked(const std::vector<CupsJob>& jobs, const std::vector<int>& ids) {
    return !jobs.empty() && jobs.size() <= ids.size() &&
           std::equal(jobs.begin(), jobs.end(), ids.begin(), [](const CupsJob& j, int id) { return j.id == id; });
}

// --- What becomes of a job ---

// Whether the reading knows that the job was never handed over: followed by its id, listed where no id was handed
// over before, or finished after the mark from when a listing that meets handed-over ids began.
bool CupsServer::Reading::isNew(const CupsJob& job, bool byId) const {
    return byId || job.id >= c_.newFrom || (c_.markFloor >= 0 && job.finished() >= c_.markFloor);
}

void CupsServer::Reading::handOver(CupsJob job, bool byId) {
    if (job.finished() <= 0) {
        passOver(job, QStringLiteral("it carries no time of completion, processing or creation"));
        return;
    }
    job.byId = byId;
    job.fresh = isNew(job, byId);
    if (!s_.undecodable_.empty())
        s_.undecodable_.remove(passedKey(job));
    for (CupsJobCursor::Anchor& a : c_.anchors)
        if (a.id == job.id)
            a.unreadable = false; // its record came whole after all
    c_.dropFollowed(job.id);
    handled(job.id);
    r_.jobs.push_back(std::move(job));
}

// Only a job shown to be unreadable by itself is passed over: its own answer refused for its size, or undecodable
// at two readings running that reach it. Undecodable for the first time, it is followed and asked for again at the
// next reading.
void CupsServer::Reading::passOverOrAskAgain(const CupsJob& job, bool tooBig, const QString& why) {
    const QString key = passedKey(job);
    if (!tooBig && !s_.undecodable_.contains(key)) {
        s_.undecodable_.insert(key);
        follow(job.id);
        return;
    }
    passOver(job, why);
}

void CupsServer::Reading::passOver(const CupsJob& job, const QString& why) {
    const QString key = passedKey(job);
    s_.undecodable_.remove(key);
    CupsPassedOver p = passedOverOf(job, why);
    p.known = !s_.passedOver_.insert(key);
    p.fresh = isNew(job, c_.isFollowed(job.id));
    r_.passedOver.push_back(p);
    c_.dropFollowed(job.id);
    handled(job.id);
}

void CupsServer::Reading::goneOpen(int id) {
    c_.dropFollowed(id);
    r_.goneOpen.emplace_back(id, id);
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
// requests, so no number of them keeps the rest of the reading, or the next, from going on.
bool CupsServer::Reading::nameFollowed(std::vector<CupsJob>& finished) {
    std::vector<int> ids;
    const auto at = std::lower_bound(c_.follow.begin(), c_.follow.end(), c_.followAt);
    ids.assign(at, c_.follow.end());
    ids.insert(ids.end(), c_.follow.begin(), at);
    size_t pos = 0, size = kNamesAnswer;
    while (pos < ids.size()) {
        if (requests_ >= kNameRequests) {
            c_.followAt = ids[pos]; // the rest at the next reading
            return true;
        }
        const std::vector<int> chunk(ids.begin() + qsizetype(pos),
                                     ids.begin() + qsizetype(std::min(ids.size(), pos + size)));
        Query q;
        q.ids = &chunk;
        q.attributes = &CupsNamingAttributes();
        Answer a = ask(q);
        if (a.outcome == Answer::NotFound) {
            // "Job #N does not exist." and no jobs: N went, and the others are asked for again. A server that does
            // not say which is asked for fewer at a time, down to one.
            const int missing = a.missing ? a.missing : chunk.size() == 1 ? chunk.front() : 0;
            if (missing) {
                goneOpen(missing);
                ids.erase(std::find(ids.begin() + qsizetype(pos), ids.end(), missing));
            } else {
                size = std::max<size_t>(1, chunk.size() / 2);
            }
            continue;
        }
        if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
            return broken(a.why);
        if (a.outcome != Answer::Jobs)
            return false;
        if (!asAsked(a.jobs, chunk))
            return notAsAsked(QStringLiteral("asked for jobs by number, it listed others"));
        pos += a.jobs.size();
        size = std::min<size_t>(kNamesAnswer, size * 2);
        for (CupsJob& j : a.jobs)
            if (!isOpen(j))
                finished.push_back(std::move(j));
    }
    c_.followAt = 0;
    return true;
}

// The whole records of finished jobs, each named before: handed over, or passed over by the rule. What the share
// of the requests leaves is named first at the next reading.
bool CupsServer::Reading::readByIds(std::vector<CupsJob> named) {
    int size = s_.page_.first();
    while (!named.empty()) {
        if (requests_ >= kFollowRequests) {
            c_.followAt = named.front().id;
            return true;
        }
        std::vector<int> chunk;
        for (size_t i = 0; i < named.size() && int(i) < size; ++i)
            chunk.push_back(named[i].id);
        Query q;
        q.ids = &chunk;
        Answer a = ask(q);
        if (a.outcome == Answer::Failed)
            return false;
        if (a.outcome == Answer::NotFound && (a.missing || chunk.size() == 1)) {
            // Gone since it was named a moment ago, finished and never read.
            const int id = a.missing ? a.missing : chunk.front();
            c_.dropFollowed(id);
            gone(id, id);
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
        if (!asAsked(a.jobs, chunk))
            return notAsAsked(QStringLiteral("asked for jobs by number, it listed others"));
        size = s_.page_.answered(int(chunk.size()), int(a.jobs.size()), a.bytes, a.seconds);
        named.erase(named.begin(), named.begin() + qsizetype(a.jobs.size()));
        for (CupsJob& j : a.jobs)
            if (!isOpen(j)) // a job taken up again (restarted) is followed on
                handOver(std::move(j), true);
    }
    return true;
}

// --- New ids ---

// Checks that the server still holds the newest job read before, then lists the ids from where the last reading
// stood; the check's answer is the listing's first page when it can be.
bool CupsServer::Reading::listNewJobs() {
    int size = s_.page_.first();
    if (!c_.anchors.empty()) {
        Answer page;
        int asked = 0;
        switch (checkNewest(page, asked, size)) {
        case Top::Failed:
            return false;
        case Top::Same:
        case Top::Purged:
            break;
        case Top::Lost:
            startAgain(false);
            asked = 0;
            break;
        case Top::Reused:
            startAgain(true);
            asked = 0;
            break;
        }
        if (asked > 0) {
            const int count = int(page.jobs.size());
            for (const CupsJob& j : page.jobs)
                take(j);
            size = s_.page_.answered(asked, count, page.bytes, page.seconds);
            if (endOfList(count, asked))
                return listingDone();
        }
    }
    return listFrom(size);
}

// The newest job read before, listed again from its id with the page that follows it; an unreadable one by its
// naming attributes alone. asked is the limit of the page when the answer is one.
CupsServer::Reading::Top CupsServer::Reading::checkNewest(Answer& page, int& asked, int& size) {
    const CupsJobCursor::Anchor top = c_.anchors.back();
    newestRead_ = top.id;
    asked = 0;
    auto alone = [&]() {
        CupsJob named;
        bool none = false;
        if (!nameAt(top.id, named, none))
            return Top::Failed;
        return none ? earlierAnchors() : judge(named);
    };
    if (top.unreadable)
        return alone();
    for (;;) {
        Query q;
        q.firstJobId = top.id;
        q.limit = size;
        page = ask(q);
        if (page.outcome == Answer::Failed || page.outcome == Answer::NotFound)
            return Top::Failed;
        if (page.outcome != Answer::Jobs) {
            if (size > 1) {
                size = std::max(1, size / 2);
                continue;
            }
            return alone();
        }
        if (!ascending(page.jobs, top.id, size))
            return Top::Failed;
        asked = size;
        return page.jobs.empty() ? earlierAnchors() : judge(page.jobs.front());
    }
}

// The first job listed from the newest one read before on: that job as it was, another job under its id, or a
// newer one, which shows that the numbering went on past the one that went.
CupsServer::Reading::Top CupsServer::Reading::judge(const CupsJob& listed) {
    const CupsJobCursor::Anchor top = c_.anchors.back();
    if (listed.id == top.id)
        return CupsJobDigest(listed) == top.digest ? Top::Same : Top::Reused;
    c_.anchors.pop_back();
    return Top::Purged;
}

// The newest job read before went and nothing is listed after it: one of the jobs read before it, still there as
// it was, shows that the newest were purged and the numbering goes on. One request, of their naming attributes.
CupsServer::Reading::Top CupsServer::Reading::earlierAnchors() {
    const int top = c_.anchors.back().id;
    c_.anchors.pop_back();
    if (c_.anchors.empty())
        return Top::Lost;
    Query q;
    q.firstJobId = c_.anchors.front().id;
    q.limit = std::min(kNamesAnswer, top - q.firstJobId);
    q.attributes = &CupsNamingAttributes();
    const Answer a = ask(q);
    if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable) {
        broken(a.why);
        return Top::Failed;
    }
    if (a.outcome != Answer::Jobs || !ascending(a.jobs, q.firstJobId, q.limit))
        return Top::Failed;
    std::vector<CupsJobCursor::Anchor> kept;
    for (const CupsJobCursor::Anchor& x : c_.anchors) {
        const auto j = std::lower_bound(a.jobs.begin(), a.jobs.end(), x.id,
                                        [](const CupsJob& job, int id) { return job.id < id; });
        if (j == a.jobs.end() || j->id != x.id)
            continue; // purged too, or past what the answer holds
        if (CupsJobDigest(*j) != x.digest)
            return Top::Reused;
        kept.push_back(x);
    }
    c_.anchors = kept;
    return kept.empty() ? Top::Lost : Top::Purged;
}

// The listing goes back to the server's first job.
void CupsServer::Reading::startAgain(bool reused) {
    r_.startedAgainAt = newestRead_;
    r_.idsReused = reused;
    if (reused) {
        // The server lost its history: every id from 1 on is a new job, recorded whatever its date.
        c_.newFrom = 1;
        c_.markFloor = CupsJobCursor::kNoFloor;
    } else {
        // Below where the listing stood every id may have been handed over: the mark holds those jobs back, and a
        // gap there names nothing.
        if (c_.newFrom != CupsJobCursor::kNotYet)
            c_.newFrom = std::max(c_.newFrom, c_.next);
        if (c_.markFloor == CupsJobCursor::kNoFloor)
            c_.markFloor = markNow_;
    }
    c_.next = 1;
    c_.anchors.clear();
}

bool CupsServer::Reading::listFrom(int size) {
    for (;;) {
        if (c_.next > INT_MAX)
            return listingDone(); // no id lies beyond
        // The jobs a hand-over that stops early leaves are followed: the listing leaves room for them.
        if (c_.follow.size() + r_.jobs.size() + size_t(size) > CupsJobCursor::kMostFollowed)
            return true;
        const int first = int(c_.next);
        Query q;
        q.firstJobId = first;
        q.limit = size;
        Answer a = ask(q);
        if (a.outcome == Answer::Failed || a.outcome == Answer::NotFound)
            return false;
        if (a.outcome != Answer::Jobs) {
            if (size > 1) {
                size = std::max(1, size / 2);
                continue;
            }
            if (!nameUnreadable(first, a))
                return false;
            continue;
        }
        if (!ascending(a.jobs, first, size))
            return false;
        const int count = int(a.jobs.size()), asked = size;
        for (const CupsJob& j : a.jobs)
            take(j);
        size = s_.page_.answered(asked, count, a.bytes, a.seconds);
        if (endOfList(count, asked))
            return listingDone();
    }
}

// One job alone that cannot be read: its naming attributes tell which it is.
bool CupsServer::Reading::nameUnreadable(int first, const Answer& refused) {
    CupsJob named;
    bool none = false;
    if (!nameAt(first, named, none))
        return false;
    if (none)
        return true; // it went meanwhile
    gap(c_.next, named.id - 1);
    c_.next = int64_t(named.id) + 1;
    c_.addAnchor(named.id, CupsJobDigest(named), true);
    if (isOpen(named))
        follow(named.id); // its record is asked for once it finished
    else
        passOverOrAskAgain(named, refused.outcome == Answer::TooBig, refused.why);
    return true;
}

bool CupsServer::Reading::listingDone() {
    if (c_.newFrom == CupsJobCursor::kNotYet)
        c_.newFrom = c_.next;
    return true;
}

// Whether an answer of count jobs, asked for limit, ends the list. An empty one does. A shorter one does when
// the server keeps to the limit it is given; one that caps its answers at fewer jobs says it is at the end only
// with an answer shorter than its cap. Which kind it is, the answer after its first short one tells. A wrong
// guess ends this reading early and costs nothing else: the next goes on from where it stopped.
bool CupsServer::Reading::endOfList(int count, int limit) {
    if (checkingEnd_) {
        checkingEnd_ = false;
        s_.capsAnswers_ = count > 0 ? 1 : -1;
    }
    const int largest = s_.largestAnswer_;
    s_.largestAnswer_ = std::max(largest, count);
    if (count == 0)
        return true;
    if (count >= limit)
        return false;
    if (s_.capsAnswers_ < 0)
        return true;
    if (s_.capsAnswers_ > 0)
        return count < largest;
    checkingEnd_ = true;
    return false;
}

// The job listed first from first on, by its naming attributes; none when nothing is listed there any more.
bool CupsServer::Reading::nameAt(int first, CupsJob& named, bool& none) {
    Query q;
    q.firstJobId = first;
    q.limit = 1;
    q.attributes = &CupsNamingAttributes();
    Answer a = ask(q);
    if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
        return broken(a.why);
    if (a.outcome != Answer::Jobs || !ascending(a.jobs, first, 1))
        return false;
    none = a.jobs.empty();
    if (!none)
        named = a.jobs.front();
    return true;
}

// A job of the listing of new ids.
void CupsServer::Reading::take(const CupsJob& job) {
    if (job.id < c_.next)
        return; // read before; a followed one is asked for by its id
    gap(c_.next, job.id - 1);
    c_.next = int64_t(job.id) + 1;
    c_.addAnchor(job.id, CupsJobDigest(job));
    if (handedNow(job.id))
        return; // read by id in this reading already
    if (isOpen(job)) {
        follow(job.id);
        return;
    }
    handOver(job, c_.isFollowed(job.id));
}

// Ids the listing passed without a job: removed before they could be read. Only ids never read count: those from
// where no id was handed over before; followed ones are looked after by id.
void CupsServer::Reading::gap(int64_t from, int to) {
    int64_t at = std::max(from, c_.newFrom);
    if (at > to)
        return;
    for (auto f = std::lower_bound(c_.follow.begin(), c_.follow.end(), int(at)); f != c_.follow.end() && *f <= to;
         ++f) {
        if (*f > at)
            gone(int(at), *f - 1);
        at = int64_t(*f) + 1;
    }
    if (at <= to)
        gone(int(at), to);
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
            seen.insert(passedKey(j));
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
