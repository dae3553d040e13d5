// The database layer on real SQLite files: error numbers, share-mode locks, read-only detection, parameters.
#include "core/Schema.h"
#include "platform/Db.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

using namespace tv;
using namespace tv::db;

namespace {

// Every fixture test gets a temporary folder of its own with a database written from the schema
// template, so rows, locks and permissions changed by one test cannot reach another. openConn
// opens that file in a chosen share mode, and numberOf turns a thrown Error into a number that can
// be compared. The tests then run SQL through Connection, Command and Recordset, some of them
// after first changing the file, its permissions or its lock. The helper functions that need no
// file are tested without the fixture.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/plog.mdb");
        // Success is an empty error text. A fatal failure in SetUp makes GoogleTest skip the test
        // body, so no test runs without its file.
        ASSERT_EQ(schema::WriteTemplate(path, false), QString());
    }
    // Lets an Error from open() pass, so that callers can wrap it in numberOf. The same Connection
    // may come here again after a failed open or a close.
    void openConn(Connection& c, Mode m = Mode::ShareDenyNone) {
        c.setDataSource(path);
        c.setMode(m);
        c.open();
    }
    // Returns 0 when nothing was thrown, which is how the tests expect success. Only Error is
    // caught; another exception escapes and fails the test.
    static int32_t numberOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.number;
        }
        return 0;
    }
    // Removes the folder when the fixture is destroyed, which is after the connections, as those
    // are locals of the test bodies.
    QTemporaryDir dir;
    QString path;
};

TEST_F(DbTest, SqlErrorsCarryTheNumbersTheConsoleBranchesOn) {
    Connection c;
    openConn(c);
    // Seeds the duplicate: '<GLOBAL>staff' below differs from this name only in case.
    c.execute(QStringLiteral("Insert into GlobalGroups (GroupName) values ('<Global>Staff')"));
    struct Case {
        const char* sql;
        int32_t number;
    } cases[] = {
        {"select * from [NoSuchTable]", E_NOTABLE},
        {"select NoSuchColumn from PrintJobs", E_NOCOLUMN},
        {"Insert into GlobalGroups (GroupName) values ('<GLOBAL>staff')", E_FAIL}, // unique without regard to case
        {"Selec * from PrintJobs", E_SQL},
        {"Create Table GlobalGroups (x int)", E_SQL},
        {"select 1; drop table PrintJobs", E_SQL},
    };
    // All cases share one connection, so a failed statement must leave it usable for the next.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(numberOf([&] { c.execute(QString::fromUtf8(k.sql)); }), k.number);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(c.errors().empty());
        EXPECT_EQ(c.errors().front().number, k.number);
    }
    // Had the drop behind the semicolon run, this query would give E_NOTABLE instead of 0.
    EXPECT_EQ(numberOf([&] { c.query(QStringLiteral("select * from PrintJobs")); }), 0); // the table survived
}

TEST_F(DbTest, ALookupKeepsItsStatementForTheNextRun) {
    Connection c;
    openConn(c);
    c.execute(QStringLiteral("Insert into Relation (GroupName, UserName) values ('<Global>Staff', 'amy')"));
    Command lookup(c, QStringLiteral("select * from Relation where GroupName=? and UserName=?"));
    // The same statement, run again and again with other values; the tables compare without case.
    EXPECT_TRUE(lookup.bind(0, "<Global>Staff").bind(1, "amy").hasRows());
    // Only parameter 1 is bound again; the group bound at index 0 must still hold from the run
    // before.
    EXPECT_FALSE(lookup.bind(1, "ben").hasRows());
    EXPECT_TRUE(lookup.bind(1, "AMY").hasRows());
    // A write in between sees no statement left running.
    c.execute(QStringLiteral("Insert into Relation (GroupName, UserName) values ('<Global>Staff', 'ben')"));
    // This lookup was false before the insert, so true shows that the kept statement reads the
    // table anew.
    EXPECT_TRUE(lookup.bind(1, "ben").hasRows());
    Command missing(c, QStringLiteral("select * from NoSuchTable"));
    // The Command was built outside numberOf, so a missing table must show only when the statement
    // is run, not in the constructor.
    EXPECT_EQ(numberOf([&] { missing.hasRows(); }), E_NOTABLE);
}

