#pragma once
// The print server's jobs and queues, read from a CUPS scheduler: what the monitoring service records and the
// print-record collector stores. A reading goes by job id (CupsJobCursor): it follows the jobs that were open and
// asks for the ids it has not listed yet, so a list that moves loses no job and a long history costs nothing at
// rest.
#include "platform/CupsAnswers.h"
#include "platform/CupsJobCursor.h"
#include "platform/CupsReports.h"
#include "platform/CupsTransport.h"
#include "platform/RecentKeys.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tv {

// A job a reading passed over because it was shown to be unreadable by itself: the server named it (its id
// decoded from an answer of its few naming attributes), and its own answer was refused for its size or could not
// be decoded in two readings running; or it carries no time at all.
struct CupsPassedOver {
    QString why; // what was wrong with it
    int id = 0;
    QString identity; // its uuid, else its printer and creation time: with the id, what tells it from any other
    QString queue;
    int64_t finished = 0;
    bool known = false; // this process passed it over before
    bool fresh = false; // the reading knows by its id that it was never handed over (as CupsJob::fresh)
    // The same for the same job from reading to reading.
    QString key() const;
};

// What one reading of a print server's jobs found.
struct CupsReading {
    std::vector<CupsJob> jobs;                 // finished jobs to hand over, oldest first (by finish time, then id)
    std::vector<CupsPassedOver> passedOver;    // handed over without a record
    std::vector<std::pair<int, int>> gone;     // ranges of ids removed before they could be read (a purge, a deleted
                                               // printer, a history too short), rising: never one handed over
    std::vector<std::pair<int, int>> goneHeld; // followed jobs, held when last seen, that went: they never printed
    std::vector<std::pair<int, int>> goneOpen; // other followed jobs that went before they could be recorded
                                               // (waiting jobs purged, a deleted printer's queue, jobs that
                                               // printed and left the history), rising
    // Jobs printed again that went before a printing reported of them could be recorded, rising.
    std::vector<std::pair<int, int>> goneReprinted;
    int startedAgainAt = 0; // the newest job read before, which the server no longer holds as that job, with
                            // nothing to show that its numbering went on, or another job holds a job's id read
                            // before: the listing went back to readAgainFrom
    int readAgainFrom = 0;
    bool idsReused = false; // another job holds the id of one read before: the server numbers its jobs again
    bool more = false;      // the reading ended at its bound of requests; the next goes on from there
    // The listing stopped before an open job: the reading follows as many jobs as it may (CupsJobCursor::
    // kMostFollowed); the jobs from there on are read once some of those finished.
    bool followFull = false;
    // What the print server's reports of finished jobs showed (reprints, and what became of the subscription).
    CupsReportsSeen reports;
    CupsJobCursor cursor; // where the next reading goes on once every job here is handed over
    // The cursor once only the first `handed` jobs (in the order of jobs) are handed over and the caller's mark
    // stands at mark: the others are followed by their ids, so the next reading asks for them again whatever
    // order they finished in; one the mark holds back anyway is left. A job printed again stays one.
    CupsJobCursor cursorAfter(size_t handed, int64_t mark) const;
};

// How many jobs a reading asks for in one answer. A refusal for size, or an answer that did not come in time,
// shrinks it; readings that go through in time let it grow back, up to CupsLimits::pageJobs.
class CupsPageSize {
public:
    explicit CupsPageSize(const CupsLimits& limits);
    // What a reading begins with.
    int first() const { return start_; }
    void tooBig() { refused_ = true; }
    void late(int size);
    // An answer of size jobs came whole: it held jobs jobs in bytes bytes, after seconds. Gives the next size.
    int answered(int size, int jobs, qint64 bytes, double seconds);
    // The reading ended; what the next begins with follows from how it went.
    void readingDone(bool complete);

private:
    const CupsLimits limits_;
    const int most_;
    int start_, timely_; // timely_: the most jobs an answer has been trusted to bring in time
    // Of the reading under way.
    bool refused_ = false, late_ = false;
    int answers_ = 0, earned_ = 0;
    qint64 bytes_ = 0, jobs_ = 0;
    double slowest_ = 0;
};

