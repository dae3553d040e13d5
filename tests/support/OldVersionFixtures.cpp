/*
 * Builds test databases in the shape that earlier formats had. A copy of the template is opened by
 * a Writer, and the write functions drop the tables that differed and fill them again with the
 * columns, name prefixes and rows of the chosen version. rank() turns the version into a number,
 * so that a difference becomes a comparison such as r < 54. The work runs between BEGIN and COMMIT
 * on one connection. The Writer keeps the first error and skips what follows, so the callers ask
 * for it once, at the end.
 */
#include "support/OldVersionFixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

namespace tv::fixtures {

namespace {

// Both forms below 5.3 give 52, so number comparisons treat them alike; writeStartUp tells them
// apart by the enum value itself. A value outside the enum gives 0 and would count as older than
// all of them.
int rank(OldVersion v) {
    switch (v) {
    case OldVersion::Below53Of5:
    case OldVersion::Below53Of7:
        return 52;
    case OldVersion::V53:
        return 53;
    case OldVersion::V54:
        return 54;
    case OldVersion::V55:
        return 55;
    case OldVersion::V57:
        return 57;
    }
    return 0;
}

// Makes an SQL text literal by doubling the quotes inside: d'Arcy becomes 'd''Arcy'.
QString quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Owns the connection and the first error. The destructor closes the handle, so a Writer is handed
// on by reference, not copied.
class Writer {
public:
    explicit Writer(const QString& path) {
        // Without SQLITE_OPEN_CREATE a missing file is an error here instead of a new, empty
        // database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            error_ = QStringLiteral("cannot open %1").arg(path);
    }
    ~Writer() { sqlite3_close(db_); }
    // Does nothing once an error is kept. That also skips the final COMMIT, so closing the
    // connection rolls the open transaction back and the file stays as the template was.
    void run(const QString& sql) {
        if (!error_.isEmpty())
            return;
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            // The text is copied into error_ before the message is freed, because SQLite allocated
            // it.
            error_ = QString::fromUtf8(msg) + QStringLiteral(" in: ") + sql;
            sqlite3_free(msg);
        }
    }
    // The drop takes the template's rows and indexes along. Duplicates then fit into the new
    // table, and an index can be created again under its old name.
    void table(const QString& name, const QString& columns) {
        run(QStringLiteral("Drop Table If Exists ") + name);
        run(QStringLiteral("Create Table ") + name + QStringLiteral(" (") + columns + QStringLiteral(")"));
    }
    // Here columns holds bare names, unlike in table(), and each value list must have as many
    // entries as there are names. "#50000" is written as the number 50000 and "50000" as the text
    // '50000', so a text that itself begins with "#" cannot be passed.
    void rows(const QString& table, const QString& columns, const QList<QStringList>& values) {
        for (const QStringList& v : values) {
            QStringList q;
            for (const QString& x : v)
                q << (x.startsWith(QLatin1Char('#')) ? x.mid(1) : quoted(x)); // "#" marks a number
            // One arg() call with three texts replaces all markers in a single pass, so a "%1"
            // inside a value is left alone.
            run(QStringLiteral("Insert into %1 (%2) Values (%3)").arg(table, columns, q.join(QLatin1Char(','))));
        }
    }
    QString error() const { return error_; }

private:
    sqlite3* db_ = nullptr;
    QString error_;
};

// Returns an empty string on success, otherwise the message for the caller.
QString copyTemplate(const QString& templatePath, const QString& path) {
    // QFile::copy refuses to overwrite, so the file of an earlier run has to go first. A failed
    // removal shows up as a failed copy.
    QFile::remove(path);
    if (!QFile::copy(templatePath, path))
        return QStringLiteral("cannot copy %1 to %2").arg(templatePath, path);
    // The copy takes over the template's permissions; a read-only template would otherwise give a
    // database that cannot be written.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return QString();
}

// One recursive statement makes all the rows from the counter i. For i = 14 it gives UID
// J000000014, 518 seconds after midnight (00:08:38), user14, Printer 0, the document Report
// '14'.doc, 15 pages, Color 2, PType 14, PSource 6 and Res 900. The single arg() fills %1 and
// leaves the %09d to SQLite's printf.
void seedJobs(Writer& w, qint64 jobs) {
    // The recursion yields its first row before it tests i < jobs, so a count of 0 would still
    // insert one job.
    if (jobs <= 0)
        return;
    w.run(QStringLiteral(
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
              "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
              "Color, PType, PSource, Res) SELECT printf('J%09d', i), "
              "datetime('2004-01-01 00:00:00', '+' || (i * 37) || ' seconds'), 'user' || (i % 97), "
              "'Printer ' || (i % 7), i % 86400, 'Report ''' || i || '''.doc', 1 + i % 50, i % 3, i % 20, i % 8, "
              "300 * (1 + i % 4) FROM n")
              .arg(jobs));
}

// StartUp columns as each version had them.
const QString kStartUp5 = QStringLiteral("GroupSync char(1), PrinterSync char(1), Compress char(1), StopPending "
                                         "char(1), StopAck char(1)");
// Each list extends the one before it, so their order in the file matters: these constants are
// initialised from top to bottom. The lists have 5, 7, 11 and 19 columns.
const QString kStartUp7 = kStartUp5 + QStringLiteral(", BPPADefault Number, BPPASwitch Number");
const QString kStartUp53 =
    kStartUp7 + QStringLiteral(", SDateType Number, SDateNum Number, EDateNum Number, Ver char(5)");
const QString kStartUp54 = kStartUp53 + QStringLiteral(", Welcome Number, GMPopUp Number, PMPopUp Number, DBMPopUp "
                                                       "Number, DSPopUp Number, ErrNev Number, BKColor char(10), GType "
                                                       "Number");

// From 5.5 on the template's own table is kept and just its rows are replaced, one per server
// name. Before that the table is rebuilt with the columns of its time, and the rows are lengthened
// in step with them.
void writeStartUp(Writer& w, OldVersion v, const FixtureOptions& o) {
    const int r = rank(v);
    if (r >= 55) {
        const QString ver = r == 55 ? QStringLiteral("5.5") : QStringLiteral("5.7");
        w.run(QStringLiteral("Delete from StartUp"));
        // The two rows differ in MName alone; both carry the same settings and the same Ver.
        for (const QString& name : {o.machine, QStringLiteral("TV5VHLMA")})
            w.run(
                QStringLiteral("Insert into StartUp (GroupSync, PrinterSync, Compress, StopPending, StopAck, "
                               "BPPADefault, BPPASwitch, SDateType, SDateNum, EDateNum, GType, Ver, Welcome, GMPopUp, "
                               "PMPopUp, DBMPopUp, DSPopUp, ErrNev, BKColor, MName) values ('1','0','0','0','0',"
                               "50000,0,3,7,1,1,%1,0,1,1,1,1,0,'12632256',%2)")
                    .arg(quoted(ver), quoted(name)));
        return;
    }
    // Before 5.5 a database served one server: its row twice over (a duplicate) and a second, different row.
    QString columns;
    QList<QStringList> rows;
    if (v == OldVersion::Below53Of5) {
        columns = kStartUp5;
        rows = {{"1", "0", "0", "0", "0"}, {"1", "0", "0", "0", "0"}, {"0", "1", "0", "0", "0"}};
    } else {
        rows = {{"1", "0", "0", "0", "0", "#50000", "#0"},
                {"1", "0", "0", "0", "0", "#50000", "#0"},
                {"0", "1", "0", "0", "0", "#65748", "#1"}};
        columns = kStartUp7;
        if (r >= 53) {
            columns = kStartUp53;
            // All three rows get the same tail, so the first two stay duplicates and the third
            // stays different. A 5.4 row ends with 7 + 4 + 8 = 19 values, as many as kStartUp54
            // has columns; a column added there needs a value here.
            for (QStringList& row : rows)
                row << QStringList{"#3", "#7", "#1", r == 53 ? "5.3" : "5.4"};
        }
        if (r >= 54) {
            columns = kStartUp54;
            for (QStringList& row : rows)
                row << QStringList{"#0", "#1", "#1", "#1", "#1", "#0", "12632256", "#1"};
        }
    }
    w.table(QStringLiteral("StartUp"), columns);
    QString names = columns;
    // Strips the types to get the name list for the insert: "GroupSync char(1), BPPADefault
    // Number" becomes "GroupSync, BPPADefault". The pattern knows char(n) and Number, so a column
    // of another type would keep its type and break the insert.
    names.replace(QRegularExpression(QStringLiteral(" (char\\(\\d+\\)|Number)")), QString());
    w.rows(QStringLiteral("StartUp"), names, rows);
}

// Writes the group tables with the prefixes of the version. The custom group Sales is "<CG>Sales"
// below 5.4 and "<Custom>Sales" from then on, while Domain Users has no prefix below 5.4 and
// "<Global>" after it. Duplicates go in just where the version had no unique rule to reject them.
void writeGroups(Writer& w, OldVersion v, const FixtureOptions& o) {
    const int r = rank(v);
    // With its prefix this name has 4 + 43 = 47 characters below 5.4 and 8 + 43 = 51 from 5.4 on.
    // SQLite does not enforce the declared width, so both are stored whole.
    const QString longName = LongGroupTail();
    const QString cg = r < 54 ? QStringLiteral("<CG>") : QStringLiteral("<Custom>");
    const QString global = r < 54 ? QString() : QStringLiteral("<Global>");
    const QString groupType =
        r < 54 ? QStringLiteral("Char(48) COLLATE NOCASE") : QStringLiteral("Char(50) COLLATE NOCASE");

    // CustomGroups was unique from its start; its width came with 5.4.
    w.table(QStringLiteral("CustomGroups"),
            QStringLiteral("GroupName ") + groupType + QStringLiteral(" CONSTRAINT CG_Uniq Unique"));
    w.rows(QStringLiteral("CustomGroups"), QStringLiteral("GroupName"),
           {{cg + "Sales"}, {cg + longName}, {cg + "O'Brien's Team"}, {"<Special> Everyone"}});

    w.table(QStringLiteral("GlobalGroups"), QStringLiteral("GroupName ") + groupType);
    // The table is made without a unique rule, so below 5.5 Domain Users can be stored twice. From
    // 5.5 on GG_Uniq is created further down and would fail on such a pair.
    QList<QStringList> globals = {{global + "Domain Users"}, {global + "Print Operators"}};
    if (r < 55)
        globals << QStringList{global + "Domain Users"};
    w.rows(QStringLiteral("GlobalGroups"), QStringLiteral("GroupName"), globals);

    w.table(QStringLiteral("CustomRelation"),
            QStringLiteral("GroupName ") + groupType + QStringLiteral(", UserName Char(20) COLLATE NOCASE"));
    QList<QStringList> custom = {{cg + "Sales", "alice"},
                                 {cg + "O'Brien's Team", "d'Arcy"},
                                 {cg + longName, "bob"},
                                 {global + "Domain Users", "carol"}}; // a hand-made member of a synchronised group
    // CustomRelation gets its unique index with 5.5, so a 5.4 database still carries alice twice
    // here although its Relation table already forbids that.
    if (r < 55)
        custom << QStringList{cg + "Sales", "alice"};
    if (r < 54)
        custom << QStringList{"<Special> Everyone", "alice"};
    w.rows(QStringLiteral("CustomRelation"), QStringLiteral("GroupName, UserName"), custom);

    w.table(QStringLiteral("Relation"),
            QStringLiteral("GroupName ") + groupType + QStringLiteral(", UserName Char(20) COLLATE NOCASE") +
                (r >= 54 ? QStringLiteral(", Constraint U_Relation Unique (GroupName,UserName)") : QString()));
    // Below 5.4 bob is in Domain Users twice, which the table allows because U_Relation is
    // missing. The names are spelled out here instead of being built from cg and global, so a
    // change of prefix has to be made in both places.
    if (r < 54)
        w.rows(
            QStringLiteral("Relation"), QStringLiteral("GroupName, UserName"),
            {{"Domain Users", "bob"}, {"Domain Users", "bob"}, {"<CG>Sales", "alice"}, {"<Special> Everyone", "bob"}});
    else
        w.rows(QStringLiteral("Relation"), QStringLiteral("GroupName, UserName"),
               {{"<Global>Domain Users", "bob"}, {"<Global>Domain Users", "carol"}, {"<Custom>Sales", "alice"}});
    // Adds the same extra rows to both tables. From 5.4 on i = 1000 gives "<Global>Group 3" and
    // "member1000". The user name differs for every i, so the unique rules hold for any count. The
    // first arg() fills %1 and the second, with two texts, fills %2 and %3.
    for (const char* t : {"Relation", "CustomRelation"})
        if (o.memberships > 0)
            w.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO %2 (GroupName, UserName) SELECT '%3Group ' || (i % 997), 'member' || i "
                                 "FROM n")
                      .arg(o.memberships)
                      .arg(QLatin1String(t), global));

    w.table(QStringLiteral("SelectedGroups"), QStringLiteral("GroupSelected ") + groupType);
    w.rows(QStringLiteral("SelectedGroups"), QStringLiteral("GroupSelected"), {{cg + "Sales"}});

    // These indexes come after the rows, and creating them fails if a duplicate was written above.
    // Their columns are NOCASE, so names that differ just in case count as duplicates too.
    if (r >= 55) {
        w.run(QStringLiteral("Create Unique Index GG_Uniq on GlobalGroups (GroupName)"));
        w.run(QStringLiteral("Create Unique Index CR_MGU_Uniq on CustomRelation (GroupName, UserName)"));
    }
}

