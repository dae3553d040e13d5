#pragma once
// Writes the print server's finished jobs into plog.mdb's PrintJobs: one row per job of a monitored printer,
// each column coded as the templates' tables code it, in bounded transactions, never twice.
#include "platform/Clock.h"
#include "platform/CupsJobs.h"
#include "platform/Db.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tv::monitor {

// The key a job is known by in PrintJobs.UID: the first 15 hex digits of its uuid, upper case; without a uuid,
// those of a digest of its printer, id and creation time.
QString JobUid(const CupsJob& job);
// The key of a later printing of that job (a reprint), finished at localSeconds: the job's first 9 digits, so that
// its printings are found together, then 6 of a digest of the job and the time. salt picks another when two
// printings of one job would share one.
QString PrintingUid(const QString& jobUid, int64_t localSeconds, int salt = 0);

// The template's codes (ColorKinds, PaperKinds, PaperSources) and Res (x times y dots per inch) of a job, with
// the queue's defaults for what the job does not say; 0 where nothing is known.
int ColorCode(const CupsJob& job, const CupsQueue* queue);
int PaperCode(const CupsJob& job, const CupsQueue* queue);
int SourceCode(const CupsJob& job, const CupsQueue* queue);
int64_t ResolutionValue(const CupsJob& job, const CupsQueue* queue);

// Local date and time text ("yyyy-MM-dd HH:mm:ss") and local seconds since 1970 of a UTC instant.
struct LocalStamp {
    QString text;
    int64_t seconds = 0;
};
LocalStamp LocalStampOf(int64_t utcSeconds);

// How long a batch may hold plog.mdb's write lock before it commits. Every durable commit costs 15 to 40 ms on a
// slow disk and rewrites the index pages the batch touched, so a catch-up of many jobs takes few commits; a tenth of
// a second is still nothing against the console's 5-second busy wait. And at most this many jobs a batch, whatever
// the clock says.
constexpr qint64 kBatchHoldMs = 100;
constexpr int kBatchJobs = 25000;

// How far a job may be dated ahead of this machine's clock before the log says that the print server's clock ran
// ahead. A job dated ahead at all does not move the mark: it must not hide the jobs that finish after it.
constexpr int64_t kAheadSeconds = 60;

// A print server saves a job's page count this long after it changed: one killed loses what it counted since.
constexpr int64_t kUnsavedSeconds = 30;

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
        // Later printings of jobs recorded before (reprints), each with the pages it added.
        struct Printing {
            int job = 0;
            QString queue;
            int64_t at = 0; // when it finished (UTC seconds)
            int64_t pages = 0;
            // The job's count did not grow past its rows: charged by the rule for a count a printer's total set or a
            // kill took back, pages 0 where that charges nothing.
            bool countSet = false;
        };
        std::vector<Printing> printings;
        size_t handled = 0; // the jobs, from the first, that are handed over for good (committed, or passed over)
    };
    static constexpr size_t kAheadListed = 100;
    // This machine's clock (UTC seconds): the latest a mark can be.
    int64_t markLimit();
    // Records the jobs (oldest first) that are fresh (CupsJob::fresh) or finished at or after mark (a mark beyond
    // markLimit() counts as none). A job whose row is stored already is not written again, unless it finished
    // since (it was printed again): that printing gets a row of its own with the pages it added. A job dated beyond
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

    db::Connection& plog_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    QHash<QString, Printer> printers_; // by lower-case name
    QHash<QString, CupsQueue> queues_; // by lower-case name
    QHash<QString, Target> targets_;   // by the queue as the jobs name it; emptied when printers or queues change
    bool approximate_ = true;
};

} // namespace tv::monitor
