// The writers of a printer's conditions and of the retrieval requests: each one transaction over all the
// printer's rows, listed in the editor or not.
#include "PrintersFixture.h"

#include "printers/PriceConditionWriters.h"

namespace tv::printertest {
namespace {

class WritersTest : public PrintersTest {
protected:
    int64_t a = 0, b = 0, c = 0;
    void SetUp() override {
        PrintersTest::SetUp();
        a = addCondition(QStringLiteral("P"), 1, 2, -9, -9, 0, 0.25);
        b = addCondition(QStringLiteral("P"), 2, -9, 9, -9, 0, 0.10);
        c = addCondition(QStringLiteral("P"), 3);
        addCondition(QStringLiteral("Q"), 1);
    }
    QString row(int64_t pkid) {
        return rows(QStringLiteral("select PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, PResolution, "
                                   "ClrsAvail, POrder from PrintCost where pkid = %1")
                        .arg(pkid))
            .value(0);
    }
    QStringList everything() { return rows(QStringLiteral("select * from PrintCost order by pkid")); }
};

TEST_F(WritersTest, AddPutsTheCatchAllAfterTheHighestOrder) {
    const int64_t n = AddPriceCondition(main(), {QStringLiteral("P"), false, 0});
    EXPECT_EQ(row(n), QStringLiteral("P|0.05|0|-9|-9|-9|0|0|4"));
    const int64_t m = AddPriceCondition(main(), {QStringLiteral("New"), true, 3}); // a printer without rows
    EXPECT_EQ(row(m), QStringLiteral("New|0.05|-1|-9|-9|-9|0|3|1"));
}

// A row hidden from the editor (its paper kind has no lookup row) still takes its place in the numbering.
TEST_F(WritersTest, HiddenRowsKeepTheirPlaceInAddAndRemove) {
    const int64_t hidden = addCondition(QStringLiteral("P"), 4, -9, 999);
    const int64_t n = AddPriceCondition(main(), {QStringLiteral("P"), true, 3});
    EXPECT_EQ(orders(QStringLiteral("P")).last(), QStringLiteral("%1|5").arg(n));

    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("P"), b), RemoveOutcome::Removed);
    EXPECT_EQ(orders(QStringLiteral("P")),
              (QStringList{QStringLiteral("%1|1").arg(a), QStringLiteral("%1|2").arg(c),
                           QStringLiteral("%1|3").arg(hidden), QStringLiteral("%1|4").arg(n)}));
}

TEST_F(WritersTest, RemoveRenumbersTheRest) {
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("P"), b), RemoveOutcome::Removed);
    EXPECT_EQ(orders(QStringLiteral("P")), (QStringList{QStringLiteral("%1|1").arg(a), QStringLiteral("%1|2").arg(c)}));
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("P"), c), RemoveOutcome::Removed);
    EXPECT_EQ(orders(QStringLiteral("P")), QStringList{QStringLiteral("%1|1").arg(a)});
    EXPECT_EQ(orders(QStringLiteral("Q")).size(), 1);
}

// Below two listed conditions nothing is deleted, even with a hidden row beside the last listed one; a row of
// another printer, or one already gone, is not deleted either.
TEST_F(WritersTest, RemoveRefusesTheLastListedConditionAndForeignRows) {
    const QStringList before = everything();
    const int64_t q = orders(QStringLiteral("Q")).value(0).section(QLatin1Char('|'), 0, 0).toLongLong();
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("Q"), q), RemoveOutcome::TooFew);
    addCondition(QStringLiteral("Q"), 2, -9, 999);
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("Q"), q), RemoveOutcome::TooFew);
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("P"), q), RemoveOutcome::NotFound);
    EXPECT_EQ(RemovePriceCondition(main(), QStringLiteral("P"), 999), RemoveOutcome::NotFound);
    EXPECT_EQ(everything().mid(0, before.size()), before);
    EXPECT_FALSE(main().inTransaction());
}

// A failure part-way through the renumbering takes the deletion back with it.
TEST_F(WritersTest, FailureMidRenumberLeavesEveryRowAsItWas) {
    const QStringList before = everything();
    main().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF POrder ON PrintCost WHEN OLD.pkid = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(c));
    EXPECT_THROW(RemovePriceCondition(main(), QStringLiteral("P"), a), db::Error);
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(main().inTransaction());
    EXPECT_THROW(SwapProcessOrder(main(), QStringLiteral("P"), b, c), db::Error);
    EXPECT_EQ(everything(), before);
}

