// Pricing a group report's work table where it lies, and the special group's rebuild.
#include "ReportsFixture.h"

#include "reports/engine/EveryoneGroup.h"
#include "reports/engine/JobPricing.h"

namespace tv::reporttest {
namespace {

class ApplyPricesTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        addCondition(QStringLiteral("P"), 1, 2, -9, -9, 0, 0.25);
        // The condition fits printer P with colour 2, so J1 and J3 match. J2 misses on colour and
        // J4 on printer; J2 starts at 0.07 instead of 0.05, so a price taken from a neighbouring
        // row would show.
        for (const char* row :
             {"('J1', 'P', 2, 0.05)", "('J2', 'P', 1, 0.07)", "('J3', 'P', 2, 0.05)", "('J4', 'Other', 2, 0.05)"})
            exec(QStringLiteral("INSERT INTO TempGRTable (UID, PrinterUsed, Color, PricePerPage) VALUES ") +
                 QLatin1String(row));
    }
    // Reading by rowid gives the order of insertion, so index 0 is J1 whatever the prices are.
    QStringList prices() { return rows(QStringLiteral("select UID, PricePerPage from TempGRTable order by rowid")); }
};

// Matched rows take their condition's price; the others keep the one they had.
TEST_F(ApplyPricesTest, OnlyMatchedRowsChange) {
    const double before = env.clock().pausedSeconds;
    ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));
    EXPECT_EQ(prices(), (QStringList{QStringLiteral("J1|0.25"), QStringLiteral("J2|0.07"), QStringLiteral("J3|0.25"),
                                     QStringLiteral("J4|0.05")}));
    EXPECT_FALSE(c->inTransaction());
    EXPECT_DOUBLE_EQ(env.clock().pausedSeconds - before, 0.5);
}

// A failure part-way: the rows priced before it are committed before the failure is shown, the rest keep
// their price, and the half-second pause still comes.
TEST_F(ApplyPricesTest, FailureKeepsTheRowsPricedBeforeIt) {
    // RAISE(ABORT) undoes only the refused UPDATE and leaves an open transaction standing, so
    // whether J1's new price survives depends on the commit that follows the failure. J4 matches
    // no condition and would stay at 0.05 anyway.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TempGRTable WHEN OLD.UID='J3' BEGIN SELECT "
                        "RAISE(ABORT, 'refused'); END"));
    // A second connection sees only what has been committed. Reading through it from inside the
    // prompt's handler shows the state at the moment the message is up, not the state after the
    // call has returned.
    auto other = std::make_unique<db::Connection>();
    other->setDataSource(c->dataSource());
    other->open();
    QStringList seenByOther;
    // Starts as true so that the check below fails if the handler does not run.
    bool inTransaction = true;
    env.prompts().expect(Answer::Ok, [&](const PromptRecord&) {
        inTransaction = c->inTransaction();
        db::Recordset rs = other->query(QStringLiteral("select UID, PricePerPage from TempGRTable order by rowid"));
        for (; !rs.eof(); rs.moveNext())
            seenByOther << rs.getText(0) + QLatin1Char('|') + rs.getText(1);
    });
    const double before = env.clock().pausedSeconds;
    ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable"));

    const QStringList expected{QStringLiteral("J1|0.25"), QStringLiteral("J2|0.07"), QStringLiteral("J3|0.05"),
                               QStringLiteral("J4|0.05")};
    EXPECT_FALSE(inTransaction);
    EXPECT_EQ(seenByOther, expected);
    EXPECT_EQ(prices(), expected);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:33:N-2147467259")});
    EXPECT_DOUBLE_EQ(env.clock().pausedSeconds - before, 0.5);
}

// The second name begins with an accepted table and goes on with more SQL. Both names end in the
// same code, so a name is judged whole and not by its beginning, and J1 still at 0.05 shows that
// no row was priced on the way.
TEST_F(ApplyPricesTest, OnlyJobTablesAreAccepted) {
    acceptErrors(2);
    ApplyPrintCostPrices(*c, QStringLiteral("PrintCost"));
    ApplyPrintCostPrices(*c, QStringLiteral("TempGRTable]; drop table PrintJobs; --"));
    EXPECT_EQ(errorCodes(),
              (QStringList{QStringLiteral("FGR:33:N-2147217865"), QStringLiteral("FGR:33:N-2147217865")}));
    EXPECT_EQ(count(QStringLiteral("PrintJobs")), 0);
    EXPECT_EQ(prices()[0], QStringLiteral("J1|0.05"));
}

class EveryoneTest : public ReportsTest {
protected:
    QStringList members() {
        return rows(QStringLiteral("select UserName from Relation where GroupName='<Special> Everyone' order by 1"));
    }
};

TEST_F(EveryoneTest, MembersBecomeEveryUserWhoPrinted) {
    // "gone" has no job and must disappear, while ann stays on the strength of a job from 2020, so
    // the age of a job does not count. The Sales row shows that the delete keeps to the special
    // group.
    addMember(EveryoneGroupName, QStringLiteral("gone"));
    addMember(QStringLiteral("<Global>Sales"), QStringLiteral("ann"));
    addJob(QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("ann"), QStringLiteral("2020-01-01 00:00:00"));
    addJob(QStringLiteral("2"), QStringLiteral("P"), QStringLiteral("Bob"), QStringLiteral("2026-01-01 00:00:00"));
    addJob(QStringLiteral("3"), QStringLiteral("Q"), QStringLiteral("bob"), QStringLiteral("2026-01-01 00:00:00"));
    RebuildEveryoneGroup(*c);
    const QStringList m = members();
    ASSERT_EQ(m.size(), 2); // Bob and bob are one user, as the columns compare names
    EXPECT_EQ(m[0], QStringLiteral("ann"));
    // Either spelling may be the one that is kept, so the name is compared in lower case.
    EXPECT_EQ(m[1].toLower(), QStringLiteral("bob"));
    EXPECT_EQ(rows(QStringLiteral("select UserName from Relation where GroupName='<Global>Sales'")),
              QStringList{QStringLiteral("ann")});

    // With no jobs the insert adds nothing, yet the delete must still be committed: an empty
    // result is not a failure.
    exec(QStringLiteral("DELETE FROM PrintJobs"));
    RebuildEveryoneGroup(*c);
    EXPECT_EQ(members(), QStringList());
}

// The delete and the insert hold together: a failing insert leaves the members as they were. Failures of the
// passed-over kinds say nothing; others are reported with "FGR:29".
TEST_F(EveryoneTest, FailureUndoesTheDelete) {
    addMember(EveryoneGroupName, QStringLiteral("kept"));
    addJob(QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("ann"), QStringLiteral("2026-01-01 00:00:00"));
    // The trigger lets the delete pass and stops the insert, so "kept" can be found afterwards
    // only if the delete was rolled back.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Relation BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    RebuildEveryoneGroup(*c);
    EXPECT_EQ(members(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(errorCodes(), QStringList());
    EXPECT_FALSE(c->inTransaction());

    exec(QStringLiteral("DROP TRIGGER refuse"));
    // The trigger is gone by now, so this run fails for a different reason: PrintJobs no longer
    // has the PrintUser column.
    exec(QStringLiteral("ALTER TABLE PrintJobs RENAME COLUMN PrintUser TO Who"));
    acceptErrors(1);
    RebuildEveryoneGroup(*c);
    EXPECT_EQ(members(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:29:N-2147217904")});
}

} // namespace
} // namespace tv::reporttest
