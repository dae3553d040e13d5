/*
 * Tests the creation of the console's tables, the default reports and the printer list, using real
 * SQLite files and a simulated spooler. Most database tests begin with openPlog, whose flag
 * chooses between an empty database and one that already has the template's tables. They then run
 * the function and compare table lists, rows, synchronisation calls and message boxes. Boxes are
 * queued in the order they will appear, before the call that shows them; tests without a queue
 * mostly check that no box was recorded.
 */
#include "core/DatabaseTables.h"
#include "core/Schema.h"
#include "schema_test_env.h"

#include <sqlite3.h>

using namespace tv;
using namespace tv::testenv;

namespace {

// QStringList compares in order and the template query below sorts by name, so a new table belongs
// at its alphabetical place.
const QStringList kConsoleTables = {
    QStringLiteral("CustomGroups"),     QStringLiteral("CustomRelation"), QStringLiteral("GlobalGroups"),
    QStringLiteral("MemorizedReports"), QStringLiteral("RegInfo"),        QStringLiteral("Relation"),
    QStringLiteral("SelectedGroups"),   QStringLiteral("StartUp"),        QStringLiteral("TempCRTable1"),
    QStringLiteral("TempCRTable2"),     QStringLiteral("TempGRTable"),
};

class DatabaseTablesTest : public SchemaEnv {
protected:
    QStringList columnsOf(const QString& table) {
        // For a table that does not exist this yields no rows, hence an empty list and no error.
        return column(*MainConnection, QStringLiteral("select name from pragma_table_info('%1')").arg(table));
    }
    // The name is escaped because the test machine's name holds an apostrophe, O'Brien-PC. The
    // table name goes in as it is, so only plain names fit.
    int rowsFor(const QString& table, const QString& mname) {
        return count(*MainConnection,
                     QStringLiteral("select count(*) from %1 where MName='%2'").arg(table, EscapeQuotes(mname)));
    }
};

TEST_F(DatabaseTablesTest, EmptyDatabaseGetsEveryTableOneRowEachAndOneSync) {
    openPlog(false);
    CreateDatabaseTables(*MainConnection, false);

    EXPECT_EQ(tables(*MainConnection), kConsoleTables); // no PrintCost without the flag
    EXPECT_EQ(count(*MainConnection, QStringLiteral("select count(*) from StartUp")), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("StartUp"), MachineName), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("RegInfo"), MachineName), 1);
    db::Recordset row = MainConnection->query(QStringLiteral("select * from StartUp"));
    // These are the defaults of a fresh row. The test with the other server uses different values
    // on purpose, so an overwritten row would show there.
    EXPECT_EQ(row.value("GroupSync").toString(), "0");
    EXPECT_EQ(row.value("StopPending").toString(), "0");
    EXPECT_EQ(row.value("BPPADefault").toInt(), 65748);
    EXPECT_EQ(row.value("BPPASwitch").toInt(), 1);
    EXPECT_EQ(row.value("GType").toInt(), 2);
    EXPECT_EQ(row.value("Ver").toString(), "5.72");
    EXPECT_EQ(row.value("Welcome").toInt(), 1);
    EXPECT_EQ(row.value("ErrNev").toInt(), 0);
    EXPECT_EQ(row.value("BKColor").toString(), "12632256");
    row.close();

    // Every table the console made is the template's.
    db::Command attach(*MainConnection, QStringLiteral("attach ? as tpl"));
    attach.bind(0, env.programFolder() + QStringLiteral("tplog.mdb")); // the test's copy
    attach.execute();
    // The join keeps a table only if its name and its CREATE statement both equal the template's.
    // One differing column or even a different spelling drops the table from the result, and the
    // lists no longer match. SQLite's internal tables are left out.
    EXPECT_EQ(column(*MainConnection,
                     QStringLiteral(
                         "select m.name from main.sqlite_master m join tpl.sqlite_master "
                         "t on t.name = m.name and t.sql = m.sql where m.type='table' and m.name not like 'sqlite%' "
                         "order by m.name")),
              kConsoleTables);
    // While the template is attached, a table name missing from the main database would resolve to
    // the template's table. The second run below needs to see the main database alone.
    MainConnection->execute(QStringLiteral("detach tpl"));

    ASSERT_TRUE(StatConnection && StatConnection->isOpen());
    EXPECT_EQ(count(*StatConnection, QStringLiteral("select count(*) from Services where MName='O''Brien-PC'")), 1);
    EXPECT_EQ(syncCalls_, 1);
    // Compares addresses: the synchronisation must get this very connection, not another one to
    // the same file.
    EXPECT_EQ(syncedOn_, MainConnection.get());
    EXPECT_TRUE(env.prompts().records().empty());

    // Again: nothing is created, no row added, no synchronisation.
    CreateDatabaseTables(*MainConnection, false);
    EXPECT_EQ(tables(*MainConnection), kConsoleTables);
    EXPECT_EQ(count(*MainConnection, QStringLiteral("select count(*) from StartUp")), 1);
    EXPECT_EQ(count(*MainConnection, QStringLiteral("select count(*) from RegInfo")), 1);
    EXPECT_EQ(syncCalls_, 1);
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(DatabaseTablesTest, LooksUpTheTablesInTheDatabaseItIsHandedNotTheConsoleFolder) {
    openPlog(false);
    CreateDatabaseTables(*MainConnection, false); // the console's plog.mdb has every table now
    const QString other = DBFolder + QStringLiteral("other.mdb");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty database
    }
    db::Connection c;
    c.open(other, db::Mode::ShareDenyNone);
    // MainConnection stays open with all its tables. Had the lookup gone there, everything would
    // seem to exist already and this file would stay empty.
    CreateDatabaseTables(c, false);
    EXPECT_EQ(tables(c), kConsoleTables);
    EXPECT_EQ(count(c, QStringLiteral("select count(*) from StartUp")), 1);
    c.close();
}

