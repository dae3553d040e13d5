#include "platform/Clock.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace tv {
namespace {

TEST(VirtualClock, WaitsRunDueActionsInTimeOrder) {
    const QDateTime start(QDate(2026, 3, 1), QTime(23, 59, 58));
    VirtualClock c(start);
    std::vector<std::string> ran;
    c.at(3, [&] { ran.push_back("3s"); });
    c.at(1, [&] { ran.push_back("1s-first"); });
    c.at(1, [&] { ran.push_back("1s-second"); }); // same time: in the order they were set
    c.at(10, [&] { ran.push_back("10s"); });
    c.at(2, [&] {
        ran.push_back("2s at " + std::to_string(c.elapsedMs()));
        c.after(0.5, [&] { ran.push_back("2.5s"); }); // set while waiting, still inside the wait
    });

    c.pause(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"1s-first", "1s-second", "2s at 2000", "2.5s", "3s"}));
    EXPECT_EQ(c.elapsedMs(), 5000);
    EXPECT_EQ(c.now(), start.addSecs(5)); // across midnight, elapsed time still counts on
    EXPECT_EQ(c.pauses, 1);
    EXPECT_DOUBLE_EQ(c.pausedSeconds, 5);

    c.sleep(5); // no pause counted, but time moves and due actions run
    EXPECT_EQ(ran.back(), "10s");
    EXPECT_EQ(c.pauses, 1);
    EXPECT_EQ(c.elapsedMs(), 10000);
}

TEST(VirtualClock, PollingLoopSeesAnActionHappenInsideItsWait) {
    VirtualClock c;
    bool answered = false;
    int ticks = 0;
    c.onProcessEvents = [&] { ++ticks; };
    c.at(3, [&] { answered = true; });
    int polls = 0;
    const qint64 begin = c.elapsedMs();
    while (!answered && c.elapsedMs() - begin < 20000) {
        c.pause(0.2);
        ++polls;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(polls, 15);
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(c.pauses, 15);
}

TEST(VirtualClock, PauseProcessesPendingEvents) {
    VirtualClock c;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    c.pause(0);
    EXPECT_TRUE(fired);
}

// Ticks come at start + k * interval as waits pass them, in time order with the actions; a handler can stop its
// timer, a restart counts from the restart, and a timer that is gone ticks no more.
TEST(VirtualClock, RepeatingTimerTicksAsWaitsPassItsDueTimes) {
    VirtualClock c;
    std::vector<std::string> ran;
    auto a = c.createTimer([&] { ran.push_back("a@" + std::to_string(c.elapsedMs())); });
    std::unique_ptr<ClockTimer> b;
    b = c.createTimer([&] {
        ran.push_back("b@" + std::to_string(c.elapsedMs()));
        if (c.elapsedMs() >= 2000)
            b->stop();
    });
    EXPECT_FALSE(a->isActive());
    c.pause(1); // a stopped timer does not tick
    EXPECT_TRUE(ran.empty());

    a->start(500);
    b->start(700);
    EXPECT_TRUE(a->isActive());
    EXPECT_EQ(a->interval(), 500);
    c.at(2.2, [&] { ran.push_back("action@" + std::to_string(c.elapsedMs())); });
    c.advance(1.2); // to 2200: a, b, a, then the action
    c.pause(1.0);   // to 3200: b (stops itself), a, a
    EXPECT_EQ(ran,
              (std::vector<std::string>{"a@1500", "b@1700", "a@2000", "action@2200", "b@2400", "a@2500", "a@3000"}));
    EXPECT_FALSE(b->isActive());

    ran.clear();
    c.advance(0.3); // 3500: a
    a->start(1000); // restart at 3500: next tick at 4500, not 4000
    c.advance(1.0);
    a.reset();
    c.advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@3500", "a@4500"}));
}

// A handler that waits lets the clock move on inside the tick; the timer is not lost, and its next due time
// counts from the tick that was due.
TEST(VirtualClock, TimerHandlerMayWait) {
    VirtualClock c;
    int ticks = 0;
    auto t = c.createTimer([&] {
        if (++ticks == 1)
            c.pause(0.2);
    });
    t->start(500);
    c.advance(1.0);
    EXPECT_EQ(ticks, 2); // 500 (waits to 700) and 1000
    EXPECT_EQ(c.elapsedMs(), 1000);
}

TEST(RealClock, RepeatingTimerTicksWhileEventsAreProcessed) {
    RealClock c;
    int ticks = 0;
    auto t = c.createTimer([&] { ++ticks; });
    t->start(20);
    EXPECT_TRUE(t->isActive());
    c.pause(0.15);
    t->stop();
    const int seen = ticks;
    EXPECT_GE(seen, 3);
    c.pause(0.06);
    EXPECT_EQ(ticks, seen);
}

TEST(RealClock, PauseKeepsEventsFlowingAndSleepDoesNot) {
    RealClock c;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    c.sleep(0.02);
    EXPECT_FALSE(fired);

    const qint64 before = c.elapsedMs();
    c.pause(0.08);
    EXPECT_TRUE(fired);
    EXPECT_GE(c.elapsedMs() - before, 80);
    EXPECT_TRUE(c.now().isValid());
}

} // namespace
} // namespace tv
