#include "support/ScriptedScheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <cups/cups.h>
#include <set>

namespace tv {

namespace {

bool asked(ipp_attribute_t* wanted, const char* name) {
    for (int i = 0; wanted && i < ippGetCount(wanted); ++i)
        if (std::string(ippGetString(wanted, i, nullptr)) == name)
            return true;
    return false;
}

int stateOf(const ScriptedJob& j) {
    return j.state ? j.state : j.finished ? IPP_JSTATE_COMPLETED : IPP_JSTATE_PENDING;
}

bool isFinished(const ScriptedJob& j) {
    return stateOf(j) >= IPP_JSTATE_CANCELED;
}

} // namespace

ScriptedScheduler::ScriptedScheduler()
    : responder_(IppResponder::Answer([this](ipp_t* request, ipp_t* response) { answer(request, response); })) {}

void ScriptedScheduler::add(const std::vector<ScriptedJob>& jobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.insert(jobs_.end(), jobs.begin(), jobs.end());
    std::sort(jobs_.begin(), jobs_.end(), [](const ScriptedJob& a, const ScriptedJob& b) { return a.id < b.id; });
}

void ScriptedScheduler::finish(int id, int64_t at) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ScriptedJob& j : jobs_)
        if (j.id == id) {
            j.finished = at;
            j.state = 0;
        }
}

void ScriptedScheduler::update(int id, const std::function<void(ScriptedJob&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ScriptedJob& j : jobs_)
        if (j.id == id)
            change(j);
}

void ScriptedScheduler::purge(const std::vector<int>& ids) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::set<int> gone(ids.begin(), ids.end());
    std::erase_if(jobs_, [&](const ScriptedJob& j) { return gone.count(j.id) > 0; });
}

void ScriptedScheduler::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
}

void ScriptedScheduler::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
    ++generation_;
}

void ScriptedScheduler::setQueues(const std::vector<std::string>& queues) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_ = queues;
}

std::vector<int> ScriptedScheduler::lastAnswer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastAnswer_;
}

int ScriptedScheduler::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(jobs_.size());
}

std::string ScriptedScheduler::uuidOf(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uuidLocked(id);
}

std::string ScriptedScheduler::uuidLocked(int id) const {
    return QStringLiteral("urn:uuid:%1-%2-bbbb-cccc-000000000000")
        .arg(id, 8, 16, QLatin1Char('0'))
        .arg(generation_, 4, 16, QLatin1Char('0'))
        .toStdString();
}

