#include "platform/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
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

} // namespace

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

void VirtualClock::advance(double seconds) {
    const qint64 target = elapsedMs_ + toMs(seconds);
    // An action may itself wait (and so advance the clock further) or schedule more actions; each is taken
    // off the list before it runs.
    for (auto it = actions_.begin(); it != actions_.end() && it->first <= target; it = actions_.begin()) {
        elapsedMs_ = std::max(elapsedMs_, it->first);
        auto action = std::move(it->second);
        actions_.erase(it);
        action();
    }
    elapsedMs_ = std::max(elapsedMs_, target);
}

void VirtualClock::at(double secondsFromStart, std::function<void()> action) {
    actions_.emplace(qint64(std::llround(secondsFromStart * 1000.0)), std::move(action));
}

} // namespace tv
