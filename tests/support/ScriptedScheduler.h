#pragma once
// A print scheduler of the test's own on 127.0.0.1 that lists its jobs as a CUPS 2.4 scheduler does (measured):
// Get-Jobs with which-jobs "completed" (the latest completion first, one second's jobs by rising id),
// "not-completed" and "all" (by id), first-job-id as a filter (ignored beside first-index), first-index and limit
// counted after it, job-ids (exactly those jobs, or "does not exist" for the first one it no longer holds, and no
// jobs at all), and only the attributes asked for by name; CUPS-Get-Printers with its queues. The test changes the
// jobs at any moment, also between two answers of one reading (afterAnswer).
//
// It keeps subscriptions as CUPS 2.4 does (from its scheduler's source): Create-Printer-Subscriptions (pull method
// ippget; to the server, ipp://localhost/, or to one of its queues), Get-Notifications, Get-Subscriptions and
// Cancel-Subscription. Subscription ids count up from 1 across the scheduler's life; each subscription numbers its
// events from 1 and holds the last maxEvents of them. The jobs' changes made here add the events CUPS adds:
// job-created when a job is added, job-completed when one reaches a finished state (a reprint's again), and a
// canceled job-completed for each open job a purge takes. A restart of the scheduler loses the events held, not
// the subscriptions or where their numbering stands, and adds server-started. A kill is modelled as below
// (killScheduler).
//
// It keeps what it told its clients, so that a test can judge a reading by what it could have known: every
// job-completed report made, and each answer that went out whole with the reports or finished jobs it carried.
#include "support/IppResponder.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tv {

// A change of a job's count (job-impressions-completed) and when it was made.
struct CountChange {
    int64_t at = 0;
    int count = 0;
};
// A scheduler saves a job's state this long after it changed: killed, it comes back with what it saved.
constexpr int64_t kScriptedUnsavedSeconds = 30;
// The count a scheduler killed at killedAt comes back with: the one it had kUnsavedSeconds before (the last change
// made before then; 0 when none was), whatever printings ended since, a first one or a reprint.
int CountSavedBefore(const std::vector<CountChange>& changes, int64_t killedAt);
// The same, applied: the changes of the last half minute go, and the count saved holds from the kill on.
int KillCounts(std::vector<CountChange>& changes, int64_t killedAt);

struct ScriptedJob {
    int id = 0;
    int64_t finished = 0;     // time-at-completed, UTC seconds; 0: still open
    const char* user = "ann"; // nullptr: withheld
    std::string name = {};    // empty: "doc-<id>"
    bool garbled = false;     // every answer that holds its name is cut short (those that only name it are not)
    std::string queue = "Laser";
    int state = 0; // 0: 9 when finished, 3 (pending) when open
    static constexpr int64_t kUnset = INT64_MIN;
    int64_t created = kUnset;    // time-at-creation; unset: the finished time (or now for an open job)
    int64_t processing = kUnset; // time-at-processing; unset: as created
    int impressions = 1;         // job-impressions-completed: every printing's pages so far
    std::string uuid = {};       // empty: one made of its id and the scheduler's generation
    bool noUuid = false;         // it carries no job-uuid at all
    int printing = 0; // the pages of one whole printing, which a reprint that finish() ends adds to impressions;
                      // 0: the impressions it had when it was first restarted
    int reprints = 0; // how often restart() printed it again
    // Kept by the scheduler: how often it reached a finished state (1: its first printing), and the changes of its
    // count since it was added.
    int endings = 0;
    std::vector<CountChange> counts = {};
};

class ScriptedScheduler {
public:
    ScriptedScheduler();
    QString server() const { return responder_.server(); }

