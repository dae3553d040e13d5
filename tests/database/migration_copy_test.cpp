// The copy between two database files, and the two questions asked of the database a move goes to.
#include "support/TestEnv.h"
#include "database/CrossDatabaseCopy.h"
#include "database/Migration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace
} // namespace tv
