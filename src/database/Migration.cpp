#include "database/Migration.h"
#include "core/DatabaseTables.h"
#include "core/MemorizedReportStore.h"
#include "core/ReusableCode.h"
#include "core/Schema.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "database/CrossDatabaseCopy.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

namespace tv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString RightTrimmed(QString s) {
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

std::unique_ptr<db::Connection> OpenFile(const QString& file, db::Mode mode) {
    auto c = std::make_unique<db::Connection>();
    c->open(file, mode);
    return c;
}

// The temporary list of this machine's printers that the copies of a shared database are limited to.
const QString kPrinters = QStringLiteral("temp.MigrationPrinters");
// The old database's settings tables, as they were when the move began.
const QString kSnapshot = QStringLiteral("snapshot");
// The old database, attached for its jobs.
const QString kJobsSource = QStringLiteral("oldjobs");

// A journal that a writer cut off left beside the old file has to be rolled back before the file can be read
// read-only; a connection that may write does so on opening, as the next start would.
void RollBackLeftJournal(const QString& file) {
    if (!QFileInfo::exists(file + QStringLiteral("-journal")))
        return;
    try {
        OpenFile(file, db::Mode::ShareDenyNone);
    } catch (const db::Error&) {
        // A folder this server cannot write, or a file held exclusively: the read that follows reports it.
    }
}

} // namespace

bool IsOlderDatabaseFormat(const QString& plogFile) {
    Trace t(QStringLiteral("FAS:14"));
    bool older = false;
    t.run([&] {
        auto c = OpenFile(plogFile, db::Mode::ShareDenyNone);
        if (!TableExistsInSchema(*c, QStringLiteral("main"), QStringLiteral("Upd"))) {
            older = true;
            return;
        }
        db::Recordset rs = c->query(QStringLiteral("select complete from Upd"));
        if (!rs.eof() && rs.getDouble(0) < 14)
            older = true;
    });
    return older;
}

std::optional<Answer> AskJoinServers(const QString& plogFile) {
    Trace t(QStringLiteral("FAS:10"));
    QStringList names;
    const bool read = t.run([&] {
        auto c = OpenFile(plogFile, db::Mode::ShareDenyNone);
        for (db::Recordset rs = c->query(QStringLiteral("select MName from regInfo order by MName COLLATE NOCASE"));
             !rs.eof(); rs.moveNext())
            names << RightTrimmed(rs.isNull(0) ? QString() : rs.getText(0));
    });
    if (!read)
        return std::nullopt;
    if (names.isEmpty())
        return Answer::Yes;
    const QString list = names.join(QStringLiteral(", "));
    QString text;
    if (names.size() > 1)
        text = Translate(196, QStringLiteral("Number of servers reporting to this Tallyvane Database:")) +
               QString::number(names.size()) + kCrLf + kCrLf +
               Translate(197, QStringLiteral("Current Tallyvane Servers Reporting to this Database:")) + kCrLf + list +
               kCrLf + kCrLf + Translate(198, QStringLiteral("Would you like to join these servers?"));
    else
        text = Translate(199, QStringLiteral("There is currently 1 server reporting to this Tallyvane Database.")) +
               kCrLf + kCrLf + Translate(200, QStringLiteral("Current Tallyvane Server Reporting to this Database:")) +
               kCrLf + list + kCrLf + kCrLf + Translate(201, QStringLiteral("Would you like to join this server?"));
    return prompts().message(text, Buttons::YesNo, Icon::None, QStringLiteral("Tallyvane"));
}

