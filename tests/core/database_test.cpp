// Opening the two databases: recreating stat.mdb, this server's Services row, read-only and locked databases.
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/clsSQL.h"

#include <QFile>
#include <QProcess>
#include <QThread>

using namespace tv;

namespace {

class DatabaseTest : public EnvTest {
protected:
    void SetUp() override {
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
    }
    // The Services rows of stat.mdb, read on a connection of the test's own.
    QStringList servicesRows() {
        db::Connection c;
        c.setDataSource(DBFolder + QStringLiteral("stat.mdb"));
        c.open();
        QStringList rows;
        db::Recordset rs =
            c.query(QStringLiteral("select MName, StartPending, StartAck, StopPending, StopAck from Services"));
        for (; !rs.eof(); rs.moveNext())
            rows << QStringLiteral("%1|%2,%3,%4,%5")
                        .arg(rs.getText(0))
                        .arg(rs.getInt64(1))
                        .arg(rs.getInt64(2))
                        .arg(rs.getInt64(3))
                        .arg(rs.getInt64(4));
        return rows;
    }
};

const QString k314 =
    QStringLiteral("There was an error connecting to the Database. Please goto Preferences then Database Settings to "
                   "correct.");

TEST_F(DatabaseTest, MissingMainDatabaseIsReportedNotCreatedAndStatIsRecreated) {
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    OpenDatabase();
    EXPECT_TRUE(DBConnectFailed);
    EXPECT_FALSE(MainConnection->isOpen());
    EXPECT_FALSE(QFile::exists(DBFolder + QStringLiteral("plog.mdb")));
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().records()[0].text, k314);
    EXPECT_EQ(env.prompts().records()[0].title, QStringLiteral("Tallyvane"));
    EXPECT_TRUE(StatConnection->isOpen());
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});

    OpenDatabase(); // the stat connection stays open; no second row
    EXPECT_EQ(env.prompts().records().size(), 2u);
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, MissingFolderIsCreatedForStat) {
    DBFolder = env.root() + QStringLiteral("new/deeper/");
    env.prompts().expect(Answer::Ok);
    OpenDatabase();
    EXPECT_TRUE(QFile::exists(DBFolder + QStringLiteral("stat.mdb")));
    EXPECT_EQ(servicesRows().size(), 1);
}

TEST_F(DatabaseTest, UnreachableFolderEndsQuietly) {
    QFile f(env.root() + QStringLiteral("afile"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    DBFolder = env.root() + QStringLiteral("afile/db/"); // cannot even be looked at
    env.prompts().expect(Answer::Ok); // 314 for plog.mdb, nothing for stat.mdb
    OpenDatabase();
    EXPECT_TRUE(DBConnectFailed);
    EXPECT_FALSE(StatConnection && StatConnection->isOpen());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, MachineNamesWithQuotesAndLongNamesAreStoredAndFoundAgain) {
    ASSERT_TRUE(env.installDatabases());
    for (const QString& name : {QStringLiteral("O'Brien-PC"), QString(120, QLatin1Char('N'))}) {
        SCOPED_TRACE(name.toStdString());
        ResetPublicDec();
        DBFolder = env.dbFolder();
        MachineName = name;
        OpenDatabase();
        ResetPublicDec();
        DBFolder = env.dbFolder();
        MachineName = name;
        OpenDatabase();
        EXPECT_FALSE(DBConnectFailed);
        EXPECT_TRUE(servicesRows().contains(name.left(99) + QStringLiteral("|1,0,0,0")));
    }
    EXPECT_EQ(servicesRows().size(), 2);
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, ServicesTableMissingIsCreatedWithEveryColumn) {
    ASSERT_TRUE(env.installDatabases());
    {
        db::Connection c;
        c.setDataSource(DBFolder + QStringLiteral("stat.mdb"));
        c.open();
        c.execute(QStringLiteral("drop table Services"));
    }
    OpenDatabase();
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});
    db::Recordset rs = StatConnection->query(QStringLiteral("select * from Services"));
    EXPECT_EQ(rs.fieldCount(), 11);
    EXPECT_GE(rs.fieldIndex(QStringLiteral("RefreshPrinters")), 0);
}

TEST_F(DatabaseTest, ReadOnlyMainDatabaseAsksAndNoKeepsRunning) {
    ASSERT_TRUE(env.installDatabases());
    QFile::setPermissions(DBFolder + QStringLiteral("plog.mdb"), QFile::ReadOwner | QFile::ReadGroup);
    env.prompts().expect(Answer::No);
    OpenDatabase();
    ASSERT_EQ(env.prompts().records().size(), 1u);
    const auto& r = env.prompts().records()[0];
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("Your Database (plog.mdb) was forced into Read-Only Mode.")));
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("make the suggested changes.\r\n\r\nExit Tallyvane?")));
    EXPECT_EQ(r.buttons, Buttons::YesNo);
    EXPECT_FALSE(env.programEnd().ended);
    EXPECT_TRUE(MainConnection->isOpen());
    EXPECT_TRUE(MainConnection->isReadOnly());
    EXPECT_FALSE(DBConnectFailed);

    env.prompts().expect(Answer::Yes);
    OpenDatabase(); // asked again on every reopen; Yes ends the program
    EXPECT_TRUE(env.programEnd().ended);
}

