#include "platform/Clock.h"

#include <QTimer>
#include <gtest/gtest.h>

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
