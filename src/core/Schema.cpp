/*
 * Holds the SQL that creates the program's SQLite tables and can write a new database file from
 * it. Each fixed table is a TableDef with its name, its Create statement and the statements to run
 * after it (indexes or first rows), kept in one list for the main database and one for the
 * statistics database. TableDDL and CreatingStatements look a single table up in both lists, and
 * WriteTemplate runs a whole list. Tables whose name is made at run time, and LastTimeWritten,
 * have functions of their own and stand in neither list.
 */
#include "core/Schema.h"
#include "platform/Db.h"

#include <QFile>
#include <sqlite3.h>

namespace tv::schema {

namespace {

// Code tables of the monitoring service's job records (printer-driver colour, paper size and paper source
// codes), each with the row -9 that stands for "any" in a price condition.
QStringList lookupRows(const QString& table, const QString& col, const std::vector<std::pair<int, const char*>>& rows) {
    QStringList out;
    // The pair {2, "Color"} for ColorKinds gives INSERT INTO ColorKinds (CorrValue, CDescription)
    // VALUES (2, 'Color'). Table and column go in unquoted, so they must be plain identifiers. All
    // four arguments are passed in one arg call, so a percent sign in a text is not taken for a
    // placeholder.
    for (const auto& [code, text] : rows)
        out << QStringLiteral("INSERT INTO %1 (CorrValue, %2) VALUES (%3, '%4')")
                   .arg(table, col, QString::number(code),
                        QString::fromUtf8(text).replace(QLatin1Char('\''), QStringLiteral("''")));
    return out;
}

// The main database's tables in the order WriteTemplate creates them. SQLite does not enforce the
// lengths in char(n), so a longer name is stored whole. COLLATE NOCASE makes comparisons, unique
// constraints and indexes ignore the case of A to Z only; accented letters still differ by case.
std::vector<TableDef> makePlog() {
    std::vector<TableDef> t;
    // UID carries no unique constraint here, so the table itself does not stop a job from being
    // stored twice. The first index serves a search by printer with or without a date; a search by
    // date alone cannot use its leading column and needs PJ_Date.
    t.push_back({QStringLiteral("PrintJobs"),
                 QStringLiteral("Create Table PrintJobs (UID char(15) COLLATE NOCASE, PDateTimeStamp text, "
                                "PrintUser char(50) COLLATE NOCASE, PrinterUsed char(50) COLLATE NOCASE, "
                                "PTimeStamp integer, DocName char(150) COLLATE NOCASE, PagesPrinted integer, "
                                "Color integer, PType integer, PSource integer, Res integer)"),
                 {QStringLiteral("Create Index PJ_Printer_Date on PrintJobs (PrinterUsed, PDateTimeStamp)"),
                  QStringLiteral("Create Index PJ_Date on PrintJobs (PDateTimeStamp)"),
                  QStringLiteral("Create Index PJ_User on PrintJobs (PrintUser)")}});
    // A printer may have several price rows, since PrinterName is not unique; the index delivers
    // one printer's rows already sorted by POrder. AUTOINCREMENT keeps the pkid of a deleted row
    // from being given out again.
    t.push_back({QStringLiteral("PrintCost"),
                 QStringLiteral("Create Table [PrintCost] (pkid integer PRIMARY KEY AUTOINCREMENT, "
                                "PrinterName char(50) COLLATE NOCASE, PricePerPage real, Monitored integer, "
                                "PColor integer, PSize integer, PTray integer, PResolution integer, "
                                "ClrsAvail integer, POrder integer)"),
                 {QStringLiteral("Create Index PC_Printer on PrintCost (PrinterName, POrder)")}});
    // PrinterName is not unique here either, so whoever writes a value must update an existing row
    // rather than insert a second one.
    t.push_back({QStringLiteral("BPPA"),
                 QStringLiteral("Create Table BPPA (PrinterName char(50) COLLATE NOCASE, BytesPerPage integer)"),
                 {}});
    // The rows are inserted by the statements that follow the Create. The unique CorrValue makes a
    // second run of those inserts fail instead of doubling the descriptions, which would double
    // the rows of a join on the code.
    t.push_back({QStringLiteral("ColorKinds"),
                 QStringLiteral("Create Table ColorKinds (CorrValue integer CONSTRAINT CK_Uniq Unique, "
                                "CDescription char(50) COLLATE NOCASE)"),
                 lookupRows(QStringLiteral("ColorKinds"), QStringLiteral("CDescription"),
                            {{-9, "Any"}, {0, "Unknown"}, {1, "Monochrome"}, {2, "Color"}})});
    // Codes from 42 to 255 have no row. An inner join of jobs with this table drops a job that
    // carries such a code; a left join keeps it with a Null description.
    t.push_back({QStringLiteral("PaperKinds"),
                 QStringLiteral("Create Table PaperKinds (CorrValue integer CONSTRAINT PK_Uniq Unique, "
                                "KDescription char(50) COLLATE NOCASE)"),
                 lookupRows(QStringLiteral("PaperKinds"), QStringLiteral("KDescription"),
                            {{-9, "Any"},
                             {0, "Unknown"},
                             {1, "Letter 8 1/2 x 11 in"},
                             {2, "Letter Small 8 1/2 x 11 in"},
                             {3, "Tabloid 11 x 17 in"},
                             {4, "Ledger 17 x 11 in"},
                             {5, "Legal 8 1/2 x 14 in"},
                             {6, "Statement 5 1/2 x 8 1/2 in"},
                             {7, "Executive 7 1/4 x 10 1/2 in"},
                             {8, "A3 297 x 420 mm"},
                             {9, "A4 210 x 297 mm"},
                             {10, "A4 Small 210 x 297 mm"},
                             {11, "A5 148 x 210 mm"},
                             {12, "B4 (JIS) 250 x 354 mm"},
                             {13, "B5 (JIS) 182 x 257 mm"},
                             {14, "Folio 8 1/2 x 13 in"},
                             {15, "Quarto 215 x 275 mm"},
                             {16, "10 x 14 in"},
                             {17, "11 x 17 in"},
                             {18, "Note 8 1/2 x 11 in"},
                             {19, "Envelope #9 3 7/8 x 8 7/8 in"},
                             {20, "Envelope #10 4 1/8 x 9 1/2 in"},
                             {21, "Envelope #11 4 1/2 x 10 3/8 in"},
                             {22, "Envelope #12 4 3/4 x 11 in"},
                             {23, "Envelope #14 5 x 11 1/2 in"},
                             {24, "C size sheet"},
                             {25, "D size sheet"},
                             {26, "E size sheet"},
                             {27, "Envelope DL 110 x 220 mm"},
                             {28, "Envelope C5 162 x 229 mm"},
                             {29, "Envelope C3 324 x 458 mm"},
                             {30, "Envelope C4 229 x 324 mm"},
                             {31, "Envelope C6 114 x 162 mm"},
                             {32, "Envelope C65 114 x 229 mm"},
                             {33, "Envelope B4 250 x 353 mm"},
                             {34, "Envelope B5 176 x 250 mm"},
                             {35, "Envelope B6 176 x 125 mm"},
                             {36, "Envelope 110 x 230 mm"},
                             {37, "Envelope Monarch 3 7/8 x 7 1/2 in"},
                             {38, "6 3/4 Envelope 3 5/8 x 6 1/2 in"},
                             {39, "US Std Fanfold 14 7/8 x 11 in"},
                             {40, "German Std Fanfold 8 1/2 x 12 in"},
                             {41, "German Legal Fanfold 8 1/2 x 13 in"},
                             {256, "User defined"}})});
    // Codes 12 and 13 have no row, so the same care with joins applies.
    t.push_back({QStringLiteral("PaperSources"),
                 QStringLiteral("Create Table PaperSources (CorrValue integer CONSTRAINT PS_Uniq Unique, "
                                "SDescription char(50) COLLATE NOCASE)"),
                 lookupRows(QStringLiteral("PaperSources"), QStringLiteral("SDescription"),
                            {{-9, "Any"},
                             {0, "Unknown"},
                             {1, "Upper or only one"},
                             {2, "Lower"},
                             {3, "Middle"},
                             {4, "Manual"},
                             {5, "Envelope"},
                             {6, "Envelope manual"},
                             {7, "Automatic"},
                             {8, "Tractor"},
                             {9, "Small format"},
                             {10, "Large format"},
                             {11, "Large capacity"},
                             {14, "Cassette"},
                             {15, "Form source"},
                             {256, "User defined"}})});
    // The table starts with one row. Nothing makes that row unique, so running the insert again
    // adds a second one.
    t.push_back({QStringLiteral("Upd"),
                 QStringLiteral("Create Table Upd (complete Number)"),
                 {QStringLiteral("INSERT INTO Upd (complete) VALUES (14)")}});

    // The console's own tables, as it creates them when missing.
    t.push_back({QStringLiteral("CustomGroups"),
                 QStringLiteral("Create Table CustomGroups ( GroupName  Char(50) COLLATE NOCASE CONSTRAINT CG_Uniq "
                                "Unique)"),
                 {}});
    // The pair is unique, not its parts: a user can be in many groups but only once in each. The
    // constraint's index begins with GroupName, so it helps to find a group's users but not the
    // groups of a user.
    t.push_back({QStringLiteral("CustomRelation"),
                 QStringLiteral("Create Table CustomRelation ( GroupName  Char(50) COLLATE NOCASE, UserName Char(50) "
                                "COLLATE NOCASE, Constraint CR_MGU_Uniq Unique (GroupName,UserName))"),
                 {}});
    // Has the same shape as CustomRelation but is a separate table, so the same pair of group and
    // user may stand in both.
    t.push_back({QStringLiteral("Relation"),
                 QStringLiteral("Create Table Relation ( GroupName  Char(50) COLLATE NOCASE, UserName Char(50) "
                                "COLLATE NOCASE,Constraint U_Relation Unique (GroupName,UserName))"),
                 {}});
    t.push_back({QStringLiteral("GlobalGroups"),
                 QStringLiteral("Create Table GlobalGroups ( GroupName  Char(50) COLLATE NOCASE CONSTRAINT GG_Uniq "
                                "Unique)"),
                 {}});
    // Without a constraint the same group can be listed twice, and a join on GroupSelected would
    // then return its rows twice.
    t.push_back({QStringLiteral("SelectedGroups"),
                 QStringLiteral("Create Table SelectedGroups ( GroupSelected  Char(50) COLLATE NOCASE )"),
                 {}});
    // SDateType has no default while both day counts have 0, so a row inserted with just a name
    // has a Null type. That is how a report without a chosen range is told from one of type 0.
    t.push_back({QStringLiteral("MemorizedReports"),
                 QStringLiteral("Create Table MemorizedReports ( MemorizedReportName  Char(50) COLLATE NOCASE "
                                "CONSTRAINT MRN_Uniq Unique, SDateType Number, SDateNum Number DEFAULT 0, EDateNum "
                                "Number DEFAULT 0)"),
                 {}});
    // Takes the columns of PrintJobs and adds group, price and the descriptions of the three code
    // tables, so a filled row needs no further join for them. Color no longer follows PagesPrinted
    // directly, so an insert from PrintJobs has to name its columns. SQLite accepts AUTOINCREMENT
    // only on a primary key declared as integer, so the type of UniqueID cannot be changed to int.
    t.push_back({QStringLiteral("TempCRTable1"),
                 QStringLiteral("Create Table TempCRTable1  (UID char(15) COLLATE NOCASE, PDateTimeStamp text, "
                                "PrintUser char(50) COLLATE NOCASE, PrinterUsed char(50) COLLATE NOCASE, PTimeStamp "
                                "integer, DocName char(150) COLLATE NOCASE, PagesPrinted integer, GroupName char(50) "
                                "COLLATE NOCASE, PricePerPage real, OtherInfo char(50) COLLATE NOCASE, Color integer "
                                ", PType integer , PSource integer , Res integer, ATime text DEFAULT '1899-12-30 "
                                "00:00:00', CDescription char(50) COLLATE NOCASE, SDescription char(50) COLLATE "
                                "NOCASE, KDescription char(50) COLLATE NOCASE, UniqueID integer CONSTRAINT ix_Prim "
                                "PRIMARY KEY AUTOINCREMENT)"),
                 {}});
    // UniqueID goes on counting after the rows are deleted, so a refilled table does not start
    // again at 1.
    t.push_back({QStringLiteral("TempCRTable2"),
                 QStringLiteral("Create Table TempCRTable2  (GroupName char(50) COLLATE NOCASE, PrinterUsed char(50) "
                                "COLLATE NOCASE, PrintUser char(50) COLLATE NOCASE, UniqueID integer PRIMARY KEY "
                                "AUTOINCREMENT)"),
                 {}});
    // Matches the first 14 columns of TempCRTable1 in order, except that the group column is
    // called GroupSelected, as in SelectedGroups. A copy between the two by column name has to map
    // that one.
    t.push_back({QStringLiteral("TempGRTable"),
                 QStringLiteral("Create Table TempGRTable  (UID char(15) COLLATE NOCASE, PDateTimeStamp text, "
                                "PrintUser char(50) COLLATE NOCASE, PrinterUsed char(50) COLLATE NOCASE, PTimeStamp "
                                "integer, DocName char(150) COLLATE NOCASE, PagesPrinted integer, GroupSelected "
                                "char(50) COLLATE NOCASE, PricePerPage real, OtherInfo char(50) COLLATE NOCASE, Color "
                                "integer , PType integer , PSource integer , Res integer)"),
                 {}});
    t.push_back({QStringLiteral("RegInfo"),
                 QStringLiteral("Create Table RegInfo (MName char(100) COLLATE NOCASE CONSTRAINT RI_MN_Uniq Unique)"),
                 {}});
    // One row per server, held to that by the unique MName; a second insert for the same name
    // fails and the row must be updated instead. No column has a default, so whatever an insert
    // leaves out reads back as Null. BKColor is a text column, so the colour number comes back as
    // text and needs converting.
    t.push_back({QStringLiteral("StartUp"),
                 QStringLiteral("Create Table StartUp (GroupSync char(1), PrinterSync char(1), Compress char(1), "
                                "StopPending char(1), StopAck char(1), BPPADefault Number, BPPASwitch Number, "
                                "SDateType Number, SDateNum Number, EDateNum Number, GType Number,Ver char(5), Welcome "
                                "Number, GMPopUp Number, PMPopUp Number, DBMPopUp Number, DSPopUp Number, ErrNev "
                                "Number, BKColor char(10),MName char(100) COLLATE NOCASE CONSTRAINT SU_MN_Uniq "
                                "Unique)"),
                 {}});
    return t;
}

// The statistics database has this single table, again with one row per server name. It has no
// further statements, so its Create is all that WriteTemplate runs for it.
std::vector<TableDef> makeStat() {
    return {
        {QStringLiteral("Services"),
         QStringLiteral("Create Table Services (MName char(100) COLLATE NOCASE CONSTRAINT S_MN_Uniq Unique, "
                        "StartPending int, StartAck int, StopPending int, StopAck int, Shutdown integer, "
                        "RefreshPrinters int, Compress text, CTime text, CFreq Number, CBu Number, JobMark integer, "
                        "JobCursor text)"),
         {}}};
}

} // namespace

// The list is built on the first call, which C++ guarantees to happen once even with several
// threads, and is never changed afterwards. References and pointers into it therefore stay valid
// until the program ends.
const std::vector<TableDef>& PlogTables() {
    static const std::vector<TableDef> t = makePlog();
    return t;
}

const std::vector<TableDef>& StatTables() {
    static const std::vector<TableDef> t = makeStat();
    return t;
}

namespace {
// Ignores letter case because SQLite does so for table names. The main list is searched first, so
// a name present in both lists would yield the main database's table. The pointer leads into the
// static list and must not be deleted.
const TableDef* findTable(const QString& name) {
    for (const auto* list : {&PlogTables(), &StatTables()})
        for (const auto& t : *list)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
    return nullptr;
}
} // namespace

// Gives the Create statement alone: a code table made from it has no rows and PrintJobs has no
// indexes. An unknown name gives an empty string, which the caller has to test before running it.
QString TableDDL(const QString& name) {
    const TableDef* t = findTable(name);
    return t ? t->ddl : QString();
}

// Everything needed for a usable table, to be run in this order, since the indexes and inserts
// refer to the table made first. An unknown name gives an empty list.
QStringList CreatingStatements(const QString& name) {
    const TableDef* t = findTable(name);
    return t ? QStringList{t->ddl} + t->extra : QStringList();
}

// For a report called Weekly the table is mmrWeekly. The name comes from the user and may hold
// blanks, hence the quoting. There is no If Not Exists, so creating a table that is already there
// fails. MemorizedReportStore knows a definition table by these four columns, so a change here has
// to be matched there.
QString MemorizedReportTableDDL(const QString& reportName) {
    return QStringLiteral("Create table ") + db::quoteIdentifier(QStringLiteral("mmr") + reportName) +
           QStringLiteral(" (ReportType Int, PrintersSelected Char(50) COLLATE NOCASE, GroupsSelected Char(50) "
                          "COLLATE NOCASE, Extras int)");
}

// Fails when the table already exists, so the caller has to check first. The unique MName allows
// one row per server.
QString LastTimeWrittenDDL() {
    return QStringLiteral("Create Table LastTimeWritten (TimePtr int, MName char(100) COLLATE NOCASE CONSTRAINT "
                          "LTW_MN_Uniq Unique)");
}

// Can be run before every use, but an existing table keeps the columns it has, so a column added
// here does not reach it. Unlike in PrintJobs, UID is the primary key, so a second insert of the
// same job is refused; two values that differ only in letter case count as the same.
QString PrinterJobTableDDL(const QString& tableName) {
    return QStringLiteral("Create Table If Not Exists ") + db::quoteIdentifier(tableName) +
           QStringLiteral("(PDateTimeStamp text, PrintUser char(30) COLLATE NOCASE, PrinterUsed char(30) COLLATE "
                          "NOCASE, PTimeStamp integer, DocNumber integer, DocName char(250) COLLATE NOCASE, "
                          "PagesPrinted integer, UID char(15) COLLATE NOCASE CONSTRAINT PrinterPK PRIMARY KEY)");
}

// Returns an empty string on success and the error text otherwise.
QString WriteTemplate(const QString& path, bool stat) {
    // An old file has to go first, because the Create statements would fail on the tables it
    // already holds.
    if (QFile::exists(path) && !QFile::remove(path))
        return QStringLiteral("cannot replace %1").arg(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and the message belongs to
        // that handle. It is copied before the close; closing a null handle does nothing.
        QString e = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return e;
    }
    QString err;
    auto run = [&](const QString& sql) {
        // After the first error the remaining statements are skipped, so err keeps the message
        // that explains the failure, and the COMMIT is not reached.
        if (!err.isEmpty())
            return;
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            err = QString::fromUtf8(msg) + QStringLiteral(" in: ") + sql;
            // The message was allocated by SQLite and must be released with its own function,
            // after the text has been copied into err.
            sqlite3_free(msg);
        }
    };
    // Comes before BEGIN because SQLite does not change the journal mode inside a transaction. In
    // this mode the finished database is one file, without the side files of write-ahead logging.
    run(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // One transaction for the whole list spares a disk sync for each statement, which counts with
    // the many single inserts of the code tables.
    run(QStringLiteral("BEGIN"));
    for (const auto& t : stat ? StatTables() : PlogTables()) {
        run(t.ddl);
        for (const auto& x : t.extra)
            run(x);
    }
    run(QStringLiteral("COMMIT"));
    // Closing rolls back a transaction left open by an error. It also has to come before the
    // removal below, since Windows does not delete a file that is still open.
    sqlite3_close(db);
    if (!err.isEmpty())
        QFile::remove(path);
    return err;
}

} // namespace tv::schema