TEST_F(DbTest, MissingFileIsNeverCreated) {
    QFile::remove(path);
    Connection c;
    // SQLite's plain sqlite3_open creates a missing file, so the layer has to refuse here by
    // itself.
    EXPECT_EQ(numberOf([&] { openConn(c); }), E_FAIL);
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DbTest, NotADatabaseIsRefused) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // SQLite reads the file header lazily, so a bare open of these bytes could succeed; the layer
    // must notice within open().
    f.write(QByteArray(4096, 'x'));
    f.close();
    Connection c;
    EXPECT_EQ(numberOf([&] { openConn(c); }), E_FAIL);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(DbTest, ExclusiveModeConflictsWithAnySharedUser) {
    Connection shared;
    openConn(shared);
    Connection exclusive;
    EXPECT_EQ(numberOf([&] { openConn(exclusive, Mode::ShareExclusive); }), E_FAIL);
    shared.close();
    // The same object that was just refused now opens, so a failed open must leave nothing behind
    // that blocks a retry.
    openConn(exclusive, Mode::ShareExclusive);
    EXPECT_TRUE(exclusive.isOpen());
    Connection another;
    EXPECT_EQ(numberOf([&] { openConn(another); }), E_FAIL);
}

TEST_F(DbTest, LockHeldByAnotherProcessRefusesExclusiveOpen) {
    // flock(1) takes the same kind of lock as the layer, on the same lock file; --no-fork so killing it frees it.
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-s"), QStringLiteral("--no-fork"), dir.path() + QStringLiteral("/plog.ldb"),
                  QStringLiteral("sleep"), QStringLiteral("5")});
    ASSERT_TRUE(holder.waitForStarted());
    Connection c;
    bool refused = false;
    // waitForStarted tells only that the process runs, not that it holds the lock. Fifty tries 20
    // ms apart take about a second, well within the five the lock is held.
    for (int i = 0; i < 50 && !refused; ++i) { // until the child holds the lock
        refused = numberOf([&] { openConn(c, Mode::ShareExclusive); }) == E_FAIL;
        if (!refused) {
            // An exclusive lock kept here would make flock wait, and the refusal would never come.
            c.close();
            QThread::msleep(20);
        }
    }
    EXPECT_TRUE(refused);
    holder.kill();
    // kill() only sends the signal; the lock is free once the process has ended.
    holder.waitForFinished();
    openConn(c, Mode::ShareExclusive);
    EXPECT_TRUE(c.isOpen());
}

TEST_F(DbTest, ReadOnlyFileOpensReadOnlyAndSaysSo) {
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    Connection c;
    // Opened in the default mode, so the layer must find out by itself that the file cannot be
    // written.
    openConn(c);
    EXPECT_TRUE(c.isReadOnly());
    EXPECT_TRUE(c.connectionString().contains(QStringLiteral("Mode=Read;")));
    EXPECT_EQ(numberOf([&] { c.execute(QStringLiteral("delete from Upd")); }), E_FAIL);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(DbTest, ReadOnlyFolderIsReportedWithItsNativeNumber) {
    // Without write permission the folder can be entered and the file found, but no file can be
    // created beside it, such as SQLite's journal.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    Connection c;
    int32_t native = 0;
    QString description;
    // Caught by hand, since numberOf would drop the native number and the description. If nothing
    // is thrown, native stays 0 and the check below fails.
    try {
        openConn(c);
    } catch (const Error& e) {
        native = e.nativeError;
        description = e.description;
    }
    // Restored before any check, so that a fatal failure cannot leave a folder that QTemporaryDir
    // is unable to empty.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(native, NATIVE_READONLY_FOLDER);
    // The engine is named generically: this is no other engine's message.
    EXPECT_TRUE(description.startsWith(QStringLiteral("The database engine cannot open the file '")))
        << qPrintable(description);
    ASSERT_FALSE(c.errors().empty());
    EXPECT_EQ(c.errors().front().nativeError, NATIVE_READONLY_FOLDER);
}

TEST_F(DbTest, DatesBoundAsParametersCompareWithStoredDates) {
    Connection c;
    openConn(c);
    Command ins(c, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PagesPrinted) values (?, ?, ?)"));
    const QDateTime days[] = {
        QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)), QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0)),
        QDateTime(QDate(2026, 3, 10), QTime(17, 5, 0)), QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0))};
    // n serves as both UID and page count, so the sum tells which rows matched.
    int n = 0;
    for (const auto& d : days) {
        ++n;
        ins.bind(0, QString::number(n)).bind(1, d).bind(2, n).execute();
    }
    Command sel(c, QStringLiteral("select count(*), sum(PagesPrinted) from PrintJobs where PDateTimeStamp >= ? and "
                                  "PDateTimeStamp < ?"));
    // The range takes in its start and leaves out its end: rows 2 and 3 match, giving a count of 2
    // and a sum of 2 + 3 = 5.
    sel.bind(0, QDate(2026, 3, 10)).bind(1, QDate(2026, 3, 11));
    Recordset rs = sel.query();
    EXPECT_EQ(rs.getInt64(0), 2);
    EXPECT_EQ(rs.getInt64(1), 5);

    Recordset back = c.query(QStringLiteral("select PDateTimeStamp from PrintJobs where UID = '3'"));
    EXPECT_EQ(back.getDateTime(0), days[2]);
    // With the largest unit first and fixed widths, this text form sorts in time order.
    EXPECT_EQ(back.getText(0), QStringLiteral("2026-03-10 17:05:00"));
}

