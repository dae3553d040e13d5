// The long steps of a run work in chunks and batches so the monitoring service gets in between; they must give
// the rows one statement over the whole table gives, in the same order.
#include "ReportsFixture.h"
#include "support/JobGenerator.h"

#include "reports/engine/CustomDataReport.h"
#include "reports/engine/GroupReports.h"
#include "reports/engine/JobPricing.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/kit/ReportStream.h"

#include <QRegularExpression>
#include <sqlite3.h>
#include <thread>

namespace tv::reporttest {
namespace {

const QString kSales = QStringLiteral("<Global>Sales");
const QString kStaff = QStringLiteral("<Custom>Staff");
const QDate kDay(2026, 3, 2);

class ChunkedRunsTest : public ReportsTest {
protected:
    // More jobs than one chunk of every step: 52,000 share one stamp (more than a gathering chunk), the rest
    // are spread over the day; two users are in both groups, one in none; codes vary so prices and texts do.
    void manyJobs() {
        for (int u = 0; u < 8; ++u)
            addMember(kSales, QStringLiteral("u%1").arg(u));
        addMember(kStaff, QStringLiteral("u1"));
        addMember(kStaff, QStringLiteral("u6"));
        addCondition(QStringLiteral("P"), 1, 2, -9, -9, 0, 0.25);
        addCondition(QStringLiteral("P"), 2, -9, 9, -9, 90000, 0.1);
        exec(QStringLiteral("BEGIN"));
        exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 69999) INSERT INTO PrintJobs "
            "(UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, "
            "Res) SELECT 'J' || i, CASE WHEN i < 52000 THEN '2026-03-02 10:00:00' ELSE '2026-03-02 ' || "
            "printf('%02d:%02d:%02d', (i / 3600) % 24, (i / 60) % 60, i % 60) END, 'u' || (i % 9), CASE WHEN i % 7 = 0 "
            "THEN 'Q' ELSE 'P' END, i, 'Doc ' || i, 1 + i % 5, 1 + i % 2, CASE WHEN i % 3 = 0 THEN 9 ELSE 1 END, 1, "
            "CASE WHEN i % 4 = 0 THEN 90000 ELSE 180000 END FROM n"));
        exec(QStringLiteral("COMMIT"));
    }
    QStringList table(const QString& sql) { return rows(sql); }
};

TEST_F(ChunkedRunsTest, ChunkedStepsGiveTheRowsOfOneStatement) {
    manyJobs();
    const ReportChoices ch = choices({QStringLiteral("P"), QStringLiteral("Q")}, {kSales, kStaff}, kDay, kDay);
    CustomReportRun run(*c, CustomReportView, CustomReportRequest(ch), ui);
    GatherCustomReport(run);
    ASSERT_FALSE(run.gathering.failed);
    const QString gatheredSql =
        QStringLiteral("select UID, PDateTimeStamp, PrintUser, PrinterUsed, GroupName, PricePerPage, ATime, "
                       "OtherInfo, CDescription, SDescription, KDescription from TempCRTable1 order by UniqueID");
    const QStringList chunked = table(gatheredSql);
    ASSERT_GT(chunked.size(), 70000);

    // The gathering: one statement per printer over the whole range.
    exec(QStringLiteral("DELETE FROM TempCRTable1"));
    {
        db::Command gather(*c, CustomReportGatheringStatement());
        for (const QString& p : {QStringLiteral("P"), QStringLiteral("Q")}) {
            gather.bind(0, run.gathering.range.end).bind(1, run.gathering.range.start).bind(2, p);
            gather.execute();
        }
    }
    EXPECT_TRUE(table(gatheredSql) == chunked);

    // The numbering.
    const QString numberedSql = QStringLiteral("select GroupName, PrinterUsed, PrintUser from TempCRTable2 order by "
                                               "UniqueID");
    NumberCustomReportRows(*c);
    QStringList numbered = table(numberedSql);
    ASSERT_FALSE(numbered.isEmpty());
    exec(QStringLiteral("DELETE FROM TempCRTable2"));
    exec(CustomReportNumberingStatement());
    EXPECT_EQ(table(numberedSql), numbered);

    // The write-back gives each row what the export's pass gives it.
    QStringList passed;
    ForEachPricedCustomReportRow(run, [&](const CustomReportRow& row) {
        passed << QStringLiteral("%1|%2|%3|%4")
                      .arg(row.uniqueId)
                      .arg(row.pricePerPage.toDouble())
                      .arg(row.aTime.isValid() ? QStringLiteral("1899-12-30 ") + row.aTime.toString(u"HH:mm:ss")
                                               : row.gathered(row.iATime).toString(),
                           row.otherInfo.isValid() ? row.otherInfo.toString() : QStringLiteral("NULL"));
    });
    ASSERT_TRUE(PriceAndWriteBackCustomReport(run));
    EXPECT_TRUE(table(QStringLiteral("select UniqueID, PricePerPage, ATime, OtherInfo from TempCRTable1 order by "
                                     "UniqueID")) == passed);
    EXPECT_EQ(table(QStringLiteral("select distinct PricePerPage from TempCRTable1 order by 1")),
              (QStringList{QStringLiteral("0.05"), QStringLiteral("0.1"), QStringLiteral("0.25")}));
    EXPECT_TRUE(errorCodes().isEmpty());

    // The numbering from the user blocks the write-back noted gives the rows of the one statement too.
    ASSERT_TRUE(run.combinations.has_value());
    exec(QStringLiteral("DELETE FROM TempCRTable2"));
    NumberCustomReportRows(*c, &*run.combinations);
    EXPECT_EQ(table(numberedSql), numbered);

    // The common end empties both tables in batches, and gives the connection its secure-delete setting back.
    const QStringList secureDelete = table(QStringLiteral("PRAGMA secure_delete"));
    ClearCustomReportTables(run);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
    EXPECT_EQ(table(QStringLiteral("PRAGMA secure_delete")), secureDelete);
}

