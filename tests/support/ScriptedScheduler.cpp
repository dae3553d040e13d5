/*
 * Plays a CUPS scheduler for tests: the test changes jobs, queues and subscriptions through the
 * public methods, and answer() builds the IPP reply to each request from the same state. A job's
 * creation or ending goes through addEventLocked, which queues an event for every subscription
 * that asked for it; getNotifications hands these out by sequence number. Each job-completed event
 * also gets an entry in reports_ that notes why the event was lost, and told_ notes what replies
 * carried. mutex_ guards this state, is not recursive, and must be held when a method ending in
 * Locked is called.
 */
#include "support/ScriptedScheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <cups/cups.h>
#include <set>
#include <utility>

namespace tv {

namespace {

// No requested-attributes in the request means wanted is null and the answer is false for every
// name.
bool asked(ipp_attribute_t* wanted, const char* name) {
    for (int i = 0; wanted && i < ippGetCount(wanted); ++i)
        if (std::string(ippGetString(wanted, i, nullptr)) == name)
            return true;
    return false;
}

// An explicit state wins; without one the finishing time decides. A job with state 0 and finished
// 500 is completed, with both 0 it is pending.
int stateOf(const ScriptedJob& j) {
    return j.state ? j.state : j.finished ? IPP_JSTATE_COMPLETED : IPP_JSTATE_PENDING;
}

// Relies on the order of the IPP job states: cancelled, aborted and completed are the highest
// values, above pending, held, processing and stopped.
bool isFinished(const ScriptedJob& j) {
    return stateOf(j) >= IPP_JSTATE_CANCELED;
}

// A nameless job 17 is called doc-17, so the result is never empty; answerGetJobs counts on that
// to have at least one piece of the name to send.
QByteArray nameOf(const ScriptedJob& j) {
    return j.name.empty() ? "doc-" + QByteArray::number(j.id) : QByteArray::fromStdString(j.name);
}

// CUPS's event masks: its single events and the groups a subscription may name.
struct EventName {
    const char* name;
    unsigned mask;
};
constexpr unsigned kJobCreated = 0x1000, kJobCompleted = 0x2000, kServerStarted = 0x40000, kAllEvents = 0x1fffff;
constexpr EventName kEvents[] = {{"all", kAllEvents},
                                 {"printer-restarted", 0x2},
                                 {"printer-shutdown", 0x4},
                                 {"printer-stopped", 0x8},
                                 {"printer-finishings-changed", 0x20},
                                 {"printer-media-changed", 0x40},
                                 {"printer-added", 0x80},
                                 {"printer-deleted", 0x100},
                                 {"printer-modified", 0x200},
                                 {"printer-queue-order-changed", 0x400},
                                 {"printer-state-changed", 0xf},
                                 {"printer-config-changed", 0x70},
                                 {"printer-changed", 0x7ff},
                                 {"job-created", kJobCreated},
                                 {"job-completed", kJobCompleted},
                                 {"job-stopped", 0x4000},
                                 {"job-config-changed", 0x8000},
                                 {"job-progress", 0x10000},
                                 {"job-state-changed", 0x7800},
                                 {"server-restarted", 0x20000},
                                 {"server-started", 0x40000},
                                 {"server-stopped", 0x80000},
                                 {"server-audit", 0x100000}};

// An unknown name gives 0, so it adds nothing to the mask it is or-ed into.
unsigned eventValue(const char* name) {
    for (const EventName& e : kEvents)
        if (!strcmp(e.name, name))
            return e.mask;
    return 0;
}

// The one name of a mask, as CUPS gives it; nullptr when it takes several.
const char* eventName(unsigned mask) {
    // The generic state and configuration bits go by their groups' names.
    if (mask == 0x1)
        return "printer-state-changed";
    if (mask == 0x10)
        return "printer-config-changed";
    if (mask == 0x800)
        return "job-state-changed";
    // The mask must match exactly: 0x7ff gives printer-changed, while 0x3000 (created and
    // completed) matches no entry and gives nullptr.
    for (const EventName& e : kEvents)
        if (e.mask == mask)
            return e.name;
    return nullptr;
}

// A subscription's notify-events as CUPS lists them: one name, or each event of the mask in the mask's order.
std::vector<const char*> eventNames(unsigned mask) {
    if (const char* one = eventName(mask))
        return {one};
    std::vector<const char*> out;
    // The bits run from 0x1 to 0x100000, and eventName knows each of them, so no nullptr gets into
    // the list. A mask of 0x42000 gives job-completed, then server-started.
    for (unsigned bit = 1; bit < kAllEvents; bit <<= 1)
        if (mask & bit)
            out.push_back(eventName(bit));
    return out;
}

// Attributes already in the response stay there; createSubscriptions relies on this to report the
// subscriptions made before a fault.
void refuse(ipp_t* response, ipp_status_t status, const QByteArray& message) {
    ippSetStatusCode(response, status);
    ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, message.constData());
}

// Who asks, as CUPS names the requesting user of an unauthenticated request.
std::string userOf(ipp_t* request) {
    ipp_attribute_t* a = ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME);
    return a ? ippGetString(a, 0, nullptr) : "anonymous";
}

} // namespace

