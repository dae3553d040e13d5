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
    // The stat.mdb of a folder of the test, with a Services row for each server named (a null for a row without
    // a name).
    void servicesRows(const QString& folder, const std::vector<std::optional<QString>>& servers) {
        const QString file = env.root() + folder + QStringLiteral("/stat.mdb");
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tstat.mdb"), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        auto c = open(file);
        db::Command add(*c, QStringLiteral("Insert into Services (MName) values (?)"));
        for (const std::optional<QString>& s : servers) {
            add.bind(0, s ? QVariant(*s) : QVariant());
            add.execute();
        }
    }
    // This server's jobs and settings carried over from the old plog.mdb.
    static MigrationRequest everythingFrom(const QString& oldFile, bool shared = false) {
        MigrationRequest r;
        r.oldFile = oldFile;
        r.machineName = QStringLiteral("PRINTSRV");
        r.sourceIsShared = shared;
        r.copyJobs = r.copySettings = true;
        return r;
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

// Jobs carried by the move under keys that are no job's UID: a job is left out only when the target has one equal
// in every column; two jobs that share the key columns but differ in any other are both kept, and carrying the jobs
// back and forth doubles nothing.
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
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX PJ_Date (PDateTimeStamp>? AND PDateTimeStamp<?)")))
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

// What makes a database of 4,096 jobs (each with the document 'kept') and one group.
QStringList FourThousandJobs() {
    QStringList sql{QStringLiteral("Insert into PrintJobs (UID, PrinterUsed, DocName) values ('0', 'Queue', 'kept')"),
                    QStringLiteral("Insert into GlobalGroups values ('<Global>Staff')")};
    for (int i = 0; i < 12; ++i)
        sql << QStringLiteral("Insert into PrintJobs (UID, PrinterUsed, DocName) select UID || '-%1', PrinterUsed, "
                              "DocName from PrintJobs")
                   .arg(i);
    return sql;
}

// The move's transaction stays open until the new location is stored, but the old database, which other
// servers' services may be writing to, is free as soon as its rows are read: a writer that does not wait at all
// gets in while the copied rows still wait for their commit.
TEST_F(CopyTest, TheOldDatabaseTakesWritesWhileTheMoveWaitsForItsCommit) {
    const QString old = database(QStringLiteral("old"), FourThousandJobs());
    const QString newFile = database(QStringLiteral("new"));
    MigrationSession session(newFile);
    session.copy(everythingFrom(old));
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

TEST_F(CopyTest, OnlyAnotherServersServicesRowSendsTheMoveToShortRuns) {
    const QString longName = QStringLiteral("SRV") + QString(117, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::optional<std::vector<std::optional<QString>>> services; // nullopt: no stat.mdb
        QStringList sql;                                             // run on the stat.mdb
        QString machine;
        bool other;
    } cases[] = {
        {"only this server", {{QStringLiteral("PRINTSRV")}}, {}, QStringLiteral("PRINTSRV"), false},
        {"this server in other letters", {{QStringLiteral("printsrv")}}, {}, QStringLiteral("PRINTSRV"), false},
        {"no rows", {{}}, {}, QStringLiteral("PRINTSRV"), false},
        {"a long name keyed by 99 characters", {{longName.left(99)}}, {}, longName, false},
        {"another server",
         {{QStringLiteral("PRINTSRV"), QStringLiteral("OTHERSRV")}},
         {},
         QStringLiteral("PRINTSRV"),
         true},
        {"a row without a name", {{QStringLiteral("PRINTSRV"), std::nullopt}}, {}, QStringLiteral("PRINTSRV"), true},
        {"no stat.mdb", std::nullopt, {}, QStringLiteral("PRINTSRV"), true},
        {"no Services table", {{}}, {QStringLiteral("Drop table Services")}, QStringLiteral("PRINTSRV"), true},
    };
    for (const Case& k : cases) {
        const QString old = database(QStringLiteral("rule"));
        QFile::remove(env.root() + QStringLiteral("rule/stat.mdb"));
        if (k.services) {
            servicesRows(QStringLiteral("rule"), *k.services);
            auto c = open(env.root() + QStringLiteral("rule/stat.mdb"));
            for (const QString& sql : k.sql)
                c->execute(sql);
        }
        EXPECT_EQ(OtherServerReports(old, k.machine), k.other) << k.name;
    }
    // A stat.mdb that is no database.
    QFile f(env.root() + QStringLiteral("rule/stat.mdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_TRUE(OtherServerReports(env.root() + QStringLiteral("rule/plog.mdb"), QStringLiteral("PRINTSRV")));
}

// Read in one statement from the attached file, the jobs come out as the short runs carry them: a job is left out
// only when the target held one equal in every column before, a job the old file holds twice comes twice, and
// none is lost.
TEST_F(CopyTest, OneStatementCarriesWhatTheShortRunsCarry) {
    const QString columns = QStringLiteral("UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                                           "PagesPrinted, Color, PType, PSource, Res");
    const QString jobs = QStringLiteral("Insert into PrintJobs (") + columns + QStringLiteral(") values ");
    const QString one = QStringLiteral("('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'a.txt', 3, 1, 9, 7, 600)");
    const QString others =
        QStringLiteral("('7', '2026-01-10 09:00:00', 'bob', 'Queue', 100, 'a.txt', 3, 1, 9, 7, 600), "
                       "('7', '2026-01-10 09:00:00', 'alice', 'QUEUE', 100, 'A.txt', 3, 1, 9, 7, 600), "
                       "('gap', '2026-01-10 10:00:00', 'dan', 'Queue', 1, 'gone', 1, 1, 9, 7, 600), "
                       "('7', '2026-01-10 09:00:00', 'alice', 'Queue', 100, 'a.txt', 3, null, 9, 7, 600), "
                       "('8', null, null, null, null, null, null, null, null, null, null), "
                       "('9', '2026-01-11 08:00:00', 'carol', 'Plotter', 5, 'b.pdf', 2, 2, 9, 7, 1200)");
    // Seven jobs, one of them twice, with a gap in the rowids.
    const QStringList oldJobs{jobs + one + QStringLiteral(", ") + others + QStringLiteral(", ") + one,
                              QStringLiteral("Delete from PrintJobs where UID = 'gap'")};
    const QStringList reordered{
        QStringLiteral("Drop table PrintJobs"),
        QStringLiteral("Create table PrintJobs (Res integer, DocName char(150) COLLATE NOCASE, UID char(15) COLLATE "
                       "NOCASE, PrinterUsed char(50) COLLATE NOCASE, PDateTimeStamp text, PrintUser char(50) COLLATE "
                       "NOCASE, PTimeStamp integer, PagesPrinted integer, Color integer, PType integer, PSource "
                       "integer)")};
    struct Case {
        const char* name;
        QStringList old;    // after the template
        QStringList target; // after the template
        QStringList printers;
        qint64 added; // -1: the copy fails
    } cases[] = {
        {"into an empty database", oldJobs, {}, {}, 7},
        {"into one that holds one of them", oldJobs, {jobs + one}, {}, 5},
        {"back into a copy of the old one", oldJobs, oldJobs, {}, 0},
        {"only the printers asked", oldJobs, {}, {QStringLiteral("queue")}, 5},
        {"the printers asked into one that holds one", oldJobs, {jobs + one}, {QStringLiteral("QUEUE")}, 3},
        {"from columns in another order", reordered + oldJobs, {jobs + one}, {}, 5},
        {"from columns in another order into an empty one", reordered + oldJobs, {}, {}, 7},
        {"a column the target lacks",
         {QStringLiteral("Alter table PrintJobs add column Extra integer"), jobs + one},
         {},
         {},
         -1},
    };
    const QString dump = QStringLiteral("Select ") + columns + QStringLiteral(" from PrintJobs order by rowid");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString old = database(QStringLiteral("old"), k.old);
        auto runs = open(database(QStringLiteral("runs"), k.target));
        auto once = open(database(QStringLiteral("once"), k.target));
        const RowsFromFile copy{old, QStringLiteral("PrintJobs"), true, k.printers, 2};
        qint64 byRuns = -1, atOnce = -1;
        try {
            db::Transaction tx(*runs);
            byRuns = CopyRowsInChunks(*runs, copy).value_or(-2);
            tx.commit();
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.description.contains(QStringLiteral("Extra"))) << e.description.toStdString();
        }
        try {
            AttachedReadOnly attached(*once, old);
            db::Transaction tx(*once);
            atOnce = CopyRowsAtOnce(*once, copy).value_or(-2);
            tx.commit();
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.description.contains(QStringLiteral("Extra"))) << e.description.toStdString();
        }
        EXPECT_EQ(byRuns, k.added);
        EXPECT_EQ(atOnce, k.added);
        EXPECT_EQ(all(*once, dump), all(*runs, dump));
    }
    // A file without the table copies nothing and says so, as the short runs do.
    const QString none = database(QStringLiteral("none"), {QStringLiteral("Drop table PrintJobs")});
    auto c = open(database(QStringLiteral("once")));
    AttachedReadOnly attached(*c, none);
    EXPECT_EQ(CopyRowsAtOnce(*c, {none, QStringLiteral("PrintJobs"), true, {}, 2}), std::nullopt);
}

// A job the target holds under its UID, dated that day or a day either side, is the same job whatever its other
// columns say (a page count estimated anew, a merged printer): it is not added, and the target's row keeps its
// values. A UID that is no job's (not 15 hex digits) is still compared in every column.
TEST_F(CopyTest, AJobTheTargetHoldsUnderItsUidIsNotAddedAgain) {
    const QString columns = QStringLiteral("UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                                           "PagesPrinted, Color, PType, PSource, Res");
    const QString jobs = QStringLiteral("Insert into PrintJobs (") + columns + QStringLiteral(") values ");
    const QString held = jobs + QStringLiteral("('47C7F2490BDB3CF', '2026-01-10 09:00:00', 'alice', 'Queue', 100, "
                                               "'a.txt', 4, 1, 9, 7, 600), ('7', '2026-01-10 09:00:00', 'bob', "
                                               "'Queue', 100, 'b.txt', 4, 1, 9, 7, 600)");
    const auto job = [](const char* uid, const char* at, int pages, const char* printer = "Queue") {
        return QStringLiteral("('%1', '%2', 'alice', '%3', 100, 'a.txt', %4, 1, 9, 7, 600)")
            .arg(QLatin1String(uid), QLatin1String(at), QLatin1String(printer))
            .arg(pages);
    };
    struct Case {
        const char* name;
        QString row; // the old database's job
        qint64 added;
    } cases[] = {
        {"the same job with another page count", job("47C7F2490BDB3CF", "2026-01-10 09:00:00", 27), 0},
        {"its UID in small letters", job("47c7f2490bdb3cf", "2026-01-10 09:00:00", 27), 0},
        {"dated the day before", job("47C7F2490BDB3CF", "2026-01-09 00:00:00", 27), 0},
        {"dated the day after", job("47C7F2490BDB3CF", "2026-01-11 23:59:59", 27), 0},
        {"on a merged printer", job("47C7F2490BDB3CF", "2026-01-10 09:00:00", 4, "Laser"), 0},
        {"the UID two days before", job("47C7F2490BDB3CF", "2026-01-08 23:59:59", 4), 1},
        {"the UID two days after", job("47C7F2490BDB3CF", "2026-01-12 00:00:00", 4), 1},
        {"another UID", job("47C7F2490BDB3D0", "2026-01-10 09:00:00", 4), 1},
        {"a key that is no job's UID, another page count", job("7", "2026-01-10 09:00:00", 27), 1},
        {"a job without a date",
         QStringLiteral("('47C7F2490BDB3CF', null, 'alice', 'Queue', 100, 'a.txt', 27, 1, "
                        "9, 7, 600)"),
         1},
    };
    const QString dump = QStringLiteral("Select ") + columns + QStringLiteral(" from PrintJobs order by rowid");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString old = database(QStringLiteral("old"), {jobs + k.row});
        auto runs = open(database(QStringLiteral("runs"), {held}));
        auto once = open(database(QStringLiteral("once"), {held}));
        const QString before = all(*runs, dump);
        const RowsFromFile copy{old, QStringLiteral("PrintJobs"), true, {}, 2};
        {
            db::Transaction tx(*runs);
            EXPECT_EQ(CopyRowsInChunks(*runs, copy), k.added);
            tx.commit();
        }
        {
            AttachedReadOnly attached(*once, old);
            db::Transaction tx(*once);
            EXPECT_EQ(CopyRowsAtOnce(*once, copy), k.added);
            tx.commit();
        }
        EXPECT_EQ(all(*once, dump), all(*runs, dump));
        // The rows held before keep their values, first and in their order.
        EXPECT_TRUE(all(*runs, dump).startsWith(before));
    }
}

// The old file is read in one statement only when no other server reports to it, since that read keeps it until
// the move commits and another server's service would have to wait; otherwise a writer gets in while the move
// waits for its commit. Either way the new database gets every job.
TEST_F(CopyTest, TheOldFileIsReadAtOnceOnlyWhenNoOtherServerReportsToIt) {
    env.spooler().printers = {QStringLiteral("Queue")};
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> services;
        bool shared; // the old roster counts more than one server
        bool writerWaits;
    } cases[] = {
        {"only this server", {QStringLiteral("PRINTSRV")}, false, true},
        {"another server", {QStringLiteral("PRINTSRV"), QStringLiteral("OTHERSRV")}, false, false},
        {"a shared roster", {QStringLiteral("PRINTSRV")}, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString old = database(QStringLiteral("old"), FourThousandJobs());
        servicesRows(QStringLiteral("old"), k.services);
        const QString newFile = database(QStringLiteral("new"));
        MigrationSession session(newFile);
        session.copy(everythingFrom(old, k.shared));
        const QString oneJob = QStringLiteral("Insert into PrintJobs (UID, PrinterUsed) values ('w', 'Q')");
        {
            auto writer = open(old);
            sqlite3_busy_timeout(writer->handle(), 0);
            if (k.writerWaits)
                EXPECT_THROW(writer->execute(oneJob), db::Error);
            else
                EXPECT_NO_THROW(writer->execute(oneJob));
        }
        session.commit();
        session.close();
        auto writer = open(old);
        sqlite3_busy_timeout(writer->handle(), 0);
        EXPECT_NO_THROW(writer->execute(oneJob)) << "let go with the commit";
        auto c = open(newFile);
        EXPECT_EQ(all(*c, QStringLiteral("Select (Select count(*) from PrintJobs where DocName = 'kept') || '/' || "
                                         "(Select group_concat(GroupName) from GlobalGroups)")),
                  QStringLiteral("4096/<Global>Staff"));
    }
}

// A writer cut off in the middle of a transaction leaves a journal beside the old file, which a reader that may
// not write cannot roll back. The move rolls it back first, as any opening would, and carries the jobs as they
// were committed.
TEST_F(CopyTest, AJournalLeftBesideTheOldFileIsRolledBackBeforeTheJobsAreRead) {
    const QString old = database(QStringLiteral("old"), FourThousandJobs());
    const QString cut = env.root() + QStringLiteral("cut/");
    ASSERT_TRUE(QDir().mkpath(cut));
    {
        // Every job changed and not committed, the changes beyond the cache written to the file: the file and its
        // journal copied now are what a writer killed at this moment leaves.
        sqlite3* w = nullptr;
        ASSERT_EQ(sqlite3_open_v2(old.toUtf8().constData(), &w, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (const char* sql :
             {"PRAGMA cache_size=2", "BEGIN", "Update PrintJobs set DocName = 'lost ' || hex(randomblob(100))"})
            ASSERT_EQ(sqlite3_exec(w, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        ASSERT_TRUE(QFile::copy(old, cut + QStringLiteral("plog.mdb")));
        ASSERT_TRUE(QFile::copy(old + QStringLiteral("-journal"), cut + QStringLiteral("plog.mdb-journal")));
        sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(w);
    }
    struct Case {
        const char* name;
        bool another; // another server reports to the old database: short runs
        bool readOnlyFolder;
    } cases[] = {
        {"one statement", false, false}, {"short runs", true, false}, {"a folder nobody may write", false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool another = k.another;
        const QString folder = QStringLiteral("hot");
        const QString hot = env.root() + folder + QStringLiteral("/plog.mdb");
        QDir(env.root() + folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(env.root() + folder));
        for (const QString& f : {QStringLiteral("plog.mdb"), QStringLiteral("plog.mdb-journal")}) {
            ASSERT_TRUE(QFile::copy(cut + f, env.root() + folder + QLatin1Char('/') + f));
            QFile::setPermissions(env.root() + folder + QLatin1Char('/') + f, QFile::ReadOwner | QFile::WriteOwner);
        }
        servicesRows(folder, another ? std::vector<std::optional<QString>>{QStringLiteral("PRINTSRV"),
                                                                           QStringLiteral("OTHERSRV")}
                                     : std::vector<std::optional<QString>>{QStringLiteral("PRINTSRV")});
        {
            // The journal is hot: reading the file without writing fails.
            sqlite3* r = nullptr;
            sqlite3_open_v2(ReadOnlyFileUri(hot).toUtf8().constData(), &r, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr);
            sqlite3_extended_result_codes(r, 1);
            EXPECT_EQ(sqlite3_exec(r, "Select count(*) from PrintJobs", nullptr, nullptr, nullptr),
                      SQLITE_READONLY_ROLLBACK);
            sqlite3_close(r);
        }
        const QString newFile = database(QStringLiteral("new"));
        MigrationSession session(newFile);
        const MigrationRequest r = everythingFrom(hot);
        if (k.readOnlyFolder) {
            // Nobody can roll the journal back there: the move fails and leaves both databases as they were.
            ASSERT_TRUE(QFile::setPermissions(env.root() + folder, QFile::ReadOwner | QFile::ExeOwner));
            EXPECT_THROW(session.copy(r), db::Error);
            session.close();
            QFile::setPermissions(env.root() + folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            EXPECT_TRUE(QFileInfo::exists(hot + QStringLiteral("-journal")));
            EXPECT_EQ(all(*open(newFile), QStringLiteral("Select count(*) from PrintJobs")), QStringLiteral("0"));
            continue;
        }
        ASSERT_NO_THROW(session.copy(r));
        session.commit();
        session.close();
        auto c = open(newFile);
        EXPECT_EQ(all(*c, QStringLiteral("Select DocName, count(*) from PrintJobs group by DocName")),
                  QStringLiteral("kept|4096"));
    }
}
} // namespace
} // namespace tv