// Every min or max that the report's steps take of a table is found by a look-up, never by reading the whole
// table: on a large site such a read holds the shared database for seconds.
TEST_F(ChunkedRunsTest, MinAndMaxAreLookUpsInThePlans) {
    for (int i = 0; i < 20; ++i)
        addJob(QStringLiteral("J%1").arg(i), QStringLiteral("P"), QStringLiteral("u%1").arg(i % 3),
               QStringLiteral("2026-03-02 10:%1:00").arg(i, 2, 10, QLatin1Char('0')));
    addMember(kSales, QStringLiteral("u1"));
    addMember(kStaff, QStringLiteral("u2"));
    QStringList statements;
    const auto traced = [](unsigned, void* list, void* p, void*) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        if (sql.contains(QStringLiteral("min("), Qt::CaseInsensitive) ||
            sql.contains(QStringLiteral("max("), Qt::CaseInsensitive))
            static_cast<QStringList*>(list)->append(sql);
        return 0;
    };
    sqlite3_trace_v2(c->handle(), SQLITE_TRACE_STMT, traced, &statements);
    // The view's steps on the one connection: the numbering, the report's rows and the common end.
    CustomReportOutput.view = [](CustomReportRun& run) {
        NumberCustomReportRows(run.connection);
        SqlReportRows(run.connection, CustomReportStreamQuery()).prepare();
        ClearCustomReportTables(run);
    };
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView,
                                CustomReportRequest(choices({QStringLiteral("P")}, {kSales, kStaff}, kDay, kDay)), ui));
    sqlite3_trace_v2(c->handle(), 0, nullptr, nullptr);
    statements.removeDuplicates();
    ASSERT_GE(statements.size(), 3);
    for (const QString& sql : statements) {
        const QStringList plan = table(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        const QStringList scans = plan.filter(QRegularExpression(QStringLiteral("\\|SCAN (?!CONSTANT ROW)")));
        EXPECT_TRUE(scans.isEmpty()) << sql.toStdString() << "\n" << plan.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

// The group reports' table is filled in chunks through the members table: the rows of one statement, in order.
TEST_F(ChunkedRunsTest, GroupFillGivesTheRowsOfOneStatement) {
    manyJobs();
    exec(QStringLiteral("INSERT INTO SelectedGroups VALUES ('<Custom>Staff'), ('<Global>Sales')"));
    const QDateTime begin(kDay, QTime(0, 0)), end(kDay.addDays(1), QTime(0, 0));
    const QString filledSql = QStringLiteral("select UID, PDateTimeStamp, PrintUser, GroupSelected, PricePerPage "
                                             "from TempGRTable order by rowid");
    FillTempGRTable(*c, begin, end, QStringLiteral("P"));
    const QStringList chunked = table(filledSql);
    ASSERT_GT(chunked.size(), 60000);

    exec(QStringLiteral("DELETE FROM TempGRTable"));
    db::Command fill(*c, FillTempGRTableStatement());
    fill.bind(0, end).bind(1, begin).bind(2, QStringLiteral("P"));
    fill.execute();
    EXPECT_TRUE(table(filledSql) == chunked);
    EXPECT_TRUE(errorCodes().isEmpty());
}

// The export's pass holds its read open while each row goes to the file: a file the disk is slow to take must not
// keep the monitoring service out, so the read stops after the slow row and the next chunk goes on after it.
TEST_F(ChunkedRunsTest, ASlowSinkCutsTheReadShortAndLosesNoRow) {
    addMember(kSales, QStringLiteral("u1"));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) INSERT INTO "
                        "PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
                        "Color, PType, PSource, Res) SELECT 'J' || i, '2026-03-02 10:' || printf('%02d:%02d', i / 60, "
                        "i % 60), 'u1', 'P', i, 'Doc', 1, 1, 1, 1, 90000 FROM n"));
    CustomReportRun run(*c, CustomReportCsv, CustomReportRequest(choices({QStringLiteral("P")}, {kSales}, kDay, kDay)),
                        ui);
    GatherCustomReport(run);
    ASSERT_FALSE(run.gathering.failed);
    ASSERT_EQ(count(QStringLiteral("TempCRTable1")), 1200);

    int reads = 0;
    const auto traced = [](unsigned, void* reads, void* p, void*) {
        if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)))
                .startsWith(QStringLiteral("Select * from TempCRTable1")))
            ++*static_cast<int*>(reads);
        return 0;
    };
    sqlite3_trace_v2(c->handle(), SQLITE_TRACE_STMT, traced, &reads);
    std::vector<int64_t> ids;
    ForEachPricedCustomReportRow(run, [&](const CustomReportRow& row) {
        ids.push_back(row.uniqueId);
        if (ids.size() == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    sqlite3_trace_v2(c->handle(), 0, nullptr, nullptr);

    // Fewer rows than one chunk, yet the read was cut after the slow row; every row came once, in order.
    EXPECT_GE(reads, 2);
    ASSERT_EQ(ids.size(), 1200u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_TRUE(errorCodes().isEmpty());
}

} // namespace
} // namespace tv::reporttest
