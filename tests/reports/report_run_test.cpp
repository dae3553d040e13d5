// What every report run shares: the range of the pickers, one run at a time, and the error policy.
#include "ReportsFixture.h"
#include "reports/screen/ConsoleReports.h"

#include "reports/engine/JobPricing.h"

#include <ctime>

namespace tv::reporttest {
namespace {

TEST(ReportRange, WholeCalendarDays) {
    struct Case {
        QDateTime start, end;
        QDateTime wantStart, wantEnd;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 2), QTime(9, 30, 15)), QDateTime(QDate(2026, 3, 3), QTime(23, 59, 59)),
         QDateTime(QDate(2026, 3, 2), QTime(0, 0)), QDateTime(QDate(2026, 3, 4), QTime(0, 0))},
        {QDateTime(QDate(2026, 12, 31), QTime(0, 0)), QDateTime(QDate(2026, 12, 31), QTime(0, 0)),
         QDateTime(QDate(2026, 12, 31), QTime(0, 0)), QDateTime(QDate(2027, 1, 1), QTime(0, 0))},
        {QDateTime(QDate(2028, 2, 28), QTime(12, 0)), QDateTime(QDate(2028, 2, 28), QTime(12, 0)),
         QDateTime(QDate(2028, 2, 28), QTime(0, 0)), QDateTime(QDate(2028, 2, 29), QTime(0, 0))},
    };
    for (const auto& k : cases) {
        const ReportRange r = ReportRangeFromDates(k.start, k.end);
        EXPECT_EQ(r.start, k.wantStart);
        EXPECT_EQ(r.end, k.wantEnd);
    }

    ReportChoices ch;
    ch.dtpStartDate = {QDateTime(QDate(2026, 1, 1), QTime(5, 0)), QDateTime(QDate(2026, 2, 1), QTime(5, 0)),
                       QDateTime(QDate(2026, 3, 1), QTime(5, 0))};
    ch.dtpEndDate = ch.dtpStartDate;
    for (int tab = 1; tab <= 3; ++tab) {
        ch.tbsReportTypes = tab;
        QDateTime start, end;
        ch.GetReportDateRange(start, end);
        EXPECT_EQ(start, QDateTime(QDate(2026, tab, 1), QTime(0, 0))) << tab;
        EXPECT_EQ(end, QDateTime(QDate(2026, tab, 2), QTime(0, 0))) << tab;
    }
}

// On the day clocks go forward the day has 23 hours; the end is still the next midnight.
TEST(ReportRange, DaylightSavingDay) {
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime picked(QDate(2026, 3, 29), QTime(12, 0));
    const ReportRange r = ReportRangeFromDates(picked, picked);
    EXPECT_EQ(r.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2026-03-30 00:00:00"));
    EXPECT_EQ(r.start.secsTo(r.end), 23 * 3600);
    qputenv("TZ", saved);
    tzset();
}

TEST_F(ReportsTest, ErrorPolicy) {
    struct Case {
        int32_t number;
        bool reported;
    } cases[] = {{db::E_NOTABLE, false}, {db::E_FAIL, true}, {db::E_SQL, true}, {db::E_NOCOLUMN, true}};
    ReportTrace t(QStringLiteral("FGR:22"), ui);
    int reached = 0;
    for (const auto& k : cases) {
        if (k.reported)
            env.prompts().expect(Answer::Ok);
        EXPECT_FALSE(t.step(QStringLiteral("FGR:22.%1").arg(k.number), [&] { throw db::Error(k.number, "x"); }));
        ++reached;
    }
    EXPECT_EQ(reached, 4);
    EXPECT_EQ(t.reported(), 3);
    EXPECT_EQ(mainEnabled, 3);
    EXPECT_EQ(errorCodes(), (QStringList{QStringLiteral("FGR:22.-2147467259:N-2147467259"),
                                         QStringLiteral("FGR:22.-2147217900:N-2147217900"),
                                         QStringLiteral("FGR:22.-2147217904:N-2147217904")}));
    EXPECT_TRUE(t.run([] {}));
}

// The error box of the first run enables the main window and its pauses process events: a second Generate
// pressed meanwhile is refused, and the first run ends with its own rows.
TEST_F(ReportsTest, SecondRunIsRefusedWhileOneWorks) {
    addMember(QStringLiteral("<Global>Sales"), QStringLiteral("ann"));
    addJob(QStringLiteral("J"), QStringLiteral("P"), QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    const ReportChoices ch =
        choices({QStringLiteral("P")}, {QStringLiteral("<Global>Sales")}, QDate(2026, 3, 2), QDate(2026, 3, 2));
    bool second = true, runningDuring = false;
    env.clock().after(0.5, [&] {
        runningDuring = ReportRunGuard::running();
        second = RunCustomReport(*c, CustomReportView, ReportChoices(), ui);
    });
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, ch, ui));
    EXPECT_TRUE(runningDuring);
    EXPECT_FALSE(second);
    EXPECT_FALSE(ReportRunGuard::running());
    EXPECT_EQ(rows(QStringLiteral("select UID, PricePerPage, OtherInfo from TempCRTable1")),
              QStringList{QStringLiteral("J|0.05|Mon-Let-Upp-300")});
    EXPECT_TRUE(RunCustomReport(*c, CustomReportView, ch, ui)); // free again
}