// The tables the current version no longer has or no longer creates, and those whose rows named no server.
void writeOthers(Writer& w, OldVersion v) {
    const int r = rank(v);
    w.table(QStringLiteral("MemorizedReports"),
            QStringLiteral("MemorizedReportName Char(50) COLLATE NOCASE") +
                (r >= 53 ? QStringLiteral(", SDateType Number, SDateNum Number DEFAULT 0, EDateNum Number DEFAULT 0")
                         : QString()));
    QList<QStringList> reports = {{"Daily"}, {"O'Hara's report"}};
    // The second Daily must be added before the loop below, which gives every report its three
    // date values. Added later, it would have fewer values than the column list names.
    if (r < 55)
        reports << QStringList{"Daily"};
    for (QStringList& rep : reports)
        if (r >= 53)
            rep << QStringList{"#6", "#1", "#0"};
    w.rows(QStringLiteral("MemorizedReports"),
           r >= 53 ? QStringLiteral("MemorizedReportName, SDateType, SDateNum, EDateNum")
                   : QStringLiteral("MemorizedReportName"),
           reports);
    if (r >= 55)
        w.run(QStringLiteral("Create Unique Index MRN_Uniq on MemorizedReports (MemorizedReportName)"));

    // Starts with a comma because it is appended to a finished column list. From 5.5 on it gives
    // three tables the server column that their unique indexes below are built on.
    const QString mname = QStringLiteral(", MName char(100) COLLATE NOCASE");
    w.table(QStringLiteral("RegInfo"), QStringLiteral("RegName char(50) COLLATE NOCASE, RegKey char(50) COLLATE "
                                                      "NOCASE") +
                                           (r >= 55 ? mname : QString()));
    w.table(QStringLiteral("SchedulerService"),
            QStringLiteral("NextRun text, RunEvery Number") +
                (r >= 55 ? mname + QStringLiteral(", NewSchedule int") : QString()));
    w.table(QStringLiteral("LastTimeWritten"), QStringLiteral("LastWritten text") + (r >= 55 ? mname : QString()));
    if (r >= 55) {
        w.rows(QStringLiteral("RegInfo"), QStringLiteral("RegName, RegKey, MName"),
               {{"Tallyvane", "0001", "PRINTSRV"}});
        w.rows(QStringLiteral("SchedulerService"), QStringLiteral("NextRun, RunEvery, MName, NewSchedule"),
               {{"2004-01-01 02:00:00", "#1", "PRINTSRV", "#0"}});
        w.rows(QStringLiteral("LastTimeWritten"), QStringLiteral("LastWritten, MName"),
               {{"2004-01-02 03:04:05", "PRINTSRV"}});
        w.run(QStringLiteral("Create Unique Index RI_MN_Uniq on RegInfo (MName)"));
        w.run(QStringLiteral("Create Unique Index SS_MN_Uniq on SchedulerService (MName)"));
        w.run(QStringLiteral("Create Unique Index LTW_MN_Uniq on LastTimeWritten (MName)"));
    } else {
        // Without a server column RegInfo can hold the same row twice and a third with another
        // key, and SchedulerService its one row twice.
        w.rows(QStringLiteral("RegInfo"), QStringLiteral("RegName, RegKey"),
               {{"Tallyvane", "0001"}, {"Tallyvane", "0001"}, {"Tallyvane", "0002"}});
        w.rows(QStringLiteral("SchedulerService"), QStringLiteral("NextRun, RunEvery"),
               {{"2004-01-01 02:00:00", "#1"}, {"2004-01-01 02:00:00", "#1"}});
        w.rows(QStringLiteral("LastTimeWritten"), QStringLiteral("LastWritten"), {{"2004-01-02 03:04:05"}});
    }

    // At 5.7 these two tables are neither made nor dropped, so the file has them only if the
    // template does. The insert does not name ATime, so from 5.3 on the column takes its default.
    if (r < 57) {
        w.table(QStringLiteral("TempTable1"),
                QStringLiteral("UID char(15) COLLATE NOCASE, PrintUser char(50) COLLATE NOCASE, GroupName char(48) "
                               "COLLATE NOCASE") +
                    (r >= 53 ? QStringLiteral(", ATime text DEFAULT '1899-12-30 00:00:00'") : QString()));
        w.rows(QStringLiteral("TempTable1"), QStringLiteral("UID, PrintUser, GroupName"), {{"J1", "alice", "Sales"}});
        w.table(QStringLiteral("TempTable2"), QStringLiteral("GroupName char(48) COLLATE NOCASE, UserName char(20) "
                                                             "COLLATE NOCASE"));
        w.rows(QStringLiteral("TempTable2"), QStringLiteral("GroupName, UserName"), {{"Sales", "alice"}});
    }

    // Below 5.3 there is no Upd table. The drop has no If Exists, so a template without Upd ends
    // in an error rather than passing unnoticed.
    if (r < 53)
        w.run(QStringLiteral("Drop Table Upd"));
    else
        w.run(QStringLiteral("Update Upd Set complete = %1").arg(r == 57 ? 13 : 10));

    // PrintCost is not rebuilt: these two rows join whatever the template holds. They bypass
    // quoted(), so the quote in Ann's Plotter is doubled by hand.
    w.run(QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, "
                         "PResolution, ClrsAvail, POrder) Values ('Front Desk', 0.05, -1, -9, -9, -9, -9, 0, 1)"));
    w.run(QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, "
                         "PResolution, ClrsAvail, POrder) Values ('Ann''s Plotter', 0.5, -1, -9, -9, -9, -9, 0, 1)"));
}

} // namespace

