#pragma once
// The work of spoolward, the monitoring service: it keeps its row in stat.mdb's Services
// table, reports its start through Shutdown (1 initializing, 0 starting, -1 complete), holds the shared lock on
// plog.mdb while it works, answers the console's stop and start requests, retrieves printers on request and
// compresses plog.mdb on the schedule the console leaves in its row, and records the print server's finished
// jobs into PrintJobs while it holds plog.mdb.
#include "JobIntake.h"
#include "JobRecorder.h"
#include "platform/CupsJobs.h"
#include "platform/Db.h"
#include "platform/RecentKeys.h"
#include "platform/System.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace tv::monitor {

struct Options {
    QString dbFolder;          // the database folder, ending in '/'
    QString machine;           // this server's name; its first 99 characters key the row
    QString readyFile;         // written with the pid once the service is up (the service manager reads it)
    QString printersFile;      // printer names, one a line, in place of the print spooler
    double poll = 1.0;         // seconds between two looks at the row
    double startDelay = 1.0;   // seconds spent in each of the phases "initializing" and "starting"
    double ackDelay = 0.0;     // seconds before a stop request, or a start request while released, is answered
    double retryDelay = 60.0;  // seconds before a failed compression is tried again
    double jobInterval = 10.0; // seconds between two readings of the print server's finished jobs
    bool silent = false;       // never answers stop and start requests
};

// The days between two compressions from the row's CFreq: whole days from 1 to 2000; Null or anything that is
// not a number gives 1.
int CompressionIntervalDays(const QVariant& freq);

// Printer names read from a file, one a line; blank lines are skipped. Read again at every retrieval.
class FilePrinterSpooler : public PrinterSpooler {
public:
    explicit FilePrinterSpooler(QString path) : path_(std::move(path)) {}
    bool enumPrinters(QStringList& names) override;
    QString failure() const override { return failure_; }

private:
    QString path_;
    QString failure_;
};

// The print server's own queues and classes, names cut to what PrintCost holds.
class CupsQueueSpooler : public PrinterSpooler {
public:
    explicit CupsQueueSpooler(CupsServer& server) : server_(server) {}
    bool enumPrinters(QStringList& names) override;
    QString failure() const override { return server_.error(); }

private:
    CupsServer& server_;
};

class Monitor {
public:
    using Level = LogLevel;
    using Log = std::function<void(Level, const QString&)>;

    // stopRequested is asked between steps and during waits, also while a request to the print server waits for
    // its answer; once true, run() releases everything and returns. Jobs are recorded from server; without one
    // (printers from a file) none are.
    Monitor(Options options, PrinterSpooler& spooler, Log log, std::function<bool()> stopRequested,
            CupsServer* server = nullptr);
    ~Monitor();

    int run();

private:
    bool wait(double seconds);
    // Whether a request to the print server is to end now: a stop of the process, or a stop request of the
    // console in the row (looked at twice a second at most). Once true it stays so until the next look at the row.
    bool interruptWanted();
    bool openStat();
    void closeStat();
    void ensureServicesTable();
    void ensureRow();
    void setShutdown(int value);
    struct Row {
        bool startRequested = false; // StartPending 1 with StartAck not yet 1
        bool stopRequested = false;
        int flags = 0; // RefreshPrinters
        QVariant compress, freq, backup;
        int64_t jobMark = 0; // UTC seconds of the newest finished job handed over; 0 none yet
        QString jobCursor;   // where the reading of the print server's jobs goes on (CupsJobCursor::text)
    };
    bool readRow(Row& row);
    bool acknowledge(const QString& column);
    bool startSequence();
    void cycle();
    bool takeUp();
    void release();
    // Creates the tables of plog.mdb the service writes or reads when they are missing, with the template's rows.
    void ensureServiceTables();
    // Reads PrintCost and the queues' defaults again; BPPA and this server's approximation switch only with
    // settingsToo (at a take-up).
    void loadPrinters(bool settingsToo);
    void recordJobs(const Row& row);
    void writeJobMark(int64_t mark);
    void writeJobCursor(const QString& cursor);
    // Adds the spooler's printers missing from PrintCost; false when they could not be listed or added.
    bool retrievePrinters();
    // Gives every printer of PrintCost without a BPPA row one with this server's default.
    void addBytesPerPageRows();
    void clearRetrievalRequest();
    void compressIfDue(const QVariant& compress, const QVariant& freq, const QVariant& backup);
    bool compress(bool backup);
    void writeReady();
    void removeReady();
    // Runs f; a database error is logged (once while it repeats) and false returned.
    template <class F> bool attempt(const QString& what, F&& f);

    Options o_;
    QString key_; // the row's MName
    PrinterSpooler& spooler_;
    Log log_;
    std::function<bool()> stopRequested_;
    std::unique_ptr<db::Connection> stat_, plog_;
    bool tableChecked_ = false;
    bool started_ = false;
    bool wanted_ = true; // the databases are to be held (no stop request since the last start request)
    QDateTime nextDaily_;
    QDateTime nextCompressTry_;
    int compressFailures_ = 0;
    QHash<QString, QString> lastErrors_; // the last error logged for each kind of step
    CupsServer* server_ = nullptr;
    std::unique_ptr<JobRecorder> recorder_;
    std::unique_ptr<JobIntake> intake_;
    QDateTime nextJobs_;
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point nextStopLook_{};
};

} // namespace tv::monitor
