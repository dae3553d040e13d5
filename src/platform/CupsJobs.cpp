#include "platform/CupsJobs.h"
#include "platform/IppMessage.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cups/cups.h>

namespace tv {

namespace {

// Ids asked for in one answer of their naming attributes (some 150 bytes a job).
constexpr int kNamesAnswer = 1000;
// The followed jobs take at most this many of a reading's requests, so new jobs are read in every reading.
constexpr int kFollowRequests = CupsLimits::kRequests / 2;

QString identityOf(const CupsJob& job) {
    return job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
}

CupsPassedOver passedOverOf(const CupsJob& job, const QString& why) {
    CupsPassedOver p;
    p.why = why;
    p.id = job.id;
    p.identity = identityOf(job);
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

CupsJobCursor CupsReading::cursorAfter(size_t handed) const {
    CupsJobCursor c = cursor;
    int lowest = INT_MAX;
    for (size_t i = handed; i < jobs.size(); ++i) {
        if (followed[i])
            c.addFollowed(jobs[i].id);
        else
            lowest = std::min(lowest, jobs[i].id);
    }
    if (lowest >= c.next)
        return c;
    // The listing is taken up again at the first new job not handed over; what it found below stays as found.
    c.next = lowest;
    std::erase_if(c.follow, [&](int id) { return id >= lowest; });
    c.anchors.clear();
    for (const CupsJobCursor::Anchor& a : listed)
        if (a.id < lowest)
            c.addAnchor(a.id, a.digest);
    return c;
}

// ---------------------------------------------------------------------------------------------------------------
// One reading

class CupsServer::Reading {
public:
    Reading(CupsServer& server, CupsReading& reading, const CupsJobCursor& from)
        : s_(server), r_(reading), c_(reading.cursor) {
        r_ = CupsReading();
        c_ = from;
        r_.listed = from.anchors;
        s_.error_.clear();
        s_.interrupted_ = s_.answersBroken_ = false;
    }

    bool run() {
        // The jobs followed by id first, then the ids not listed yet.
        const bool ok = followJobs() && listNewJobs();
        s_.page_.readingDone(ok);
        SortCupsJobs(r_.jobs);
        // The ranges gone, rising and merged.
        std::sort(r_.gone.begin(), r_.gone.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& g : r_.gone)
            if (!merged.empty() && g.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, g.second);
            else
                merged.push_back(g);
        r_.gone = merged;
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

    Answer ask(const Query& q);
    bool stopped();
    bool broken(const QString& cause);
    bool notAsAsked(const QString& what);
    bool ascending(const std::vector<CupsJob>& jobs, int first, int limit);

    // Jobs by id.
    bool followJobs();
    bool nameFollowed(const std::vector<int>& ids, std::vector<CupsJob>& named, size_t& covered);
    bool listSpan(int from, int to, std::vector<CupsJob>& named);
    bool readByIds(std::vector<CupsJob> named);
    // New ids.
    bool listNewJobs();
    enum class Top { Same, Gone, Failed };
    Top checkTop(const std::vector<CupsJob>& answer, int count);
    bool nameAt(int first, CupsJob& named, bool& none);
    bool endOfList(int count, int limit);
    void take(const CupsJob& job);
    void gap(int from, int to);
    // What becomes of a job.
    void handOver(CupsJob job, bool followed);
    void follow(int id) { c_.addFollowed(id); }
    void passOverOrAskAgain(const CupsJob& job, bool tooBig, const QString& why);
    void passOver(const CupsJob& job, const QString& why);
    void handled(int id) { handed_.insert(std::lower_bound(handed_.begin(), handed_.end(), id), id); }
    void gone(int from, int to);

    CupsServer& s_;
    CupsReading& r_;
    CupsJobCursor& c_;
    CupsJobReader reader_;
    int requests_ = 0;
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

// --- What becomes of a job ---

void CupsServer::Reading::handOver(CupsJob job, bool followed) {
    if (job.finished() <= 0) {
        passOver(job, QStringLiteral("it carries no time of completion, processing or creation"));
        return;
    }
    // A job is fresh when the reading knows by its id that it was never handed over: the caller's mark is only for
    // jobs that may have been.
    job.fresh = followed || job.id >= c_.againBelow;
    if (!s_.undecodable_.empty())
        s_.undecodable_.remove(passedKey(job));
    c_.dropFollowed(job.id);
    handled(job.id);
    r_.jobs.push_back(std::move(job));
    r_.followed.push_back(followed);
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
    p.fresh = c_.isFollowed(job.id) || job.id >= c_.againBelow;
    r_.passedOver.push_back(p);
    c_.dropFollowed(job.id);
    handled(job.id);
}

void CupsServer::Reading::gone(int from, int to) {
    if (from == to)
        c_.dropFollowed(from);
    r_.gone.emplace_back(from, to);
}

// --- Jobs by id ---

bool CupsServer::Reading::followJobs() {
    if (c_.follow.empty())
        return true;
    // Which of them are open still, which finished, which are gone: their names and states, a small answer.
    const std::vector<int> ids = c_.follow;
    std::vector<CupsJob> named;
    size_t covered = 0;
    if (!nameFollowed(ids, named, covered))
        return false;
    std::vector<CupsJob> finished;
    size_t k = 0;
    for (size_t i = 0; i < covered; ++i) {
        while (k < named.size() && named[k].id < ids[i])
            ++k;
        if (k == named.size() || named[k].id != ids[i])
            gone(ids[i], ids[i]);
        else if (!isOpen(named[k]))
            finished.push_back(named[k]);
    }
    return readByIds(std::move(finished));
}

// The naming attributes of the jobs of those ids that the server still holds, rising.
bool CupsServer::Reading::nameFollowed(const std::vector<int>& ids, std::vector<CupsJob>& named, size_t& covered) {
    named.clear();
    for (size_t& at = covered; at < ids.size();) {
        if (requests_ >= kFollowRequests)
            return true; // the rest at the next reading
        const std::vector<int> chunk(ids.begin() + qsizetype(at),
                                     ids.begin() + qsizetype(std::min(ids.size(), at + kNamesAnswer)));
        Query q;
        q.ids = &chunk;
        q.attributes = &CupsNamingAttributes();
        Answer a = ask(q);
        if (a.outcome == Answer::NotFound) {
            // One or more are gone, and the answer says so of one only: the jobs of the span are listed instead,
            // which names every one that is left.
            std::vector<CupsJob> span;
            if (!listSpan(chunk.front(), chunk.back(), span))
                return false;
            for (CupsJob& j : span)
                if (std::binary_search(chunk.begin(), chunk.end(), j.id))
                    named.push_back(std::move(j));
            at += chunk.size();
            continue;
        }
        if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
            return broken(a.why);
        if (a.outcome != Answer::Jobs)
            return false;
        // Exactly the jobs asked for, in that order; a server may send fewer, and the rest is asked for next.
        if (a.jobs.empty() || a.jobs.size() > chunk.size() ||
            !std::equal(a.jobs.begin(), a.jobs.end(), chunk.begin(),
                        [](const CupsJob& j, int id) { return j.id == id; }))
            return notAsAsked(QStringLiteral("asked for jobs by number, it listed others"));
        at += a.jobs.size();
        for (CupsJob& j : a.jobs)
            named.push_back(std::move(j));
    }
    return true;
}

// The naming attributes of the jobs from id from to id to, as the server lists them.
bool CupsServer::Reading::listSpan(int from, int to, std::vector<CupsJob>& named) {
    for (int first = from; first <= to;) {
        Query q;
        q.firstJobId = first;
        q.limit = std::min(kNamesAnswer, to - first + 1);
        q.attributes = &CupsNamingAttributes();
        Answer a = ask(q);
        if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
            return broken(a.why);
        if (a.outcome != Answer::Jobs || !ascending(a.jobs, first, q.limit))
            return false;
        if (a.jobs.empty())
            return true;
        // A short answer of a server that keeps to the limit ends the span.
        const bool end = int(a.jobs.size()) < q.limit && s_.capsAnswers_ < 0;
        first = a.jobs.back().id + 1;
        for (CupsJob& j : a.jobs)
            if (j.id <= to)
                named.push_back(std::move(j));
        if (end)
            return true;
    }
    return true;
}

// The whole records of finished jobs, each named before: handed over, or passed over by the rule.
bool CupsServer::Reading::readByIds(std::vector<CupsJob> named) {
    int size = s_.page_.first();
    while (!named.empty()) {
        if (requests_ >= kFollowRequests)
            return true; // the rest at the next reading
        std::vector<int> chunk;
        for (size_t i = 0; i < named.size() && int(i) < size; ++i)
            chunk.push_back(named[i].id);
        Query q;
        q.ids = &chunk;
        Answer a = ask(q);
        if (a.outcome == Answer::Failed)
            return false;
        if (a.outcome == Answer::NotFound && (a.missing || chunk.size() == 1)) {
            // Gone since it was named a moment ago.
            const int id = a.missing ? a.missing : chunk.front();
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
        if (a.jobs.empty() || a.jobs.size() > chunk.size() ||
            !std::equal(a.jobs.begin(), a.jobs.end(), chunk.begin(),
                        [](const CupsJob& j, int id) { return j.id == id; }))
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

bool CupsServer::Reading::listNewJobs() {
    // The newest job listed before is listed again, to see that the server still holds it as that job; alone when
    // jobs that cannot be read may lie between it and the new ids.
    bool checking = !c_.anchors.empty();
    int size = s_.page_.first();
    for (int first = checking ? c_.anchors.back().id : c_.next;;) {
        const bool alone = checking && c_.anchors.back().id + 1 < c_.next;
        Query q;
        q.firstJobId = first;
        q.limit = alone ? 1 : size;
        Answer a = ask(q);
        if (a.outcome == Answer::Failed || a.outcome == Answer::NotFound)
            return false;
        if (a.outcome != Answer::Jobs) {
            if (q.limit > 1) {
                size = std::max(1, q.limit / 2);
                continue;
            }
            // One job that cannot be read: which one?
            CupsJob named;
            bool none = false;
            if (!nameAt(first, named, none))
                return false;
            if (none)
                continue; // it went meanwhile
            if (checking) {
                checking = false;
                if (checkTop({named}, 1) == Top::Failed)
                    return false;
                first = c_.next;
                continue;
            }
            gap(c_.next, named.id - 1);
            c_.next = named.id + 1;
            if (isOpen(named))
                follow(named.id); // its record is asked for once it finished
            else
                passOverOrAskAgain(named, a.outcome == Answer::TooBig, a.why);
            first = c_.next;
            continue;
        }
        if (!ascending(a.jobs, first, q.limit))
            return false;
        const int count = int(a.jobs.size());
        if (checking) {
            checking = false;
            const Top top = checkTop(a.jobs, count);
            if (top == Top::Failed)
                return false;
            if (top == Top::Gone) {
                first = c_.next;
                continue;
            }
            a.jobs.erase(a.jobs.begin());
        }
        for (const CupsJob& j : a.jobs)
            take(j);
        first = c_.next;
        if (alone)
            continue;
        size = s_.page_.answered(q.limit, count, a.bytes, a.seconds);
        if (endOfList(count, q.limit)) {
            if (c_.againBelow == INT_MAX)
                c_.againBelow = c_.next;
            return true;
        }
    }
}

// Whether an answer of count jobs, asked for limit, ends the list. An empty one does. A shorter one does when
// the server keeps to the limit it is given; one that caps its answers at fewer jobs says it is at the end only
// with an answer shorter than its cap. Which kind it is, the answer after its first short one tells.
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

// Whether the server still holds the newest job read before as that job: else it purged it, or it lost its
// history and counts its ids from 1 again. When one of the jobs read before it is still there as it was, it was a
// purge, and the reading goes on from where it was; else it goes back to the server's first job (what was
// handed over already is known by its id and the caller's mark).
CupsServer::Reading::Top CupsServer::Reading::checkTop(const std::vector<CupsJob>& answer, int count) {
    const CupsJobCursor::Anchor top = c_.anchors.back();
    if (count > 0 && answer.front().id == top.id && CupsJobDigest(answer.front()) == top.digest)
        return Top::Same;
    std::vector<CupsJobCursor::Anchor> kept;
    if (count == 0 || answer.front().id != top.id) {
        std::vector<CupsJob> still;
        if (!listSpan(c_.anchors.front().id, top.id, still))
            return Top::Failed;
        for (const CupsJobCursor::Anchor& a : c_.anchors)
            for (const CupsJob& j : still)
                if (j.id == a.id && CupsJobDigest(j) == a.digest)
                    kept.push_back(a);
    }
    if (kept.empty()) {
        r_.startedAgainAt = top.id;
        r_.idsReused = count > 0 && answer.front().id == top.id;
        c_.againBelow = std::min(c_.againBelow, c_.next);
        c_.next = 1;
        r_.listed.clear();
    }
    c_.anchors = kept;
    return Top::Gone;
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
    gap(c_.next, job.id - 1);
    c_.next = std::max(c_.next, job.id + 1);
    const QString digest = CupsJobDigest(job);
    c_.addAnchor(job.id, digest);
    r_.listed.push_back({job.id, digest});
    if (std::binary_search(handed_.begin(), handed_.end(), job.id))
        return; // read by id in this reading already
    if (isOpen(job)) {
        follow(job.id);
        r_.openListed.push_back(job.id);
        return;
    }
    handOver(job, c_.isFollowed(job.id));
}

// Ids the listing passed without a job: removed before they could be read. Only ids no reading could have
// handed over before count; followed ones are looked after by id.
void CupsServer::Reading::gap(int from, int to) {
    int at = std::max(from, c_.againBelow);
    if (at > to)
        return;
    for (auto f = std::lower_bound(c_.follow.begin(), c_.follow.end(), at); f != c_.follow.end() && *f <= to; ++f) {
        if (*f > at)
            gone(at, *f - 1);
        at = *f + 1;
    }
    if (at <= to)
        gone(at, to);
}

// ---------------------------------------------------------------------------------------------------------------

CupsServer::CupsServer(QString server, CupsLimits limits) : transport_(std::move(server), limits), page_(limits) {}

CupsServer::~CupsServer() = default;

bool CupsServer::readFinishedJobs(CupsReading& reading, const CupsJobCursor& from) {
    const bool ok = Reading(*this, reading, from).run();
    cursor_ = reading.cursor;
    return ok;
}

bool CupsServer::finishedJobs(std::vector<CupsJob>& jobs) {
    jobs.clear();
    CupsJobCursor from;
    for (;;) {
        CupsReading reading;
        const bool ok = readFinishedJobs(reading, from);
        for (CupsJob& j : reading.jobs)
            jobs.push_back(std::move(j));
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
