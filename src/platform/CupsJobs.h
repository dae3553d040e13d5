#pragma once
// The print server's finished jobs and its queues, read through IPP from a CUPS scheduler: what the monitoring
// service records and the print-record collector stores. Attributes are always asked for by name, since a
// scheduler answers "all" with a reduced set for finished jobs.
#include <QByteArray>
#include <QString>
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
    double readSeconds = 5;               // a request ends as timed out when nothing came for this long
    double answerSeconds = 60;            // or when its answer took this long as a whole
    qint64 answerBytes = 16 << 20;        // a longer answer is refused whole
    int pageJobs = 500;                   // the jobs asked for in one answer, at first
    static constexpr int kPassedOver = 8; // single jobs too large to read that a reading passes over
};

// A print server: "" is the one the environment names (CUPS_SERVER, else this machine's scheduler), "host",
// "host:port", or the path of a local socket.
class CupsServer {
public:
    explicit CupsServer(QString server = QString(), CupsLimits limits = {});
    virtual ~CupsServer() = default;
    // The jobs in a finished state (completed, canceled, aborted) of every queue and user, oldest first (by the
    // time they finished, then id). With since, the reading may end once the server has listed jobs that finished
    // before it (at least one of them is given). False, with error() set, when the server could not be asked,
    // did not answer in time, sent an answer beyond the limit (the next reading asks for fewer jobs an answer) or
    // was interrupted.
    virtual bool finishedJobs(std::vector<CupsJob>& jobs, int64_t since = 0);
    // The scheduler's own queues and classes (no client-side instances, no shared queues of other servers).
    virtual bool queues(std::vector<CupsQueue>& out);
    QString error() const { return error_; }
    QString server() const { return server_; }
    // The server as it is asked: its given name, else the one the environment names.
    QString name() const;

    // Asked while a request waits for the server (a few times a second) and between the answers of a reading;
    // true ends the request at once: it fails, and interrupted() holds until the next request.
    void setInterruption(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
    bool interrupted() const { return interrupted_; }
    // What the last reading passed over (a job whose answer alone is beyond the limit); empty when nothing.
    QString notice() const { return notice_; }
    int pageJobs() const { return pageJobs_; }

protected:
    QString server_;
    QString error_;

private:
    bool askForJobs(int first, QByteArray& body, bool& oversized);
    CupsLimits limits_;
    int pageJobs_;
    std::function<bool()> interrupt_;
    bool interrupted_ = false;
    QString notice_;
};

// The jobs of the pages of a Get-Jobs answer as a scheduler sends them (each the IPP message without the HTTP
// around it), in the same order finishedJobs gives them. False, with no jobs and the reason in error, when a page
// is no complete, well-formed IPP answer or a refusal.
bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error = nullptr);

// The attribute names a Get-Jobs asks for.
const std::vector<const char*>& CupsJobAttributes();

} // namespace tv
