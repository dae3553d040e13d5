#include "platform/LinuxServiceManager.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The service's pid and ready files stay beside the machine settings, never in a folder that goes at log-out.
TEST(RunDir, BesideTheMachineSettingsOrUnderRunForRoot) {
    const struct {
        const char *runEnv, *machineEnv;
        bool root;
        const char* expected;
    } cases[] = {
        {"/tmp/tv-run", "/srv/machine", false, "/tmp/tv-run"},
        {"", "/srv/machine", false, "/srv/machine/run"},
        {"", "/srv/machine/", true, "/srv/machine/run"},
        {"", "", true, "/run/tallyvane"},
        {"", "", false, "/etc/tallyvane/run"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxServiceManager::runDirFor(QString::fromUtf8(c.runEnv), QString::fromUtf8(c.machineEnv), c.root,
                                                 QStringLiteral("/etc/tallyvane/")),
                  QString::fromUtf8(c.expected))
            << c.runEnv << " " << c.machineEnv << " " << c.root;
}

} // namespace
} // namespace tv
