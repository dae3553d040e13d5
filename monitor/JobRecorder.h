#pragma once
// Writes the print server's finished jobs into plog.mdb's PrintJobs: one row per job of a monitored printer,
// each column coded as the templates' tables code it, in bounded transactions, never twice.
#include "PrintingCharge.h"
#include "RowKeys.h"
#include "platform/Clock.h"
#include "platform/CupsJobs.h"
#include "platform/Db.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tv::monitor {

// The template's codes (ColorKinds, PaperKinds, PaperSources) and Res (x times y dots per inch) of a job, with
// the queue's defaults for what the job does not say; 0 where nothing is known.
int ColorCode(const CupsJob& job, const CupsQueue* queue);
int PaperCode(const CupsJob& job, const CupsQueue* queue);
int SourceCode(const CupsJob& job, const CupsQueue* queue);
int64_t ResolutionValue(const CupsJob& job, const CupsQueue* queue);

// How long a batch may hold plog.mdb's write lock before it commits. Every durable commit costs 15 to 40 ms on a
// slow disk and rewrites the index pages the batch touched, so a catch-up of many jobs takes few commits; a tenth of
// a second is still nothing against the console's 5-second busy wait. And at most this many jobs a batch, whatever
// the clock says.
constexpr qint64 kBatchHoldMs = 100;
constexpr int kBatchJobs = 25000;

// How far a job may be dated ahead of this machine's clock before the log says that the print server's clock ran
// ahead. A job dated ahead at all does not move the mark: it must not hide the jobs that finish after it.
constexpr int64_t kAheadSeconds = 60;

struct BatchLimits {
    qint64 holdMs = kBatchHoldMs; // read on the recorder's clock after each job
    int jobs = kBatchJobs;
};

class JobRecorder {
public:
    // The clock bounds the batches; without one, the real clock.
    explicit JobRecorder(db::Connection& plog, Clock* clock = nullptr);
    ~JobRecorder();

    // Reads the printers of PrintCost, their bytes per page and this server's approximation switch. With
    // settingsToo false (a retrieval while it runs) only the printers are read again: the page settings of the
    // printers it knew and the switch stay as read at the start, since they take effect at a restart; a printer
    // new to it takes its BPPA figure.
    void loadPrinters(const QString& machineKey, bool settingsToo = true);
    void setQueues(const std::vector<CupsQueue>& queues);
    // The windows (oldest first, on the print server's clock) in which the print server was stopped abruptly, or
    // may have been: a count read after one may lack what printings near it added.
    void setCountLosses(std::vector<CupsCountLoss> losses);

    // A job the database refused by itself (a constraint or a trigger of the site's), passed over.
    struct Refused {
        int job = 0;
        QString queue;
        int64_t finished = 0;
        QString reason;
    };
    struct Pass {
        int64_t mark = 0;     // the mark after the last committed batch
        int written = 0;      // rows inserted
        int skipped = 0;      // jobs passed over for good (not monitored, not printed, known already, refused)
        bool busy = false;    // a batch was rolled back because the database was busy
        QString unknownQueue; // the pass stopped before a job of a queue that PrintCost does not know
        int withheldJob = 0;  // the pass stopped before this job, whose owner the server withheld
        std::vector<Refused> refused;
        // The jobs dated more than kAheadSeconds ahead of the clock (at most kAheadListed of them).
        struct Ahead {
            int job = 0;
            QString queue;
            int64_t at = 0; // when it says it finished (UTC seconds)
        };
        std::vector<Ahead> ahead;
        // Later printings of jobs recorded before (reprints), each with the pages it added and by which rule; and
        // the completed ones charged nothing, with why.
        struct Printing {
            int job = 0;
            QString queue;
            int64_t at = 0; // when it finished (UTC seconds)
            int64_t pages = 0;
            ChargeWhy why = ChargeWhy::Grew;
            // The window of the print server's clock (UTC seconds) in which a stop took back what it counted, or may
            // have, where the charge rests on one or one may explain it.
            std::optional<CupsCountLoss> window;
        };
        std::vector<Printing> printings;
        size_t handled = 0; // the jobs, from the first, that are handed over for good (committed, or passed over)
        // The report numbers of first printings kept in memory ran over and were forgotten (kFirstReportsKept).
        bool firstReportsForgotten = false;
        // So were the rows written without a count (kFirstReportsKept).
        bool approximatedForgotten = false;
    };
    static constexpr size_t kAheadListed = 100;
    // This machine's clock (UTC seconds): the latest a mark can be.
    int64_t markLimit();
    // Records the jobs (oldest first) that are fresh (CupsJob::fresh) or finished at or after mark (a mark beyond
    // markLimit() counts as none). A job whose row is stored already is not written again, unless it finished
    // since (it was printed again): that printing gets a row of its own with the pages ChargePrinting gives it,
    // under a key of its own (one taken from a report carries the report's number). A job dated beyond
    // markLimit(), or beyond upTo, is recorded but leaves the mark where it was; the mark never moves back. A job of an
    // unknown queue stops the pass when stopAtUnknown (the caller retrieves the printers and calls again), else it is
    // passed over. A job whose row the database refuses by itself is passed over and listed. A batch commits once it
    // has held the write lock for limits.holdMs or handled limits.jobs jobs; committed(mark) is called after each
    // commit. Busy: that batch is rolled back and the pass ends with the mark of the last commit. Other errors are
    // thrown.
    Pass record(std::span<const CupsJob> jobs, int64_t mark, bool stopAtUnknown,
                const std::function<void(int64_t)>& committed, const BatchLimits& limits = {},
                int64_t upTo = INT64_MAX);
    // Batches of a fixed number of jobs, however long they take.
    Pass record(std::span<const CupsJob> jobs, int64_t mark, bool stopAtUnknown,
                const std::function<void(int64_t)>& committed, int batchJobs);

private:
    struct Printer {
        QString name; // as PrintCost spells it
        bool monitored = true;
        std::optional<double> bytesPerPage;
    };
    const Printer* printerOf(const QString& queue) const;
    // What the rows of a queue need, found once per pass.
    struct Target {
        const Printer* printer = nullptr;
        const CupsQueue* queue = nullptr;
        QByteArray printerName; // UTF-8
    };
    const Target& targetOf(const QString& queue);
    // False when those kept ran over and were forgotten first.
    bool rememberFirstReport(uint64_t jobKey, int sequence);
    bool rememberApproximated(uint64_t rowKey);

public:
    static constexpr qsizetype kFirstReportsKept = 1 << 16;

private:
    db::Connection& plog_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    QHash<QString, Printer> printers_; // by lower-case name
    QHash<QString, CupsQueue> queues_; // by lower-case name
    QHash<QString, Target> targets_;   // by the queue as the jobs name it; emptied when printers or queues change
    bool approximate_ = true;
    std::vector<CupsCountLoss> losses_;
    // The report numbers of the first printings written from a report (a job's first row keeps the job's key):
    // a second printing in that second, on a printer whose count does not grow, is told apart by its report.
    QHash<uint64_t, int> firstReports_;
    // The keys of the rows written with an approximation, the print server having given no count: the job's count
    // never held their pages.
    QSet<uint64_t> approximated_;
};

} // namespace tv::monitor
