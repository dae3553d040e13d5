// The copy between two database files, and the two questions asked of the database a move goes to.
#include "support/TestEnv.h"
#include "database/CrossDatabaseCopy.h"
#include "database/Migration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace tv {
namespace {

class CopyTest : public EnvTest {
protected:
    // A database made from the plog template in a folder of the test, with the statements run on it.
    QString database(const QString& folder, const QStringList& sql = {}) {
        const QString dir = env.root() + folder + QLatin1Char('/');
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("plog.mdb");
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tplog.mdb"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        db::Connection c;
        c.setDataSource(file);
        c.open();
        for (const QString& s : sql)
            c.execute(s);
        return file;
    }
    static std::unique_ptr<db::Connection> open(const QString& file) {
        auto c = std::make_unique<db::Connection>();
        c->setDataSource(file);
        c->open();
        return c;
    }
    static QString all(db::Connection& c, const QString& sql) {
        QStringList out;
        for (db::Recordset rs = c.query(sql); !rs.eof(); rs.moveNext()) {
            QStringList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << (rs.isNull(i) ? QStringLiteral("<null>") : rs.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char(';'));
    }
};

TEST_F(CopyTest, TheUriEscapesOnlyWhatWouldEndThePath) {
    EXPECT_EQ(ReadOnlyFileUri(QStringLiteral("/a b/it's/ü%?#x/plog.mdb")),
              QStringLiteral("file:///a b/it's/ü%25%3f%23x/plog.mdb?mode=ro"));
}

TEST_F(CopyTest, AFolderOfAnyNameIsAttachedReadOnly) {
    const QString old = database(QStringLiteral("Alt 'Drück' 100%?#1"),
                                 {QStringLiteral("Insert into GlobalGroups values ('<Global>Staff')")});
    auto c = open(database(QStringLiteral("new")));
    {
        AttachedReadOnly attached(*c, old);
        EXPECT_EQ(CopyRows(*c, {QStringLiteral("GlobalGroups"), {}, {}, {}}), 1);
        EXPECT_THROW(c->execute(QStringLiteral("Delete from old.GlobalGroups")), db::Error);
    }
    EXPECT_EQ(all(*c, QStringLiteral("Select GroupName from GlobalGroups")), QStringLiteral("<Global>Staff"));
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from pragma_database_list")), QStringLiteral("1"))
        << "detached again";
}

TEST_F(CopyTest, AMissingFileOrOneThatIsNoDatabaseIsAnErrorAndNothingIsMade) {
    auto c = open(database(QStringLiteral("new")));
    const QString missing = env.root() + QStringLiteral("gone/plog.mdb");
    EXPECT_THROW(AttachedReadOnly(*c, missing), db::Error);
    EXPECT_FALSE(QFileInfo::exists(missing));
    QDir().mkpath(env.root() + QStringLiteral("text"));
    QFile f(env.root() + QStringLiteral("text/plog.mdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_THROW(AttachedReadOnly(*c, f.fileName()), db::Error);
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from pragma_database_list")), QStringLiteral("1"));
}

TEST_F(CopyTest, ColumnsGoByNameAndRowsTheTargetRefusesAreLeftOut) {
    // The old table's columns stand in another order and it has one fewer than the target.
    const QString old = database(
        QStringLiteral("old"),
        {QStringLiteral("Drop table StartUp"),
         QStringLiteral("Create table StartUp (MName char(100), BKColor char(10), GroupSync char(1), Ver char(5))"),
         QStringLiteral("Insert into StartUp values ('PRINTSRV', '255', '1', '5.72'), ('OTHER', '0', '0', '5.72')"),
         QStringLiteral("Insert into CustomGroups values ('<Custom>A'), ('<Custom>B')")});
    auto c = open(database(QStringLiteral("new"), {QStringLiteral("Insert into CustomGroups values ('<custom>a')"),
                                                   QStringLiteral("Insert into StartUp (MName, GType) values "
                                                                  "('OTHER', 2)")}));
    AttachedReadOnly attached(*c, old);
    EXPECT_EQ(CopyRows(*c, {QStringLiteral("StartUp"), {}, {}, {}}), 1);
    EXPECT_EQ(all(*c, QStringLiteral("Select MName, GroupSync, BKColor, Ver, GType from StartUp order by MName")),
              QStringLiteral("OTHER|<null>|<null>|<null>|2;PRINTSRV|1|255|5.72|<null>"));
    EXPECT_EQ(CopyRows(*c, {QStringLiteral("CustomGroups"), {}, {}, {}}), 1);
    EXPECT_EQ(all(*c, QStringLiteral("Select GroupName from CustomGroups order by GroupName")),
              QStringLiteral("<custom>a;<Custom>B"));
}

TEST_F(CopyTest, ASourceColumnTheTargetLacksFailsNamingBothFiles) {
    const QString old =
        database(QStringLiteral("old"), {QStringLiteral("Alter table BPPA add column Extra integer"),
                                         QStringLiteral("Insert into BPPA values ('Front Desk', 65000, 1)")});
    const QString newFile = database(QStringLiteral("new"));
    auto c = open(newFile);
    AttachedReadOnly attached(*c, old);
    try {
        CopyRows(*c, {QStringLiteral("BPPA"), {}, {}, {}});
        FAIL() << "copied";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.description.contains(QStringLiteral("Extra")));
        EXPECT_TRUE(e.description.contains(old));
        EXPECT_TRUE(e.description.contains(newFile));
    }
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from BPPA")), QStringLiteral("0"));
}

TEST_F(CopyTest, TheFormatTestReadsUpd) {
    struct Case {
        const char* name;
        QStringList sql;
        bool older;
    } cases[] = {{"no Upd", {QStringLiteral("Drop table Upd")}, true},
                 {"13", {QStringLiteral("Update Upd set complete = 13")}, true},
                 {"14", {}, false},
                 {"15", {QStringLiteral("Update Upd set complete = 15")}, false},
                 {"empty", {QStringLiteral("Delete from Upd")}, false}};
    for (const Case& k : cases)
        EXPECT_EQ(IsOlderDatabaseFormat(database(QStringLiteral("f"), k.sql)), k.older) << k.name;
    EXPECT_TRUE(env.prompts().records().empty());

    // A file that is no database is reported, and is not taken for an older one.
    QFile f(env.root() + QStringLiteral("f/plog.mdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a database");
    f.close();
    env.prompts().expect(Answer::Ok);
    EXPECT_FALSE(IsOlderDatabaseFormat(f.fileName()));
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:FAS:14")));
}

TEST_F(CopyTest, TheJoinQuestionListsTheRosterSorted) {
    EXPECT_EQ(AskJoinServers(database(QStringLiteral("empty"))), Answer::Yes);
    EXPECT_TRUE(env.prompts().records().empty()) << "an empty roster asks nothing";

    env.prompts().expect(Answer::No);
    EXPECT_EQ(AskJoinServers(database(QStringLiteral("two"), {QStringLiteral("Insert into RegInfo values ('zeta  '), "
                                                                             "('Alpha ')")})),
              Answer::No);
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("Number of servers reporting to this Tallyvane Database:2\r\n\r\nCurrent Tallyvane "
                             "Servers Reporting to this Database:\r\nAlpha, zeta\r\n\r\nWould you like to join these "
                             "servers?"));
    EXPECT_EQ(env.prompts().last().buttons, Buttons::YesNo);

    env.prompts().expect(Answer::Yes);
    EXPECT_EQ(
        AskJoinServers(database(QStringLiteral("one"), {QStringLiteral("Insert into RegInfo values ('O''Hare')")})),
        Answer::Yes);
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("There is currently 1 server reporting to this Tallyvane Database.\r\n\r\nCurrent "
                             "Tallyvane Server Reporting to this Database:\r\nO'Hare\r\n\r\nWould you like to join "
                             "this server?"));

    // No roster to read: reported once, and no answer.
    env.prompts().expect(Answer::Ok);
    EXPECT_EQ(AskJoinServers(database(QStringLiteral("none"), {QStringLiteral("Drop table RegInfo")})), std::nullopt);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:FAS:10")));
}

// Jobs carried by the move: a job is left out only when the target has one equal in every column; two jobs that
// share the key columns but differ in any other are both kept, and carrying the jobs back and forth doubles nothing.
TEST_F(CopyTest, AJobIsLeftOutOnlyWhenEveryColumnIsTheSame) {
    const QString jobs =
        QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                       "PagesPrinted, Color, PType, PSource, Res) values ");
    const QString one = QStringLiteral("('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'a.txt', 3, 1, 9, 7, 600)");
    const QString old =
        database(QStringLiteral("old"),
                 {jobs + one +
                  QStringLiteral(", ('7', '2026-01-10 09:00:00', 'bob', 'Queue', 100, 'a.txt', 3, 1, 9, 7, 600)"
                                 ", ('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'A.txt', 3, 1, 9, 7, 600)"
                                 ", ('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'a.txt', 4, 1, 9, 7, 600)"
                                 ", ('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'a.txt', 3, null, 9, 7, "
                                 "600), ('8', null, null, null, null, null, null, null, null, null, null)")});
    const QString newFile = database(QStringLiteral("new"), {jobs + one});
    auto c = open(newFile);
    auto copyJobs = [&](const QString& from) {
        c->beginTransaction();
        std::optional<qint64> n = CopyRowsInChunks(*c, {from, QStringLiteral("PrintJobs"), true, {}, 2});
        c->commit();
        return n.value_or(-1);
    };
    EXPECT_EQ(copyJobs(old), 5); // all but the one the target has
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from PrintJobs")), QStringLiteral("6"));
    // Again, and back the other way: nothing more.
    EXPECT_EQ(copyJobs(old), 0);
    c.reset();
    c = open(old);
    EXPECT_EQ(copyJobs(newFile), 0);
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from PrintJobs")), QStringLiteral("6"));