// Gives the last count old enough to have been saved. The changes must be in order of time, and
// the comparison is strict: with changes of 5 at 100 and 9 at 200 and a kill exactly
// kScriptedUnsavedSeconds after 200, the limit is 200, the 9 is not below it, and the result is 5.
// Without an old enough change it is 0.
int CountSavedBefore(const std::vector<CountChange>& changes, int64_t killedAt) {
    int count = 0;
    for (const CountChange& c : changes)
        if (c.at < killedAt - kScriptedUnsavedSeconds)
            count = c.count;
    return count;
}

int KillCounts(std::vector<CountChange>& changes, int64_t killedAt) {
    const int count = CountSavedBefore(changes, killedAt);
    // The unsaved changes must go, or a later kill would find them old enough and bring back a
    // count that this kill lost. The entry added below dates the count the scheduler goes on with.
    std::erase_if(changes, [&](const CountChange& c) { return c.at >= killedAt - kScriptedUnsavedSeconds; });
    changes.push_back({killedAt, count});
    return count;
}

// The responder's callback keeps this, so the object must stay at its address while the responder
// can call.
ScriptedScheduler::ScriptedScheduler()
    : clock([] { return int64_t(QDateTime::currentSecsSinceEpoch()); }),
      responder_(IppResponder::Answer([this](ipp_t* request, ipp_t* response) { answer(request, response); })) {}

int64_t ScriptedScheduler::now() const {
    return clock ? clock() : int64_t(QDateTime::currentSecsSinceEpoch());
}

// Adds the jobs in any order of id, and gives each its number of endings and first count.
// Subscriptions that exist get a creation event for each and, for a job added already finished, a
// completion event right after it.
void ScriptedScheduler::add(const std::vector<ScriptedJob>& jobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t first = jobs_.size();
    jobs_.insert(jobs_.end(), jobs.begin(), jobs.end());
    for (size_t k = first; k < jobs_.size(); ++k) {
        ScriptedJob& j = jobs_[k];
        j.endings = isFinished(j) ? 1 : 0;
        j.counts = {{j.finished ? j.finished : j.created != ScriptedJob::kUnset ? j.created : now(), j.impressions}};
    }
    // Copied before the sort, which mixes the new jobs among the old so that first no longer marks
    // them. jobs_ has to be sorted by id for the binary searches in impressionsOf and
    // answerGetJobs.
    std::vector<ScriptedJob> added(jobs_.begin() + qsizetype(first), jobs_.end());
    std::sort(jobs_.begin(), jobs_.end(), [](const ScriptedJob& a, const ScriptedJob& b) { return a.id < b.id; });
    if (subscriptions_.empty())
        return;
    std::stable_sort(added.begin(), added.end(), [](auto& a, auto& b) { return a.id < b.id; });
    for (const ScriptedJob& job : added) {
        const ScriptedJob* j = &job;
        addEventLocked(*j, false, j->created != ScriptedJob::kUnset ? j->created : j->finished ? j->finished : now());
        if (isFinished(*j))
            addEventLocked(*j, true, j->finished ? j->finished : now());
    }
}

// Ends a job as completed. at must not be 0: with the state cleared, stateOf would read the job as
// pending. A job that had already ended only gets the new time and state, with no further ending,
// count or event.
void ScriptedScheduler::finish(int id, int64_t at) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ScriptedJob& j : jobs_)
        if (j.id == id) {
            const bool open = !isFinished(j);
            j.finished = at;
            j.state = 0;
            if (!open)
                continue;
            // A reprint adds its pages to the total when it completes. A job of 3 impressions
            // restarted twice stands at 6 after the first reprint and 9 after the second, as
            // printing keeps the 3 of the first print.
            if (j.reprints > 0)
                j.impressions += j.printing;
            // Counted before the event is queued, since the report copies endings and impressions
            // from the job.
            ++j.endings;
            j.counts.push_back({at, j.impressions});
            addEventLocked(j, true, at);
        }
}

// Ends an open job in a given final state. impressions is the job's new total, not an addition as
// in finish(); -1 leaves the count as it is. Unknown and already finished jobs are refused with
// false and nothing changes.
bool ScriptedScheduler::end(int id, int64_t at, int state, int impressions) {
    if (state < IPP_JSTATE_CANCELED || state > IPP_JSTATE_COMPLETED || impressions < -1)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto j = std::find_if(jobs_.begin(), jobs_.end(), [&](const ScriptedJob& x) { return x.id == id; });
    if (j == jobs_.end() || isFinished(*j))
        return false;
    j->finished = at;
    j->state = state;
    if (impressions >= 0)
        j->impressions = impressions;
    ++j->endings;
    j->counts.push_back({at, j->impressions});
    addEventLocked(*j, true, at);
    return true;
}

