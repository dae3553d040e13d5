#pragma once
// Carrying print jobs and settings from one plog.mdb into another, and what a move asks of the database it
// goes to: is it of an older format, and does the operator want to join the servers already reporting to it.
//
// Every copy of a move runs on one connection to the new plog.mdb inside one transaction that the caller commits
// before it stores the new location, or rolls back; so a move either carries everything or changes nothing in the
// new database. The old database, which other servers' services may be writing to, is never locked for long: its
// jobs are read in short runs and its settings in one short read before the transaction. When no other server
// reports to it (this server's service is stopped for the move), nobody writes it, and its jobs are read in one
// statement.
#include "platform/Db.h"
#include "platform/Prompts.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tv {

class AttachedReadOnly;

// True when the plog.mdb has no Upd table or its first complete is below 14. Other failures are reported
// ("FAS:14") and count as not older.
bool IsOlderDatabaseFormat(const QString& plogFile);

// The servers reporting to the plog.mdb (its RegInfo), asked whether to join them: Yes at once for an empty
// roster, nullopt after a reported failure to read it ("FAS:10").
std::optional<Answer> AskJoinServers(const QString& plogFile);

// Whether the Services table of the stat.mdb beside the old plog.mdb lists a server other than this one, whose
// service may write to the old database while this server moves away from it. A stat.mdb or table that cannot be
// read counts as yes.
bool OtherServerReports(const QString& oldPlogFile, const QString& machineName);

// What the operator asked to carry over.
struct MigrationRequest {
    QString oldFile;     // the old plog.mdb
    QString machineName; // this server; the first 99 characters are its MName
    bool sourceIsShared = false;
    bool copyJobs = false;     // the print jobs: MigratePrintJobs
    bool copySettings = false; // the settings: MigrateSettings
};

// The move's connection to the new plog.mdb.
class MigrationSession {
public:
    explicit MigrationSession(QString newFile);
    ~MigrationSession(); // rolls back what was not committed

    // Opens the new database for shared use. Throws db::Error when it cannot be opened or is no database.
    void open();

    // The copies the request asks for, inside one transaction left open for commit() or rollback():
    // MigratePrintJobs when it asks for the jobs, then MigrateSettings when it asks for the settings. Throws
    // db::Error after rolling back; failedTag() then names the step.
    void copy(const MigrationRequest& request);
    void commit();
    void rollback();
    // Closes the connection (after commit or rollback).
    void close();

    QString failedTag() const { return tag_; }
    // Memorized reports that were not carried over because a table cannot be named after them.
    QStringList skippedReports() const { return skipped_; }
    // Memorized reports that were not carried over because the new database holds a table of another kind under
    // their table's name.
    QStringList reportsBesideOtherTables() const { return besideOtherTables_; }
    // Settings tables that the old database does not have, so nothing of them was carried over.
    QStringList missingTables() const { return missing_; }

private:
    // The old database's print jobs, or this machine's printers' share of them when it is shared ("FAS:8").
    void MigratePrintJobs(const MigrationRequest& r);
    // The old database's price conditions (this machine's printers' when it is shared), groups, page-count values,
    // memorized reports with their tables, and this server's roster and settings rows ("FAS:9.15" to "FAS:9.35").
    // Its wait for PrintCost and its read of the old settings come before the transaction (copy()); the console
    // moves to the new database once the copies are committed (LocationChange::run).
    void MigrateSettings(const MigrationRequest& r);
    void copyReportTables();
    void ensureTable(const QString& table);
    void snapshotSettings(const QString& oldFile);
    bool sourceHas(const QString& table); // notes a missing one
    QStringList localPrinters();          // throws db::Error when the printers could not be listed
    void fillLocalPrinters();

    QString newFile_;
    std::unique_ptr<db::Connection> c_;
    // The old file attached for reading its jobs in one statement, until the transaction ends.
    std::unique_ptr<AttachedReadOnly> jobsSource_;
    bool snapshot_ = false;
    bool inTransaction_ = false;
    QString tag_;
    QStringList skipped_;
    QStringList besideOtherTables_;
    QStringList missing_;
    QStringList reportsBefore_; // the new database's report names before the copy, lower case
    bool printersListed_ = false;
};

// The message that names a memorized report not carried over for a table of another kind under its name.
QString ReportBesideOtherTableText(const QString& report);

// The message that names the settings tables a move found missing from the old database.
QString MissingTablesText(const QStringList& tables);

// Removes this server's RegInfo and StartUp rows from the old plog.mdb in one transaction; nothing else of it
// changes. Failures are reported ("FAS:13").
void RemoveServerFromOldDatabase(const QString& oldFile, const QString& machineName);

} // namespace tv
