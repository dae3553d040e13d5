// Opening the two databases: recreating stat.mdb, this server's Services row, read-only and locked databases.
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "core/clsSQL.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <sqlite3.h>
#include <QProcess>
#include <QThread>

using namespace tv;

namespace {

// Drives the two shared connections, MainConnection for plog.mdb and StatConnection for stat.mdb,
// through OpenDatabase and the functions around it. A test points the globals DBFolder and
// MachineName at a folder, puts the files there into some state and queues answers for the prompts
// it expects, which has to happen before the call that shows them. It then checks the connections,
// DBConnectFailed, UnhandledErrorCount and the recorded prompts. SetUp runs once per test, so a
// loop that wants a fresh start calls ResetPublicDec and sets both globals again. The clsSQL tests
// at the middle use a connection held by the object instead.
class DatabaseTest : public EnvTest {
protected:
    void SetUp() override {
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
    }
    // The Services rows of stat.mdb, read on a connection of the test's own.
    QStringList servicesRows() {
        // Reading through a separate connection shows what is in the file itself and works
        // whatever state StatConnection is in. The query has no order, so a test with more than
        // one row looks for a row with contains instead of comparing the whole list.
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
    // One answer for each of the two OpenDatabase calls below: both find plog.mdb missing and say
    // so, while making stat.mdb needs no prompt.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    OpenDatabase();
    EXPECT_TRUE(DBConnectFailed);
    EXPECT_FALSE(MainConnection->isOpen());
    // An open that created missing files would leave an empty plog.mdb here, hiding the fact that
    // the folder is wrong.
    EXPECT_FALSE(QFile::exists(DBFolder + QStringLiteral("plog.mdb")));
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().records()[0].text, k314);
    EXPECT_EQ(env.prompts().records()[0].title, QStringLiteral("Tallyvane"));
    EXPECT_TRUE(StatConnection->isOpen());
    // A new row starts with StartPending 1 and the other three flags 0.
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});

    OpenDatabase(); // the stat connection stays open; no second row
    EXPECT_EQ(env.prompts().records().size(), 2u);
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});
    // A failed connection is told to the user but does not count as an unhandled error.
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, MissingFolderIsCreatedForStat) {
    // Neither new nor deeper exists, so the parent has to be made along with the folder itself.
    DBFolder = env.root() + QStringLiteral("new/deeper/");
    // plog.mdb is missing here too, which costs one prompt; only stat.mdb is made.
    env.prompts().expect(Answer::Ok);
    OpenDatabase();
    EXPECT_TRUE(QFile::exists(DBFolder + QStringLiteral("stat.mdb")));
    EXPECT_EQ(servicesRows().size(), 1);
}