bool OtherServerReports(const QString& oldPlogFile, const QString& machineName) {
    const QString folder = DatabaseFolder(QFileInfo(oldPlogFile).absolutePath());
    const QString name = FileNameInFolder(folder, QStringLiteral("stat.mdb"));
    if (name.isEmpty())
        return true;
    // Read only: the old folder may be one this server cannot write, and nothing is made in it.
    sqlite3* stat = nullptr;
    const QByteArray uri = ReadOnlyFileUri(folder + name).toUtf8();
    int rc = sqlite3_open_v2(uri.constData(), &stat, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(stat, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        return true;
    sqlite3_busy_timeout(stat, 5000);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(stat,
                            "Select count(*) from Services where MName is null or rtrim(MName) <> rtrim(?1) collate "
                            "nocase",
                            -1, &st, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizing(st, sqlite3_finalize);
    if (rc != SQLITE_OK)
        return true;
    const QByteArray key = machineName.left(99).toUtf8();
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
    return sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int64(st, 0) > 0;
}

// --- the session ------------------------------------------------------------------------------------------------

MigrationSession::MigrationSession(QString newFile) : newFile_(std::move(newFile)) {}

MigrationSession::~MigrationSession() {
    try {
        rollback();
        close();
    } catch (const std::exception&) {
        // The connection goes with the session; an unfinished transaction goes with it.
    }
}

void MigrationSession::open() {
    if (c_ && c_->isOpen())
        return;
    c_ = OpenFile(newFile_, db::Mode::ShareDenyNone);
}

void MigrationSession::ensureTable(const QString& table) {
    if (TableExistsInSchema(*c_, QStringLiteral("main"), table))
        return;
    const QStringList statements = schema::CreatingStatements(table);
    if (statements.isEmpty())
        throw db::Error(db::E_NOTABLE, QStringLiteral("no such table: main.%1").arg(table));
    for (const QString& s : statements)
        c_->execute(s);
}

QStringList MigrationSession::localPrinters() {
    // Asked once for each of the two copies that need it, as each may be the only one running.
    QStringList printers{QString()};
    // A listing that failed is not a machine without printers: the move would leave this server's jobs behind.
    if (!GetLocalPrinters(printers, false))
        throw db::Error(5, Translate(295, QStringLiteral("Error Enumerating Printers")));
    if (printers.isEmpty() || printers.first().isEmpty())
        return {}; // no printer found: nothing of the shared database is this server's
    QStringList out;
    for (const QString& p : printers)
        out << p.left(50);
    return out;
}

void MigrationSession::fillLocalPrinters() {
    const QStringList printers = localPrinters();
    if (!printersListed_) {
        c_->execute(QStringLiteral("Create temp table if not exists MigrationPrinters (PrinterName char(50) COLLATE "
                                   "NOCASE)"));
        printersListed_ = true;
    }
    c_->execute(QStringLiteral("Delete from ") + kPrinters);
    db::Command add(*c_, QStringLiteral("Insert into ") + kPrinters + QStringLiteral(" (PrinterName) Values (?)"));
    for (const QString& p : printers) {
        add.bind(0, p);
        add.execute();
    }
}

void MigrationSession::snapshotSettings(const QString& oldFile) {
    // The settings are small; copied out of the old database in one short read, they are carried over inside the
    // move's transaction without keeping the old database locked for its writers until the commit.
    if (snapshot_) {
        c_->execute(QStringLiteral("DETACH ") + kSnapshot);
        snapshot_ = false;
    }
    c_->execute(QStringLiteral("ATTACH '' AS ") + kSnapshot); // a private file that goes with the connection
    snapshot_ = true;
    AttachedReadOnly old(*c_, oldFile);
    db::Transaction read(*c_);
    QStringList names, statements;
    for (db::Recordset rs = c_->query(QStringLiteral(
             "Select name, sql from old.sqlite_master where type = 'table' and (name like 'mmr%' or lower(name) in "
             "('printcost', 'customgroups', 'customrelation', 'globalgroups', 'relation', 'bppa', "
             "'memorizedreports', 'reginfo', 'startup'))"));
         !rs.eof(); rs.moveNext()) {
        names << rs.getText(0);
        statements << (rs.isNull(1) ? QString() : rs.getText(1));
    }
    const QString prefix = QStringLiteral("CREATE TABLE ");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString target = kSnapshot + QLatin1Char('.') + db::quoteIdentifier(names[i]);
        // The table as the old database defines it, so its columns compare as they do there.
        bool made = false;
        if (statements[i].startsWith(prefix, Qt::CaseInsensitive)) {
            try {
                c_->execute(prefix + kSnapshot + QLatin1Char('.') + statements[i].mid(prefix.size()));
                made = true;
            } catch (const db::Error&) {
                c_->errors().clear(); // a definition that cannot be reused: the columns alone follow
            }
        }
        if (!made)
            c_->execute(QStringLiteral("Create table ") + target + QStringLiteral(" as select * from old.") +
                        db::quoteIdentifier(names[i]) + QStringLiteral(" where 0"));
        c_->execute(QStringLiteral("Insert into ") + target + QStringLiteral(" select * from old.") +
                    db::quoteIdentifier(names[i]));
    }
    read.commit();
}

void MigrationSession::copy(const MigrationRequest& r) {
    tag_ = QStringLiteral("FAS:8");
    open();
    missing_.clear();
    jobsSource_.reset();
    RollBackLeftJournal(r.oldFile);

    if (r.copySettings) {
        // The service that would make PrintCost is stopped; another server's may still do it. The table is made
        // in the transaction when it has not come.
        tag_ = QStringLiteral("FAS:9.10");
        for (int attempt = 0; attempt < 19; ++attempt) {
            if (TableExistsInSchema(*c_, QStringLiteral("main"), QStringLiteral("PrintCost")))
                break;
            Pause(0.5f);
        }
        tag_ = QStringLiteral("FAS:9.15");
        snapshotSettings(r.oldFile);
    }

    // Nobody else writes to the old database: its jobs are read in one statement, which holds it until the commit.
    tag_ = QStringLiteral("FAS:8");
    if (r.copyJobs && !r.sourceIsShared && !OtherServerReports(r.oldFile, r.machineName))
        jobsSource_ = std::make_unique<AttachedReadOnly>(*c_, r.oldFile, kJobsSource);

    KeepWindowsPainted painted(*c_);
    // A copy that fails leaves nothing of the transaction behind.
    std::unique_ptr<MigrationSession, void (*)(MigrationSession*)> undo(this,
                                                                        [](MigrationSession* s) { s->rollback(); });
    c_->beginTransaction();
    inTransaction_ = true;
    if (r.copyJobs)
        MigratePrintJobs(r);
    if (r.copySettings)
        MigrateSettings(r);
    undo.release();
}

void MigrationSession::MigratePrintJobs(const MigrationRequest& r) {
    tag_ = QStringLiteral("FAS:8");
    RowsFromFile jobs;
    jobs.sourceFile = r.oldFile;
    jobs.table = QStringLiteral("PrintJobs");
    if (r.sourceIsShared) {
        jobs.onlyPrinters = localPrinters();
        if (jobs.onlyPrinters.isEmpty())
            return;
    }
    ensureTable(jobs.table);
    // A job that is already there (a move back to a database that kept its jobs) is not copied twice. Nothing
    // recorded in the old database (no table) copies nothing.
    if (jobsSource_)
        CopyRowsAtOnce(*c_, jobs, kJobsSource);
    else
        CopyRowsInChunks(*c_, jobs);
}

bool MigrationSession::sourceHas(const QString& table) {
    if (TableExistsInSchema(*c_, kSnapshot, table))
        return true;
    if (!missing_.contains(table))
        missing_ << table;
    return false;
}

void MigrationSession::MigrateSettings(const MigrationRequest& r) {
    tag_ = QStringLiteral("FAS:9.15");
    if (sourceHas(QStringLiteral("PrintCost"))) {
        ensureTable(QStringLiteral("PrintCost"));
        // The printers the new database has keep their conditions; pkid is numbered anew.
        QString where =
            QStringLiteral("not exists (select 1 from main.PrintCost t where t.PrinterName = s.PrinterName)");
        if (r.sourceIsShared) {
            fillLocalPrinters();
            where +=
                QStringLiteral(" and s.PrinterName in (select PrinterName from ") + kPrinters + QStringLiteral(")");
        }
        CopyRows(*c_, {QStringLiteral("PrintCost"), where, {}, {QStringLiteral("pkid")}}, kSnapshot);
    }

    tag_ = QStringLiteral("FAS:9.20");
    for (const char* table : {"CustomGroups", "CustomRelation", "GlobalGroups", "Relation"}) {
        const QString name = QString::fromLatin1(table);
        if (!sourceHas(name))
            continue;
        ensureTable(name);
        CopyRows(*c_, {name, {}, {}, {}}, kSnapshot);
    }
    if (sourceHas(QStringLiteral("BPPA"))) {
        // Page-count values have no unique key: a printer the new database has keeps its own.
        ensureTable(QStringLiteral("BPPA"));
        CopyRows(*c_,
                 {QStringLiteral("BPPA"),
                  QStringLiteral("not exists (select 1 from main.BPPA t where t.PrinterName = s.PrinterName)"),
                  {},
                  {}},
                 kSnapshot);
    }

    tag_ = QStringLiteral("FAS:9.25");
    if (sourceHas(QStringLiteral("MemorizedReports"))) {
        ensureTable(QStringLiteral("MemorizedReports"));
        reportsBefore_.clear();
        for (db::Recordset rs = c_->query(QStringLiteral("Select MemorizedReportName from main.MemorizedReports"));
             !rs.eof(); rs.moveNext())
            if (!rs.isNull(0))
                reportsBefore_ << RightTrimmed(rs.getText(0)).toLower();
        CopyRows(*c_, {QStringLiteral("MemorizedReports"), {}, {}, {}}, kSnapshot);
        copyReportTables();
    }

    tag_ = QStringLiteral("FAS:9.35");
    const QString key = r.machineName.left(99);
    for (const char* table : {"RegInfo", "StartUp"}) {
        const QString name = QString::fromLatin1(table);
        // Without the old table there is nothing to replace this server's row with: the new one stays.
        if (!sourceHas(name))
            continue;
        ensureTable(name);
        db::Command del(*c_, QStringLiteral("Delete from main.") + db::quoteIdentifier(name) +
                                 QStringLiteral(" where MName = ?"));
        del.bind(0, key);
        del.execute();
        // Columns by name: an upgraded StartUp orders them otherwise than a new one.
        CopyRows(*c_, {name, QStringLiteral("s.MName = ?"), {QVariant(key)}, {}}, kSnapshot);
    }
}

void MigrationSession::copyReportTables() {
    QStringList names;
    if (TableExistsInSchema(*c_, kSnapshot, QStringLiteral("MemorizedReports")))
        for (db::Recordset rs = c_->query(QStringLiteral("Select MemorizedReportName from ") + kSnapshot +
                                          QStringLiteral(".MemorizedReports order by rowid"));
             !rs.eof(); rs.moveNext())
            if (!rs.isNull(0))
                names << RightTrimmed(rs.getText(0));

    db::Command forget(*c_, QStringLiteral("Delete from main.MemorizedReports where MemorizedReportName = ?"));
    for (const QString& n : names) {
        const QString table = QStringLiteral("mmr") + n;
        const bool copiedNow = !reportsBefore_.contains(n.toLower());
        if (n.contains(QLatin1Char(']')) || n.contains(QLatin1Char('['))) {
            // No table can be named after it; a row carried over without its table would be a broken report.
            skipped_ << n;
            if (copiedNow) {
                forget.bind(0, n);
                forget.execute();
            }
            continue;
        }
        if (!TableExistsInSchema(*c_, kSnapshot, table)) {
            // The old database lost this report's table. A report the new database had before keeps its own.
            if (copiedNow) {
                forget.bind(0, n);
                forget.execute();
            }
            continue;
        }
        if (MemorizedReportStore(*c_, n).held() == MemorizedReportStore::Held::Other) {
            // A table of another kind holds the name here (a collected printer's jobs): it is not the report's to
            // drop, and a row without its table would be a broken report.
            besideOtherTables_ << n;
            if (copiedNow) {
                forget.bind(0, n);
                forget.execute();
            }
            continue;
        }
        c_->execute(QStringLiteral("Drop table if exists main.") + db::quoteIdentifier(table));
        c_->execute(schema::MemorizedReportTableDDL(n));
        CopyRows(*c_, {table, {}, {}, {}}, kSnapshot);
    }
}

void MigrationSession::commit() {
    if (!inTransaction_)
        return;
    c_->commit();
    inTransaction_ = false;
    jobsSource_.reset(); // the old file is let go with the transaction
}

void MigrationSession::rollback() {
    const bool open = inTransaction_ && c_ && c_->isOpen();
    inTransaction_ = false;
    if (open) {
        try {
            c_->rollback();
        } catch (const db::Error&) {
            // Closing the connection ends the transaction just the same, and nothing of it is kept.
            c_->errors().clear();
            c_->close();
        }
    }
    jobsSource_.reset();
}

void MigrationSession::close() {
    jobsSource_.reset();
    if (c_ && c_->isOpen()) {
        if (snapshot_) {
            try {
                c_->execute(QStringLiteral("DETACH ") + kSnapshot);
            } catch (const db::Error&) {
                // Closing the connection detaches it and removes its file just the same.
                c_->errors().clear();
            }
        }
        if (printersListed_) {
            try {
                c_->execute(QStringLiteral("Drop table if exists ") + kPrinters);
            } catch (const db::Error&) {
                // A temporary table goes with the connection anyway.
                c_->errors().clear();
            }
            printersListed_ = false;
        }
        c_->close();
    }
    snapshot_ = false;
    c_.reset();
}

QString ReportBesideOtherTableText(const QString& report) {
    return Translate(924, QStringLiteral("The memorized report '%1' was not carried over: the new database holds a "
                                         "table '%2' that is not a memorized report's, and it stays as it is."))
        .arg(report, QStringLiteral("mmr") + report);
}

QString MissingTablesText(const QStringList& tables) {
    return Translate(981, QStringLiteral("These tables are missing from the old database, so nothing of them was "
                                         "carried over; everything else was: %1"))
        .arg(tables.join(QStringLiteral(", ")));
}

void RemoveServerFromOldDatabase(const QString& oldFile, const QString& machineName) {
    Trace t(QStringLiteral("FAS:13"));
    t.run([&] {
        auto c = OpenFile(oldFile, db::Mode::ShareDenyNone);
        db::Transaction tx(*c);
        for (const char* table : {"RegInfo", "StartUp"}) {
            db::Command del(*c, QStringLiteral("Delete from ") + QString::fromLatin1(table) +
                                    QStringLiteral(" where MName = ?"));
            del.bind(0, machineName.left(99));
            del.execute();
        }
        tx.commit();
    });
}

} // namespace tv