QString VersionName(OldVersion v) {
    switch (v) {
    case OldVersion::Below53Of5:
        return QStringLiteral("below 5.3 (5 columns)");
    case OldVersion::Below53Of7:
        return QStringLiteral("below 5.3 (7 columns)");
    case OldVersion::V53:
        return QStringLiteral("5.3");
    case OldVersion::V54:
        return QStringLiteral("5.4");
    case OldVersion::V55:
        return QStringLiteral("5.5");
    case OldVersion::V57:
        return QStringLiteral("5.7");
    }
    return QString();
}

QString LongGroupTail() {
    return QStringLiteral("Accounts Payable and Receivable Northwest D"); // 43 characters
}

// Starts from a fresh copy each time, so a call does not depend on what was at path before. The
// steps share one Writer, and the first that fails decides the text returned; an empty string
// means that COMMIT went through as well.
QString WriteOldVersion(const QString& templatePath, const QString& path, OldVersion version,
                        const FixtureOptions& options) {
    if (QString e = copyTemplate(templatePath, path); !e.isEmpty())
        return e;
    Writer w(path);
    w.run(QStringLiteral("BEGIN"));
    writeStartUp(w, version, options);
    writeGroups(w, version, options);
    writeOthers(w, version);
    seedJobs(w, options.jobs);
    w.run(QStringLiteral("COMMIT"));
    return w.error();
}

// Leaves all tables as the template has them and adds to StartUp without emptying it, so rows in
// the template would stay beside these. The version text is stored just as given, even when it is
// empty or no number.
QString WriteServerVersions(const QString& templatePath, const QString& path,
                            const QList<std::pair<QString, QString>>& rows) {
    if (QString e = copyTemplate(templatePath, path); !e.isEmpty())
        return e;
    Writer w(path);
    w.run(QStringLiteral("BEGIN"));
    for (const auto& [name, ver] : rows)
        w.run(
            QStringLiteral("Insert into StartUp (GroupSync, PrinterSync, Compress, StopPending, StopAck, BPPADefault, "
                           "BPPASwitch, SDateType, SDateNum, EDateNum, GType, Ver, Welcome, GMPopUp, PMPopUp, "
                           "DBMPopUp, DSPopUp, ErrNev, BKColor, MName) values ('0','0','0','0','0',65748,1,0,0,0,2,"
                           "%1,1,1,1,1,1,0,'12632256',%2)")
                .arg(quoted(ver), quoted(name)));
    w.run(QStringLiteral("COMMIT"));
    return w.error();
}

} // namespace tv::fixtures