    // Adds the jobs, with a job-created event for each and a job-completed event for each one added finished, job
    // by job in id order.
    void add(const std::vector<ScriptedJob>& jobs);
    // The job finished at `at`: it lists as completed, held before or not. An open job's finishing adds a
    // job-completed event, and a reprint's adds its printing's pages to the impressions.
    void finish(int id, int64_t at);
    // An open job ends at `at` in state 7 (canceled), 8 (aborted) or 9 (completed) with `impressions` pages printed
    // in all (-1: as they stand), and a job-completed event is added. False, changing nothing, for a job it does not
    // hold, one already finished, another state or fewer than -1 impressions.
    bool end(int id, int64_t at, int state, int impressions);
    // A reprint of a finished job: the same id, uuid and time-at-creation, back to pending (held: to held) with no
    // time-at-completed until it finishes again (finish() or end()); its impressions go on counting from where they
    // stand. False, changing nothing, when it holds no such finished job.
    bool restart(int id, bool held);
    // Changes a job it holds, as the test says (no event).
    void update(int id, const std::function<void(ScriptedJob&)>& change);
    // Removes the jobs (a purge, or the finished jobs of a deleted printer): an open job is canceled first, which
    // adds its job-completed event (state 7); a finished one goes without an event.
    void purge(const std::vector<int>& ids);
    // A new scheduler for the next test: no job, no subscription (their ids from 1 again), no event.
    void clear();
    // The scheduler lost its history: it holds no job, and its next jobs take ids from 1 again with new uuids. It
    // was restarted for it: the events held are lost as well.
    void reset();
    // The scheduler restarted: its jobs and subscriptions (each with its next sequence number) stay, the events held
    // are lost.
    void restartScheduler();
    // The scheduler was killed (-9) at its time now and started again. It saves a job's state half a minute after it
    // changed, so every job's count goes back to what it was kScriptedUnsavedSeconds before (CountSavedBefore), a
    // first printing's as well as a reprint's; a job's state and times stay. It saves its subscriptions when one
    // changes, not when it numbers an event, so each numbers its events again from where it stood at the last save (a
    // subscription made or cancelled, or a restart); one made less than 30 seconds before is forgotten, and its id
    // goes to the next subscription made. The events held are lost, and a server-started event is added. Gives what
    // became of each subscription.
    struct Renumbered {
        int id = 0, instance = 0;
        QByteArray userData;
        int from = 0; // the number its next event takes now
        int was = 0;  // the one it would have taken
        bool forgotten = false;
    };
    std::vector<Renumbered> killScheduler();
    // An administrator cancelled the subscription (as Cancel-Subscription does); false when it holds none of that id.
    bool cancelSubscription(int id);
    // Another client's subscription to the whole server (job-completed reports when jobEvents, else printer state
    // changes only), with that user data, made as owner; its id.
    int subscribeOther(const QByteArray& userData, bool jobEvents, const std::string& owner = "other");
    // Every subscription is gone, as after a restart of a scheduler that lost its subscriptions file: the next one
    // takes id 1 again.
    void dropSubscriptions();
    // The subscriptions it holds now, by rising id; those whose user data is userData.
    std::vector<int> subscriptions() const;
    std::vector<int> subscriptions(const QByteArray& userData) const;
    // A job's count as it holds it now; -1 for a job it does not hold.
    int impressionsOf(int id) const;

    // A job-completed report made for a subscription, in the order made.
    struct Report {
        int subscription = 0;
        int instance = 0; // which subscription of that id (ids are given again after a kill, or when all are lost)
        QByteArray userData;
        int sequence = 0;
        std::string uuid;
        int job = 0, ending = 0; // the job's id, and which of its endings it reports (1: its first)
        int64_t at = 0;
        int impressions = 0, state = 0;
        // Empty while held (a report read stays held); else why it went.
        std::string gone;
    };
    // A job whose whole record an answer carried.
    struct Carried {
        std::string uuid;
        int job = 0, ending = 0; // its id, and how often it had reached a finished state
        int64_t finished = 0;    // 0: open
        int impressions = 0;
    };
    // An answer that went out whole (not cut, garbled or hung up on).
    struct Told {
        int request = 0; // its number among the requests read
        int64_t bytes = 0;
        // Get-Notifications: the subscription asked for (its first), and the job-completed reports it carried
        int asked = 0;
        QByteArray askedUserData;
        std::vector<size_t> reports; // in reports()
        bool started = false;        // and whether they held a server-started event
        std::vector<Carried> jobs;   // Get-Jobs that asked for the whole record: its jobs
        int subscribed = 0;          // Create-Printer-Subscriptions: the instance of the subscription made
    };
    // The answers told since the last call.
    std::vector<Told> takeTold();
    std::vector<Report> reports() const;
    Report report(size_t index) const;
    int count() const;
    // The uuid the scheduler gives the job of that id now.
    std::string uuidOf(int id) const;