// Reopens a finished job under its old id. It queues no event; the next ending does, with a higher
// endings number that tells it from the earlier one.
bool ScriptedScheduler::restart(int id, bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto j = std::find_if(jobs_.begin(), jobs_.end(), [&](const ScriptedJob& x) { return x.id == id; });
    if (j == jobs_.end() || !isFinished(*j))
        return false;
    // Its creation time stays what it listed while finished, which followed its finishing time when unset.
    if (j->created == ScriptedJob::kUnset)
        j->created = j->finished ? j->finished : now();
    // Only the first restart sets it, so later reprints do not add the grown total.
    if (j->printing == 0)
        j->printing = j->impressions;
    ++j->reprints;
    j->finished = 0;
    // Set explicitly, or a state left by end(), such as cancelled, would keep the job finished.
    j->state = held ? IPP_JSTATE_HELD : IPP_JSTATE_PENDING;
    return true;
}

// The change runs under the lock, so it must not call the scheduler's own methods that lock, and
// it must leave id alone, as jobs_ stays sorted by it. No count or event is recorded for it.
void ScriptedScheduler::update(int id, const std::function<void(ScriptedJob&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ScriptedJob& j : jobs_)
        if (j.id == id)
            change(j);
}

// Removes jobs from the history. An open one is first cancelled for the subscriptions' sake: the
// event copies what it needs from the job, so it can be read after the job is gone.
void ScriptedScheduler::purge(const std::vector<int>& ids) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::set<int> gone(ids.begin(), ids.end());
    if (!subscriptions_.empty())
        for (ScriptedJob& j : jobs_)
            if (gone.count(j.id) && !isFinished(j)) {
                j.state = IPP_JSTATE_CANCELED;
                j.finished = now();
                ++j.endings;
                addEventLocked(j, true, j.finished);
            }
    std::erase_if(jobs_, [&](const ScriptedJob& j) { return gone.count(j.id) > 0; });
}

// Events hold indexes into reports_, so the subscriptions that own the events must go in the same
// step. generation_ is kept: jobs added after this with old ids get the same generated uuids as
// before.
void ScriptedScheduler::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
    subscriptions_.clear();
    nextSubscription_ = 1;
    instances_ = 0;
    reports_.clear();
    told_.clear();
}

// A restart that loses the job history. The new generation makes a job that reuses an id differ in
// uuid from the lost one; subscriptions stay, without their events.
void ScriptedScheduler::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
    ++generation_;
    startedLocked("lost at a restart");
}

// An orderly restart saves each subscription's numbering first, so a kill soon after goes back no
// further than this point. Waiting events are lost all the same.
void ScriptedScheduler::restartScheduler() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Subscription& s : subscriptions_)
        s.savedNext = s.nextEvent;
    startedLocked("lost at a restart");
}

// Plays a crash: whatever was not saved yet is undone. Returns one entry per subscription with its
// numbering after and before the kill, taken before that subscription is changed.
std::vector<ScriptedScheduler::Renumbered> ScriptedScheduler::killScheduler() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t t = now();
    std::vector<Renumbered> out;
    for (auto s = subscriptions_.begin(); s != subscriptions_.end();) {
        const bool forgotten = t - s->made < kScriptedUnsavedSeconds;
        out.push_back({s->id, s->instance, s->userData, forgotten ? 0 : s->savedNext, s->nextEvent, forgotten});
        if (forgotten) {
            // A forgotten id is given out again, from the lowest one on. The instance number,
            // which does not go back here, tells the new holder from the old.
            nextSubscription_ = std::min(nextSubscription_, s->id);
            dropEventsLocked(*s, "lost with its subscription at a kill");
            s = subscriptions_.erase(s);
        } else {
            // Numbers after the saved point are used a second time: with savedNext 4 and nextEvent
            // 9, the numbers 4 to 8 will go to other events than before. startedLocked must
            // follow, as it brings firstEvent back in line with nextEvent.
            s->nextEvent = s->savedNext;
            ++s;
        }
    }
    for (ScriptedJob& j : jobs_)
        j.impressions = KillCounts(j.counts, t);
    startedLocked("lost at a kill");
    return out;
}

// The test's own way to cancel, without a request. The events are marked while the subscription
// still exists, and the change saves the numbering of the ones that remain.
bool ScriptedScheduler::cancelSubscription(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    Subscription* s = subscriptionLocked(id);
    if (!s)
        return false;
    dropEventsLocked(*s, "gone with its subscription, cancelled");
    std::erase_if(subscriptions_, [&](const Subscription& x) { return x.id == id; });
    for (Subscription& x : subscriptions_)
        x.savedNext = x.nextEvent;
    return true;
}

// Makes a subscription for another client, with no request behind it. Without jobEvents its mask
// is 0x1, which no job or start event matches, so it exists but receives nothing.
int ScriptedScheduler::subscribeOther(const QByteArray& userData, bool jobEvents, const std::string& owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    Subscription s;
    s.id = nextSubscription_++;
    s.instance = ++instances_;
    s.mask = jobEvents ? kJobCompleted : 0x1;
    s.userData = userData;
    s.owner = owner;
    s.made = now();
    for (Subscription& x : subscriptions_)
        x.savedNext = x.nextEvent;
    subscriptions_.push_back(std::move(s));
    std::sort(subscriptions_.begin(), subscriptions_.end(),
              [](const Subscription& a, const Subscription& b) { return a.id < b.id; });
    return subscriptions_.back().id;
}

