// A multiple-printer run whose steps fail: what it reports, and that nothing is built on a failed step.
#include "ReportsFixture.h"

#include "core/Translator.h"
#include "reports/engine/CustomDataReport.h"

namespace tv::reporttest {
namespace {

const QString kSales = QStringLiteral("<Global>Sales");
const QDate kDay(2026, 3, 2);

class RunFailuresTest : public ReportsTest {
protected:
    int viewed = 0, exported = 0;

    void SetUp() override {
        ReportsTest::SetUp();
        CustomReportOutput.view = [this](CustomReportRun&) { ++viewed; };
        CustomReportOutput.exportFile = [this](CustomReportRun&) { ++exported; };
    }

    void threeJobs(const QString& printer = QStringLiteral("P")) {
        addMember(kSales, QStringLiteral("ann"));
        addCondition(TrimBlanks(printer), 1, -9, -9, -9, 0, 0.5);
        for (const char* uid : {"J1", "J2", "J3"})
            addJob(QString::fromLatin1(uid), printer, QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    }
    bool runReport(int kind, const QStringList& printers = {QStringLiteral("P")}) {
        return RunCustomReport(*c, kind, choices(printers, {kSales}, kDay, kDay), ui);
    }
    QStringList promptTexts() {
        QStringList out;
        for (const PromptRecord& r : env.prompts().records())
            out << r.text;
        return out;
    }
};

// A failed gathering (every printer's statement refused): its error boxes, then neither a view, nor an export,
// nor "no data", for every kind.
TEST_F(RunFailuresTest, FailedGatheringShowsNothingForEveryKind) {
    threeJobs();
    addJob(QStringLiteral("Q1"), QStringLiteral("Q"), QStringLiteral("ann"), QStringLiteral("2026-03-02 11:00:00"));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TempCRTable1 BEGIN SELECT RAISE(ABORT, 'refused'); "
                        "END"));
    for (int kind : {CustomReportView, CustomReportCsv, CustomReportXml}) {
        env.eventLog().entries.clear();
        env.prompts().clearRecords();
        viewed = exported = 0;
        acceptErrors(2);
        ASSERT_TRUE(runReport(kind, {QStringLiteral("P"), QStringLiteral("Q")})) << kind;
        // Both printers were tried and reported, as the gathering goes on after a failed printer.
        EXPECT_EQ(errorCodes(),
                  (QStringList{QStringLiteral("FGR:22.70:N-2147467259"), QStringLiteral("FGR:22.70:N-2147467259")}))
            << kind;
        EXPECT_EQ(viewed + exported, 0) << kind;
        EXPECT_EQ(env.prompts().records().size(), 2u) << kind;
        EXPECT_FALSE(promptTexts().join(QLatin1Char('\n')).contains(QStringLiteral("There was no data"))) << kind;
    }
}

// A missing lookup table is named (message 919) instead of a report of "no data"; nothing else is shown.
TEST_F(RunFailuresTest, MissingLookupTableIsNamed) {
    const struct {
        QStringList dropped;
        QString named;
    } cases[] = {
        {{QStringLiteral("ColorKinds")}, QStringLiteral("ColorKinds")},
        {{QStringLiteral("PaperKinds")}, QStringLiteral("PaperKinds")},
        {{QStringLiteral("PaperSources")}, QStringLiteral("PaperSources")},
        {{QStringLiteral("PaperKinds"), QStringLiteral("ColorKinds")}, QStringLiteral("ColorKinds, PaperKinds")},
    };
    threeJobs();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.named.toStdString());
        exec(QStringLiteral("BEGIN"));
        for (const QString& t : k.dropped)
            exec(QStringLiteral("DROP TABLE ") + t);
        env.prompts().clearRecords();
        viewed = exported = 0;
        env.prompts().expect(Answer::Ok);
        ASSERT_TRUE(runReport(CustomReportView));
        exec(QStringLiteral("ROLLBACK"));
        ASSERT_EQ(promptTexts().size(), 1);
        EXPECT_EQ(promptTexts()[0],
                  QStringLiteral("The report cannot be made. Tables missing from the database: %1").arg(k.named));
        EXPECT_EQ(viewed + exported, 0);
    }
}

// A printer stored with surrounding blanks (in the jobs and in PrintCost, listed as the screen lists it) finds its
// jobs as stored or trimmed; the caption keeps the trimmed name.
TEST_F(RunFailuresTest, PrinterStoredWithBlanksFindsItsJobs) {
    addMember(kSales, QStringLiteral("ann"));
    addJob(QStringLiteral("asStored"), QStringLiteral(" P "), QStringLiteral("ann"),
           QStringLiteral("2026-03-02 10:00:00"), 6);
    addJob(QStringLiteral("trimmed"), QStringLiteral("P"), QStringLiteral("ann"), QStringLiteral("2026-03-02 11:00:00"),
           1);
    addJob(QStringLiteral("other"), QStringLiteral("P2"), QStringLiteral("ann"), QStringLiteral("2026-03-02 11:00:00"));
    ReportChoices ch = choices({QStringLiteral(" P "), QStringLiteral("P2")}, {kSales}, kDay, kDay);
    ch.lvPrinters[1].checked = false;
    CustomReportRun run(*c, CustomReportView, CustomReportRequest(ch), ui);
    GatherCustomReport(run);
    EXPECT_EQ(rows(QStringLiteral("select UID, PagesPrinted from TempCRTable1 order by UID")),
              (QStringList{QStringLiteral("asStored|6"), QStringLiteral("trimmed|1")}));
    EXPECT_EQ(run.gathering.PrinterCaption, QStringLiteral("P"));
    EXPECT_FALSE(run.gathering.failed);
}

// Stage 2's steps report with their own tags: a job whose colour code cannot be read fails in the pricing
// step (".120"), keeps the gathered price, and the others are priced; the view goes on, for the write-back and
// the export's pass alike.
TEST_F(RunFailuresTest, PricingStepFailureCarriesItsTag) {
    threeJobs();
    exec(QStringLiteral("UPDATE PrintJobs SET Color = 'x' WHERE UID = 'J2'"));
    acceptErrors(1);
    ASSERT_TRUE(runReport(CustomReportView));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.120:N13")});
    EXPECT_EQ(viewed, 1);
    EXPECT_EQ(rows(QStringLiteral("select UID, PricePerPage from TempCRTable1 order by UID")),
              (QStringList{QStringLiteral("J1|0.5"), QStringLiteral("J2|0.05"), QStringLiteral("J3|0.5")}));

    env.eventLog().entries.clear();
    acceptErrors(1);
    QStringList prices;
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        EXPECT_TRUE(PriceCustomReportRows(
            run, [&](const CustomReportRow& row) { prices << QString::number(row.pricePerPage.toDouble()); }));
    };
    ASSERT_TRUE(runReport(CustomReportCsv));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.120:N13")});
    EXPECT_EQ(prices, (QStringList{QStringLiteral("0.5"), QStringLiteral("0.05"), QStringLiteral("0.5")}));
}

} // namespace
} // namespace tv::reporttest
