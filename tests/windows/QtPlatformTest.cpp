#include "platform/Clock.h"
#include "windows/QtPlatform.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(DesktopShell, ArgumentsReachTheProgramAsTheyAre) {
    QTemporaryDir dir;
    // Were a shell to read this, it would make "a" and others instead of one file with this exact name.
    const QString name = dir.path() + QStringLiteral("/a b; touch c $(touch d)");
    DesktopShell shell;
    ASSERT_TRUE(shell.startProgram(QStringLiteral("touch"), {name}, true));
    RealClock clock;
    for (int i = 0; i < 100 && !QFile::exists(name); ++i)
        clock.pause(0.02);
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/a")));
    EXPECT_FALSE(shell.startProgram(dir.path() + QStringLiteral("/no-such-program"), {}, false));
}

TEST(QtProgramEndDeathTest, EndsTheProcessWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QtProgramEnd().end(3), ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace tv