    // The lookup goes by the index of printer and date.
    QStringList columns;
    for (const char* n : {"UID", "PDateTimeStamp", "PrintUser", "PrinterUsed", "PTimeStamp", "DocName", "PagesPrinted",
                          "Color", "PType", "PSource", "Res"})
        columns << QString::fromLatin1(n);
    const QString plan =
        all(*c, QStringLiteral("Explain query plan ") + DuplicateSafeInsert(QStringLiteral("PrintJobs"), columns));
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX PJ_Printer_Date (PrinterUsed=? AND PDateTimeStamp=?")))
        << plan.toStdString();
}

TEST_F(CopyTest, JobsComeInShortReadsLimitedToThePrintersAsked) {
    QStringList sql;
    for (int i = 0; i < 50; ++i)
        sql << QStringLiteral("Insert into PrintJobs (UID, PrinterUsed) values ('%1', '%2')")
                   .arg(i)
                   .arg(i % 3 == 0   ? QStringLiteral("front desk")
                        : i % 3 == 1 ? QStringLiteral("Plotter")
                                     : QStringLiteral("Other"));
    sql << QStringLiteral("Delete from PrintJobs where UID in ('10', '11', '12', '13', '14', '15')"); // gaps
    const QString old = database(QStringLiteral("old"), sql);
    auto c = open(database(QStringLiteral("new")));
    ASSERT_EQ(
        CopyRowsInChunks(
            *c, {old, QStringLiteral("PrintJobs"), true, {QStringLiteral("Front Desk"), QStringLiteral("Plotter")}, 4}),
        30);
    EXPECT_EQ(all(*c, QStringLiteral("Select count(*) from PrintJobs where PrinterUsed = 'Other'")),
              QStringLiteral("0"));
    // A database without the table copies nothing and says so.
    const QString none = database(QStringLiteral("none"), {QStringLiteral("Drop table PrintJobs")});
    EXPECT_EQ(CopyRowsInChunks(*c, {none, QStringLiteral("PrintJobs"), true, {}, 4}), std::nullopt);
}

// The move's transaction stays open until the new location is stored, but the old database, which other
// servers' services may be writing to, is free as soon as its rows are read: a writer that does not wait at all
// gets in while the copied rows still wait for their commit.
TEST_F(CopyTest, TheOldDatabaseTakesWritesWhileTheMoveWaitsForItsCommit) {
    QStringList sql{QStringLiteral("Insert into PrintJobs (UID, PrinterUsed) values ('0', 'Queue')"),
                    QStringLiteral("Insert into GlobalGroups values ('<Global>Staff')")};
    for (int i = 0; i < 12; ++i)
        sql << QStringLiteral("Insert into PrintJobs (UID, PrinterUsed) select UID || '-%1', PrinterUsed from "
                              "PrintJobs")
                   .arg(i);
    const QString old = database(QStringLiteral("old"), sql); // 4,096 jobs
    const QString newFile = database(QStringLiteral("new"));
    MigrationSession session(newFile);
    MigrationRequest r;
    r.oldFile = old;
    r.machineName = QStringLiteral("PRINTSRV");
    r.copyJobs = r.copySettings = true;
    session.copy(r);
    auto writer = open(old);
    sqlite3_busy_timeout(writer->handle(), 0);
    EXPECT_NO_THROW(writer->execute(QStringLiteral("Insert into PrintJobs (UID, PrinterUsed) values ('w', 'Q')")));
    session.commit();
    session.close();
    auto c = open(newFile);
    EXPECT_EQ(
        all(*c, QStringLiteral("Select (Select count(*) from PrintJobs) || '/' || (Select group_concat(GroupName) "
                               "from GlobalGroups)")),
        QStringLiteral("4096/<Global>Staff"));
}
} // namespace
} // namespace tv
