#pragma once
// The real service (spoolward) under the real service manager, for integration tests: the manager keeps its run
// files in the test's folder, the service is registered from the program folder with the given options, and it
// is never left running after the test.
#include "support/TestEnv.h"
#include "platform/LinuxServiceManager.h"

#include <functional>

namespace tv {

// Waits (really, polling every 50 ms) until the condition holds, ms milliseconds at most; false when it never did.
bool waitFor(const std::function<bool()>& done, int ms = 8000);

class RealService {
public:
    // Installs the manager as the platform's; registers spoolward as name unless register_ is false (a first run
    // registers it itself).
    RealService(TestEnv& env, const QString& name, const QString& arguments, bool registerIt = true,
                int stopWaitMs = 3000);
    ~RealService(); // stops the service, killing it when it does not stop

    // Whether a service that has to be killed fails the test.
    bool failIfStuck = false;

    LinuxServiceManager& manager() { return *manager_; }
    // A text value in the machine root of the settings store.
    static void setMachineString(TestEnv& env, const QString& key, const QString& name, const QString& text);

private:
    LinuxServiceManager* manager_;
    QString name_;
};

} // namespace tv
