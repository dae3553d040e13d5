#pragma once
// One reading of the print server's finished jobs and their recording into PrintJobs, from where the service's row
// says the last one stood: the mark and the cursor in; the log's lines, and the mark and the cursor the next
// reading goes on from, out. The service runs it at every reading of the print server.
#include "JobRecorder.h"
#include "platform/CupsJobs.h"
#include "platform/RecentKeys.h"

#include <QHash>
#include <QString>
#include <functional>

namespace tv::monitor {

enum class LogLevel { Error, Warning, Info };

// A UTC instant as the log shows it.
QString UtcText(int64_t utcSeconds);

class JobIntake {
public:
    struct Hooks {
        std::function<void(LogLevel, const QString&)> log;
        // The mark and the cursor written into the service's row (the mark after each commit of the recorder).
        std::function<void(int64_t)> writeMark;
        std::function<void(const QString&)> writeCursor;
        // Whether a stop (of the process, or the console's request) came while the print server was asked.
        std::function<bool()> stopWanted;
        // Adds the print server's printers to PrintCost (a job came on a queue it does not know); false when they
        // could not be listed or added, or a stop came meanwhile.
        std::function<bool()> retrievePrinters;
    };
    JobIntake(CupsServer& server, Hooks hooks);

    // Reads the jobs that finished since the row's mark and cursor, and records them with recorder. mayRetrieve: a
    // job on a queue PrintCost does not know yet first has the printers retrieved (printers are collected, not
    // added by hand).
    void run(JobRecorder& recorder, int64_t mark, const QString& cursor, bool mayRetrieve);
    // What the last reading found, and whether it went through.
    const CupsReading& reading() const { return found_; }
    bool complete() const { return complete_; }

private:
    // What the log says of a reading, and of a pass of the recorder.
    void noteReading(const CupsReading& found, bool complete, const CupsJobCursor& from, int64_t mark);
    void notePassedOver(const CupsReading& found, int64_t mark);
    void notePass(const JobRecorder::Pass& pass);
    void logOnce(LogLevel level, const QString& kind, const QString& text);

    CupsServer& server_;
    Hooks hooks_;
    CupsReading found_;
    bool complete_ = false;
    QHash<QString, QString> lastSaid_; // the last line logged of each kind that is said once while it lasts
    RecentKeys mentioned_{4096};       // the jobs and ranges the log named (refused, dated ahead, removed)
    int numbering_ = 0;          // the print server's numberings of its jobs seen: a job removed is named once in each
    std::vector<int> namedGone_; // the followed jobs named removed in this numbering, rising
    bool namedGoneFull_ = false, namedGoneFullSaid_ = false;
    int64_t warnedMark_ = -1;    // the mark whose missing history was reported
    bool answersBroken_ = false; // the log said that the print server's answers cannot be read
};

} // namespace tv::monitor