// A failed write-back batch is rolled back before its failure is shown. The rows are then not shown: no view and
// no "no data"; the run ends at the common end with both work tables empty.
TEST_F(ReportsTest, WriteBackFailureIsRolledBackAndNothingIsShown) {
    addMember(QStringLiteral("<Global>Sales"), QStringLiteral("ann"));
    addCondition(QStringLiteral("P"), 1, -9, -9, -9, 0, 0.5);
    for (const char* uid : {"J1", "J2", "J3"})
        addJob(QString::fromLatin1(uid), QStringLiteral("P"), QStringLiteral("ann"),
               QStringLiteral("2026-03-02 10:00:00"));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TempCRTable1 WHEN OLD.UID='J3' BEGIN SELECT "
                        "RAISE(ABORT, 'refused'); END"));
    bool inTransaction = true;
    QStringList during;
    env.prompts().expect(Answer::Ok, [&](const PromptRecord&) {
        inTransaction = c->inTransaction();
        during = rows(QStringLiteral("select distinct PricePerPage from TempCRTable1"));
    });
    int viewed = 0;
    CustomReportOutput.view = [&](CustomReportRun&) { ++viewed; };
    ASSERT_TRUE(RunCustomReport(
        *c, CustomReportView,
        choices({QStringLiteral("P")}, {QStringLiteral("<Global>Sales")}, QDate(2026, 3, 2), QDate(2026, 3, 2)), ui));
    EXPECT_FALSE(inTransaction);
    EXPECT_EQ(during, QStringList{QStringLiteral("0.05")});
    // The write-back follows the walk, whose last step is the additional information.
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.185:N-2147467259")});
    EXPECT_EQ(mainEnabled, 1);
    EXPECT_EQ(viewed, 0);
    EXPECT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
}

// The common end empties both work tables.
TEST_F(ReportsTest, CommonEndClearsTheWorkTables) {
    addMember(QStringLiteral("<Global>Sales"), QStringLiteral("ann"));
    addJob(QStringLiteral("J"), QStringLiteral("P"), QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    CustomReportOutput.view = [&](CustomReportRun& run) {
        run.connection.execute(QStringLiteral("INSERT INTO TempCRTable2 (GroupName) VALUES ('g')"));
        EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 1);
        ClearCustomReportTables(run);
    };
    ASSERT_TRUE(RunCustomReport(
        *c, CustomReportView,
        choices({QStringLiteral("P")}, {QStringLiteral("<Global>Sales")}, QDate(2026, 3, 2), QDate(2026, 3, 2)), ui));
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
}

// The console's entry without a main connection reports once and does nothing else.
TEST_F(ReportsTest, EntryWithoutConnectionReportsOnce) {
    MainConnection.reset();
    acceptErrors(1);
    GenerateCustomReport(CustomReportView, ReportRequest());
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22:N91")});
}

} // namespace
} // namespace tv::reporttest