// Moving swaps the two orders; rows that share an order (or have none) are numbered first, so they still move.
TEST_F(WritersTest, SwapExchangesTheProcessOrder) {
    EXPECT_TRUE(SwapProcessOrder(main(), QStringLiteral("P"), b, a));
    EXPECT_EQ(orders(QStringLiteral("P")), (QStringList{QStringLiteral("%1|1").arg(b), QStringLiteral("%1|2").arg(a),
                                                        QStringLiteral("%1|3").arg(c)}));
    main().execute(QStringLiteral("UPDATE PrintCost SET POrder = 7 WHERE PrinterName = 'P'"));
    EXPECT_TRUE(SwapProcessOrder(main(), QStringLiteral("P"), b, c)); // all 7: pkid order a, b, c
    EXPECT_EQ(orders(QStringLiteral("P")), (QStringList{QStringLiteral("%1|1").arg(a), QStringLiteral("%1|2").arg(c),
                                                        QStringLiteral("%1|3").arg(b)}));
    const QStringList before = everything();
    const int64_t q = orders(QStringLiteral("Q")).value(0).section(QLatin1Char('|'), 0, 0).toLongLong();
    EXPECT_FALSE(SwapProcessOrder(main(), QStringLiteral("P"), a, q));
    EXPECT_FALSE(SwapProcessOrder(main(), QStringLiteral("P"), a, a));
    EXPECT_EQ(everything(), before);
}

TEST_F(WritersTest, OneValueOfOneCondition) {
    EXPECT_TRUE(WriteConditionCode(main(), b, ConditionCode::Tray, 4));
    EXPECT_TRUE(WriteConditionCode(main(), b, ConditionCode::Size, 8));
    EXPECT_TRUE(WriteConditionCode(main(), b, ConditionCode::Color, 1));
    EXPECT_TRUE(WriteConditionResolution(main(), b, 90000));
    EXPECT_TRUE(WriteConditionPrice(main(), b, db::Money::fromUnits(825)));
    EXPECT_EQ(row(b), QStringLiteral("P|0.0825|-1|1|8|4|90000|3|2"));
    EXPECT_EQ(row(a), QStringLiteral("P|0.25|-1|2|-9|-9|0|3|1"));
    EXPECT_FALSE(WriteConditionCode(main(), 999, ConditionCode::Tray, 4));
    EXPECT_FALSE(WriteConditionResolution(main(), 999, 1));
    EXPECT_FALSE(WriteConditionPrice(main(), 999, db::Money()));
}

// Monitoring and colour mode go to every row of the printer named exactly (a quote included), and to no other.
TEST_F(WritersTest, PrinterWideValuesReachAllItsRows) {
    const QString quoted = QStringLiteral("O'Brien's");
    addCondition(quoted, 1, 2);
    addCondition(quoted, 2, 1, 999);
    addCondition(QStringLiteral(" O'Brien's"), 1, 2);
    WriteMonitored(main(), quoted, false);
    WriteColorMode(main(), quoted, 2);
    EXPECT_EQ(rows(QStringLiteral("select PrinterName, Monitored, ClrsAvail, PColor from PrintCost where PrinterName "
                                  "like '%Brien%' order by pkid")),
              (QStringList{QStringLiteral("O'Brien's|0|2|-9"), QStringLiteral("O'Brien's|0|2|-9"),
                           QStringLiteral(" O'Brien's|-1|3|2")}));
    WriteColorMode(main(), quoted, 3);
    WriteMonitored(main(), quoted, true);
    EXPECT_EQ(rows(QStringLiteral("select Monitored, ClrsAvail, PColor from PrintCost where PrinterName = '%1'")
                       .arg(QStringLiteral("O''Brien''s"))),
              (QStringList{QStringLiteral("-1|3|-9"), QStringLiteral("-1|3|-9")}));
    EXPECT_EQ(row(a), QStringLiteral("P|0.25|-1|2|-9|-9|0|3|1"));
}

TEST_F(WritersTest, RetrievalRequestsGoToEveryServer) {
    WriteRefreshPrinters(*StatConnection, 67);
    EXPECT_EQ(refreshPrinters(), (QStringList{QStringLiteral("OTHER|67"), QStringLiteral("PRINTSRV|67")}));
    SendRetrievalRequest(*StatConnection, 11);
    EXPECT_EQ(refreshPrinters(), (QStringList{QStringLiteral("OTHER|15"), QStringLiteral("PRINTSRV|15")}));
}

} // namespace
} // namespace tv::printertest
