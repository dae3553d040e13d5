#include "platform/Clock.h"
#include "windows/QtPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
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

// The opener's exit status is the answer: a browser that it could not start is a failure, not a success at its
// start. One still running after the wait counts as opened; should it give up later, that is told then.
TEST(DesktopShell, OpeningAPageFollowsTheOpenersExitStatus) {
    QTemporaryDir dir;
    const auto opener = [&](const char* name, const char* script) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + script + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString seen = dir.path() + QStringLiteral("/seen");
    const struct {
        QString opener;
        bool opened;     // what the call returns
        bool failsLater; // whether it tells of a failure afterwards
    } cases[] = {
        {opener("works", "printf '%s' \"$1\" > \"$(dirname \"$0\")/seen\"; exit 0"), true, false},
        {opener("no-browser", "exit 3"), false, false},
        {opener("failed", "exit 4"), false, false},
        {opener("killed", "kill -9 $$"), false, false},
        {opener("slow-browser", "sleep 1.5; exit 0"), true, false},
        {opener("slow-and-giving-up", "sleep 1.5; exit 3"), true, true},
        {dir.path() + QStringLiteral("/no-such-opener"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener.toStdString());
        DesktopShell shell(c.opener, 500);
        bool toldLater = false;
        EXPECT_EQ(shell.openUrl(QUrl(QStringLiteral("https://example.com/a b?x=1&y=$(id)")), [&] { toldLater = true; }),
                  c.opened);
        // Long enough for the slow ones to end.
        QElapsedTimer t;
        t.start();
        while (c.opener.contains(QStringLiteral("slow")) && t.elapsed() < 3000 && !toldLater)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(toldLater, c.failsLater);
    }
    QFile f(seen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("https://example.com/a%20b?x=1&y=$(id)"));
}

TEST(QtProgramEndDeathTest, EndsTheProcessWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QtProgramEnd().end(3), ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace tv
