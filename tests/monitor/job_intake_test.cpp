// What the log says of a reading: each limit that drops something counts it and says so once, and numbers at the
// end of the print server's range are named as they are.
#include "JobIntake.h"
#include "JobRecorder.h"
#include "MonitorDbTest.h"

#include <QStringList>
#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace tv {
namespace {

// A print server whose readings the test gives, one after the other.
class GivenReadings : public CupsServer {
public:
    bool readFinishedJobs(CupsReading& out, const CupsJobCursor& from, int64_t) override {
        out = readings.empty() ? CupsReading() : readings.front();
        if (!readings.empty())
            readings.erase(readings.begin());
        out.cursor = from;
        return true;
    }
    std::vector<CupsReading> readings;
};

class JobIntakeTest : public MonitorDbTest {
protected:
    void SetUp() override {
        MonitorDbTest::SetUp();
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        recorder = std::make_unique<monitor::JobRecorder>(plog);
    }
    // The lines the readings gave, each reading in turn.
    QStringList run(std::vector<CupsReading> readings) {
        server.readings = std::move(readings);
        QStringList lines;
        monitor::JobIntake::Hooks hooks;
        hooks.log = [&](monitor::LogLevel, const QString& text) { lines << text; };
        hooks.writeMark = [](int64_t) {};
        hooks.writeCursor = [](const QString&) {};
        hooks.stopWanted = [] { return false; };
        hooks.retrievePrinters = [] { return false; };
        monitor::JobIntake intake(server, std::move(hooks));
        while (!server.readings.empty())
            intake.run(*recorder, 0, QString(), false);
        return lines;
    }
    db::Connection plog;
    std::unique_ptr<monitor::JobRecorder> recorder;
    GivenReadings server;
};

TEST_F(JobIntakeTest, EachLimitThatDropsSomethingIsSaidOnce) {
    struct Case {
        const char* what;
        std::function<void(CupsReading&)> reading;
        QString said; // in the one line said, twice over two such readings at most once
        int times;
    };
    const Case cases[] = {
        {"numbers at the end of the range",
         [](CupsReading& r) {
             r.goneOpen = {{INT_MAX - 1, INT_MAX}};
         },
         QStringLiteral("(job 2147483646-2147483647)"), 1},
        {"more numbers named than are kept",
         [](CupsReading& r) {
             r.goneOpen = {{1, 70000}};
         },
         QStringLiteral("More than 65536 print job numbers were named removed"), 1},
        {"reported printings past those kept", [](CupsReading& r) { r.reports.printingsDropped = 3; },
         QStringLiteral("reported 3 printing(s) of print jobs printed again beyond the 65536"), 2},
        {"reported printings of jobs past those followed", [](CupsReading& r) { r.reports.printingsUnfollowed = 2; },
         QStringLiteral("reported 2 printing(s) of print jobs printed again while the service follows"), 2},
        {"readings cut short kept as one", [](CupsReading& r) { r.reports.unreadMerged = true; },
         QStringLiteral("more than 16 times in a row"), 1},
        {"spans of stops past those kept", [](CupsReading& r) { r.reports.lossesDropped = true; },
         QStringLiteral("only the newest 16 are kept"), 1},
        {"a cancel refused",
         [](CupsReading& r) {
             r.reports.notCancelled = {{7, QStringLiteral("spoolward OLD: Forbidden")}};
         },
         QStringLiteral("The subscription number 7 that the service made under another machine name"), 2},
    };
    for (const Case& c : cases) {
        CupsReading r;
        c.reading(r);
        const QStringList lines = run({r, r});
        EXPECT_EQ(lines.filter(c.said).size(), c.times) << c.what << ":\n"
                                                        << lines.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace tv