TEST_F(DatabaseTablesTest, OtherServersKeepTheirRowsAndThisOneGetsItsOwn) {
    openPlog(true);
    // Every value here except the name differs from the defaults a new row gets: 9000 against
    // 65748, 1 against 0, '255' against '12632256'. A changed row is therefore noticed.
    MainConnection->execute(QStringLiteral("insert into StartUp (GroupSync, BPPADefault, ErrNev, BKColor, MName) "
                                           "values ('1', 9000, 1, '255', 'OTHER')"));
    MainConnection->execute(QStringLiteral("insert into RegInfo (MName) values ('OTHER')"));
    // The same name cut at 99 characters is this server.
    MachineName = QString(99, QLatin1Char('X')) + QStringLiteral("-tail");

    CreateDatabaseTables(*MainConnection, false);

    // One row for OTHER and one for this server; the other server's row neither counts as this
    // one's nor is replaced.
    EXPECT_EQ(count(*MainConnection, QStringLiteral("select count(*) from StartUp")), 2);
    EXPECT_EQ(rowsFor(QStringLiteral("StartUp"), QString(99, QLatin1Char('X'))), 1);
    EXPECT_EQ(rowsFor(QStringLiteral("RegInfo"), QString(99, QLatin1Char('X'))), 1);
    db::Recordset other = MainConnection->query(QStringLiteral("select * from StartUp where MName='OTHER'"));
    EXPECT_EQ(other.value("GroupSync").toString(), "1");
    EXPECT_EQ(other.value("BPPADefault").toInt(), 9000);
    EXPECT_EQ(other.value("ErrNev").toInt(), 1);
    EXPECT_EQ(other.value("BKColor").toString(), "255");
    other.close();
    EXPECT_EQ(syncCalls_, 0); // the template's group tables exist
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(DatabaseTablesTest, PrintCostFlagCreatesTheTemplatesPrintCost) {
    openPlog(false);
    CreateDatabaseTables(*MainConnection, true);
    const QStringList cols = columnsOf(QStringLiteral("PrintCost"));
    // Only the presence of these columns is required; more columns or another order would pass.
    for (const char* c : {"pkid", "PrinterName", "PricePerPage", "Monitored", "PColor", "PSize", "PTray", "PResolution",
                          "ClrsAvail", "POrder"})
        EXPECT_TRUE(cols.contains(QString::fromLatin1(c))) << c;
    // pkid numbers the rows by itself.
    MainConnection->execute(QStringLiteral("insert into PrintCost (PrinterName, POrder) values ('P1', 1)"));
    MainConnection->execute(QStringLiteral("insert into PrintCost (PrinterName, POrder) values ('P1', 2)"));
    EXPECT_EQ(column(*MainConnection, QStringLiteral("select pkid from PrintCost order by POrder")),
              QStringList({"1", "2"}));
    EXPECT_TRUE(env.prompts().records().empty());
}

// A StartUp of an older layout, without ErrNev, holding another server's row.
struct OldLayoutCase {
    // The operator's reply to the question whether StartUp may be dropped; the other two fields
    // are what must follow from it.
    Answer answer;
    bool tableDropped;
    // Counts both the calls that end the program and the closing messages, which go together.
    int programEnds;
};

// GoogleTest finds this by its name and argument types and prints the word in failure messages;
// otherwise it would show the structure's raw bytes.
void PrintTo(const OldLayoutCase& c, std::ostream* os) {
    *os << (c.answer == Answer::Yes ? "Yes" : "No");
}

class OldStartUpLayout : public DatabaseTablesTest, public ::testing::WithParamInterface<OldLayoutCase> {};

TEST_P(OldStartUpLayout, AsksToDropTheTable) {
    const OldLayoutCase c = GetParam();
    openPlog(true);
    MainConnection->execute(QStringLiteral("drop table StartUp"));
    // The two columns are too few for the row this server wants to insert, so the insert fails and
    // leads to the question.
    MainConnection->execute(QStringLiteral("create table StartUp (GroupSync char(1), MName char(100))"));
    MainConnection->execute(QStringLiteral("insert into StartUp (GroupSync, MName) values ('1', 'OTHER')"));
    MainConnection->execute(QStringLiteral("drop table Relation")); // would ask for a synchronisation
    env.prompts().expect(Answer::Ok).expect(c.answer);              // the error, then the question
    // Agreeing to the drop ends the program, and that shows a third box.
    if (c.answer == Answer::Yes)
        env.prompts().expect(Answer::Ok);

    CreateDatabaseTables(*MainConnection, false);

    ASSERT_EQ(countTitled(QStringLiteral("Startup Table Check Failed")), 1);
    const QStringList codes = errorCodes();
    // ASSERT rather than EXPECT, because the next check reads the first entry.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_TRUE(codes[0].startsWith(QStringLiteral("PDS:3.145command:Insert into StartUp (")))
        << codes[0].toStdString();
    // The table is there exactly when it was not dropped: Yes expects it gone, No expects it kept.
    EXPECT_EQ(tables(*MainConnection).contains(QStringLiteral("StartUp")), !c.tableDropped);
    EXPECT_EQ(env.programEnd().calls, c.programEnds);
    EXPECT_EQ(countTitled(QStringLiteral("Tallyvane closing")), c.programEnds);
    // Whatever the answer, the work stops at the failed row: the statistics database is neither
    // opened nor created, and the missing Relation table does not lead to a synchronisation.
    EXPECT_FALSE(StatConnection && StatConnection->isOpen());
    EXPECT_FALSE(QFile::exists(DBFolder + QStringLiteral("stat.mdb")));
    EXPECT_EQ(syncCalls_, 0);
    if (!c.tableDropped) {
        // After No, the other server's data must still be there.
        EXPECT_EQ(count(*MainConnection, QStringLiteral("select count(*) from StartUp where MName='OTHER'")), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OldStartUpLayout,
                         ::testing::Values(OldLayoutCase{Answer::Yes, true, 1}, OldLayoutCase{Answer::No, false, 0}),
                         [](const auto& info) { return std::string(info.param.answer == Answer::Yes ? "Yes" : "No"); });

// A database that cannot be written is reported as it is; StartUp and its rows are never offered for dropping.
enum class Blocked { Locked, ReadOnly };

void PrintTo(Blocked b, std::ostream* os) {
    *os << (b == Blocked::Locked ? "locked" : "read-only");
}

class UnwritableDatabase : public DatabaseTablesTest, public ::testing::WithParamInterface<Blocked> {};

TEST_P(UnwritableDatabase, ReportsWithoutOfferingToDrop) {
    // The number of boxes depends on the kind of block, so they are not queued one by one; the
    // error codes are checked afterwards.
    env.prompts().failOnUnexpected = false; // the error boxes
    // Copied by hand and not through openPlog, since the block must be in place before the
    // connection opens.
    ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tplog.mdb"), plogPath()));
    sqlite3* other = nullptr;
    if (GetParam() == Blocked::Locked) {
        // QFile::copy takes over the source's permissions, so write access is granted here in case
        // the template is read-only; the lock needs it.
        QFile::setPermissions(plogPath(), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(sqlite3_open(QFile::encodeName(plogPath()).constData(), &other), SQLITE_OK);
        // Takes the write lock at once without changing anything. The console's connection can
        // still read, but its writes are refused as busy.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
        QFile::setPermissions(plogPath(), QFile::ReadOwner);
    }
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->setDataSource(DBFolder + QStringLiteral("plog.mdb"));
    MainConnection->open();
    // Waits 20 milliseconds for the lock, so each refused write fails quickly.
    sqlite3_busy_timeout(MainConnection->handle(), 20);

    CreateDatabaseTables(*MainConnection, false);

    // The question about dropping belongs to a wrong table layout. Here the layout is right and
    // only writing fails, so it must not appear and the program goes on.
    EXPECT_EQ(countTitled(QStringLiteral("Startup Table Check Failed")), 0);
    EXPECT_EQ(env.programEnd().calls, 0);
    const QStringList codes = errorCodes();
    if (GetParam() == Blocked::Locked) {
        // The first refused write is reported; the writes after it would only wait to say the same.
        EXPECT_EQ(codes.size(), 1) << codes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(StartUpRowWriteLocked());
    } else {
        // For a read-only file other writes may be reported too; only the StartUp insert has to
        // appear, and just once.
        EXPECT_TRUE(codes.filter(QStringLiteral("PDS:3.145command:Insert into StartUp")).size() == 1)
            << codes.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(tables(*MainConnection).contains(QStringLiteral("StartUp")));
    // Stays null for the read-only kind. The transaction ends before the handle is closed, which
    // releases the lock.
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    QFile::setPermissions(plogPath(), QFile::ReadOwner | QFile::WriteOwner);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnwritableDatabase, ::testing::Values(Blocked::Locked, Blocked::ReadOnly),
                         [](const auto& info) {
                             // Spelled without the hyphen that PrintTo uses, because GoogleTest
                             // accepts only letters, digits and underscores in these names.
                             return std::string(info.param == Blocked::Locked ? "Locked" : "ReadOnly");
                         });

// ---------------------------------------------------------------------------------------------------------------

const QString kUtilization = QStringLiteral("Last 2 Days - Printer Utilization");
const QString kWhoUses = QStringLiteral("Last 2 Days - Who Uses Which Printers");

class DefaultReportsTest : public DatabaseTablesTest {
protected:
    void SetUp() override {
        // The base class comes first, because openPlog works on what it sets up.
        DatabaseTablesTest::SetUp();
        openPlog(true);
    }
    // The report's rows, one text each: "type|printer|group|option".
    QStringList rowsOf(const QString& name) {
        // In SQLite, joining a null to a text gives null, so without ifnull one empty column would
        // wipe out the whole row's text. Ordering by rowid gives the order of insertion, which the
        // tests compare as well.
        return column(*MainConnection,
                      QStringLiteral("select ifnull(ReportType,'') || '|' || ifnull(PrintersSelected,'') || '|' || "
                                     "ifnull(GroupsSelected,'') || '|' || ifnull(Extras,'') from [mmr%1] order by "
                                     "rowid")
                          .arg(name));
    }
    QStringList reportRows() {
        // Gives texts such as "Last 2 Days - Printer Utilization:6,1,0". There is no ifnull here,
        // so a null among the dates spoils the text and fails the comparison.
        return column(*MainConnection, QStringLiteral("select MemorizedReportName || ':' || SDateType || ',' || "
                                                      "SDateNum || ',' || EDateNum from MemorizedReports order by 1"));
    }
    bool hasTable(const QString& name) { return tables(*MainConnection).contains(name); }
};

// The order is fixed: the row for everyone, then one row for each option, then one for each
// printer. Options 3 and 56 with the printer Laser give "2||<Special> Everyone|", "|||3", "|||56"
// and "|Laser||".
QStringList expectedRows(const std::vector<int>& options, const QStringList& printers) {
    QStringList out{QStringLiteral("2||<Special> Everyone|")};
    for (int o : options)
        out << QStringLiteral("|||%1").arg(o);
    for (const QString& p : printers)
        out << QStringLiteral("|%1||").arg(p);
    return out;
}

TEST_F(DefaultReportsTest, OneReportRowPerPrinterForOneAndThreePrinters) {
    for (const QStringList& printers : {QStringList{QStringLiteral("Laser")},
                                        QStringList{QStringLiteral("HP LaserJet 4"), QStringLiteral("Bob's Printer"),
                                                    QStringLiteral("Front Desk")}}) {
        env.spooler().printers = printers;
        // The second round finds the reports of the first. Its rows must replace the old ones, or
        // the counts would not match; Bob's Printer also checks that an apostrophe survives.
        CreateDefaultMemorizedReports();
        EXPECT_EQ(reportRows(), QStringList({kUtilization + ":6,1,0", kWhoUses + ":6,1,0"}));
        EXPECT_EQ(rowsOf(kUtilization), expectedRows({7, 11, 56, 57, 61, 99}, printers));
        EXPECT_EQ(rowsOf(kWhoUses), expectedRows({3, 56, 57, 61, 99}, printers));
    }
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(DefaultReportsTest, NoPrinterLeavesNoDefaultReportAndShowsNothing) {
    // The reports must exist first; otherwise their absence at the end would prove nothing about
    // the second call.
    env.spooler().printers = {QStringLiteral("Laser")};
    CreateDefaultMemorizedReports();
    env.spooler().printers.clear();
    CreateDefaultMemorizedReports();
    EXPECT_TRUE(reportRows().isEmpty());
    EXPECT_FALSE(hasTable(QStringLiteral("mmr") + kUtilization));
    EXPECT_FALSE(hasTable(QStringLiteral("mmr") + kWhoUses));
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(DefaultReportsTest, FailureLeavesNeitherReportAndReportsNothing) {
    env.spooler().printers = {QStringLiteral("Laser")};
    // The second report's table name is taken by a view that cannot be dropped as a table.
    MainConnection->execute(QStringLiteral("create view [mmr%1] as select 1 as x").arg(kWhoUses));
    CreateDefaultMemorizedReports();
    // The report whose name was free must be gone too, both its entry and its table, so a failure
    // half way leaves no half result.
    EXPECT_TRUE(reportRows().isEmpty());
    EXPECT_FALSE(hasTable(QStringLiteral("mmr") + kUtilization));
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

// ---------------------------------------------------------------------------------------------------------------

struct PrinterCase {
    const char* what;
    // False makes the simulated spooler fail, whatever printers it holds.
    bool ok;
    int found;
    bool quiet;
    // How many boxes are expected, 0 or 1; title is compared only when there is one.
    int messages;
    const char* title;
    // Whether the caller's list takes on the spooler's printers; if not, it must keep what it
    // held.
    bool replaced;
};

void PrintTo(const PrinterCase& c, std::ostream* os) {
    *os << c.what;
}

class LocalPrinters : public SchemaEnv, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(LocalPrinters, ListOrMessage) {
    const PrinterCase c = GetParam();
    env.spooler().fail = !c.ok;
    if (c.messages)
        env.prompts().expect(Answer::Ok);
    // With 200 printers these names come to more than 10,000 characters, so a list cut off at some
    // limit would be noticed.
    for (int i = 0; i < c.found; ++i)
        env.spooler().printers << QStringLiteral("\\\\PRINTSERVER\\Printer number %1 with a long share name").arg(i);
    // One empty entry, so a list left alone can be told from one that was cleared.
    QStringList names{QString()};

    GetLocalPrinters(names, c.quiet);

    EXPECT_EQ(names, c.replaced ? env.spooler().printers : QStringList{QString()});
    const auto& shown = env.prompts().records();
    // Must stop the test on a mismatch, since shown[0] is read next.
    ASSERT_EQ(int(shown.size()), c.messages);
    if (c.messages) {
        EXPECT_EQ(shown[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(shown[0].buttons, Buttons::Ok);
    }
}

// Quiet silences the message about finding no printer, but not the one about a failure: "none
// quiet" expects no box, while "failed" is quiet too and expects one. Blanks in the case names
// become underscores, as GoogleTest does not allow them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPrinters,
    ::testing::Values(PrinterCase{"many", true, 200, false, 0, "", true},
                      PrinterCase{"one", true, 1, false, 0, "", true},
                      PrinterCase{"none", true, 0, false, 1, "Tallyvane", false},
                      PrinterCase{"none quiet", true, 0, true, 0, "", false},
                      PrinterCase{"failed", false, 0, true, 1, "Tallyvane Printer Enumeration", false}),
    [](const auto& info) { return QString::fromLatin1(info.param.what).replace(' ', '_').toStdString(); });

using LocalPrinterMessages = SchemaEnv;

TEST_F(LocalPrinterMessages, ReadAsWritten) {
    // Both boxes are queued at once: the first call finds an empty spooler, the second a failing
    // one.
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    QStringList names;
    GetLocalPrinters(names, false);
    env.spooler().fail = true;
    GetLocalPrinters(names, false);
    ASSERT_EQ(env.prompts().records().size(), 2u);
    // Only the beginning is compared, so the rest of the message is left unchecked.
    EXPECT_TRUE(env.prompts().records()[0].text.startsWith(
        "Tallyvane was unable to locate any local printers.\r\nIf you have installed on the Print Server, please "
        "verify that the shared printers are available.\r\n\r\n* Tallyvane 5 was designed"));
    // Finding no printer is a plain notice without an icon; a failed enumeration carries the
    // critical one.
    EXPECT_EQ(env.prompts().records()[0].icon, Icon::None);
    EXPECT_EQ(env.prompts().records()[1].text, "Error Enumerating Printers");
    EXPECT_EQ(env.prompts().records()[1].icon, Icon::Critical);
}

} // namespace