// Notes the loss in the report of each event, then forgets the events. The reports stay in
// reports_, so the indexes held by other events remain good. SIZE_MAX marks an event without a
// report, such as a creation.
void ScriptedScheduler::dropEventsLocked(Subscription& s, const char* why) {
    for (const Event& e : s.events)
        if (e.report != SIZE_MAX)
            reports_[e.report].gone = why;
    s.events.clear();
}

// What every kind of restart has in common. With the queue empty, firstEvent moves to nextEvent,
// which keeps the rule getNotifications needs: event k of the queue has the number firstEvent + k.
void ScriptedScheduler::startedLocked(const char* why) {
    for (Subscription& s : subscriptions_) {
        dropEventsLocked(s, why);
        s.firstEvent = s.nextEvent;
        // The scheduler tells of its start to those who asked.
        if ((s.mask & kServerStarted) && maxEvents > 0) {
            Event e;
            e.sequence = s.nextEvent++;
            e.started = true;
            e.at = now();
            s.events.push_back(std::move(e));
        }
    }
}

// Numbering starts again at 1, but instances_ goes on, so a new subscription 1 is still told from
// the old one by its instance.
void ScriptedScheduler::dropSubscriptions() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Subscription& s : subscriptions_)
        dropEventsLocked(s, "gone with its subscription, lost");
    subscriptions_.clear();
    nextSubscription_ = 1;
}

std::vector<int> ScriptedScheduler::subscriptions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const Subscription& s : subscriptions_)
        out.push_back(s.id);
    return out;
}

std::vector<int> ScriptedScheduler::subscriptions(const QByteArray& userData) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const Subscription& s : subscriptions_)
        if (s.userData == userData)
            out.push_back(s.id);
    return out;
}

int ScriptedScheduler::impressionsOf(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto j =
        std::lower_bound(jobs_.begin(), jobs_.end(), id, [](const ScriptedJob& x, int id) { return x.id < id; });
    return j != jobs_.end() && j->id == id ? j->impressions : -1;
}

std::vector<ScriptedScheduler::Told> ScriptedScheduler::takeTold() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(told_, {});
}

std::vector<ScriptedScheduler::Report> ScriptedScheduler::reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

ScriptedScheduler::Report ScriptedScheduler::report(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.at(index);
}

// Notes what an answer tells the client. Must come after the answer's attributes are added: bytes
// is measured here, and answerGetJobs may set garble or cut while it builds.
void ScriptedScheduler::toldLocked(ipp_t* response, Told told) {
    // A failure set for this answer (the responder meets it after the answer is built) cuts it on the way.
    if (responder_.hangUpsMidAnswer > 0 || responder_.garble || responder_.cut > 0 || responder_.serverError)
        return;
    if (told.asked == 0 && told.jobs.empty() && told.subscribed == 0)
        return;
    told.request = responder_.requests;
    told.bytes = int64_t(ippLength(response));
    told_.push_back(std::move(told));
}

// Queues one event per subscription whose mask and queue fit; an empty queue name means the whole
// server. For an ending, the job must already carry its final state, count and endings, as all are
// copied now.
void ScriptedScheduler::addEventLocked(const ScriptedJob& j, bool completed, int64_t at) {
    const int most = maxEvents;
    // CUPS keeps no event at all then, and numbers none.
    if (most <= 0)
        return;
    for (Subscription& s : subscriptions_) {
        if (!(s.mask & (completed ? kJobCompleted : kJobCreated)) || (!s.queue.empty() && s.queue != j.queue))
            continue;
        // Room is made from the old end. With a limit of 3 and events 1 to 3 waiting, event 1
        // leaves, firstEvent becomes 2, and the new event 4 follows 2 and 3.
        while (int(s.events.size()) >= most) {
            if (s.events.front().report != SIZE_MAX)
                reports_[s.events.front().report].gone = "dropped, past MaxEvents";
            s.events.pop_front();
            ++s.firstEvent;
        }
        Event e;
        e.sequence = s.nextEvent++;
        e.completed = completed;
        e.at = at;
        e.job = j.id;
        // A creation event tells pending or held, even for a job added already finished.
        e.state = completed ? stateOf(j) : stateOf(j) == IPP_JSTATE_HELD ? IPP_JSTATE_HELD : IPP_JSTATE_PENDING;
        e.impressions = completed ? j.impressions : 0;
        e.queue = j.queue;
        // One value holds at most 32 KiB.
        e.name = nameOf(j).left(30000).toStdString();
        if (completed) {
            e.report = reports_.size();
            reports_.push_back({s.id,
                                s.instance,
                                s.userData,
                                e.sequence,
                                j.uuid.empty() ? uuidLocked(j.id) : j.uuid,
                                j.id,
                                j.endings,
                                at,
                                e.impressions,
                                e.state,
                                {}});
        }
        s.events.push_back(std::move(e));
    }
}

// Removes subscriptions whose lease has run out; expires 0 means no end. It runs when a request
// about subscriptions comes in, so until then an expired one still collects events.
void ScriptedScheduler::expireLocked() {
    if (subscriptions_.empty())
        return;
    const int64_t t = now();
    for (Subscription& s : subscriptions_)
        if (s.expires && s.expires <= t)
            dropEventsLocked(s, "gone with its subscription, expired");
    std::erase_if(subscriptions_, [&](const Subscription& s) { return s.expires && s.expires <= t; });
}

