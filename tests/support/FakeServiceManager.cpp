/*
 * Plays services whose pending changes finish by clock time, without a timer or thread. start()
 * and stop() record when a change is due, and settle() applies it the next time query(), start()
 * or stop() looks at the service. Lower-cased keys let a name match in any letter case.
 */
#include "support/FakeServiceManager.h"
#include "platform/Platform.h"

namespace tv {

namespace {
// Without a platform clock the time stands at 0, so a change with a positive duration stays
// pending.
qint64 nowMs() {
    return platform().clock ? platform().clock->elapsedMs() : 0;
}
} // namespace

FakeServiceManager::Service* FakeServiceManager::find(const QString& name) {
    auto it = services.find(name.toLower());
    return it == services.end() ? nullptr : &*it;
}

// A changeAt of -1 means nothing is due, which is how neverRuns and neverStops keep a service
// pending. With stopTakes 2 and the clock at 5000, changeAt is 7000: a look at 6999 still finds
// StopPending, one at 7000 finds Stopped.
void FakeServiceManager::settle(Service& s) {
    if (s.changeAt < 0 || nowMs() < s.changeAt)
        return;
    if (s.state == ServiceState::StartPending)
        s.state = ServiceState::Running;
    else if (s.state == ServiceState::StopPending)
        s.state = ServiceState::Stopped;
    s.changeAt = -1;
}

FakeServiceManager::Service& FakeServiceManager::add(const QString& name, ServiceState state) {
    Service& s = services[name.toLower()];
    s.program = QStringLiteral("/opt/tallyvane/spoolward");
    s.state = state;
    return s;
}

long FakeServiceManager::registerService(const QString& name, const QString& program) {
    calls << QStringLiteral("register ") + name;
    // Registering a known name again replaces only its program; its state and test settings stay.
    services[name.toLower()].program = program;
    return SVC_OK;
}

bool FakeServiceManager::isRegistered(const QString& name) {
    return find(name) != nullptr;
}

long FakeServiceManager::query(const QString& name, ServiceState& state) {
    calls << QStringLiteral("query ") + name;
    ++queries;
    // Set before the checks, so a query that fails leaves Unknown with the caller.
    state = ServiceState::Unknown;
    Service* s = find(name);
    if (!s)
        return SVC_DOES_NOT_EXIST;
    if (failQueries)
        return SVC_ACCESS_DENIED;
    settle(*s);
    state = s->state;
    return SVC_OK;
}

long FakeServiceManager::start(const QString& name, const QStringList& arguments) {
    calls << QStringLiteral("start ") + name;
    startArguments = arguments;
    Service* s = find(name);
    if (!s)
        return SVC_DOES_NOT_EXIST;
    settle(*s);
    // Both pending states are refused here too, not just Running.
    if (s->state != ServiceState::Stopped)
        return SVC_ALREADY_RUNNING;
    if (s->startResult != SVC_OK)
        return s->startResult;
    s->state = ServiceState::StartPending;
    s->changeAt = s->neverRuns ? -1 : nowMs() + qint64(s->startTakes * 1000);
    // Settling at once lets a change that takes 0 seconds finish before the call returns.
    settle(*s);
    return SVC_OK;
}

long FakeServiceManager::stop(const QString& name) {
    calls << QStringLiteral("stop ") + name;
    Service* s = find(name);
    if (!s)
        return SVC_DOES_NOT_EXIST;
    settle(*s);
    if (s->state == ServiceState::Stopped)
        return SVC_NOT_ACTIVE;
    if (s->stopResult != SVC_OK)
        return s->stopResult;
    s->state = ServiceState::StopPending;
    s->changeAt = s->neverStops ? -1 : nowMs() + qint64(s->stopTakes * 1000);
    settle(*s);
    return SVC_OK;
}

long FakeServiceManager::queryConfig(const QString& name, ServiceConfig& out) {
    Service* s = find(name);
    if (!s)
        return SVC_DOES_NOT_EXIST;
    out.program = s->program;
    out.account = QStringLiteral("tallyvane");
    return SVC_OK;
}

} // namespace tv