TEST_F(DbTest, RecordsetValuesAndTheirErrors) {
    Connection c;
    openConn(c);
    c.execute(QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, POrder) values "
                             "('Laser', 0.05, -1, NULL, 3000000000)"));
    Recordset rs = c.query(QStringLiteral("select pkid, PrinterName, PricePerPage, Monitored, PColor, POrder from "
                                          "PrintCost"));
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.getInt64(QStringLiteral("PKID")), 1); // names without regard to case
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("Laser"));
    // A unit is a ten-thousandth, so 0.05 is 500 units.
    EXPECT_EQ(Money::fromDouble(rs.getDouble(2)), Money::fromUnits(500));
    EXPECT_EQ(rs.getInt32(3), -1);
    EXPECT_TRUE(rs.isNull(4));
    // value() hands out a null as an invalid variant, while the typed getter below throws.
    EXPECT_FALSE(rs.value(4).isValid());
    EXPECT_EQ(numberOf([&] { rs.getInt32(4); }), E_NULLUSE);
    // 3000000000 is above the 32-bit maximum of 2147483647 and must not be cut down silently.
    EXPECT_EQ(numberOf([&] { rs.getInt32(5); }), E_OVERFLOW);
    EXPECT_EQ(numberOf([&] { rs.value(QStringLiteral("Nope")); }), E_NOITEM);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(numberOf([&] { rs.value(0); }), E_NOCURRENTROW);
    EXPECT_EQ(numberOf([&] { rs.moveNext(); }), E_NOCURRENTROW);
}

TEST_F(DbTest, ClosedConnectionAndTransactions) {
    Connection c;
    EXPECT_EQ(numberOf([&] { c.close(); }), E_CLOSED);
    EXPECT_EQ(numberOf([&] { c.execute(QStringLiteral("select 1")); }), E_CLOSED);
    openConn(c);
    {
        Transaction tx(c);
        c.execute(QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values ('a', 1)"));
    } // not committed: rolled back
    {
        Transaction tx(c);
        c.execute(QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values ('b', 2)"));
        tx.commit();
    }
    Recordset rs = c.query(QStringLiteral("select PrinterName from BPPA"));
    EXPECT_EQ(rs.getText(0), QStringLiteral("b"));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // A command prepared before a reopen still works after it.
    Command cmd(c, QStringLiteral("select count(*) from BPPA where BytesPerPage = ?"));
    cmd.bind(0, 2);
    EXPECT_EQ(cmd.query().getInt64(0), 1);
    c.reopen();
    // Nothing is bound again after the reopen, so the value 2 must have been kept along with the
    // command.
    EXPECT_EQ(cmd.query().getInt64(0), 1);
}

TEST(DbHelpers, QuotingMoneyAndDates) {
    EXPECT_EQ(quoteIdentifier(QStringLiteral("mmrMy Report")), QStringLiteral("[mmrMy Report]"));
    // A closing bracket would end the quoted name early, so such a name is refused rather than
    // altered.
    EXPECT_THROW(quoteIdentifier(QStringLiteral("a]; drop table x; --")), Error);
    EXPECT_EQ(Money::fromDouble(0.05).units(), 500);
    // Counted in units: 500 * 3 = 1500, printed without trailing zeros.
    EXPECT_EQ((Money::fromDouble(0.05) * 3).toString(), QStringLiteral("0.15"));
    // A time alone is placed on 1899-12-30, the day timeToText writes as well.
    EXPECT_EQ(dateTimeFromText(QStringLiteral("10:30:00")), QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
    EXPECT_FALSE(dateTimeFromText(QStringLiteral("2026-13-01 00:00:00")).isValid());
    EXPECT_EQ(timeToText(QTime(0, 0)), QStringLiteral("1899-12-30 00:00:00"));
}

} // namespace