// The pointer holds only until subscriptions_ changes; nullptr when the id is unknown.
ScriptedScheduler::Subscription* ScriptedScheduler::subscriptionLocked(int id) {
    for (Subscription& s : subscriptions_)
        if (s.id == id)
            return &s;
    return nullptr;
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

// Built from id and generation in hexadecimal: job 26 in generation 2 gets
// urn:uuid:0000001a-0002-bbbb-cccc-000000000000. The same pair gives the same uuid each time.
std::string ScriptedScheduler::uuidLocked(int id) const {
    return QStringLiteral("urn:uuid:%1-%2-bbbb-cccc-000000000000")
        .arg(id, 8, 16, QLatin1Char('0'))
        .arg(generation_, 4, 16, QLatin1Char('0'))
        .toStdString();
}

// Entry for every request. No lock is held here: the handlers take it themselves, and
// refuseOperation can call the scheduler's locking methods.
void ScriptedScheduler::answer(ipp_t* request, ipp_t* response) {
    // delayFor times the answers of jobs only: another request between them is answered at once.
    if (delayFor && ippGetOperation(request) != IPP_OP_GET_JOBS)
        responder_.delayMs = 0;
    if (refuseOperation)
        if (const int status = refuseOperation(ippGetOperation(request))) {
            ippSetStatusCode(response, ipp_status_t(status));
            return;
        }
    switch (ippGetOperation(request)) {
    case IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS:
        return createSubscriptions(request, response);
    case IPP_OP_GET_NOTIFICATIONS:
        return getNotifications(request, response);
    case IPP_OP_GET_SUBSCRIPTIONS:
        return getSubscriptions(request, response);
    case IPP_OP_CANCEL_SUBSCRIPTION:
        return cancelSubscription(request, response);
    case IPP_OP_GET_JOBS:
        return answerGetJobs(request, response);
    default:
        break;
    }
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
}

// Lists jobs either by job-ids or by a filter. A refusal returns at once, without touching
// lastAnswer_ or the counters and without calling afterAnswer.
void ScriptedScheduler::answerGetJobs(ipp_t* request, ipp_t* response) {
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
        // With job-ids the answer follows the order asked, and one unknown id refuses the whole
        // request before any job has been added.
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
            // A kind other than all and completed lists the open jobs, which is also the default.
            for (const ScriptedJob& j : jobs_)
                if (kind == "all" || (kind == "completed") == isFinished(j))
                    listed.push_back(&j);
            // Newest ending first; jobs with equal times keep their order by id.
            if (kind == "completed")
                std::stable_sort(listed.begin(), listed.end(),
                                 [](const ScriptedJob* a, const ScriptedJob* b) { return a->finished > b->finished; });
            // The order of the steps matters: ids below first-job-id go first, then the index
            // counts within what is left, then the limit cuts. With jobs 1 to 6, first-index 3 and
            // limit 2 the answer is the third and fourth. A first-index in the request makes
            // first-job-id ignored.
            const int firstIndex = std::max(1, integer("first-index", 1));
            const int firstJobId =
                ippFindAttribute(request, "first-index", IPP_TAG_ZERO) ? 0 : integer("first-job-id", 0);
            int limit = integer("limit", 0);
            // A limit of 0 or less asks for everything; answerJobs still caps it, so limit 500
            // with answerJobs 100 gives 100.
            limit = std::min(limit > 0 ? limit : INT_MAX, answerJobs.load());
            std::erase_if(listed, [&](const ScriptedJob* j) { return j->id < firstJobId; });
            listed.erase(listed.begin(), listed.begin() + std::min<size_t>(listed.size(), size_t(firstIndex - 1)));
            if (int(listed.size()) > limit)
                listed.resize(size_t(limit));
        }
        const int64_t now = this->now();
        for (const ScriptedJob* j : listed) {
            auto want = [&](const char* name) { return asked(wanted, name); };
            // Only a request that asks for job-name is garbled; the same job can be read without
            // its name.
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
            if (want("job-uuid") && !j->noUuid)
                ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr,
                             j->uuid.empty() ? uuidLocked(j->id).c_str() : j->uuid.c_str());
            if (want("job-name")) {
                const QByteArray name = nameOf(*j);
                // A value holds at most 32 KiB: a longer name goes out in pieces, as values of their own.
                std::vector<QByteArray> pieces;
                // A name of 70000 bytes makes pieces of 30000, 30000 and 10000.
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
            // An unset creation time follows the finishing time, or the present for an open job;
            // restart() fixes the same value before it clears finished.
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
        Told told;
        for (const ScriptedJob* j : listed) {
            lastAnswer_.push_back(j->id);
            // Counts are noted only when the request asked for them, since otherwise the client
            // learned none. In the record a time of 0 stands for an open job, so an ended job
            // whose finished is 0 is noted with 1.
            if (asked(wanted, "job-impressions-completed"))
                told.jobs.push_back({j->uuid.empty() ? uuidLocked(j->id) : j->uuid, j->id, j->endings,
                                     isFinished(*j) ? std::max<int64_t>(j->finished, 1) : 0, j->impressions});
        }
        toldLocked(response, std::move(told));
    }
    // The lock is released by now, so delayFor and afterAnswer can call the scheduler. The
    // response is already built: what afterAnswer changes shows only in later answers.
    jobsAnswered += answered;
    const int number = ++getJobs;
    if (delayFor)
        responder_.delayMs = delayFor(answered);
    if (afterAnswer)
        afterAnswer(number);
}