TEST_F(DatabaseTest, UnreachableFolderEndsQuietly) {
    // A plain file stands where the path needs a folder, so nothing below it can be opened or
    // created, whatever the permissions are.
    QFile f(env.root() + QStringLiteral("afile"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    DBFolder = env.root() + QStringLiteral("afile/db/"); // cannot even be looked at
    env.prompts().expect(Answer::Ok);                    // 314 for plog.mdb, nothing for stat.mdb
    OpenDatabase();
    EXPECT_TRUE(DBConnectFailed);
    // Both outcomes are accepted: no connection object, or one that is closed.
    EXPECT_FALSE(StatConnection && StatConnection->isOpen());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, MachineNamesWithQuotesAndLongNamesAreStoredAndFoundAgain) {
    ASSERT_TRUE(env.installDatabases());
    // Each name is opened twice with the globals reset in between, as if the program had been
    // restarted. The second open must find the row of the first: the quote must not break the
    // statement, and the shortened name must be matched in its shortened form.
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
        // Names are kept to 99 characters, so the name of 120 N's is stored as 99 of them, while
        // O'Brien-PC with its 10 characters stays whole. A lookup by the full 120 would miss the
        // row and add another.
        EXPECT_TRUE(servicesRows().contains(name.left(99) + QStringLiteral("|1,0,0,0")));
    }
    // Four opens under two names leave two rows.
    EXPECT_EQ(servicesRows().size(), 2);
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, ServicesTableMissingIsCreatedWithEveryColumn) {
    ASSERT_TRUE(env.installDatabases());
    {
        // The inner scope ends this connection before OpenDatabase works on the same file.
        db::Connection c;
        c.setDataSource(DBFolder + QStringLiteral("stat.mdb"));
        c.open();
        c.execute(QStringLiteral("drop table Services"));
    }
    OpenDatabase();
    EXPECT_EQ(servicesRows(), QStringList{QStringLiteral("PRINTSRV|1,0,0,0")});
    db::Recordset rs = StatConnection->query(QStringLiteral("select * from Services"));
    EXPECT_EQ(rs.fieldCount(), 13);
    // Index 0 is a valid column, hence the comparison with 0 or more.
    EXPECT_GE(rs.fieldIndex(QStringLiteral("RefreshPrinters")), 0);
    EXPECT_GE(rs.fieldIndex(QStringLiteral("JobMark")), 0);
    EXPECT_GE(rs.fieldIndex(QStringLiteral("JobCursor")), 0);
}

TEST_F(DatabaseTest, ReadOnlyMainDatabaseAsksAndNoKeepsRunning) {
    ASSERT_TRUE(env.installDatabases());
    // The file loses its write permission but the folder keeps its own, so the database can still
    // be opened for reading.
    QFile::setPermissions(DBFolder + QStringLiteral("plog.mdb"), QFile::ReadOwner | QFile::ReadGroup);
    env.prompts().expect(Answer::No);
    OpenDatabase();
    ASSERT_EQ(env.prompts().records().size(), 1u);
    const auto& r = env.prompts().records()[0];
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("Your Database (plog.mdb) was forced into Read-Only Mode.")));
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("make the suggested changes.\r\n\r\nExit Tallyvane?")));
    EXPECT_EQ(r.buttons, Buttons::YesNo);
    // After No the program goes on with a usable connection: read-only does not count as a failed
    // connection, so DBConnectFailed stays false below.
    EXPECT_FALSE(env.programEnd().ended);
    EXPECT_TRUE(MainConnection->isOpen());
    EXPECT_TRUE(MainConnection->isReadOnly());
    EXPECT_FALSE(DBConnectFailed);

    env.prompts().expect(Answer::Yes);
    OpenDatabase(); // asked again on every reopen; Yes ends the program
    // The environment records the end of the program, so the test itself carries on.
    EXPECT_TRUE(env.programEnd().ended);
}

