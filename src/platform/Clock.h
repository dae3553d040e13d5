#pragma once
// Time and waits. The console's waits keep the windows alive (events are processed while waiting);
// tests use the virtual clock, where a wait of any length takes no real time.
#include <QDateTime>
#include <functional>
#include <map>

namespace tv {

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
};

class RealClock : public Clock {
public:
    RealClock();
    QDateTime now() override;
    qint64 elapsedMs() override;
    void pause(double seconds) override;
    void sleep(double seconds) override;
    void processEvents() override;

private:
    qint64 startNs_;
};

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

    void advance(double seconds); // runs due actions in time order
    void at(double secondsFromStart, std::function<void()> action);
    void after(double seconds, std::function<void()> action) { at(elapsedMs_ / 1000.0 + seconds, std::move(action)); }
    // Called on every processEvents (a pause counts as one), e.g. to simulate a timer tick.
    std::function<void()> onProcessEvents;
    int pauses = 0;        // number of pause calls
    double pausedSeconds = 0; // their sum

private:
    QDateTime start_;
    qint64 elapsedMs_ = 0;
    std::multimap<qint64, std::function<void()>> actions_;
};

} // namespace tv