bool ScriptedScheduler::destinationLocked(ipp_t* request, ipp_t* response, std::string& queue) const {
    if (!ippFindAttribute(request, "printer-uri", IPP_TAG_URI)) {
        refuse(response, IPP_STATUS_ERROR_BAD_REQUEST, "Missing required attributes.");
        return false;
    }
    if (!namesDestinationLocked(request, queue)) {
        refuse(response, IPP_STATUS_ERROR_NOT_FOUND, "The printer or class does not exist.");
        return false;
    }
    return true;
}

// Puts the queue's name in queue, empty for the server as a whole. The path /printers/Lab gives
// Lab, and true only if setQueues named it. On false queue may hold an unknown name and must not
// be used.
bool ScriptedScheduler::namesDestinationLocked(ipp_t* request, std::string& queue) const {
    queue.clear();
    ipp_attribute_t* uri = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
    if (!uri)
        return false;
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, ippGetString(uri, 0, nullptr), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return false;
    const std::string r = resource;
    // The server itself, and the bare collections of printers and classes, name no queue.
    if (r == "/" || r == "/printers" || r == "/printers/" || r == "/classes" || r == "/classes/")
        return true;
    for (const char* prefix : {"/printers/", "/classes/"})
        if (r.starts_with(prefix)) {
            queue = r.substr(strlen(prefix));
            return std::find(queues_.begin(), queues_.end(), queue) != queues_.end();
        }
    return false;
}