// One cause, one message: stat.mdb in the same folder fails for the same reason and adds nothing.
TEST_F(DatabaseTest, UnwritableFolderGivesTheAccessMessageOnce) {
    ASSERT_TRUE(env.installDatabases());
    // Read and search permission remain, so the existing files are still found, but no new file
    // can be made beside them.
    QFile::setPermissions(DBFolder, QFile::ReadOwner | QFile::ExeOwner);
    // One answer has to do for all three calls that follow; only the first may speak.
    env.prompts().expect(Answer::Ok);
    OpenDatabase();
    OpenStatDatabase();                  // as the table check calls it again
    EXPECT_EQ(GetRefreshPrinters(), 39); // the closed stat.mdb says nothing more either
    // Permissions come back before the checks, because a failing ASSERT leaves the test at once
    // and would leave a folder whose files cannot be deleted.
    QFile::setPermissions(DBFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(DBConnectFailed);
    const auto& recs = env.prompts().records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].title, QStringLiteral("Insufficient Database Access"));
    EXPECT_TRUE(recs[0].text.startsWith(QStringLiteral("Tallyvane may not have adequate permissions to the database "
                                                       "folder. The Report Viewer User")));
    EXPECT_TRUE(recs[0].text.endsWith(QStringLiteral("\r\n\r\nCurrent DB location: ") + DBFolder));
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(DatabaseTest, ExclusiveOpenFailsWhileAnotherProcessHoldsTheDatabase) {
    ASSERT_TRUE(env.installDatabases());
    QProcess holder;
    // A shared lock on plog.ldb is enough to keep an exclusive open out. With --no-fork flock
    // turns into the sleep command instead of starting it as a child, so killing this one process
    // also drops the lock.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-s"), QStringLiteral("--no-fork"), DBFolder + QStringLiteral("plog.ldb"),
                  QStringLiteral("sleep"), QStringLiteral("10")});
    ASSERT_TRUE(holder.waitForStarted());
    // Wait (really, briefly) until the child has its lock.
    for (int i = 0; i < 100; ++i) {
        // waitForStarted only tells that the process runs, not that it has the lock. While the
        // exclusive open still succeeds, the probe closes again at once so as not to stand in the
        // holder's way, and tries again after 20 ms, up to 100 times or about two seconds. The
        // first failure means the lock is held.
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
    // A refused exclusive open leaves no half-open connection behind.
    EXPECT_FALSE(MainConnection->isOpen());

    holder.kill();
    // The lock goes away with the process, so the next attempt has to wait until it has really
    // ended.
    holder.waitForFinished();
    // The same call succeeds after a failure without any reset in between.
    EXPECT_TRUE(OpenDatabaseExclusive());
    EXPECT_TRUE(MainConnection->isOpen());
}

TEST_F(DatabaseTest, TableExistsCountsOnlyAMissingTableAsMissing) {
    ASSERT_TRUE(env.installDatabases());
    OpenDatabase();
    EXPECT_TRUE(TableExists(QStringLiteral("PrintJobs"), MainConnection.get()));
    // A missing table is an ordinary answer and is not reported, as the count below shows.
    EXPECT_FALSE(TableExists(QStringLiteral("NoSuchTable"), MainConnection.get()));
    EXPECT_EQ(UnhandledErrorCount, 0);
    // A closed connection makes the check fail for a reason other than a missing table. The answer
    // is then True, so a caller does not conclude from a broken connection that the table is
    // absent.
    MainConnection->close();
    env.prompts().expect(Answer::Ok);
    EXPECT_TRUE(TableExists(QStringLiteral("NoSuchTable"), MainConnection.get())); // closed: reported, True
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:PDS:18:N3704")));
}

