// The scripted print scheduler's subscriptions, reprints and failing answers, asked as a client asks a CUPS
// scheduler (libcups's own requests): what a simulation's oracle relies on when it plays a scheduler.
#include "platform/CupsJobs.h"
#include "support/ScriptedScheduler.h"

#include <atomic>
#include <cups/cups.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tv {
namespace {

using Answer = std::unique_ptr<ipp_t, void (*)(ipp_t*)>;

// Sends the request (taking it) and gives libcups's reading of the answer.
Answer ask(ScriptedScheduler& s, ipp_t* request) {
    http_t* http =
        httpConnect2("127.0.0.1", s.responder().port(), nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    EXPECT_NE(http, nullptr);
    ipp_t* response = http ? cupsDoRequest(http, request, "/") : (ippDelete(request), nullptr);
    httpClose(http);
    return Answer(response, ippDelete);
}

ipp_t* serverRequest(ipp_op_t op, const char* user = "spoolward") {
    ipp_t* r = ippNewRequest(op);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user);
    return r;
}

// A server-wide pull subscription as the service asks for it.
ipp_t* subscriptionRequest(const std::vector<const char*>& events) {
    ipp_t* r = serverRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    ippAddStrings(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", int(events.size()), nullptr,
                  events.data());
    ippAddInteger(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 0);
    ippAddOctetString(r, IPP_TAG_SUBSCRIPTION, "notify-user-data", "tv", 2);
    return r;
}

int subscribe(ScriptedScheduler& s, const std::vector<const char*>& events) {
    const Answer a = ask(s, subscriptionRequest(events));
    if (!a || ippGetStatusCode(a.get()) != IPP_STATUS_OK)
        return 0;
    ipp_attribute_t* id = ippFindAttribute(a.get(), "notify-subscription-id", IPP_TAG_INTEGER);
    return id && ippGetGroupTag(id) == IPP_TAG_SUBSCRIPTION ? ippGetInteger(id, 0) : 0;
}

std::string statusMessage(ipp_t* a) {
    ipp_attribute_t* m = ippFindAttribute(a, "status-message", IPP_TAG_TEXT);
    return m ? ippGetString(m, 0, nullptr) : "";
}

struct Notifications {
    int status = -1;
    std::string message;
    int upTime = 0, interval = 0;
    std::vector<std::string> events; // "subscription:sequence event #job state impressions"
    std::vector<int> times;          // each event's printer-up-time
};

// Get-Notifications for the subscriptions from those sequence numbers.
Notifications notifications(ScriptedScheduler& s, const std::vector<int>& ids, const std::vector<int>& from) {
    ipp_t* r = serverRequest(IPP_OP_GET_NOTIFICATIONS);
    ippAddIntegers(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", int(ids.size()), ids.data());
    ippAddIntegers(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", int(from.size()), from.data());
    const Answer a = ask(s, r);
    Notifications out;
    if (!a)
        return out;
    out.status = ippGetStatusCode(a.get());
    out.message = statusMessage(a.get());
    std::map<std::string, std::string> event;
    auto flush = [&] {
        if (!event.empty())
            out.events.push_back(event["notify-subscription-id"] + ":" + event["notify-sequence-number"] + " " +
                                 event["notify-subscribed-event"] + " #" + event["notify-job-id"] + " " +
                                 event["job-state"] + " " + event["job-impressions-completed"]);
        event.clear();
    };
    ipp_tag_t before = IPP_TAG_ZERO;
    for (ipp_attribute_t* at = ippFirstAttribute(a.get()); at; at = ippNextAttribute(a.get())) {
        const ipp_tag_t group = ippGetGroupTag(at);
        const std::string name = ippGetName(at) ? ippGetName(at) : "";
        if (group == IPP_TAG_OPERATION && name == "printer-up-time")
            out.upTime = ippGetInteger(at, 0);
        if (group == IPP_TAG_OPERATION && name == "notify-get-interval")
            out.interval = ippGetInteger(at, 0);
        if (group == IPP_TAG_EVENT_NOTIFICATION) {
            if (before != IPP_TAG_EVENT_NOTIFICATION)
                flush();
            const ipp_tag_t type = ippGetValueTag(at);
            if (type == IPP_TAG_INTEGER || type == IPP_TAG_ENUM)
                event[name] = std::to_string(ippGetInteger(at, 0));
            else if (type == IPP_TAG_KEYWORD)
                event[name] = ippGetString(at, 0, nullptr);
            if (name == "printer-up-time")
                out.times.push_back(ippGetInteger(at, 0));
        }
        before = group;
    }
    flush();
    return out;
}

Notifications notifications(ScriptedScheduler& s, int id, int from) {
    return notifications(s, std::vector<int>{id}, std::vector<int>{from});
}

using Events = std::vector<std::string>;

// What Get-Jobs lists of a job.
struct Listed {
    int state = 0, created = 0, completed = 0, impressions = 0;
    std::string uuid = "none";
};

std::map<int, Listed> listing(ScriptedScheduler& s) {
    ipp_t* r = serverRequest(IPP_OP_GET_JOBS);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    static const char* const wanted[] = {"job-id",           "job-state",         "job-uuid",
                                         "time-at-creation", "time-at-completed", "job-impressions-completed"};
    ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, wanted);
    const Answer a = ask(s, r);
    std::map<int, Listed> out;
    Listed* job = nullptr;
    for (ipp_attribute_t* at = a ? ippFirstAttribute(a.get()) : nullptr; at; at = ippNextAttribute(a.get())) {
        const std::string name = ippGetName(at) ? ippGetName(at) : "";
        if (name == "job-id")
            job = &out[ippGetInteger(at, 0)];
        else if (!job)
            continue;
        else if (name == "job-state")
            job->state = ippGetInteger(at, 0);
        else if (name == "job-uuid")
            job->uuid = ippGetString(at, 0, nullptr);
        else if (name == "time-at-creation")
            job->created = ippGetInteger(at, 0);
        else if (name == "time-at-completed")
            job->completed = ippGetInteger(at, 0);
        else if (name == "job-impressions-completed")
            job->impressions = ippGetInteger(at, 0);
    }
    return out;
}

// Each event goes to the subscriptions that name it, numbered by each from 1: a job added, one finished or ended
// in another state, an open job purged (canceled first); a finished job purged adds none. Times are the
// scheduler's clock, an event's when it happened.
TEST(ScriptedSchedulerTest, JobEventsGoToTheSubscriptionsThatNameThemInTheirOrder) {
    ScriptedScheduler s;
    std::atomic<int64_t> t{1'780'000'000};
    s.clock = [&] { return t.load(); };
    ASSERT_EQ(subscribe(s, {"job-completed"}), 1);
    ASSERT_EQ(subscribe(s, {"job-completed", "job-created"}), 2);
    ASSERT_EQ(subscribe(s, {"printer-added"}), 3);

    s.add({{.id = 2, .finished = t - 5, .created = t - 9, .impressions = 3}, {.id = 1}});
    t += 10;
    s.finish(1, t);
    s.add({{.id = 3}, {.id = 4}});
    EXPECT_TRUE(s.end(4, t + 1, IPP_JSTATE_ABORTED, 2));
    t += 20;
    s.purge({2, 3});

    const Notifications done = notifications(s, 1, 1);
    EXPECT_EQ(done.status, IPP_STATUS_OK);
    EXPECT_EQ(done.interval, 60);
    EXPECT_EQ(done.upTime, int(t.load()));
    EXPECT_EQ(done.events, (Events{"1:1 job-completed #2 9 3", "1:2 job-completed #1 9 1", "1:3 job-completed #4 8 2",
                                   "1:4 job-completed #3 7 1"}));
    EXPECT_EQ(done.times, (std::vector<int>{int(t - 35), int(t - 20), int(t - 19), int(t)}));
    EXPECT_EQ(notifications(s, 2, 1).events,
              (Events{"2:1 job-created #1 3 0", "2:2 job-created #2 3 0", "2:3 job-completed #2 9 3",
                      "2:4 job-completed #1 9 1", "2:5 job-created #3 3 0", "2:6 job-created #4 3 0",
                      "2:7 job-completed #4 8 2", "2:8 job-completed #3 7 1"}));
    EXPECT_TRUE(notifications(s, 3, 1).events.empty());
    // Several subscriptions in one request, each from its own number.
    EXPECT_EQ(notifications(s, {2, 1}, {8, 4}).events,
              (Events{"2:8 job-completed #3 7 1", "1:4 job-completed #3 7 1"}));

    // Get-Subscriptions lists them as made, with the events in CUPS's order.
    const Answer listed = ask(s, [] {
        ipp_t* r = serverRequest(IPP_OP_GET_SUBSCRIPTIONS);
        ippAddBoolean(r, IPP_TAG_OPERATION, "my-subscriptions", 1);
        return r;
    }());
    ASSERT_TRUE(listed);
    EXPECT_EQ(ippGetStatusCode(listed.get()), IPP_STATUS_OK);
    std::vector<std::string> events;
    for (ipp_attribute_t* a = ippFirstAttribute(listed.get()); a; a = ippNextAttribute(listed.get()))
        if (ippGetName(a) && std::string(ippGetName(a)) == "notify-events") {
            std::string e;
            for (int i = 0; i < ippGetCount(a); ++i)
                e += (i ? "," : "") + std::string(ippGetString(a, i, nullptr));
            events.push_back(e);
        }
    EXPECT_EQ(events, (std::vector<std::string>{"job-completed", "job-created,job-completed", "printer-added"}));
    ipp_attribute_t* user = ippFindAttribute(listed.get(), "notify-subscriber-user-name", IPP_TAG_NAME);
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(ippGetString(user, 0, nullptr), "spoolward");
    ipp_attribute_t* data = ippFindAttribute(listed.get(), "notify-user-data", IPP_TAG_STRING);
    ASSERT_NE(data, nullptr);
    int length = 0;
    EXPECT_EQ(std::string(static_cast<const char*>(ippGetOctetString(data, 0, &length)), 2), "tv");
}

// A subscription holds its last maxEvents events: asked from before the oldest it holds, it answers from there (a
// gap the client can see); asked from past the newest, nothing.
TEST(ScriptedSchedulerTest, AFullSubscriptionDropsItsOldestEventsAndTheGapShows) {
    ScriptedScheduler s;
    s.maxEvents = 3;
    const int id = subscribe(s, {"job-completed"});
    ASSERT_EQ(id, 1);
    for (int i = 1; i <= 5; ++i)
        s.add({{i, 1000 + i}});
    const struct {
        int from;
        Events events;
    } cases[] = {{1, {"1:3 job-completed #3 9 1", "1:4 job-completed #4 9 1", "1:5 job-completed #5 9 1"}},
                 {4, {"1:4 job-completed #4 9 1", "1:5 job-completed #5 9 1"}},
                 {6, {}},
                 {7, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const Notifications n = notifications(s, id, c.from);
        EXPECT_EQ(n.status, IPP_STATUS_OK);
        EXPECT_EQ(n.events, c.events);
    }
}

// A restart of the scheduler (or one that lost its history) keeps its subscriptions and their numbering and loses
// the events held; one that lost its subscriptions knows none of them, and numbers new ones from 1 again.
TEST(ScriptedSchedulerTest, ARestartLosesTheEventsHeldButNotTheSubscriptionsOrTheirNumbering) {
    ScriptedScheduler s;
    ASSERT_EQ(subscribe(s, {"job-completed"}), 1);
    s.add({{1, 1001}, {2, 1002}});
    s.restartScheduler();
    EXPECT_EQ(s.count(), 2);
    EXPECT_TRUE(notifications(s, 1, 1).events.empty());
    s.add({{3, 1003}});
    // Asked from where the client stopped, and from before what was lost.
    EXPECT_EQ(notifications(s, 1, 3).events, Events{"1:3 job-completed #3 9 1"});
    EXPECT_EQ(notifications(s, 1, 1).events, Events{"1:3 job-completed #3 9 1"});
    EXPECT_EQ(subscribe(s, {"job-completed"}), 2);

    s.reset();
    EXPECT_EQ(s.count(), 0);
    s.add({{1, 2001}});
    EXPECT_EQ(notifications(s, {1, 2}, {1, 1}).events,
              (Events{"1:4 job-completed #1 9 1", "2:1 job-completed #1 9 1"}));

    s.dropSubscriptions();
    const Notifications gone = notifications(s, 1, 1);
    EXPECT_EQ(gone.status, IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(gone.message, "Subscription #1 does not exist.");
    EXPECT_TRUE(gone.events.empty());
    const Answer none = ask(s, serverRequest(IPP_OP_GET_SUBSCRIPTIONS));
    ASSERT_TRUE(none);
    EXPECT_EQ(ippGetStatusCode(none.get()), IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(subscribe(s, {"job-completed"}), 1);
    s.finish(1, 2002); // finished already: no event
    s.add({{2, 2003}});
    EXPECT_EQ(notifications(s, 1, 1).events, Events{"1:1 job-completed #2 9 1"});
}

// The count a killed scheduler comes back with: the one it had half a minute before the kill, whatever ended since.
TEST(ScriptedSchedulerTest, AKillTakesACountBackToWhatItWasHalfAMinuteBefore) {
    const int64_t k = 1'780'000'000;
    const struct {
        const char* what;
        std::vector<CountChange> changes;
        int saved;
    } cases[] = {
        {"nothing since the first printing", {{k - 100, 3}}, 3},
        {"a reprint in the last half minute", {{k - 100, 3}, {k - 10, 6}}, 3},
        {"two, one before the half minute", {{k - 100, 3}, {k - 40, 6}, {k - 10, 9}}, 6},
        {"a first printing in the last half minute", {{k - 5, 2}}, 0},
        {"exactly half a minute before", {{k - 100, 3}, {k - 30, 6}}, 3},
        {"a second more", {{k - 100, 3}, {k - 31, 6}}, 6},
        {"a printer's total: the printing before's", {{k - 50, 4}, {k - 40, 2}, {k - 5, 5}}, 2},
        {"no change at all", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CountSavedBefore(c.changes, k), c.saved);
        // Applied, the count saved holds from the kill on: a second kill soon after finds it again.
        std::vector<CountChange> changes = c.changes;
        EXPECT_EQ(KillCounts(changes, k), c.saved);
        EXPECT_EQ(CountSavedBefore(changes, k + 20), c.saved);
        EXPECT_EQ(CountSavedBefore(changes, k + 31), c.saved);
    }
}

// A kill: every job's count goes back half a minute, a first printing's too; each subscription numbers its reports
// again from its last save and is told of the start first, one made less than half a minute before is forgotten and
// its id goes to the next made; the reports held are lost.
TEST(ScriptedSchedulerTest, AKillRollsCountsBackAndRenumbersTheReportsFromTheLastSave) {
    ScriptedScheduler s;
    std::atomic<int64_t> t{1'780'000'000};
    s.clock = [&] { return t.load(); };
    ASSERT_EQ(subscribe(s, {"job-completed", "server-started"}), 1);
    t += 100;
    s.add({{.id = 1, .finished = t - 90, .impressions = 3, .printing = 3}, {.id = 2}});
    ASSERT_TRUE(s.restart(1, false));
    s.finish(1, t - 40); // counted 6, saved
    ASSERT_TRUE(s.restart(1, false));
    ASSERT_EQ(subscribe(s, {"job-completed"}), 2); // a save: the first numbers on from its third report
    s.finish(1, t - 10);                           // 9, not saved
    EXPECT_TRUE(s.end(2, t - 5, IPP_JSTATE_COMPLETED, 2));
    EXPECT_EQ(notifications(s, 1, 1).events.size(), 4u);

    const std::vector<ScriptedScheduler::Renumbered> fates = s.killScheduler();
    ASSERT_EQ(fates.size(), 2u);
    EXPECT_EQ(fates[0].id, 1);
    EXPECT_EQ(fates[0].from, 3);
    EXPECT_EQ(fates[0].was, 5);
    EXPECT_FALSE(fates[0].forgotten);
    EXPECT_TRUE(fates[1].forgotten);
    EXPECT_EQ(s.impressionsOf(1), 6);
    EXPECT_EQ(s.impressionsOf(2), 0);
    std::map<int, Listed> jobs = listing(s);
    EXPECT_EQ(jobs[1].completed, int(t - 10)); // its state and times stay
    EXPECT_EQ(jobs[2].state, IPP_JSTATE_COMPLETED);

    ASSERT_TRUE(s.restart(1, false));
    s.finish(1, t + 1);
    EXPECT_EQ(notifications(s, 1, 1).events,
              (Events{"1:3 server-started #  ", "1:4 job-completed #1 9 9"})); // 6 and a printing of 3
    EXPECT_EQ(s.subscriptions(), std::vector<int>{1});
    EXPECT_EQ(s.subscribeOther("someone else", true), 2);
    // The reports lost with the kill say so.
    const std::vector<ScriptedScheduler::Report> reports = s.reports();
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports[4].gone, "lost at a kill");
    EXPECT_EQ(reports[5].gone, "lost with its subscription at a kill");
    EXPECT_EQ(reports[6].gone, "");
    EXPECT_EQ(reports[6].ending, 4);
}

// What the scheduler told: the reports and the finished jobs of each answer that went out whole, the subscription
// a request made; an answer cut on the way told nothing. A report dropped past MaxEvents, or gone with its
// subscription, says why.
TEST(ScriptedSchedulerTest, WhatAnAnswerToldIsKeptOnlyWhereItWentOutWhole) {
    ScriptedScheduler s;
    s.maxEvents = 2;
    const int id = subscribe(s, {"job-completed"});
    std::vector<ScriptedScheduler::Told> told = s.takeTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].subscribed, 1); // its first subscription
    s.add({{1, 1001}, {2, 1002}, {3, 1003}, {.id = 4}});
    EXPECT_EQ(notifications(s, id, 1).events.size(), 2u);
    s.responder().hangUpsMidAnswer = 1;
    EXPECT_EQ(notifications(s, id, 1).status, -1);
    listing(s);
    told = s.takeTold();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].asked, 1);
    EXPECT_EQ(told[0].askedUserData, "tv");
    EXPECT_EQ(told[0].reports, (std::vector<size_t>{1, 2}));
    ASSERT_EQ(told[1].jobs.size(), 4u);
    EXPECT_EQ(told[1].jobs[2].job, 3);
    EXPECT_EQ(told[1].jobs[2].ending, 1);
    EXPECT_EQ(told[1].jobs[2].finished, 1003);
    EXPECT_EQ(told[1].jobs[2].uuid, s.uuidOf(3));
    EXPECT_EQ(told[1].jobs[3].finished, 0); // open
    EXPECT_GT(told[1].request, told[0].request);
    const std::vector<ScriptedScheduler::Report> reports = s.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].gone, "dropped, past MaxEvents");
    EXPECT_EQ(reports[1].gone, "");
    EXPECT_TRUE(s.cancelSubscription(id));
    EXPECT_FALSE(s.cancelSubscription(id));
    EXPECT_EQ(s.reports()[2].gone, "gone with its subscription, cancelled");
}