void ScriptedScheduler::createSubscriptions(ipp_t* request, ipp_t* response) {
    if (const int refused = subscriptionsRefused) {
        ippSetStatusCode(response, ipp_status_t(refused));
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string queue;
    if (!destinationLocked(request, response, queue))
        return;
    const std::string owner = userOf(request);
    expireLocked();
    // ippFirstAttribute and ippNextAttribute move a cursor inside the request, and
    // ippFindAttribute moves the same one. The target and the user are therefore read before the
    // walk begins, and no lookup by name may be added inside the loop.
    ipp_attribute_t* attr = ippFirstAttribute(request);
    while (attr && ippGetGroupTag(attr) != IPP_TAG_SUBSCRIPTION)
        attr = ippNextAttribute(request);
    if (!attr)
        return refuse(response, IPP_STATUS_ERROR_BAD_REQUEST, "No subscription attributes in request.");
    // Bad request until one subscription is made; each group makes one, and the first fault ends the request
    // with the subscriptions made before it kept.
    ippSetStatusCode(response, IPP_STATUS_ERROR_BAD_REQUEST);
    while (attr) {
        bool pull = false;
        unsigned mask = 0;
        int lease = 86400; // DefaultLeaseDuration
        QByteArray userData;
        // A separator, tagged IPP_TAG_ZERO, ends the group; the step past it comes at the end of
        // the outer loop.
        for (; attr && ippGetGroupTag(attr) != IPP_TAG_ZERO; attr = ippNextAttribute(request)) {
            const std::string name = ippGetName(attr) ? ippGetName(attr) : "";
            const ipp_tag_t type = ippGetValueTag(attr);
            if (name == "notify-recipient-uri" && type == IPP_TAG_URI) {
                // No notifier is installed: every push method's scheme is unknown.
                refuse(response, IPP_STATUS_ERROR_NOT_POSSIBLE,
                       QByteArray("notify-recipient-uri URI \"") + ippGetString(attr, 0, nullptr) +
                           "\" uses unknown scheme.");
                ippAddInteger(response, IPP_TAG_SUBSCRIPTION, IPP_TAG_ENUM, "notify-status-code",
                              IPP_STATUS_ERROR_URI_SCHEME);
                return;
            }
            if (name == "notify-pull-method" && type == IPP_TAG_KEYWORD) {
                const char* method = ippGetString(attr, 0, nullptr);
                if (strcmp(method, "ippget") != 0) {
                    refuse(response, IPP_STATUS_ERROR_NOT_POSSIBLE,
                           QByteArray("Bad notify-pull-method \"") + method + "\".");
                    ippAddInteger(response, IPP_TAG_SUBSCRIPTION, IPP_TAG_ENUM, "notify-status-code",
                                  IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES);
                    return;
                }
                pull = true;
            } else if (name == "notify-user-data" && type == IPP_TAG_STRING) {
                int length = 0;
                const void* data = ippGetOctetString(attr, 0, &length);
                if (ippGetCount(attr) > 1 || length > 63)
                    return refuse(response, IPP_STATUS_ERROR_REQUEST_VALUE,
                                  "The notify-user-data value is too large (" + QByteArray::number(length) +
                                      " > 63 octets).");
                userData = QByteArray(static_cast<const char*>(data), length);
            } else if (name == "notify-events" && type == IPP_TAG_KEYWORD) {
                // The last notify-events of a group counts.
                mask = 0;
                for (int i = 0; i < ippGetCount(attr); ++i)
                    mask |= eventValue(ippGetString(attr, i, nullptr));
            } else if (name == "notify-lease-duration" && type == IPP_TAG_INTEGER) {
                lease = ippGetInteger(attr, 0);
            }
        }
        // A group without a pull method ends the request: the status is still bad request if it
        // was the first, and OK if an earlier group made a subscription.
        if (!pull)
            break;
        // Also 0 when notify-events held only unknown names.
        if (!mask) {
            if (queue.empty())
                return refuse(response, IPP_STATUS_ERROR_BAD_REQUEST, "notify-events not specified.");
            mask = 0xf; // a printer's subscription: printer-state-changed
        }
        const int most = maxSubscriptions;
        if (most > 0 && int(subscriptions_.size()) >= most)
            return refuse(response, IPP_STATUS_ERROR_TOO_MANY_SUBSCRIPTIONS, "There are too many subscriptions.");
        Subscription s;
        s.id = nextSubscription_++;
        s.instance = ++instances_;
        s.mask = mask;
        s.queue = queue;
        s.lease = lease;
        // Lease 0 never runs out. Made at 1000 with a lease of 60, the subscription is gone for a
        // request at 1060.
        s.expires = lease ? now() + lease : 0;
        s.userData = userData;
        s.owner = owner;
        s.made = now();
        // Its making is saved, with where every subscription's numbering stands.
        for (Subscription& x : subscriptions_)
            x.savedNext = x.nextEvent;
        subscriptions_.push_back(std::move(s));
        ippAddSeparator(response);
        ippAddInteger(response, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-subscription-id",
                      subscriptions_.back().id);
        // Lifts the bad request set above; a later refusal sets its own status over this one.
        ippSetStatusCode(response, IPP_STATUS_OK);
        Told told;
        told.subscribed = subscriptions_.back().instance;
        toldLocked(response, std::move(told));
        if (attr)
            attr = ippNextAttribute(request);
    }
}

// Answers the waiting events of the subscriptions asked for. Reading removes nothing: the same
// events come again until they are dropped or the client asks from a higher number.
void ScriptedScheduler::getNotifications(ipp_t* request, ipp_t* response) {
    ipp_attribute_t* ids = ippFindAttribute(request, "notify-subscription-ids", IPP_TAG_INTEGER);
    ipp_attribute_t* sequences = ippFindAttribute(request, "notify-sequence-numbers", IPP_TAG_INTEGER);
    if (!ids)
        return refuse(response, IPP_STATUS_ERROR_BAD_REQUEST, "Missing notify-subscription-ids attribute.");
    std::lock_guard<std::mutex> lock(mutex_);
    expireLocked();
    // All ids are checked first, so a refusal carries no events.
    for (int i = 0; i < ippGetCount(ids); ++i)
        if (!subscriptionLocked(ippGetInteger(ids, i)))
            return refuse(response, IPP_STATUS_ERROR_NOT_FOUND,
                          "Subscription #" + QByteArray::number(ippGetInteger(ids, i)) + " does not exist.");
    ippAddInteger(response, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-get-interval", 60);
    ippAddInteger(response, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "printer-up-time", int(now()));
    ippSetStatusCode(response, IPP_STATUS_OK);
    Told told;
    for (int i = 0; i < ippGetCount(ids); ++i) {
        const Subscription& s = *subscriptionLocked(ippGetInteger(ids, i));
        if (i == 0) {
            told.asked = s.instance;
            told.askedUserData = s.userData;
        }
        // A missing sequence number means from 1, so everything still held.
        const int64_t from = sequences && i < ippGetCount(sequences) ? ippGetInteger(sequences, i) : 1;
        const int64_t held = int64_t(s.events.size());
        if (from > s.firstEvent + held)
            continue;
        // Turns a sequence number into a place in the queue. With events 5, 6 and 7 held,
        // firstEvent is 5: asking from 6 starts at place 1 and gives 6 and 7, asking from 2 starts
        // at place 0 and gives all three, asking from 8 gives none.
        for (int64_t k = std::max<int64_t>(0, from - s.firstEvent); k < held; ++k) {
            const Event& e = s.events[size_t(k)];
            if (e.report != SIZE_MAX)
                told.reports.push_back(e.report);
            told.started = told.started || e.started;
            const ipp_tag_t g = IPP_TAG_EVENT_NOTIFICATION;
            ippAddSeparator(response);
            ippAddString(response, g, IPP_TAG_CHARSET, "notify-charset", nullptr, "utf-8");
            ippAddString(response, g, IPP_TAG_LANGUAGE, "notify-natural-language", nullptr, "en-US");
            ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-subscription-id", s.id);
            ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-sequence-number", e.sequence);
            ippAddString(response, g, IPP_TAG_KEYWORD, "notify-subscribed-event", nullptr,
                         e.started     ? "server-started"
                         : e.completed ? "job-completed"
                                       : "job-created");
            if (!s.userData.isEmpty())
                ippAddOctetString(response, g, "notify-user-data", s.userData.constData(), int(s.userData.size()));
            ippAddInteger(response, g, IPP_TAG_INTEGER, "printer-up-time", int(e.at));
            if (e.started) {
                ippAddString(response, g, IPP_TAG_TEXT, "notify-text", nullptr, "Scheduler started on demand.");
                continue;
            }
            const char* text = !e.completed                     ? "Job created."
                               : e.state == IPP_JSTATE_CANCELED ? "Job canceled by user."
                               : e.state == IPP_JSTATE_ABORTED  ? "Job aborted."
                                                                : "Job completed.";
            ippAddString(response, g, IPP_TAG_TEXT, "notify-text", nullptr, text);
            ippAddStringf(response, g, IPP_TAG_URI, "notify-printer-uri", nullptr, "ipp://localhost/printers/%s",
                          e.queue.c_str());
            ippAddString(response, g, IPP_TAG_NAME, "printer-name", nullptr, e.queue.c_str());
            ippAddInteger(response, g, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
            ippAddString(response, g, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr, "none");
            ippAddBoolean(response, g, "printer-is-accepting-jobs", 1);
            ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-job-id", e.job);
            ippAddInteger(response, g, IPP_TAG_ENUM, "job-state", e.state);
            ippAddString(response, g, IPP_TAG_NAME, "job-name", nullptr, e.name.c_str());
            const char* reason = e.state == IPP_JSTATE_HELD        ? "job-hold-until-specified"
                                 : e.state == IPP_JSTATE_CANCELED  ? "job-canceled-by-user"
                                 : e.state == IPP_JSTATE_ABORTED   ? "aborted-by-system"
                                 : e.state == IPP_JSTATE_COMPLETED ? "job-completed-successfully"
                                                                   : "none";
            ippAddString(response, g, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, reason);
            ippAddInteger(response, g, IPP_TAG_INTEGER, "job-impressions-completed", e.impressions);
        }
    }
    toldLocked(response, std::move(told));
}

// Lists the subscriptions of one queue or, for the server's uri, of all. When none fits, the
// request is refused as not found rather than answered with an empty list.
void ScriptedScheduler::getSubscriptions(ipp_t* request, ipp_t* response) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string queue;
    if (!destinationLocked(request, response, queue))
        return;
    expireLocked();
    ipp_attribute_t* mine = ippFindAttribute(request, "my-subscriptions", IPP_TAG_BOOLEAN);
    const std::string user = mine && ippGetBoolean(mine, 0) ? userOf(request) : std::string();
    ipp_attribute_t* limitAttr = ippFindAttribute(request, "limit", IPP_TAG_INTEGER);
    const int limit = limitAttr ? ippGetInteger(limitAttr, 0) : 0;
    int count = 0;
    for (const Subscription& s : subscriptions_) {
        if ((!queue.empty() && s.queue != queue) ||
            (!user.empty() &&
             QString::fromStdString(user).compare(QString::fromStdString(s.owner), Qt::CaseInsensitive) != 0))
            continue;
        const ipp_tag_t g = IPP_TAG_SUBSCRIPTION;
        ippAddSeparator(response);
        const std::vector<const char*> events = eventNames(s.mask);
        ippAddStrings(response, g, IPP_TAG_KEYWORD, "notify-events", int(events.size()), nullptr, events.data());
        ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-lease-duration", s.lease);
        ippAddString(response, g, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
        ippAddString(response, g, IPP_TAG_NAME, "notify-subscriber-user-name", nullptr, s.owner.c_str());
        ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-time-interval", 0);
        if (!s.userData.isEmpty())
            ippAddOctetString(response, g, "notify-user-data", s.userData.constData(), int(s.userData.size()));
        if (!s.queue.empty())
            ippAddStringf(response, g, IPP_TAG_URI, "notify-printer-uri", nullptr, "ipp://localhost/printers/%s",
                          s.queue.c_str());
        ippAddInteger(response, g, IPP_TAG_INTEGER, "notify-subscription-id", s.id);
        // count is at least 1 here, so a limit of 0 never stops the loop.
        if (++count == limit)
            break;
    }
    if (!count)
        refuse(response, IPP_STATUS_ERROR_NOT_FOUND, "No subscriptions found.");
}

void ScriptedScheduler::cancelSubscription(ipp_t* request, ipp_t* response) {
    ipp_attribute_t* a = ippFindAttribute(request, "notify-subscription-id", IPP_TAG_INTEGER);
    // The id counts only in the operation group; elsewhere it is read as 0 and answered as not
    // existing.
    const int id = a && ippGetGroupTag(a) == IPP_TAG_OPERATION ? ippGetInteger(a, 0) : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    expireLocked();
    if (!subscriptionLocked(id))
        return refuse(response, IPP_STATUS_ERROR_NOT_FOUND,
                      "Subscription #" + QByteArray::number(id) + " does not exist.");
    dropEventsLocked(*subscriptionLocked(id), "gone with its subscription, cancelled");
    std::erase_if(subscriptions_, [&](const Subscription& s) { return s.id == id; });
    for (Subscription& x : subscriptions_)
        x.savedNext = x.nextEvent;
}

} // namespace tv
