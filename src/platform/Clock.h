#pragma once
// Time and waits. The console's waits keep the windows alive (events are processed while waiting);
// tests use the virtual clock, where a wait of any length takes no real time.
#include <QDateTime>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QTimer;

namespace tv {

// A repeating timer of the clock in use: once started it calls its handler every interval until stopped. The
// handler may stop or restart it, and may itself wait.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    // (Re)starts it: the first tick comes one interval from now.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
    // Monotonic milliseconds since an arbitrary start; waits are measured with it, so they survive midnight.
    virtual qint64 elapsedMs() = 0;
    // Waits, processing window events meanwhile.
    virtual void pause(double seconds) = 0;
    // Waits without processing events (for the few waits that must not let handlers run).
    virtual void sleep(double seconds) = 0;
    // One round of event processing.
    virtual void processEvents() = 0;
    // A stopped timer that calls onTick on each tick while it runs.
    virtual std::unique_ptr<ClockTimer> createTimer(std::function<void()> onTick) = 0;
};

class RealClock : public Clock {
public:
    RealClock();
    QDateTime now() override;
    qint64 elapsedMs() override;
    void pause(double seconds) override;
    void sleep(double seconds) override;
    void processEvents() override;
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> onTick) override;

private:
    qint64 startNs_;
};

class VirtualClockTimer;

// Time moves only when somebody waits. Actions scheduled at a virtual time run when a wait passes it,
// so a test can have "the service answers after 3 s" happen inside the console's polling loop.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0)));
    QDateTime now() override;
    qint64 elapsedMs() override { return elapsedMs_; }
    void pause(double seconds) override;
    void sleep(double seconds) override;
    void processEvents() override;
    // Its ticks come as waits pass their due times, in time order with the actions.
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> onTick) override;

    void advance(double seconds); // runs due actions and timer ticks in time order
    void at(double secondsFromStart, std::function<void()> action);
    void after(double seconds, std::function<void()> action) { at(elapsedMs_ / 1000.0 + seconds, std::move(action)); }
    // Called on every processEvents (a pause counts as one), e.g. to simulate a timer tick.
    std::function<void()> onProcessEvents;
    int pauses = 0;           // number of pause calls
    double pausedSeconds = 0; // their sum

private:
    friend class VirtualClockTimer;
    QDateTime start_;
    qint64 elapsedMs_ = 0;
    std::multimap<qint64, std::function<void()>> actions_;
    std::set<VirtualClockTimer*> timers_;
};

} // namespace tv