    // Called after each Get-Jobs answer is built (the test may change the jobs there), with that answer's number.
    std::function<void(int answer)> afterAnswer;
    // The wait before an answer to a Get-Jobs that holds so many jobs (set, the other requests wait for nothing).
    std::function<int(int jobs)> delayFor;
    std::atomic<int> answerJobs{INT_MAX};   // the most jobs it lists in one answer, whatever the limit asked
    std::atomic<int> brokenFrom{0};         // every answer that holds a job of this id or higher is cut 50 bytes short
    std::atomic<bool> printersFail{false};  // CUPS-Get-Printers answers HTTP 500
    std::atomic<bool> namesMissing{true};   // "Job #N does not exist." names the job; false: "Job does not exist."
    std::atomic<int> maxEvents{100};        // the events each subscription holds at most (MaxEvents); <= 0: none kept
    std::atomic<int> maxSubscriptions{100}; // the subscriptions it holds at most (MaxSubscriptions); <= 0: no limit
    // Create-Printer-Subscriptions answers with this status (e.g. IPP_STATUS_ERROR_NOT_AUTHORIZED) and creates
    // nothing; 0: it creates them.
    std::atomic<int> subscriptionsRefused{0};
    // An operation the test refuses: answered with that status and nothing else (0: answered as usual).
    std::function<int(int operation)> refuseOperation;
    // The scheduler's time now, in UTC seconds: printer-up-time, an open job's time-at-creation when the test gives
    // none, the time of an event added without a time of its own. Set it before the first request.
    std::function<int64_t()> clock;
    void setQueues(const std::vector<std::string>& queues);
    // The ids the last Get-Jobs answer listed.
    std::vector<int> lastAnswer() const;

    std::atomic<int> getJobs{0};         // Get-Jobs answered
    std::atomic<qint64> jobsAnswered{0}; // jobs listed in them
    int requests() const { return responder_.requests; }
    qint64 bytes() const { return responder_.bytesSent; }
    IppResponder& responder() { return responder_; }

private:
    struct Event {
        int sequence = 0;
        size_t report = SIZE_MAX; // a job-completed event's, in reports_
        bool completed = false;   // job-completed; else job-created
        bool started = false;     // server-started (no job)
        int64_t at = 0;
        int job = 0, state = 0, impressions = 0;
        std::string queue, name;
    };
    struct Subscription {
        int id = 0;
        unsigned mask = 0;
        std::string queue; // empty: the whole server
        int lease = 0;
        int64_t expires = 0; // 0: never
        QByteArray userData;
        std::string owner;
        int firstEvent = 1, nextEvent = 1; // CUPS's first_event_id and next_event_id
        int savedNext = 1;                 // next_event_id as last saved
        int64_t made = 0;
        int instance = 0;
        std::deque<Event> events;
    };

    void answer(ipp_t* request, ipp_t* response);
    void answerGetJobs(ipp_t* request, ipp_t* response);
    void createSubscriptions(ipp_t* request, ipp_t* response);
    void getNotifications(ipp_t* request, ipp_t* response);
    void getSubscriptions(ipp_t* request, ipp_t* response);
    void cancelSubscription(ipp_t* request, ipp_t* response);
    std::string uuidLocked(int id) const;
    int64_t now() const;
    void addEventLocked(const ScriptedJob& j, bool completed, int64_t at);
    // The scheduler (re)started: the events held are lost (why), and a server-started event is added.
    void startedLocked(const char* why);
    // The subscription's held events go, for why.
    void dropEventsLocked(Subscription& s, const char* why);
    // The answer being built goes out whole unless a failure set for it cuts it: what it told is kept then.
    void toldLocked(ipp_t* response, Told told);
    void expireLocked();
    Subscription* subscriptionLocked(int id);
    // The queue a request's printer-uri names (empty: the server); false when it names none of the scheduler's.
    bool namesDestinationLocked(ipp_t* request, std::string& queue) const;
    // The same, refusing the request (in response) as CUPS does when it names none, or no printer-uri at all.
    bool destinationLocked(ipp_t* request, ipp_t* response, std::string& queue) const;

    mutable std::mutex mutex_;
    std::vector<ScriptedJob> jobs_; // by rising id
    int generation_ = 0;
    std::vector<std::string> queues_{"Laser"};
    std::vector<int> lastAnswer_;
    std::vector<Subscription> subscriptions_; // by rising id
    int nextSubscription_ = 1;
    int instances_ = 0;
    std::vector<Report> reports_;
    std::vector<Told> told_;
    // Declared last: its thread reads the members above.
    IppResponder responder_;
};

} // namespace tv
