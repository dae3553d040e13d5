// One fixture priced by the three paths: the rule itself, the view's write-back of the custom report, and the
// pricing of a group report's work table. All give the same prices and the same exact total.
#include "ReportsFixture.h"
#include "support/PriceFixture.h"

#include "reports/engine/JobPricing.h"

namespace tv::reporttest {
namespace {

namespace fx = pricefixture;

class PricingPathsTest : public ReportsTest {
protected:
    // The fixture's jobs, all by one user of one group, on 2026-01-10.
    void addFixtureJobs() {
        addMember(QStringLiteral("<Custom>Staff"), QStringLiteral("ann"));
        for (const auto& j : fx::kJobs)
            addJob(QString::fromLatin1(j.uid), QString::fromLatin1(j.printer), QStringLiteral("ann"),
                   QStringLiteral("2026-01-10 12:00:00"), j.pages, fx::optional(j.color), fx::optional(j.type),
                   fx::optional(j.source), fx::optional(j.res));
    }
    // UID -> price units and the totals in ten-thousandths, read back from a work table.
    void expectFixturePrices(const QString& table) {
        db::Recordset rs = c->query(QStringLiteral("select UID, PricePerPage, PagesPrinted from ") + table);
        std::map<QString, int64_t> price;
        int64_t pages = 0;
        db::Money total;
        for (; !rs.eof(); rs.moveNext()) {
            const db::Money p = db::Money::fromDouble(rs.getDouble(1));
            price[rs.getText(0)] = p.units();
            pages += rs.getInt64(2);
            total += JobCost(rs.getInt64(2), p);
        }
        ASSERT_EQ(price.size(), fx::kJobs.size()) << table.toStdString();
        for (const auto& j : fx::kJobs)
            EXPECT_EQ(price[QString::fromLatin1(j.uid)], j.priceUnits) << table.toStdString() << " " << j.uid;
        EXPECT_EQ(pages, fx::kTotalPages);
        EXPECT_EQ(total.units(), fx::kTotalCostUnits) << table.toStdString();
    }
};

TEST_F(PricingPathsTest, TheRuleTheViewAndTheGroupTablesAgree) {
    fx::WriteConditions(*c);
    addFixtureJobs();

    // The rule.
    const PriceList list = PriceList::load(*c);
    db::Money total;
    for (const auto& j : fx::kJobs) {
        const db::Money p = list.price(QString::fromLatin1(j.printer), {j.color, j.type, j.source, j.res});
        EXPECT_EQ(p.units(), j.priceUnits) << j.uid;
        total += JobCost(j.pages, p);
    }
    EXPECT_EQ(total.units(), fx::kTotalCostUnits);

    // The view: "laser 2" is gathered with "Laser 2" (names compare as the columns do) and priced 0.05.
    const ReportChoices ch = choices({QStringLiteral("Laser 2"), QStringLiteral("Mono")},
                                     {QStringLiteral("<Custom>Staff")}, QDate(2026, 1, 10), QDate(2026, 1, 10));
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, ch, ui));
    expectFixturePrices(QStringLiteral("TempCRTable1"));
    EXPECT_EQ(rows(QStringLiteral("select PrinterUsed from TempCRTable1 where UID='J7'")),
              QStringList{QStringLiteral("laser 2")});

    // The group report's table, priced where it lies.
    exec(QStringLiteral("INSERT INTO TempGRTable (UID, PrinterUsed, PagesPrinted, GroupSelected, PricePerPage, "
                        "Color, PType, PSource, Res) SELECT UID, PrinterUsed, PagesPrinted, 'G', 0.05, Color, PType, "
                        "PSource, Res FROM PrintJobs"));
    ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));
    expectFixturePrices(QStringLiteral("TempGRTable"));
    EXPECT_EQ(errorCodes(), QStringList());
}

TEST_F(PricingPathsTest, EmptyPrintCostLeavesEveryJobAtTheDefaultWithoutAMessage) {
    addFixtureJobs();
    const ReportChoices ch = choices({QStringLiteral("Laser 2"), QStringLiteral("Mono")},
                                     {QStringLiteral("<Custom>Staff")}, QDate(2026, 1, 10), QDate(2026, 1, 10));
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, ch, ui));
    exec(QStringLiteral("INSERT INTO TempGRTable (UID, PrinterUsed, PagesPrinted, PricePerPage) SELECT UID, "
                        "PrinterUsed, PagesPrinted, 0.05 FROM PrintJobs"));
    ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));
    for (const char* table : {"TempCRTable1", "TempGRTable"})
        EXPECT_EQ(rows(QStringLiteral("select distinct PricePerPage from ") + QLatin1String(table)),
                  QStringList{QStringLiteral("0.05")})
            << table;
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 8);
    EXPECT_TRUE(env.prompts().records().empty());
}

} // namespace
} // namespace tv::reporttest
