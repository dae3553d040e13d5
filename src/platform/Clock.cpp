#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>

namespace tv {

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 toMs(double seconds) {
    return seconds > 0 ? qint64(std::llround(seconds * 1000.0)) : 0;
}

// The timers' intervals: a zero interval would tick without end inside one virtual wait.
int atLeastOneMs(int ms) {
    return std::max(ms, 1);
}

class RealClockTimer : public ClockTimer {
public:
    explicit RealClockTimer(std::function<void()> onTick) {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [f = std::move(onTick)] { f(); });
    }
    void start(int intervalMs) override { timer_.start(atLeastOneMs(intervalMs)); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

} // namespace

class VirtualClockTimer : public ClockTimer {
public:
    VirtualClockTimer(VirtualClock& clock, std::function<void()> onTick) : clock_(clock), onTick_(std::move(onTick)) {
        static qint64 made = 0;
        seq_ = ++made;
        clock_.timers_.insert(this);
    }
    ~VirtualClockTimer() override { clock_.timers_.erase(this); }
    void start(int intervalMs) override {
        interval_ = atLeastOneMs(intervalMs);
        due_ = clock_.elapsedMs_ + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    int interval() const override { return interval_; }

    VirtualClock& clock_;
    std::function<void()> onTick_;
    qint64 seq_ = 0;
    qint64 due_ = 0;
    int interval_ = 0;
    bool active_ = false;
};

// --- RealClock ----------------------------------------------------------------------------------------------

RealClock::RealClock() : startNs_(steadyNs()) {}

QDateTime RealClock::now() {
    return QDateTime::currentDateTime();
}

qint64 RealClock::elapsedMs() {
    return (steadyNs() - startNs_) / 1000000;
}

void RealClock::pause(double seconds) {
    const qint64 end = elapsedMs() + toMs(seconds);
    if (!QCoreApplication::instance()) {
        sleep(seconds);
        return;
    }
    // Short slices keep the windows responsive; a nested loop sleeps between events instead of spinning.
    for (qint64 left = end - elapsedMs(); left > 0; left = end - elapsedMs()) {
        const int slice = int(std::min<qint64>(left, 50));
        QEventLoop loop;
        QTimer::singleShot(slice, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        const qint64 before = elapsedMs();
        loop.exec();
        // A loop that returns at once (the application is quitting) must not turn the wait into a busy loop.
        if (elapsedMs() - before < slice / 2) {
            QCoreApplication::processEvents();
            QThread::msleep(std::min<qint64>(slice, std::max<qint64>(end - elapsedMs(), 0)));
        }
    }
}

void RealClock::sleep(double seconds) {
    QThread::msleep(toMs(seconds));
}

void RealClock::processEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::unique_ptr<ClockTimer> RealClock::createTimer(std::function<void()> onTick) {
    return std::make_unique<RealClockTimer>(std::move(onTick));
}

// --- VirtualClock -------------------------------------------------------------------------------------------

VirtualClock::VirtualClock(QDateTime start) : start_(std::move(start)) {}

QDateTime VirtualClock::now() {
    return start_.addMSecs(elapsedMs_);
}

void VirtualClock::pause(double seconds) {
    ++pauses;
    pausedSeconds += seconds;
    processEvents();
    advance(seconds);
}

void VirtualClock::sleep(double seconds) {
    advance(seconds);
}

void VirtualClock::processEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (onProcessEvents)
        onProcessEvents();
}

std::unique_ptr<ClockTimer> VirtualClock::createTimer(std::function<void()> onTick) {
    return std::make_unique<VirtualClockTimer>(*this, std::move(onTick));
}

void VirtualClock::advance(double seconds) {
    const qint64 target = elapsedMs_ + toMs(seconds);
    // An action or a tick may itself wait (and so advance the clock further), schedule more actions or start and
    // stop timers: the next due item is looked up afresh each time. An action is taken off the list before it
    // runs; a timer's next tick is set before its handler runs, so the handler may stop it.
    for (;;) {
        const auto it = actions_.begin();
        const qint64 actionDue = it != actions_.end() ? it->first : LLONG_MAX;
        VirtualClockTimer* timer = nullptr;
        for (VirtualClockTimer* t : timers_)
            if (t->active_ && (!timer || t->due_ < timer->due_ || (t->due_ == timer->due_ && t->seq_ < timer->seq_)))
                timer = t;
        const qint64 timerDue = timer ? timer->due_ : LLONG_MAX;
        const qint64 due = std::min(actionDue, timerDue);
        if (due > target)
            break;
        elapsedMs_ = std::max(elapsedMs_, due);
        if (actionDue <= timerDue) {
            auto action = std::move(it->second);
            actions_.erase(it);
            action();
        } else {
            timer->due_ += timer->interval_;
            auto tick = timer->onTick_; // the handler may destroy its timer
            tick();
        }
    }
    elapsedMs_ = std::max(elapsedMs_, target);
}

void VirtualClock::at(double secondsFromStart, std::function<void()> action) {
    actions_.emplace(qint64(std::llround(secondsFromStart * 1000.0)), std::move(action));
}

} // namespace tv