class CupsServer {
public:
    explicit CupsServer(QString server = QString(), CupsLimits limits = {});
    virtual ~CupsServer();
    // Reads the jobs that changed since the cursor: the followed jobs that finished, and the ids not listed yet.
    // Finished jobs (completed, canceled, aborted) are handed to the caller, open ones are followed; a job shown to
    // be unreadable by itself is passed over and listed, and the jobs on either side of it are read. True when the
    // reading went through. False, with error() set, when it ended early: the server could not be asked, refused,
    // did not answer in time (the next reading asks for fewer jobs an answer), was interrupted (interrupted()),
    // listed its jobs otherwise than asked, sent answers that cannot be read for a job it cannot even name
    // (answersBroken()), or the reading took CupsLimits::kRequests requests (reading.more); what it read until then
    // is kept, and reading.cursor goes on from there.
    // mark is the caller's mark (CupsJobCursor::markFloor).
    virtual bool readFinishedJobs(CupsReading& reading, const CupsJobCursor& from, int64_t mark);
    // The same from where the last reading left its cursor, as if it had handed over every job.
    bool readFinishedJobs(CupsReading& reading) { return readFinishedJobs(reading, cursor_, 0); }
    // Every finished job the server holds, oldest first, each once, read from its first job; false, with no jobs,
    // unless the readings went through.
    bool finishedJobs(std::vector<CupsJob>& jobs);
    // The scheduler's own queues and classes (no client-side instances, no shared queues of other servers).
    virtual bool queues(std::vector<CupsQueue>& out);
    QString error() const { return error_; }
    QString server() const { return transport_.server(); }
    QString name() const { return transport_.name(); }

    // Asked while a request waits for the server (a few times a second) and between the requests of a reading;
    // true ends the request at once: it fails, and interrupted() holds until the next request. A request that
    // fails while it is true (a signal broke a wait) counts as interrupted too.
    void setInterruption(std::function<bool()> interrupt) { transport_.setInterruption(std::move(interrupt)); }
    bool interrupted() const { return interrupted_; }
    // The last reading failed because the server's answers cannot be read: a job it listed could not be named.
    bool answersBroken() const { return answersBroken_; }
    // The jobs the next reading asks for in its first answer.
    int pageJobs() const { return page_.first(); }
    // Reprints: a job printed again from the history keeps its id and shows in no listing as anything new, so the
    // readings also take the print server's reports of finished jobs, from a pull subscription of their own that
    // tag (at most 63 bytes) names, so that a later process finds it again; a job handed over before that finished
    // again is handed over once more (CupsJob::again). Off while the tag is empty. A tag that begins with family and
    // is not this one names the service's own subscription under another name (a machine renamed): when one is
    // made or taken up, those are cancelled, since nothing reads them any more.
    void takeReprints(const QString& tag, const QString& family = QString()) { reports_.setTag(tag, family); }

protected:
    QString error_;

private:
    class Reading;
    friend class Reading;
    class Requests;
    friend class Requests;
    class Handover;
    friend class Handover;
    CupsTransport transport_;
    CupsPageSize page_;
    CupsJobCursor cursor_;
    bool interrupted_ = false;
    bool answersBroken_ = false;
    int largestAnswer_ = 0; // the most jobs the server put in one listing's answer so far
    CupsReports reports_;
    // The jobs passed over so far (by CupsPassedOver::key), and the named jobs whose own answer the last reading
    // that reached them could not decode (passed over when the next cannot either). Bounded: the keys come from
    // the print server.
    RecentKeys passedOver_{4096};
    RecentKeys undecodable_{4096};
};

} // namespace tv
