#pragma once
// The print server's finished jobs and its queues, read through IPP from a CUPS scheduler: what the monitoring
// service records and the print-record collector stores. Attributes are always asked for by name, since a
// scheduler answers "all" with a reduced set for finished jobs.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tv {

struct CupsJob {
    int id = 0;
    int state = 0; // 7 canceled, 8 aborted, 9 completed
    QString uuid;  // job-uuid as sent ("urn:uuid:…"), empty when missing
    QString name;
    QString user;
    bool userKnown = false; // false when the server withheld the owner (or sent an empty one)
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

// A print server: "" is the one the environment names (CUPS_SERVER, else this machine's scheduler), "host",
// "host:port", or the path of a local socket.
class CupsServer {
public:
    explicit CupsServer(QString server = QString());
    virtual ~CupsServer() = default;
    // The jobs in a finished state (completed, canceled, aborted) of every queue and user, oldest first (by the
    // time they finished, then id). With since, the reading may end once the server has listed jobs that finished
    // before it (at least one of them is given). False, with error() set, when the server could not be asked.
    virtual bool finishedJobs(std::vector<CupsJob>& jobs, int64_t since = 0);
    // The scheduler's own queues and classes (no client-side instances, no shared queues of other servers).
    virtual bool queues(std::vector<CupsQueue>& out);
    QString error() const { return error_; }
    QString server() const { return server_; }

protected:
    QString server_;
    QString error_;
};

// The jobs of the pages of a Get-Jobs answer as a scheduler sends them (each the IPP message without the HTTP
// around it), in the same order finishedJobs gives them. False, with no jobs and the reason in error, when a page
// is no complete, well-formed IPP answer or a refusal.
bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error = nullptr);

// The attribute names a Get-Jobs asks for.
const std::vector<const char*>& CupsJobAttributes();

} // namespace tv