TEST(EscapeQuotes, DoublesEveryQuote) {
    EXPECT_EQ(EscapeQuotes(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    // Two quotes become four: a pair that is already doubled is not recognised, so text must be
    // escaped only once.
    EXPECT_EQ(EscapeQuotes(QStringLiteral("''")), QStringLiteral("''''"));
    EXPECT_EQ(EscapeQuotes(QStringLiteral("plain")), QStringLiteral("plain"));
}

// --- clsSQL ---

TEST(clsSQLText, Converters) {
    // One input with the result of each converter, FormatAccessString in access and
    // FormatSQLString in sql.
    struct Case {
        QString in, access, sql;
    } cases[] = {
        {QStringLiteral("  HP Laser  "), QStringLiteral("HP Laser"), QStringLiteral("$$HP$Laser$$")},
        {QStringLiteral("!.`[]"), QString::fromUtf8("æºªÆ¬"), QStringLiteral("!.`[]")},
        {QStringLiteral("a-b\\c"), QStringLiteral("a-b\\c"), QStringLiteral("a#b_c")},
        {QStringLiteral("\tTab "), QStringLiteral("\tTab"), QStringLiteral("\tTab$")},
        {QStringLiteral("Plain"), QStringLiteral("Plain"), QStringLiteral("Plain")},
    };
    // The Access form trims spaces at both ends but keeps a tab, and swaps the five characters
    // !.`[] for five others. The SQL form trims nothing: each space becomes $, so two leading, one
    // inner and two trailing spaces give $$HP$Laser$$; a hyphen becomes # and a backslash becomes
    // _.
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
    // Still the one report from the early close: a table that is not there adds none.
    EXPECT_EQ(UnhandledErrorCount, 1);

    // The statements run as they are given; a failing one is reported with its operation's tag and gives nothing.
    s.SQLNoResultCommand(QStringLiteral("Create Table Kinds (Name TEXT, N INTEGER)"));
    // The rows differ in both columns, so a condition on either one picks exactly one row.
    s.SQLNoResultCommand(QStringLiteral("Insert into Kinds values ('a', 1), ('b', 2)"));
    // Reads from the current row to the end and joins the columns in the order of the query, so
    // "N, Name" gives 1|a. An empty optional gives an empty list, which is what the failing cases
    // expect.
    auto rowsOf = [](std::optional<db::Recordset>& rs) {
        QStringList rows;
        for (; rs && !rs->eof(); rs->moveNext()) {
            QStringList cols;
            for (int i = 0; i < rs->fieldCount(); ++i)
                cols << rs->value(i).toString();
            rows << cols.join(QLatin1Char('|'));
        }
        return rows;
    };
    // Each case runs twice, once put together by QueryTable and once as finished text through
    // SQLQueryCommand. The text is compared exactly, capitals included: with neither fields nor
    // condition it says "from", otherwise "From".
    const struct {
        const char *fields, *table, *condition;
        const char* statement;
        QStringList rows;
        const char* reported; // the tag of the one report, or nullptr
    } cases[] = {
        {"", "Kinds", "", "Select * from Kinds", {"a|1", "b|2"}, nullptr},
        {"", "Kinds", "N=2", "Select * From Kinds where N=2", {"b|2"}, nullptr},
        {"N, Name", "Kinds", "", "Select N, Name From Kinds", {"1|a", "2|b"}, nullptr},
        {"Name", "Kinds", "Name='a'", "Select Name From Kinds where Name='a'", {"a"}, nullptr},
        {"Nope", "Kinds", "", "Select Nope From Kinds", {}, "CS:5"},
        {"", "Gone", "", "Select * from Gone", {}, "CS:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // The count runs on through the whole test, so each case measures its own increase.
        const int errorsBefore = UnhandledErrorCount;
        // Both ways of running the statement report the failure, hence two answers and an increase
        // of 2 below.
        if (c.reported)
            env.prompts().expect(Answer::Ok).expect(Answer::Ok);
        const QString fields = QLatin1String(c.fields), table = QLatin1String(c.table),
                      condition = QLatin1String(c.condition);
        EXPECT_EQ(clsSQL::QueryTableText(fields, table, condition), QLatin1String(c.statement));
        auto viaTable = s.QueryTable(fields, table, condition);
        EXPECT_EQ(viaTable.has_value(), !c.reported);
        EXPECT_EQ(rowsOf(viaTable), c.rows);
        // The first result is let go before the same statement runs again on this connection.
        viaTable.reset();
        auto viaCommand = s.SQLQueryCommand(QLatin1String(c.statement));
        EXPECT_EQ(viaCommand.has_value(), !c.reported);
        EXPECT_EQ(rowsOf(viaCommand), c.rows);
        EXPECT_EQ(UnhandledErrorCount - errorsBefore, c.reported ? 2 : 0);
        if (c.reported) {
            const auto& shown = env.prompts().records();
            // This has to stop the test when there are fewer than two records: the size is
            // unsigned, and size() - 2 would wrap round to a huge index.
            ASSERT_GE(shown.size(), 2u);
            // The last record but one belongs to QueryTable and the last to SQLQueryCommand; their
            // tags differ although the statement is the same.
            EXPECT_TRUE(shown[shown.size() - 2].text.contains(QStringLiteral("ErrorCode:CS:5:N")));
            EXPECT_TRUE(shown.back().text.contains(QStringLiteral("ErrorCode:CS:7:N")));
        }
    }
    env.prompts().expect(Answer::Ok);
    const int errorsBefore = UnhandledErrorCount;
    // This call hands nothing back, so the report is the only sign that the statement failed.
    s.SQLNoResultCommand(QStringLiteral("Insert into Gone values (1)"));
    EXPECT_EQ(UnhandledErrorCount - errorsBefore, 1);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:CS:8:N")));

    s.CloseConnection();
    EXPECT_FALSE(s.Connection());
}

// --- what plog.mdb turns out to be ---

namespace faults {

// An unreadable file gives a marker text instead of no bytes, so it cannot pass for the empty file
// that one case sets up.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Goes straight to SQLite, past db::Connection and its checks, and creates the file when it is
// missing. The string may hold several statements. A failing ASSERT_EQ leaves only this helper,
// not the calling test.
void sqlite(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

} // namespace faults

// Only a SQLite file holding PrintJobs is this console's database. Anything else gets one message naming the file
// and saying what it is, and is left byte for byte as it was: nothing writes tables into it.
TEST_F(DatabaseTest, OnlyThisConsolesDatabaseIsOpenedAndAnythingElseIsLeftAsItWas) {
    const QString plog = env.dbFolder() + QStringLiteral("plog.mdb");
    // Truncates the file and writes the given bytes; the file object closes it on leaving the
    // lambda.
    auto replace = [&](const QByteArray& bytes) {
        QFile f(plog);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const struct Case {
        const char* name;
        std::function<void()> make;
        const char* says; // "" when it opens
    } cases[] = {
        {"the template's copy", [] {}, ""},
        {"an empty file", [&] { replace(QByteArray()); }, "is empty (0 bytes)"},
        {"another program's database",
         [&] {
             // Without the removal the table would be added to the template's copy, which still
             // holds PrintJobs.
             QFile::remove(plog);
             faults::sqlite(plog, "create table Invoices (Number integer, Customer text)");
         },
         "is not a database of this console"},
        {"another program's database in WAL mode",
         [&] {
             QFile::remove(plog);
             faults::sqlite(plog, "pragma journal_mode=WAL; create table Invoices (Number integer)");
             // WAL mode is recorded in the database file itself. Removing the side files leaves
             // that file alone, so an open that let SQLite start working on it could show up as a
             // change.
             QFile::remove(plog + QStringLiteral("-wal"));
             QFile::remove(plog + QStringLiteral("-shm"));
         },
         "is not a database of this console"},
        {"random bytes", [&] { replace(QByteArray(8192, '\x5a')); }, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts like a new program run, so that no connection, flag or count of the
        // case before decides the result.
        ResetPublicDec();
        UnhandledErrorCount = 0;
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
        ASSERT_TRUE(env.installDatabases());
        c.make();
        // Taken after the file is prepared and before it is first opened, so any difference comes
        // from the opens.
        const QByteArray before = faults::bytesOf(plog);
        env.prompts().clearRecords();
        if (*c.says)
            env.prompts().expect(Answer::Ok);
        OpenDatabase();
        EXPECT_EQ(UnhandledErrorCount, 0);
        if (!*c.says) {
            EXPECT_FALSE(DBConnectFailed);
            EXPECT_TRUE(MainConnection->isOpen());
            EXPECT_TRUE(env.prompts().records().empty());
            continue;
        }
        EXPECT_TRUE(DBConnectFailed);
        EXPECT_FALSE(MainConnection->isOpen());
        ASSERT_EQ(env.prompts().records().size(), 1u);
        EXPECT_TRUE(env.prompts().last().text.contains(QLatin1String(c.says)))
            << env.prompts().last().text.toStdString();
        EXPECT_TRUE(env.prompts().last().text.contains(plog));
        // The connection is dropped before the bytes are read, so that anything written on closing
        // would be seen as well. It also makes the exclusive open below start without a
        // connection.
        MainConnection.reset();
        EXPECT_EQ(faults::bytesOf(plog), before);
        // The upgrade's exclusive open refuses it the same way.
        env.prompts().expect(Answer::Ok);
        EXPECT_FALSE(OpenDatabaseExclusive());
        EXPECT_TRUE(env.prompts().last().text.contains(QLatin1String(c.says)));
        MainConnection.reset();
        EXPECT_EQ(faults::bytesOf(plog), before);
        // OpenDatabase may have opened stat.mdb, which must not stay open while the next case
        // installs the files again.
        StatConnection.reset();
    }
}

// Pages overwritten in the middle of the file: the database opens (no full check at every start), and the
// statement that comes upon the damage reports it as damage of that file, not as a bare engine error.
TEST_F(DatabaseTest, DamageFoundByAStatementIsReportedAsADamagedFileNamingIt) {
    ASSERT_TRUE(env.installDatabases());
    const QString plog = env.dbFolder() + QStringLiteral("plog.mdb");
    // The recursion counts i from 1 to 4000 and adds one job for each, so that PrintJobs fills the
    // middle of the file, where the damage goes.
    faults::sqlite(plog, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) INSERT INTO "
                         "PrintJobs (UID, PrintUser, DocName, PagesPrinted) SELECT 'J' || i, 'user' || (i % 50), "
                         "'a document with a long enough name ' || i, i % 9 FROM n");
    {
        QFile f(plog);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // For a file of 400,000 bytes this overwrites bytes 200,000 to 299,999. The size stays the
        // same, and the beginning with the header and the first pages stays readable, so opening
        // succeeds.
        f.seek(size / 2);
        f.write(QByteArray(int(size / 4), '\x5a'));
    }
    OpenDatabase();
    ASSERT_FALSE(DBConnectFailed);
    env.prompts().expect(Answer::Ok);
    Trace t(QStringLiteral("TEST:1"));
    // The sum has to read PagesPrinted of every job and so cannot miss the overwritten pages. run
    // turns the exception into a report under the tag of t and returns false.
    EXPECT_FALSE(t.run([] { MainConnection->query(QStringLiteral("select sum(PagesPrinted) from PrintJobs")); }));
    ASSERT_EQ(UnhandledErrorCount, 1);
    const QString text = env.prompts().last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The database ") + plog + QStringLiteral(" is damaged")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("ErrorCode:TEST:1:N-2147467259")));
}

// A folder is absolute: "" or a relative path (one read from a value of the wrong type too) is a connection
// failure, and nothing is made in the working directory.
TEST_F(DatabaseTest, ARelativeFolderIsRefusedAndNothingIsMadeInTheWorkingDirectory) {
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(env.root()));
    for (const QString& folder : {QStringLiteral("db/"), QStringLiteral("DBLogs/"), QString(QChar(5)) + '/'}) {
        SCOPED_TRACE(folder.toStdString());
        ResetPublicDec();
        DBFolder = folder;
        MachineName = QStringLiteral("PRINTSRV");
        ASSERT_TRUE(env.installDatabases());
        // Taken after installDatabases, so that only what OpenDatabase makes would count as new.
        const QStringList before = QDir(env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        env.prompts().expect(Answer::Ok);
        OpenDatabase();
        EXPECT_TRUE(DBConnectFailed);
        EXPECT_EQ(env.prompts().last().text, k314);
        EXPECT_FALSE(StatConnection && StatConnection->isOpen());
        EXPECT_EQ(QDir(env.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The listing above covers only the top level of the root; this looks inside the database
        // folder for a lock file left by an attempted open.
        EXPECT_FALSE(QFile::exists(env.dbFolder() + QStringLiteral("plog.ldb")));
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(UnhandledErrorCount, 0);
}

} // namespace
