// The price conditions as read from PrintCost and the rule that prices a job by them.
#include "support/PriceFixture.h"
#include "support/TestEnv.h"

#include "printers/PriceList.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using db::Money;

class PriceListTest : public EnvTest {
protected:
    std::unique_ptr<db::Connection> c;
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        c = std::make_unique<db::Connection>();
        c->setDataSource(env.dbFolder() + QStringLiteral("plog.mdb"));
        c->open();
    }
    void addCondition(const QString& printer, QVariant order, QVariant color, QVariant size, QVariant tray,
                      QVariant res, QVariant price, int clrs = 3) {
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintCost (PrinterName, POrder, PColor, PSize, PTray, "
                                           "PResolution, PricePerPage, ClrsAvail) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        ins.bind(0, printer).bind(1, order).bind(2, color).bind(3, size).bind(4, tray).bind(5, res).bind(6, price);
        ins.bind(7, clrs);
        ins.execute();
    }
};

TEST_F(PriceListTest, FixtureJobsTakeTheirPrices) {
    pricefixture::WriteConditions(*c);
    const PriceList list = PriceList::load(*c);
    int64_t pages = 0;
    Money total;
    for (const auto& j : pricefixture::kJobs) {
        const Money price = list.price(QString::fromLatin1(j.printer), {j.color, j.type, j.source, j.res});
        EXPECT_EQ(price.units(), j.priceUnits) << j.uid;
        EXPECT_EQ(JobCost(j.pages, price).units(), j.costUnits) << j.uid;
        pages += j.pages;
        total += JobCost(j.pages, price);
    }
    EXPECT_EQ(pages, pricefixture::kTotalPages);
    EXPECT_EQ(total.units(), pricefixture::kTotalCostUnits);
    EXPECT_EQ(total.toString(4), QStringLiteral("4.9925"));
}

// The order of trial is POrder (pkid between equal orders, a Null order first), whatever the insertion order;
// a job's printer name is compared without surrounding blanks but with its case.
TEST_F(PriceListTest, ConditionsAreTriedInTheirOrder) {
    addCondition(QStringLiteral("P"), 3, -9, -9, -9, 0, 0.30);
    addCondition(QStringLiteral("P"), 1, 2, -9, -9, 0, 0.10);
    addCondition(QStringLiteral("P"), 2, -9, -9, -9, 0, 0.20); // pkid 3
    addCondition(QStringLiteral("P"), 2, -9, -9, -9, 0, 0.25); // pkid 4: after pkid 3
    addCondition(QStringLiteral(" Q  "), QVariant(), 1, -9, -9, 0, 0.40);
    addCondition(QStringLiteral(" Q  "), 1, -9, -9, -9, 0, 0.50);
    const PriceList list = PriceList::load(*c);

    const auto* p = list.conditionsOf(QStringLiteral("P"));
    ASSERT_TRUE(p);
    std::vector<int64_t> prices;
    for (const auto& k : *p)
        prices.push_back(k.price->units());
    EXPECT_EQ(prices, (std::vector<int64_t>{1000, 2000, 2500, 3000}));

    struct Case {
        const char* printer;
        std::optional<int64_t> color;
        int64_t units;
    } cases[] = {
        {"P", 2, 1000},                   // the colour condition first
        {"P", 1, 2000},                   // then the first catch-all
        {"  P ", 1, 2000},                // blanks around the job's name
        {"p", 2, 500},                    // another case is another printer
        {"Q", 1, 4000},                   // Null POrder sorts first
        {"Q", 2, 5000},    {"R", 1, 500}, // no conditions
    };
    for (const auto& k : cases)
        EXPECT_EQ(list.price(QString::fromLatin1(k.printer), {k.color, 1, 1, 1}).units(), k.units) << k.printer;
}

// Null on the job's side fails a test unless the condition accepts any value; a Null in the condition (or its
// price) never matches; the threshold is strict.
TEST_F(PriceListTest, NullsAndThresholds) {
    const auto cond = [](std::optional<int64_t> color, std::optional<int64_t> res, std::optional<Money> price) {
        PriceCondition k;
        k.printerName = QStringLiteral("P");
        k.color = color;
        k.size = AnyCode;
        k.tray = AnyCode;
        k.resolution = res;
        k.price = price;
        return k;
    };
    const Money m = Money::fromUnits(100);
    struct Case {
        const char* name;
        PriceCondition condition;
        JobCodes job;
        bool matches;
    } cases[] = {
        {"any colour takes a Null colour", cond(-9, 0, m), {std::nullopt, 1, 1, 1}, true},
        {"a colour rejects a Null colour", cond(2, 0, m), {std::nullopt, 1, 1, 1}, false},
        {"a colour takes its own", cond(2, 0, m), {2, 1, 1, 1}, true},
        {"a Null colour requirement matches nothing", cond(std::nullopt, 0, m), {2, 1, 1, 1}, false},
        {"threshold itself fails", cond(-9, 90000, m), {1, 1, 1, 90000}, false},
        {"one dot above passes", cond(-9, 90000, m), {1, 1, 1, 90001}, true},
        {"any resolution takes a Null one", cond(-9, 0, m), {1, 1, 1, std::nullopt}, true},
        {"a threshold rejects a Null resolution", cond(-9, 1, m), {1, 1, 1, std::nullopt}, false},
        {"a Null threshold matches nothing", cond(-9, std::nullopt, m), {1, 1, 1, 500}, false},
        {"a condition without a price prices nothing", cond(-9, 0, std::nullopt), {1, 1, 1, 1}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ConditionMatches(k.condition, k.job), k.matches) << k.name;
}

TEST_F(PriceListTest, EmptyPrintCostLeavesTheDefault) {
    const PriceList list = PriceList::load(*c);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.price(QStringLiteral("Laser 2"), {1, 1, 1, 1}).units(), 500);
    EXPECT_EQ(DefaultPricePerPage().toString(2), QStringLiteral("0.05"));
}

TEST_F(PriceListTest, MissingTableIsTheDatabasesNoSuchTableError) {
    c->execute(QStringLiteral("DROP TABLE PrintCost"));
    try {
        PriceList::load(*c);
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number, db::E_NOTABLE);
    }
}

} // namespace
} // namespace tv