void ScriptedScheduler::answer(ipp_t* request, ipp_t* response) {
    if (ippGetOperation(request) == IPP_OP_CUPS_GET_PRINTERS) {
        if (printersFail) {
            responder_.serverError = true;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& q : queues_) {
            ippAddSeparator(response);
            ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, q.c_str());
            ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", 0);
        }
        return;
    }
    if (ippGetOperation(request) != IPP_OP_GET_JOBS)
        return;
    auto integer = [&](const char* name, int otherwise) {
        ipp_attribute_t* a = ippFindAttribute(request, name, IPP_TAG_INTEGER);
        return a ? ippGetInteger(a, 0) : otherwise;
    };
    ipp_attribute_t* which = ippFindAttribute(request, "which-jobs", IPP_TAG_KEYWORD);
    ipp_attribute_t* ids = ippFindAttribute(request, "job-ids", IPP_TAG_INTEGER);
    ipp_attribute_t* wanted = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
    const std::string kind = which ? ippGetString(which, 0, nullptr) : "not-completed";
    int answered = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<const ScriptedJob*> listed;
        if (ids) {
            for (const char* other : {"which-jobs", "limit", "first-index", "first-job-id", "my-jobs"})
                if (ippFindAttribute(request, other, IPP_TAG_ZERO)) {
                    ippSetStatusCode(response, ipp_status_t(0x040e));
                    ippAddStringf(response, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr,
                                  "The %s attribute cannot be provided with job-ids.", other);
                    return;
                }
            for (int i = 0; i < ippGetCount(ids); ++i) {
                const int id = ippGetInteger(ids, i);
                const auto j = std::lower_bound(jobs_.begin(), jobs_.end(), id,
                                                [](const ScriptedJob& x, int id) { return x.id < id; });
                if (j == jobs_.end() || j->id != id) {
                    ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
                    if (namesMissing)
                        ippAddStringf(response, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr,
                                      "Job #%d does not exist.", id);
                    else
                        ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr,
                                     "Job does not exist.");
                    return;
                }
                listed.push_back(&*j);
            }
        } else {
            for (const ScriptedJob& j : jobs_)
                if (kind == "all" || (kind == "completed") == isFinished(j))
                    listed.push_back(&j);
            if (kind == "completed")
                std::stable_sort(listed.begin(), listed.end(),
                                 [](const ScriptedJob* a, const ScriptedJob* b) { return a->finished > b->finished; });
            const int firstIndex = std::max(1, integer("first-index", 1));
            const int firstJobId =
                ippFindAttribute(request, "first-index", IPP_TAG_ZERO) ? 0 : integer("first-job-id", 0);
            int limit = integer("limit", 0);
            limit = std::min(limit > 0 ? limit : INT_MAX, answerJobs.load());
            std::erase_if(listed, [&](const ScriptedJob* j) { return j->id < firstJobId; });
            listed.erase(listed.begin(), listed.begin() + std::min<size_t>(listed.size(), size_t(firstIndex - 1)));
            if (int(listed.size()) > limit)
                listed.resize(size_t(limit));
        }
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        for (const ScriptedJob* j : listed) {
            auto want = [&](const char* name) { return asked(wanted, name); };
            if (j->garbled && want("job-name"))
                responder_.garble = true;
            if (brokenFrom > 0 && j->id >= brokenFrom)
                responder_.cut = 50;
            ippAddSeparator(response);
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j->id);
            if (!wanted) {
                ippAddStringf(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, "ipp://localhost/jobs/%d", j->id);
                continue;
            }
            if (want("job-state"))
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", stateOf(*j));
            if (want("job-uuid"))
                ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr,
                             j->uuid.empty() ? uuidLocked(j->id).c_str() : j->uuid.c_str());
            if (want("job-name")) {
                const QByteArray name =
                    j->name.empty() ? "doc-" + QByteArray::number(j->id) : QByteArray::fromStdString(j->name);
                // A value holds at most 32 KiB: a longer name goes out in pieces, as values of their own.
                std::vector<QByteArray> pieces;
                for (qsizetype at = 0; at < name.size(); at += 30000)
                    pieces.push_back(name.mid(at, 30000));
                std::vector<const char*> texts;
                for (const QByteArray& p : pieces)
                    texts.push_back(p.constData());
                ippAddStrings(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", int(texts.size()), nullptr,
                              texts.data());
            }
            if (j->user && want("job-originating-user-name"))
                ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, j->user);
            if (want("job-printer-uri"))
                ippAddStringf(response, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                              "ipp://localhost/printers/%s", j->queue.c_str());
            const int64_t created = j->created != ScriptedJob::kUnset ? j->created : j->finished ? j->finished : now;
            if (want("time-at-creation"))
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-creation", int(created));
            if (want("time-at-processing"))
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-processing",
                              int(j->processing != ScriptedJob::kUnset ? j->processing : created));
            if (want("time-at-completed"))
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", int(j->finished));
            if (want("job-impressions-completed"))
                ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", j->impressions);
        }
        answered = int(listed.size());
        lastAnswer_.clear();
        for (const ScriptedJob* j : listed)
            lastAnswer_.push_back(j->id);
    }
    jobsAnswered += answered;
    const int number = ++getJobs;
    if (delayFor)
        responder_.delayMs = delayFor(answered);
    if (afterAnswer)
        afterAnswer(number);
}

} // namespace tv