TEST_F(DatabaseTest, UnwritableFolderGivesTheAccessMessage) {
    ASSERT_TRUE(env.installDatabases());
    QFile::setPermissions(DBFolder, QFile::ReadOwner | QFile::ExeOwner);
    env.prompts().expect(Answer::Ok).expect(Answer::Ok).expect(Answer::Ok);
    OpenDatabase();
    QFile::setPermissions(DBFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(DBConnectFailed);
    const auto& recs = env.prompts().records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].title, QStringLiteral("Insufficient Database Access"));
    EXPECT_TRUE(recs[0].text.startsWith(QStringLiteral("Tallyvane may not have adequate permissions to the database "
                                                       "folder. The Report Viewer User")));
    EXPECT_TRUE(recs[0].text.endsWith(QStringLiteral("\r\n\r\nCurrent DB location: ") + DBFolder));
    EXPECT_EQ(recs[1].title, QStringLiteral("Insufficient Database Access")); // stat.mdb, then its error report
    EXPECT_EQ(recs[2].icon, Icon::Critical);
    EXPECT_EQ(UnhandledErrorCount, 1);
}

TEST_F(DatabaseTest, ExclusiveOpenFailsWhileAnotherProcessHoldsTheDatabase) {
    ASSERT_TRUE(env.installDatabases());
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-s"), QStringLiteral("--no-fork"),
                                           DBFolder + QStringLiteral("plog.ldb"), QStringLiteral("sleep"),
                                           QStringLiteral("10")});
    ASSERT_TRUE(holder.waitForStarted());
    // Wait (really, briefly) until the child has its lock.
    for (int i = 0; i < 100; ++i) {
        db::Connection probe;
        probe.setDataSource(DBFolder + QStringLiteral("plog.mdb"));
        probe.setMode(db::Mode::ShareExclusive);
        try {
            probe.open();
            probe.close();
            QThread::msleep(20);
        } catch (const db::Error&) {
            break;
        }
    }
    env.prompts().expect(Answer::Ok);
    EXPECT_FALSE(OpenDatabaseExclusive());
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(env.prompts().records()[0].text.startsWith(
        QStringLiteral("There was an error attempting to connect exclusively to the Database:\r\rCould not use")));
    EXPECT_FALSE(MainConnection->isOpen());

    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(OpenDatabaseExclusive());
    EXPECT_TRUE(MainConnection->isOpen());
}

TEST_F(DatabaseTest, TableExistsCountsOnlyAMissingTableAsMissing) {
    ASSERT_TRUE(env.installDatabases());
    OpenDatabase();
    EXPECT_TRUE(TableExists(QStringLiteral("PrintJobs"), MainConnection.get()));
    EXPECT_FALSE(TableExists(QStringLiteral("NoSuchTable"), MainConnection.get()));
    EXPECT_EQ(UnhandledErrorCount, 0);
    MainConnection->close();
    env.prompts().expect(Answer::Ok);
    EXPECT_TRUE(TableExists(QStringLiteral("NoSuchTable"), MainConnection.get())); // closed: reported, True
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:PDS:18:N3704")));
}

TEST(EscapeQuotes, DoublesEveryQuote) {
    EXPECT_EQ(EscapeQuotes(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    EXPECT_EQ(EscapeQuotes(QStringLiteral("''")), QStringLiteral("''''"));
    EXPECT_EQ(EscapeQuotes(QStringLiteral("plain")), QStringLiteral("plain"));
}

// --- clsSQL ---

TEST(clsSQLText, QueryTableForms) {
    EXPECT_EQ(clsSQL::QueryTableText("", "T", ""), QStringLiteral("Select * from T"));
    EXPECT_EQ(clsSQL::QueryTableText("", "T", "a=1"), QStringLiteral("Select * From T where a=1"));
    EXPECT_EQ(clsSQL::QueryTableText("a, b", "T", ""), QStringLiteral("Select a, b From T"));
    EXPECT_EQ(clsSQL::QueryTableText("a", "T", "b=2"), QStringLiteral("Select a From T where b=2"));
}

TEST(clsSQLText, Converters) {
    struct Case {
        QString in, access, sql;
    } cases[] = {
        {QStringLiteral("  HP Laser  "), QStringLiteral("HP Laser"), QStringLiteral("$$HP$Laser$$")},
        {QStringLiteral("!.`[]"), QString::fromUtf8("æºªÆ¬"), QStringLiteral("!.`[]")},
        {QStringLiteral("a-b\\c"), QStringLiteral("a-b\\c"), QStringLiteral("a#b_c")},
        {QStringLiteral("\tTab "), QStringLiteral("\tTab"), QStringLiteral("\tTab$")},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(clsSQL::FormatAccessString(k.in), k.access) << k.in.toStdString();
        EXPECT_EQ(clsSQL::FormatSQLString(k.in), k.sql) << k.in.toStdString();
    }
}

TEST_F(DatabaseTest, clsSQLRunsOnItsOwnConnection) {
    ASSERT_TRUE(env.installDatabases());
    clsSQL s;
    env.prompts().expect(Answer::Ok);
    s.CloseConnection(); // never opened: one report, member stays empty
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_FALSE(s.Connection());

    s.CreateConnection("", "", "", "", "", QStringLiteral("Access"));
    ASSERT_TRUE(s.Connection() && s.Connection()->isOpen());
    EXPECT_TRUE(s.SQLCheckTable(QStringLiteral("Upd")));
    EXPECT_FALSE(s.SQLCheckTable(QStringLiteral("Nope")));
    s.SQLNoResultCommand(QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values ('P1', 10)"));
    auto rs = s.QueryTable(QStringLiteral("BytesPerPage"), QStringLiteral("BPPA"), QStringLiteral("PrinterName='P1'"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->getInt64(0), 10);
    rs.reset();
    EXPECT_EQ(UnhandledErrorCount, 1);
    s.CloseConnection();
    EXPECT_FALSE(s.Connection());
}

} // namespace
