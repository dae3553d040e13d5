#include "core/DatabaseTables.h"
#include "core/Database.h"
#include "core/Hooks.h"
#include "core/MemorizedReportStore.h"
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "core/clsSQL.h"
#include "platform/Platform.h"

#include <vector>

namespace tv {

namespace {

const QString kPara = QStringLiteral("\r\n\r\n");

// This server's StartUp row could not be made because another program held the database; that is reported there,
// and the row's absence that follows is the same cause.
bool g_startUpRowLocked = false;

struct ConsoleTable {
    const char* name;
    const char* tag;
    bool groupTable; // a new one means the groups must be synchronised
};

// In the order they are checked; PrintCost only when asked for.
const ConsoleTable kTablesBeforePrintCost[] = {
    {"CustomGroups", "PDS:3.13", false}, {"CustomRelation", "PDS:3.20", false}, {"Relation", "PDS:3.26", true},
    {"GlobalGroups", "PDS:3.34", true},  {"SelectedGroups", "PDS:3.42", false}, {"MemorizedReports", "PDS:3.50", false},
};
const ConsoleTable kPrintCost = {"PrintCost", "PDS:3.58", false};
const ConsoleTable kWorkTables[] = {
    {"TempCRTable1", "PDS:3.100", false},
    {"TempCRTable2", "PDS:3.112", false},
    {"TempGRTable", "PDS:3.112", false},
};

// A StartUp table of an older layout: a column that the lookup or the default row needs is missing. Only
// then can dropping and recreating the table help; a locked, busy or read-only database must not lead there.
bool isSchemaMismatch(const db::Error& e) {
    return e.number == db::E_NOCOLUMN ||
           (e.number == db::E_SQL && e.description.contains(QLatin1String("no column named"), Qt::CaseInsensitive));
}

void OfferToDropStartUp(db::Connection& connection) {
    const QString question =
        QStringLiteral("There was an error checking the startup table.") + kPara +
        QStringLiteral("You will need to delete this table in order for it to be recreated.") + kPara +
        QStringLiteral("If you are unable to do this or are in need of instructions, please contact us at ") +
        SupportAddress() + QStringLiteral(".") + kPara +
        QStringLiteral("Would you like Tallyvane to delete this table for you now?");
    if (prompts().message(question, Buttons::YesNo, Icon::None, QStringLiteral("Startup Table Check Failed")) !=
        Answer::Yes)
        return;
    const QString drop = QStringLiteral("Drop table startup");
    try {
        connection.execute(drop);
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("PDS:3.145command:") + drop, e);
    }
    prompts().message(QStringLiteral("Tallyvane will now close down.") + kPara +
                          QStringLiteral("Please restart Tallyvane afterwards."),
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane closing"));
    platform().programEnd->end(0);
}

struct DefaultReport {
    const char* name;
    std::vector<int> options;
};

// A range from one day ago to today over every user and this machine's printers.
const DefaultReport kDefaultReports[] = {
    {"Last 2 Days - Printer Utilization", {7, 11, 56, 57, 61, 99}},
    {"Last 2 Days - Who Uses Which Printers", {3, 56, 57, 61, 99}},
};

template <class F> void ignoringErrors(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

QString deleteReportRow(const QString& name) {
    return QStringLiteral("delete from [MemorizedReports] where MemorizedReportName = '") + EscapeQuotes(name) +
           QStringLiteral("'");
}

void RemoveDefaultReports(db::Connection& c) {
    for (const auto& r : kDefaultReports)
        ignoringErrors([&] { MemorizedReportStore(c, QString::fromUtf8(r.name)).dropTable(); });
    for (const auto& r : kDefaultReports)
        ignoringErrors([&] { c.execute(deleteReportRow(QString::fromUtf8(r.name))); });
}

} // namespace

void CreateDatabaseTables(db::Connection& connection, bool createPrintCost) {
    Trace t(QStringLiteral("PDS:3"));
    // A failing statement is reported with the phase's tag and its text; the next statement runs.
    auto fail = [&](const QString& sql, const ErrInfo& e) {
        HandleError(t.tag() + QStringLiteral("command:") + sql, e);
    };
    // Another program holding the database refuses every write alike: the first refusal is reported and the
    // writes after it are not tried (each would wait out the busy timeout to say the same).
    bool locked = false;
    auto exec = [&](const QString& sql) {
        if (locked)
            return false;
        try {
            connection.execute(sql);
            return true;
        } catch (const db::Error& e) {
            fail(sql, errInfo(e));
            locked = db::isLocked(e);
        } catch (const std::exception& e) {
            fail(sql, errInfo(e));
        }
        return false;
    };

    // A dead connection would fail every statement below and soon end the program; report it once.
    if (!connection.isOpen()) {
        HandleError(t.tag(), db::Error(db::E_CLOSED, QStringLiteral("Operation is not allowed when the object is "
                                                                    "closed.")));
        return;
    }
    // The tables are looked up on a connection of their own to the same file as the one handed in.
    clsSQL sql;
    sql.CreateConnection(QString(), connection.dataSource(), QString(), QString(), QString(), QStringLiteral("Access"));
    if (!sql.Connection() || !sql.Connection()->isOpen())
        return; // reported by the class

    bool groupsNew = false;
    auto createIfMissing = [&](const ConsoleTable& table) {
        t.set(QString::fromLatin1(table.tag));
        const QString name = QString::fromLatin1(table.name);
        if (sql.SQLCheckTable(name))
            return;
        bool created = true;
        for (const QString& s : schema::CreatingStatements(name))
            created = exec(s) && created;
        if (created && table.groupTable)
            groupsNew = true;
    };
    for (const auto& table : kTablesBeforePrintCost)
        createIfMissing(table);
    if (createPrintCost)
        createIfMissing(kPrintCost);
    t.set(QStringLiteral("PDS:3.70"));
    for (const auto& table : kWorkTables)
        createIfMissing(table);

    // The roster of the servers sharing this database.
    t.set(QStringLiteral("PDS:3.125"));
    const QString rosterRow =
        QStringLiteral("Insert into RegInfo (MName) values ('") + MachineKey() + QStringLiteral("')");
    if (!sql.SQLCheckTable(QStringLiteral("RegInfo"))) {
        if (exec(schema::TableDDL(QStringLiteral("RegInfo"))))
            exec(rosterRow);
    } else {
        const QString lookup =
            QStringLiteral("Select * from RegInfo where MName ='") + MachineKey() + QStringLiteral("'");
        bool missing = false;
        try {
            missing = connection.query(lookup).eof();
        } catch (const db::Error& e) {
            fail(lookup, errInfo(e));
        }
        if (missing)
            exec(rosterRow);
    }

    // This server's settings row.
    t.set(QStringLiteral("PDS:3.145"));
    const QString defaultRow =
        QStringLiteral("Insert into StartUp (GroupSync, PrinterSync, Compress, StopPending, StopAck, BPPADefault, "
                       "BPPASwitch, SDateType, SDateNum, EDateNum, GType, Ver, Welcome, GMPopUp, PMPopUp, DBMPopUp, "
                       "DSPopUp, ErrNev, BKColor, MName) values ('0','0','0','0','0',65748,1,0,0,0,2,'5.72',1,1,1,"
                       "1,1,0,'12632256','") +
        MachineKey() + QStringLiteral("')");
    const bool startUpExists = sql.SQLCheckTable(QStringLiteral("StartUp"));
    QString statement;
    g_startUpRowLocked = locked;
    if (!locked) {
        try {
            if (!startUpExists) {
                statement = schema::TableDDL(QStringLiteral("StartUp"));
                connection.execute(statement);
                statement = defaultRow;
                connection.execute(statement);
            } else {
                statement = QStringLiteral("Select * from StartUp where MName ='") + MachineKey() + QStringLiteral("'");
                bool missing = connection.query(statement).eof();
                if (missing) {
                    statement = defaultRow;
                    connection.execute(statement);
                }
            }
        } catch (const db::Error& e) {
            fail(statement, errInfo(e));
            g_startUpRowLocked = db::isLocked(e);
            if (isSchemaMismatch(e)) {
                OfferToDropStartUp(connection);
                return;
            }
            // Anything else (locked, busy, read-only) is reported as it is; the table and its rows stay.
        } catch (const std::exception& e) {
            fail(statement, errInfo(e));
        }
    }

    t.set(QStringLiteral("PDS:3.187"));
    OpenStatDatabase();

    t.set(QStringLiteral("PDS:3.191"));
    if (groupsNew)
        t.run([&] { SyncGroups(connection); });

    t.set(QStringLiteral("PDS:3E"));
    sql.CloseConnection();
}

bool StartUpRowWriteLocked() {
    return g_startUpRowLocked;
}

void CreateDefaultMemorizedReports() {
    QStringList printers;
    GetLocalPrinters(printers, true);
    const bool open = MainConnection && MainConnection->isOpen();
    if (printers.isEmpty()) {
        if (open)
            RemoveDefaultReports(*MainConnection);
        return;
    }
    if (!open)
        return;
    db::Connection& c = *MainConnection;
    try {
        // One transaction: a failure leaves neither report half-written.
        db::Transaction tx(c);
        for (const auto& r : kDefaultReports) {
            const QString name = QString::fromUtf8(r.name);
            MemorizedReportStore store(c, name);
            ignoringErrors([&] { store.dropTable(); });
            ignoringErrors([&] { c.execute(deleteReportRow(name)); });
            c.execute(QStringLiteral("Insert into [MemorizedReports] (MemorizedReportName, SDateType, SDateNum, "
                                     "EDateNum) values ('") +
                      EscapeQuotes(name) + QStringLiteral("',6,1,0)"));
            store.createTable();
            store.addReportTypeAndGroup(2, QStringLiteral("<Special> Everyone"));
            for (int code : r.options)
                store.addOption(code);
            for (const QString& p : printers)
                store.addPrinter(p);
        }
        tx.commit();
    } catch (const std::exception&) {
        RemoveDefaultReports(c);
    }
}

bool GetLocalPrinters(QStringList& names, bool quiet) {
    Trace t(QStringLiteral("MPA:1"));
    bool listed = false;
    t.run([&] {
        PrinterSpooler* spooler = platform().spooler.get();
        if (!spooler)
            throw db::noObjectError();
        QStringList found;
        if (!spooler->enumPrinters(found)) {
            prompts().message(Translate(295, QStringLiteral("Error Enumerating Printers")), Buttons::Ok, Icon::Critical,
                              QStringLiteral("Tallyvane") + QStringLiteral(" Printer Enumeration"));
            return;
        }
        listed = true;
        if (!found.isEmpty()) {
            names = found;
            return;
        }
        if (!quiet)
            prompts().message(
                Translate(296, QStringLiteral("Tallyvane was unable to locate any local printers.")) +
                    QStringLiteral("\r\n") +
                    Translate(297, QStringLiteral("If you have installed on the Print Server, please verify that the "
                                                  "shared printers are available.")) +
                    kPara +
                    Translate(298, QStringLiteral("* Tallyvane 5 was designed to run on a Print Server; however, if "
                                                  "you decide not to install on your Print Server, Tallyvane 5 will "
                                                  "still function, but you will need to manually create each "
                                                  "printer, as well as, manually poll for print activity.")),
                Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
    });
    return listed;
}

} // namespace tv
