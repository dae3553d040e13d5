#pragma once
// The print server's finished jobs and its queues, read through IPP from a CUPS scheduler: what the monitoring
// service records and the print-record collector stores. Attributes are always asked for by name, since a
// scheduler answers "all" with a reduced set for finished jobs.
#include <QByteArray>
#include <QSet>
#include <QString>
#include "platform/RecentKeys.h"
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace tv {

struct CupsJob {
    int id = 0;
    int state = 0; // 7 canceled, 8 aborted, 9 completed
    QString uuid;  // job-uuid as sent ("urn:uuid:…"), empty when missing
    QString name;
    QString user;
    bool userKnown = false; // false when the server withheld the owner (sent no name at all); an empty name is known
    int listed = 0;         // where the server listed it in the reading that found it (1 the first); beside
                            // userKnown, in room the struct has anyway: a reading holds every job at once
    QString printerUri;
    QString queue;                                      // the queue or class name from printerUri, %-decoded
    int64_t created = 0, processing = 0, completed = 0; // UTC seconds; 0 when not sent
    int64_t impressions = -1;                           // job-impressions-completed; -1 when not sent
    int64_t sheets = -1;                                // job-media-sheets-completed
    int64_t kOctets = 0;
    int copies = 1;
    int numberUp = 1;
    QString sides;
    QString colorMode;                   // print-color-mode
    QString colorModel;                  // ColorModel (a driver option)
    QString media;                       // media keyword, or the media-size-name of media-col
    int mediaWidth = 0, mediaLength = 0; // media-col/media-size in hundredths of a millimetre; 0 when not sent
    QString mediaSource;                 // media-source, or that of media-col
    int xDpi = 0, yDpi = 0;              // printer-resolution in dots per inch; 0 when not sent

    // When the job ended: completed, else processing, else created.
    int64_t finished() const { return completed > 0 ? completed : processing > 0 ? processing : created; }
};

// A queue's defaults, for the columns a job does not carry itself.
struct CupsQueue {
    QString name;
    bool isClass = false;
    QString colorModeDefault;
    bool colorSupported = false;
    QString mediaDefault;
    QString mediaSourceDefault;
    int xDpi = 0, yDpi = 0;
};

// How long a request may wait for a print server, and how much of an answer it takes. The answers are outside
// input: a slow or oversized one must not hold the service or its memory.
struct CupsLimits {
    double connectSeconds = 5;     // to reach the server at all
    double readSeconds = 30;       // a request ends as timed out when nothing came for this long (a busy server
                                   // may take a while before its answer begins)
    double answerSeconds = 120;    // or when its answer took this long as a whole
    qint64 answerBytes = 16 << 20; // a longer answer is refused whole
    int pageJobs = 500;            // the most jobs asked for in one answer
    // The most requests one reading makes, whatever the server answers: a reading that would need more ends
    // with the jobs it read, and the next one goes on.
    static constexpr int kRequests = 40;
};

// A job a reading passed over because it was shown to be unreadable by itself: the server named it (its id
// decoded from an answer of its few naming attributes), and its own answer was refused for its size or could not
// be decoded in two readings running.
struct CupsPassedOver {
    int listed = 0; // where the server listed it (1 the first)
    QString why;    // what was wrong with its answer
    int id = 0;
    QString identity; // its uuid, else its printer and creation time: with the id, what tells it from any other
    QString queue;
    int64_t finished = 0;
    bool known = false; // an earlier reading of this server passed it over already
    // The same for the same job from reading to reading, wherever it is listed.
    QString key() const;
};

// What one reading of a print server's finished jobs found.
struct CupsReading {
    std::vector<CupsJob> jobs;              // oldest first (by the time they finished, then id)
    std::vector<CupsPassedOver> passedOver; // in the order listed
    bool complete = false;                  // every job was read or passed over, down to where the reading could end
    bool whole = false;                     // and the reading went through the server's whole list
};

// A print server: "" is the one the environment names (CUPS_SERVER, else this machine's scheduler), "host",
// "host:port", or the path of a local socket.
class CupsServer {
public:
    explicit CupsServer(QString server = QString(), CupsLimits limits = {});
    virtual ~CupsServer() = default;
    // Reads the jobs in a finished state (completed, canceled, aborted) of every queue and user. A job shown to be
    // unreadable by itself (see CupsPassedOver) is passed over and listed; the jobs on either side of it are read.
    // A reading that asks for the mark it gave to recorded() may end where the jobs left to list were all handed
    // over then; any other reads the whole list. True when complete. False, with error() set, when the reading
    // ended early: the server could not be asked, refused, did not answer in time (the next reading asks for
    // fewer jobs an answer), was interrupted (interrupted()), sent answers that cannot be read for a place it
    // cannot even name (answersBroken(): nothing is passed over, the next reading tries again), a job's own answer
    // could not be decoded for the first time (it is asked for again at the next reading), or the reading took
    // CupsLimits::kRequests requests; the jobs read until then are kept.
    virtual bool readFinishedJobs(CupsReading& reading, int64_t mark = 0);
    // The jobs of a complete reading of the whole list, oldest first; false, with no jobs, otherwise.
    bool finishedJobs(std::vector<CupsJob>& jobs);
    // Says that every job of the last reading is handed over (recorded, or passed over for good) and the caller's
    // mark is now mark: the next reading from that mark may end once it has listed the jobs it could not know of.
    void recorded(int64_t mark);
    // The scheduler's own queues and classes (no client-side instances, no shared queues of other servers).
    virtual bool queues(std::vector<CupsQueue>& out);
    QString error() const { return error_; }
    QString server() const { return server_; }
    // The server as it is asked: its given name, else the one the environment names.
    QString name() const;

    // Asked while a request waits for the server (a few times a second) and between the answers of a reading;
    // true ends the request at once: it fails, and interrupted() holds until the next request. A request that
    // fails while it is true (a signal broke a wait) counts as interrupted too.
    void setInterruption(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
    bool interrupted() const { return interrupted_; }
    // The last reading failed because the server's answers cannot be read: a place it listed could not be named.
    bool answersBroken() const { return answersBroken_; }
    // The jobs the next reading asks for in its first answer: what the last reading earned (the largest answer it
    // took in, half of a late one), doubled after each reading that completed in time, up to CupsLimits::pageJobs.
    int pageJobs() const { return pageJobs_; }

protected:
    QString server_;
    QString error_;

private:
    struct Asked;
    // One Get-Jobs; its answer's bytes in body, or false with error_ set and asked saying why.
    bool askForJobs(const char* which, int first, int limit, const std::vector<const char*>& attributes,
                    QByteArray& body, Asked& asked);
    // The jobs listed from first on (count of them at most), from an answer of their few attributes that name
    // them, each with its place in listed; false, with why set, when the answer was refused for its size or cannot
    // be decoded, and false with why empty (error_ set) when the request failed.
    bool nameJobs(int first, int count, std::vector<CupsJob>& named, int& held, QString& why);
    // Where the next reading may end: the lowest job not finished now, or when none, the newest listed so far
    // (every job that finishes later has a higher id); -1 unknown.
    int lowestOpenJob();
    bool stopped();
    CupsLimits limits_;
    int pageJobs_;
    int timelyJobs_; // the most jobs an answer has been trusted to bring in time
    std::function<bool()> interrupt_;
    bool interrupted_ = false;
    bool answersBroken_ = false;
    int requests_ = 0; // made by the reading under way
    // The jobs passed over so far (by CupsPassedOver::key), bounded; the oldest are forgotten first.
    RecentKeys passedOver_{4096};
    // The named jobs whose own answer the last reading that reached them could not decode: passed over when the
    // next cannot either.
    QSet<QString> undecodable_;
    // Where a reading from the mark the last handed-over reading ended with may end: once it has listed the job
    // of this id or a lower one (see lowestOpenJob, asked when that reading began) and a job older than the mark.
    struct Floor {
        int id = -1; // -1 none
        int64_t mark = 0;
    } floor_, pendingFloor_;
    int newestSeen_ = 0;    // the highest job id a reading listed
    int reach_ = 0;         // where the last reading could end (0: nowhere before the end of the list)
    bool longList_ = false; // the last reading took more than one answer
};

// The jobs of the pages of a Get-Jobs answer as a scheduler sends them (each the IPP message without the HTTP
// around it), in the same order finishedJobs gives them. False, with no jobs and the reason in error, when a page
// is no complete, well-formed IPP answer or a refusal.
bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error = nullptr);

// The attribute names a Get-Jobs asks for.
const std::vector<const char*>& CupsJobAttributes();

} // namespace tv
