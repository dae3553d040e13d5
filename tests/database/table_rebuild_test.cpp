// The rebuild that stands in for ALTER COLUMN and ADD CONSTRAINT, and the duplicate removal.
#include "upgrade_fixture.h"

#include "database/TableRebuild.h"
#include "database/UpgradeSteps.h"

namespace tv::upgradetest {
namespace {

class RebuildTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        c.setDataSource(env.dbFolder() + QStringLiteral("plog.mdb"));
        c.open();
    }
    QStringList all(const QString& sql) {
        QStringList out;
        for (db::Recordset rs = c.query(sql); !rs.eof(); rs.moveNext()) {
            QStringList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << rs.value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    void rebuildInTransaction(const QString& table) {
        db::Transaction tx(c);
        RebuildTable(c, table, [this](const QString& sql) { c.execute(sql); });
        tx.commit();
    }
    db::Connection c;
};

// Rows are copied by column name, whatever order the old table had its columns in; what a new unique key
// refuses as repeated (text without regard to case) goes first, and nothing else is lost.
TEST_F(RebuildTest, RowsAreCopiedByNameAndOnlyExactRepeatsGive) {
    c.execute(QStringLiteral("Drop Table CustomRelation"));
    c.execute(QStringLiteral("Create Table CustomRelation (UserName Char(20) COLLATE NOCASE, GroupName Char(48) "
                             "COLLATE NOCASE)"));
    c.execute(
        QStringLiteral("Insert into CustomRelation Values ('alice', '<Custom>Sales'), ('ALICE', '<custom>sales'), "
                       "('bob', '<Custom>Sales'), ('alice', '<Custom>Sales ')"));
    rebuildInTransaction(QStringLiteral("CustomRelation"));
    EXPECT_EQ(all(QStringLiteral("Select GroupName, UserName from CustomRelation order by rowid")),
              (QStringList{QStringLiteral("<Custom>Sales|alice"), QStringLiteral("<Custom>Sales|bob"),
                           QStringLiteral("<Custom>Sales |alice")}));
    EXPECT_TRUE(
        SignatureOf(c, QStringLiteral("CustomRelation")).sameAs(CurrentSignatureOf(QStringLiteral("CustomRelation"))));
    EXPECT_FALSE(TableExistsIn(c, QStringLiteral("CustomRelation_rebuilt")));
}

// A column the current form does not have would lose its values: the rebuild refuses, and the caller's rollback
// leaves the table as it was.
TEST_F(RebuildTest, AnOldColumnTheCurrentFormLacksStopsTheRebuild) {
    c.execute(QStringLiteral("Drop Table SelectedGroups"));
    c.execute(QStringLiteral("Create Table SelectedGroups (GroupSelected Char(48) COLLATE NOCASE, Remark text)"));
    c.execute(QStringLiteral("Insert into SelectedGroups Values ('<Custom>Sales', 'kept')"));
    try {
        rebuildInTransaction(QStringLiteral("SelectedGroups"));
        ADD_FAILURE() << "the rebuild went on";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.description.contains(QStringLiteral("Remark"))) << e.description.toStdString();
    }
    EXPECT_EQ(all(QStringLiteral("Select * from SelectedGroups")), QStringList{QStringLiteral("<Custom>Sales|kept")});
    EXPECT_TRUE(ColumnExists(c, QStringLiteral("SelectedGroups"), QStringLiteral("Remark")));
}

// A scratch table an earlier program left behind neither stops the duplicate removal nor costs a row.
TEST_F(RebuildTest, DuplicateRemovalWithAnOldScratchTableLeft) {
    c.execute(QStringLiteral("Create Table RD (GroupName Char(50))"));
    c.execute(QStringLiteral("Create Table GG2 (GroupName Char(50) COLLATE NOCASE)"));
    c.execute(QStringLiteral("Insert into GG2 Values ('a'), ('A'), ('b'), (NULL), (NULL)"));
    upgrade::StepContext ctx(c, QStringLiteral("PRINTSRV"));
    upgrade::RemoveDuplicateRows(ctx, QStringLiteral("GG2"));
    EXPECT_EQ(all(QStringLiteral("Select ifnull(GroupName, 'null') from GG2 order by rowid")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("null")}));
    EXPECT_FALSE(TableExistsIn(c, QStringLiteral("RD")));
    EXPECT_TRUE(ctx.missingTables.isEmpty());
}

} // namespace
} // namespace tv::upgradetest
