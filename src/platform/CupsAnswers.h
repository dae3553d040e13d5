#pragma once
// The jobs and queues of a print server's IPP answers, read into plain values. Attributes are always asked for by
// name, since a scheduler answers "all" with a reduced set for finished jobs.
#include "platform/IppMessage.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <cups/ipp.h>

namespace tv {

// A print server stopped abruptly (killed, a crash, a power cut) saves a job's count this long after it changed:
// once started again, a job's count lacks what its printings that ended in that time before the stop added.
constexpr int64_t kCupsUnsavedSeconds = 30;

// A span of the print server's clock (UTC seconds) in which it may have been stopped abruptly. Known: the stop was
// seen where it happened (its reports were numbered again from its start), and from and to are both its time; else
// the service's subscription was found gone or another client's, and a stop, if there was one, lies between them.
// A job's count read after from may lack what its printings that ended from kCupsUnsavedSeconds before the stop
// on added.
struct CupsCountLoss {
    int64_t from = 0, to = 0;
    bool known = false;
    // The spans are numbered as the readings found them: a count taken when the newest found was numbered n was
    // taken after every span numbered up to n (CupsJob::stopsSeen).
    int serial = 0;
    bool operator==(const CupsCountLoss&) const = default;
};

struct CupsJob {
    int id = 0;
    int state = 0; // 7 canceled, 8 aborted, 9 completed
    QString uuid;  // job-uuid as sent ("urn:uuid:…"), empty when missing
    QString name;
    QString user;
    QString printerUri;
    QString queue;                                      // the queue or class name from printerUri, %-decoded
    int64_t created = 0, processing = 0, completed = 0; // UTC seconds; 0 when not sent
    // IPP integers are 32 bits; with them the record of a job stays small in the readings of many thousands.
    int impressions = -1; // job-impressions-completed; -1 when not sent
    int sheets = -1;      // job-media-sheets-completed
    int kOctets = 0;
    int copies = 1;
    int numberUp = 1;
    bool userKnown = false; // false when the server withheld the owner (sent no name at all); an empty name is known
    // The reading knows that it was never handed over before: the caller's mark does not hold it back.
    bool fresh = false;
    // The reading knows that the job was handed over before and finished again (a reprint): should it not be
    // handed over now, it is followed on as such (CupsJobCursor::reprints).
    bool again = false;
    // It carries the count and time of one printing's report (not the job's record as it stands).
    bool reported = false;
    // Of such a printing: its report's sequence number, which tells two printings that end in one second apart and
    // the same report read twice for one printing; 0 for a printing read from the job's record.
    int reportSequence = 0;
    // The number of the newest span of a possible stop the readings had found (CupsCountLoss::serial) when its count
    // was taken: it was taken after every span numbered up to it, and before those after. -1 while the reading that
    // reads its record has yet to say.
    int stopsSeen = -1;
    QString sides;
    QString colorMode;                   // print-color-mode
    QString colorModel;                  // ColorModel (a driver option)
    QString media;                       // media keyword, or the media-size-name of media-col
    int mediaWidth = 0, mediaLength = 0; // media-col/media-size in hundredths of a millimetre; 0 when not sent
    QString mediaSource;                 // media-source, or that of media-col
    int xDpi = 0, yDpi = 0;              // printer-resolution in dots per inch; 0 when not sent

    // When the job ended: completed, else processing, else created (the first of them that is a time at all);
    // 0 when it carries none.
    int64_t finished() const {
        return completed > 0 ? completed : processing > 0 ? processing : created > 0 ? created : 0;
    }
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

// A report of a print server's pull subscription: a job that reached a finished state (a reprint included).
struct CupsEvent {
    int sequence = 0; // notify-sequence-number
    int job = 0;      // notify-job-id; 0 when the event is not about a job
    int state = 0;
    bool started = false; // the server started (again): the events it held before are lost
    int64_t at = 0;       // when it happened (printer-up-time, the server's clock)
    int impressions = -1; // the job's job-impressions-completed then; -1 when not sent
    // The notify-user-data of its subscription, which every report carries: a subscription is the service's own
    // only where it names the service.
    std::string userData;
};

// The events of a Get-Notifications answer that belong to the subscription, in the order sent (rising sequence
// numbers; an event that is out of order or without a number is left out).
void ReadCupsEvents(const IppMessage& answer, int subscription, std::vector<CupsEvent>& out);
// The notify-subscription-id of a Create-Printer-Subscriptions answer; 0 when it holds none.
int CupsSubscriptionOf(const IppMessage& answer);
// Of a Get-Subscriptions answer, the first subscription whose notify-user-data is tag; 0 when none is.
int CupsSubscriptionTagged(const IppMessage& answer, std::string_view tag);
// Of a Get-Subscriptions answer, the subscriptions (id and notify-user-data) whose notify-user-data begins with
// family and is not tag.
std::vector<std::pair<int, std::string>> CupsSubscriptionsOfFamily(const IppMessage& answer, std::string_view family,
                                                                   std::string_view tag);
// The print server's time an answer gives (printer-up-time of its operation attributes); 0 when it gives none.
int64_t CupsAnswerUpTime(const IppMessage& answer);
// Whether that answer holds the subscription id with notify-user-data tag.
bool CupsSubscriptionIsTagged(const IppMessage& answer, int id, std::string_view tag);

// Reads the jobs of the answers of one reading, sharing the texts that repeat from job to job (owners, printers,
// keywords).
class CupsJobReader {
public:
    CupsJobReader();
    ~CupsJobReader();
    // Adds every job of an answer, finished or not, in the order listed; returns how many it held.
    int read(const IppMessage& answer, std::vector<CupsJob>& jobs);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The scheduler's queues and classes of a CUPS-Get-Printers answer (no shared queues of other servers).
void ReadCupsQueues(ipp_t* answer, std::vector<CupsQueue>& out);

// Oldest first: by the time they finished, then by id; printings of one job that end in one second in the order
// reported (one known by no report last).
void SortCupsJobs(std::vector<CupsJob>& jobs);

// The jobs of the pages of a Get-Jobs answer as a scheduler sends them (each the IPP message without the HTTP
// around it): the finished ones, oldest first, each id once. False, with no jobs and the reason in error, when a
// page is no complete, well-formed IPP answer or a refusal.
bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error = nullptr);

// The attribute names a reading asks for a job's whole record, and those that only name it (what it asks for a
// job whose record cannot be read, and for the state of the jobs it follows).
const std::vector<const char*>& CupsJobAttributes();
const std::vector<const char*>& CupsNamingAttributes();

} // namespace tv
