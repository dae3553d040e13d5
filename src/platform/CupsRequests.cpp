#include "platform/CupsRequests.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cups/cups.h>

namespace tv {

bool CupsServer::Requests::stopped() {
    s_.interrupted_ = true;
    s_.error_ = QStringLiteral("the request to the print server %1 was interrupted").arg(s_.name());
    return false;
}

// The job cannot even be named: the server's answers are broken, and nothing is passed over for them.
bool CupsServer::Requests::broken(const QString& cause) {
    s_.answersBroken_ = true;
    s_.error_ = QStringLiteral("the print server %1's answer cannot be read: %2").arg(s_.name(), cause);
    return false;
}

bool CupsServer::Requests::notAsAsked(const QString& what) {
    s_.error_ = QStringLiteral("the print server %1 does not list its jobs as asked: %2").arg(s_.name(), what);
    return false;
}

CupsServer::Requests::Answer CupsServer::Requests::ask(const Query& q) {
    Answer a;
    const CupsTransport& t = s_.transport_;
    if (t.interruption() && t.interruption()()) {
        stopped();
        return a;
    }
    if (!spend())
        return a;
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

// A reading's requests are bounded, whatever the server answers; the next reading goes on.
bool CupsServer::Requests::spend() {
    if (++count_ <= CupsLimits::kRequests)
        return true;
    more_ = true;
    s_.error_ = QStringLiteral("the print server %1 took more than %2 requests for one reading; the next reading "
                               "goes on")
                    .arg(s_.name())
                    .arg(CupsLimits::kRequests);
    return false;
}

bool CupsServer::Requests::call(const std::function<ipp_t*()>& make, CupsExchange& x, IppMessage& answer) {
    const CupsTransport& t = s_.transport_;
    if (t.interruption() && t.interruption()())
        return stopped();
    if (!spend())
        return false;
    const bool sent = t.send(make, x);
    s_.interrupted_ = x.interrupted;
    if (!sent) {
        s_.error_ = x.error;
        return false;
    }
    if (!answer.read(std::string_view(x.body.constData(), size_t(x.body.size())))) {
        s_.error_ = QStringLiteral("the print server %1's answer cannot be decoded: %2").arg(s_.name(), answer.error());
        return false;
    }
    return true;
}

// A listing must hold ids from first on, rising, and no more than the limit: a server that ignores what was asked
// is never taken at its word.
bool CupsServer::Requests::ascending(const std::vector<CupsJob>& jobs, int first, int limit) {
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
bool CupsServer::Requests::asAsked(const std::vector<CupsJob>& jobs, const std::vector<int>& ids) {
    return !jobs.empty() && jobs.size() <= ids.size() &&
           std::equal(jobs.begin(), jobs.end(), ids.begin(), [](const CupsJob& j, int id) { return j.id == id; });
}

// Whether an answer of count jobs, asked for limit, may end the list. An empty one does. A shorter one may only when
// the server has put as many jobs as asked into one answer before: else it is likely the most it sends at once.
// Even then it proves nothing (a server may send fewer at once than it did), so it ends only what the next reading
// goes on with anyway.
bool CupsServer::Requests::endOfList(int count, int limit) {
    const bool keepsLimit = limit <= s_.largestAnswer_;
    s_.largestAnswer_ = std::max(s_.largestAnswer_, count);
    return count == 0 || (count < limit && keepsLimit);
}

bool CupsServer::Requests::nothingFrom(int64_t id, bool& none) {
    none = true;
    if (id > INT_MAX)
        return true;
    CupsJob named;
    return nameAt(int(id), named, none);
}

// The jobs listed from first on, at most limit, by their naming attributes (some 150 bytes a job). Such an answer
// that cannot be taken means the server's answers are broken: it names no job to pass over.
bool CupsServer::Requests::names(int first, int limit, Answer& a) {
    Query q;
    q.firstJobId = first;
    q.limit = limit;
    q.attributes = &CupsNamingAttributes();
    a = ask(q);
    if (a.outcome == Answer::TooBig || a.outcome == Answer::Undecodable)
        return broken(a.why);
    return a.outcome == Answer::Jobs && ascending(a.jobs, first, limit);
}

// The job listed first from first on, by its naming attributes; none when nothing is listed there any more.
bool CupsServer::Requests::nameAt(int first, CupsJob& named, bool& none) {
    Answer a;
    if (!names(first, 1, a))
        return false;
    none = a.jobs.empty();
    if (!none)
        named = a.jobs.front();
    return true;
}

// A page of whole records from first on. An answer refused for its size, or that cannot be decoded, is asked for
// again with half as many jobs, down to one; one job alone that cannot be read is the caller's to name. limit is
// what was asked for last. False when the request failed, or the server listed otherwise than asked.
bool CupsServer::Requests::page(int first, int& limit, Answer& a) {
    for (;;) {
        Query q;
        q.firstJobId = first;
        q.limit = limit;
        a = ask(q);
        if (a.outcome == Answer::Failed || a.outcome == Answer::NotFound)
            return false;
        if (a.outcome == Answer::Jobs)
            return ascending(a.jobs, first, limit);
        if (limit == 1)
            return true;
        limit = std::max(1, limit / 2);
    }
}

} // namespace tv
