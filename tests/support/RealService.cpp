/*
 * Builds a service manager in the platform for a test and keeps a plain pointer to it, so the
 * platform must hold that manager until the destructor has asked the service to stop and, after 20
 * s, killed it.
 */
#include "support/RealService.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>

namespace tv {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that holds at once returns true even with
    // ms at 0.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

RealService::RealService(TestEnv& env, const QString& name, const QString& arguments, bool registerIt, int stopWaitMs)
    : name_(name) {
    auto m = std::make_unique<LinuxServiceManager>(env.settings(), env.root() + QStringLiteral("run"), stopWaitMs);
    manager_ = m.get();
    platform().services = std::move(m);
    if (registerIt) {
        EXPECT_EQ(manager_->registerService(name, env.programFolder() + QStringLiteral("spoolward")), SVC_OK);
    }
    setMachineString(env, LinuxServiceManager::parametersKey(name), QStringLiteral("Arguments"), arguments);
}

RealService::~RealService() {
    const pid_t pid = manager_->pidOf(name_);
    if (!pid)
        return;
    manager_->stop(name_);
    QElapsedTimer t;
    t.start();
    // Comparing with the first pid means a service already running again under another pid counts
    // as stopped and is not killed.
    while (manager_->pidOf(name_) == pid && t.elapsed() < 20000)
        QThread::msleep(50);
    if (manager_->pidOf(name_) == pid) {
        if (failIfStuck)
            ADD_FAILURE() << "the service did not stop";
        ::kill(pid, SIGKILL);
    }
}

void RealService::setMachineString(TestEnv& env, const QString& key, const QString& name, const QString& text) {
    RegValue v;
    v.type = RegType::String;
    v.text = text;
    EXPECT_EQ(env.settings().setValue(RegRoot::LocalMachine, key, name, v), REG_OK);
}

} // namespace tv