// Unknown subscriptions and refused ones answer as CUPS does, and change nothing.
TEST(ScriptedSchedulerTest, UnknownAndRefusedSubscriptionsAnswerAsTheSchedulerDoes) {
    ScriptedScheduler s;
    ASSERT_EQ(subscribe(s, {"job-completed"}), 1);
    s.add({{1, 1001}});
    // One unknown id among those asked: not found, and no event at all.
    const Notifications unknown = notifications(s, {1, 9}, {1, 1});
    EXPECT_EQ(unknown.status, IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(unknown.message, "Subscription #9 does not exist.");
    EXPECT_TRUE(unknown.events.empty());
    // Another user's subscriptions are not "mine".
    const Answer others = ask(s, [] {
        ipp_t* r = serverRequest(IPP_OP_GET_SUBSCRIPTIONS, "bob");
        ippAddBoolean(r, IPP_TAG_OPERATION, "my-subscriptions", 1);
        return r;
    }());
    ASSERT_TRUE(others);
    EXPECT_EQ(ippGetStatusCode(others.get()), IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(statusMessage(others.get()), "No subscriptions found.");

    const struct {
        const char* what;
        std::function<void(ipp_t*)> change;
        int refused; // subscriptionsRefused
        ipp_status_t status;
        std::string message;
    } cases[] = {
        {"refused by the test", [](ipp_t*) {}, IPP_STATUS_ERROR_NOT_AUTHORIZED, IPP_STATUS_ERROR_NOT_AUTHORIZED, ""},
        {"user data too long",
         [](ipp_t* r) {
             ippAddOctetString(r, IPP_TAG_SUBSCRIPTION, "notify-user-data", std::string(64, 'x').data(), 64);
         },
         0, IPP_STATUS_ERROR_REQUEST_VALUE, "The notify-user-data value is too large (64 > 63 octets)."},
        {"no known event",
         [](ipp_t* r) {
             ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "paper-jam");
         },
         0, IPP_STATUS_ERROR_BAD_REQUEST, "notify-events not specified."},
        {"a push method",
         [](ipp_t* r) { ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "rss"); },
         0, IPP_STATUS_ERROR_NOT_POSSIBLE, "Bad notify-pull-method \"rss\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.subscriptionsRefused = c.refused;
        // The later attribute of a group counts for these, as each is read in turn.
        ipp_t* r = subscriptionRequest({"job-completed"});
        c.change(r);
        const Answer a = ask(s, r);
        ASSERT_TRUE(a);
        EXPECT_EQ(ippGetStatusCode(a.get()), c.status);
        EXPECT_EQ(statusMessage(a.get()), c.message);
        EXPECT_EQ(s.subscriptions(), std::vector<int>{1});
    }
    s.subscriptionsRefused = 0;

    ipp_t* cancel = serverRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", 9);
    Answer a = ask(s, cancel);
    ASSERT_TRUE(a);
    EXPECT_EQ(ippGetStatusCode(a.get()), IPP_STATUS_ERROR_NOT_FOUND);
    cancel = serverRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", 1);
    a = ask(s, cancel);
    ASSERT_TRUE(a);
    EXPECT_EQ(ippGetStatusCode(a.get()), IPP_STATUS_OK);
    EXPECT_TRUE(s.subscriptions().empty());
    EXPECT_EQ(subscribe(s, {"job-completed"}), 2);
}

// A reprint keeps the job's id, uuid and creation time, lists it open without a completion time, and its
// impressions count on: a whole printing again when it completes, what the test says when it ends otherwise. Each
// finishing adds an event; a job without a uuid lists none.
TEST(ScriptedSchedulerTest, AReprintIsTheSameJobWhosePagesCountOnAndWhoseFinishingIsAnEvent) {
    ScriptedScheduler s;
    s.add({{.id = 1, .finished = 1000, .created = 990, .impressions = 3},
           {.id = 2, .finished = 1500},
           {.id = 3, .finished = 1600, .noUuid = true},
           {.id = 4}});
    const int id = subscribe(s, {"job-completed"});
    const std::string uuid = listing(s)[1].uuid;
    EXPECT_EQ(listing(s)[3].uuid, "none");

    EXPECT_FALSE(s.restart(4, false)); // open
    EXPECT_FALSE(s.restart(9, false)); // unknown
    ASSERT_TRUE(s.restart(1, false));
    ASSERT_TRUE(s.restart(2, true));
    EXPECT_FALSE(s.restart(1, false)); // open again
    std::map<int, Listed> jobs = listing(s);
    EXPECT_EQ(jobs[1].state, IPP_JSTATE_PENDING);
    EXPECT_EQ(jobs[1].completed, 0);
    EXPECT_EQ(jobs[1].created, 990);
    EXPECT_EQ(jobs[1].impressions, 3);
    EXPECT_EQ(jobs[1].uuid, uuid);
    EXPECT_EQ(jobs[2].state, IPP_JSTATE_HELD);
    EXPECT_EQ(jobs[2].created, 1500); // what it listed while finished

    s.finish(1, 2000);
    EXPECT_FALSE(s.end(2, 2100, IPP_JSTATE_PROCESSING, 1)); // not a finished state
    EXPECT_TRUE(s.end(2, 2100, IPP_JSTATE_CANCELED, -1));
    EXPECT_FALSE(s.end(2, 2200, IPP_JSTATE_COMPLETED, 2)); // finished already
    ASSERT_TRUE(s.restart(1, true));
    EXPECT_TRUE(s.end(1, 3000, IPP_JSTATE_ABORTED, 8));
    jobs = listing(s);
    EXPECT_EQ(jobs[1].state, IPP_JSTATE_ABORTED);
    EXPECT_EQ(jobs[1].completed, 3000);
    EXPECT_EQ(jobs[1].created, 990);
    EXPECT_EQ(jobs[1].impressions, 8);
    EXPECT_EQ(jobs[1].uuid, uuid);
    EXPECT_EQ(jobs[2].state, IPP_JSTATE_CANCELED);
    EXPECT_EQ(jobs[2].impressions, 1);
    EXPECT_EQ(jobs[2].created, 1500);
    EXPECT_EQ(notifications(s, id, 1).events,
              (Events{"1:1 job-completed #1 9 6", "1:2 job-completed #2 7 1", "1:3 job-completed #1 8 8"}));
}

// Each failing answer reaches a reading as the failure it is, meets one request, and the next reading goes
// through (a stalled answer ends when the client gives up, not later).
TEST(ScriptedSchedulerTest, FailingAnswersReachTheReadingAsWhatTheyAre) {
    ScriptedScheduler s;
    s.add({{1, 1001}, {2, 1002}});
    const struct {
        const char* what;
        std::atomic<int>& count;
        QString error;
        bool answered; // the scheduler built the answer (its Get-Jobs counted)
    } cases[] = {
        {"HTTP 500", s.responder().serverErrors, QStringLiteral("refused the request: Internal Server Error"), false},
        {"a hang-up mid-answer", s.responder().hangUpsMidAnswer, QStringLiteral("answer broke off"), true},
        {"a stall", s.responder().stalls, QStringLiteral("did not answer within 1 seconds (timed out)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CupsLimits limits;
        limits.readSeconds = 1;
        CupsServer server(s.server(), limits);
        c.count = 1;
        const int asked = s.getJobs;
        CupsReading failed;
        EXPECT_FALSE(server.readFinishedJobs(failed));
        EXPECT_TRUE(server.error().contains(c.error)) << server.error().toStdString();
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(s.getJobs - asked, c.answered ? 1 : 0);
        CupsReading read;
        EXPECT_TRUE(server.readFinishedJobs(read)) << server.error().toStdString();
        EXPECT_EQ(read.jobs.size(), 2u);
    }
}

} // namespace
} // namespace tv
