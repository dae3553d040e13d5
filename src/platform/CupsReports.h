#pragma once
// The print server's reports of finished jobs. A job printed again from the history keeps its id and uuid and shows
// in no listing as anything new; the scheduler's job-completed reports, taken from a pull subscription of the
// service's own, show each printing. A printing is known by its report (its number), never by its job and second:
// two printings of one job can end in one second. What the reports of one reading showed is CupsReportsSeen; where
// their reading stands between readings is the cursor's (CupsJobCursor::Reports), and what a process learnt of its
// subscription is CupsReports's.
#include "platform/CupsAnswers.h"
#include "platform/CupsJobCursor.h"
#include "platform/CupsTransport.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace tv {

// What the reports of one reading showed.
struct CupsReportsSeen {
    // Reports the print server dropped before they were read (it keeps only its newest few, and none across its own
    // restart).
    int missed = 0;
    bool serverStarted = false; // it started again since the last reading: the reports it held are lost
    bool subscriptionLost = false;
    // The subscription read from was another client's (its reports name another maker): the print server lost the
    // service's and gave its number to the next client. It is left to its owner, and one of the service's own made.
    int notOurs = 0;
    // The print server numbers its reports again (it was stopped abruptly and saved where it stood late): the
    // reports from its start on are taken.
    bool renumbered = false;
    // Reported printings not kept: past what a cursor keeps at once, or of jobs past what it follows.
    int printingsDropped = 0;
    int printingsUnfollowed = 0;
    // Readings cut short before the reports, in a row past what a cursor keeps: the two oldest were kept as one.
    bool unreadMerged = false;
    // Jobs handed over by readings cut short past what a cursor follows: the oldest reading's went.
    bool unreadDropped = false;
    // Spans of possible stops past what a cursor keeps: the oldest went.
    bool lossesDropped = false;
    QString tooMany; // why the reports held could not be taken: they went with their subscription
    QString noSubscription;
    int subscribeAgainIn = 0; // minutes until it is asked again
    int subscribed = 0;       // a subscription was made
    // The service's own subscriptions under other names (their ids and tags) cancelled when its own was made or
    // taken up; and those the print server would not cancel, with why.
    std::vector<std::pair<int, QString>> cancelledOthers;
    std::vector<std::pair<int, QString>> notCancelled;
};

// --- The rules, each a function of its inputs ---

// Whether a report was made before the job now at its number was created: it is of a job the number named before.
bool CupsMadeBefore(const CupsJobCursor::Printing& report, const CupsJob& job);
// Drops from the printings kept under an open job's number those reported before it was created: of the job the
// number named before, which went. Whether one of them printed.
bool CupsDropMadeBefore(const CupsJob& open, std::vector<CupsJobCursor::Printing>& kept);

// The job's record as one reported printing of it: with the state, time, count and number the report gave.
CupsJob CupsPrintingOf(CupsJob job, const CupsJobCursor::Printing& report);

// What a report of a job that this reading handed over is.
enum class CupsReportIs {
    Read,     // a printing handed over already (as its record holds it, or as its own report)
    Later,    // a printing after those handed over: it is followed, and its record read at the next reading
    Splits,   // one of several printings that a record handed over holds: the record goes as its reports
    Between,  // a printing between two printings handed over as their reports gave them
    OfGoneJob // made before the job handed over under its number was created: of the job the number named before
};
// handed: the job's entries this reading handed over (its record, or its printings as reported); reports: how many
// reports of the job this reading took.
CupsReportIs CupsJudgeReport(const CupsJobCursor::Printing& report, std::span<const CupsJob* const> handed,
                             int reports);

// A job read by id whose printings the cursor kept: the entries to hand over, each a printing with the count and
// time its report gave (the record that ended after every printing kept ends one more), or the record as it
// stands where no printing was kept. A kept printing the record cannot hold (made before the job was created, or
// after its record ends: another job at that number) is not handed over; gone says that one of them printed.
struct CupsPrintingsOfJob {
    std::vector<CupsJob> entries;
    bool gone = false; // printings of another job at that number were kept, and that printed
};
CupsPrintingsOfJob CupsSplitPrintings(const CupsJob& record, std::vector<CupsJobCursor::Printing> kept);

// Whether the reports asked for from the last one taken show that the scheduler numbers its reports again: another
// report under that one's number, or none there nor after it.
bool CupsRenumberedBelow(const std::vector<CupsEvent>& events, const CupsJobCursor::Reports& stood);

// How the reports a reading took stand against what was taken before.
struct CupsReportsAnswer {
    bool renumbered = false;       // they are numbered again from below: the scheduler was stopped abruptly
    bool nothingKept = false;      // the scheduler holds none where it would hold the last one taken
    bool serverStarted = false;    // it started again: the reports it held are lost
    bool gap = false;              // the first held is not the one after the last taken
    int missed = 0;                // reports dropped between the last taken and the first held
    std::vector<CupsEvent> events; // the reports that are news, in order
};
// events: as asked for (from the last one taken, or from the number the cursor stands at), or, refetched, asked
// for from the first held after CupsRenumberedBelow; fromFirst: the scheduler kept none before, so every report it
// holds is news; takenUp: the subscription was taken up, and its first report held is no gap.
CupsReportsAnswer CupsNewReports(std::vector<CupsEvent> events, const CupsJobCursor::Reports& stood, bool fromFirst,
                                 bool takenUp, bool refetched);

// --- The reading of the reports ---

// What a reading lends the reports: its requests, its listing, and what it handed over.
class CupsReportsHost {
public:
    virtual ~CupsReportsHost() = default;
    // A request within the reading's bound; false, with the reading's error set, unless it brought an answer that
    // can be decoded (whatever its status).
    virtual bool call(const std::function<ipp_t*()>& make, CupsExchange& x, IppMessage& answer) = 0;
    // Fails the reading with that error; the reading's error now, and its end.
    virtual bool fail(const QString& error) = 0;
    virtual QString error() const = 0;
    virtual void clearError() = 0;
    virtual QString serverName() const = 0;
    // Lists on from where the listing stands, past `past` at least; prove: to an empty answer.
    virtual bool listOn(int64_t past, bool prove) = 0;
    // The listing ended on a short answer that was taken for its end as far as the reports show.
    virtual bool trustedEnd() const = 0;
    // The jobs handed over so far (printings added here are handed over too).
    virtual std::vector<CupsJob>& handed() = 0;
    virtual bool handedNow(int id) const = 0;
    // Whether a listing handed the job of that id over before (or passed it by).
    virtual bool readBefore(int id) const = 0;
    // Jobs this reading found gone: followed ones, and ids the listing passed without a job (named removed).
    virtual bool wentNow(int id) const = 0;
    // Ids below it were read (or named gone) before this reading.
    virtual int64_t passedBefore() const = 0;
    // The caller's mark.
    virtual int64_t mark() const = 0;
    // A job read before that printed again and went before that printing was read: named.
    virtual void goneReprinted(int id) = 0;
    // Whether the listing went past the id, or showed that nothing is listed from where it stands on.
    virtual bool listedPast(int id) const = 0;
    // A job the reports show finished that went before any listing read it: named, and no gap names it again.
    virtual void goneUnread(int id) = 0;
    // When the open job at that id, as this reading found it, was created; 0 when it found none open there.
    virtual int64_t createdOpen(int id) const = 0;
};

// The service's subscription as a process knows it, across its readings.
class CupsReports {
public:
    // Off while the tag is empty. A tag that begins with family and is not this one names the service's own
    // subscription under another name (a machine renamed): when one is made or taken up, those are cancelled.
    void setTag(const QString& tag, const QString& family);
    bool on() const { return !tag_.isEmpty(); }

    // The reports since the last reading (cursor: where they stood; it moves on).
    bool read(CupsReportsHost& host, CupsJobCursor& cursor, CupsReportsSeen& seen);
    // A reading ended: readings that failed have the subscription looked up again.
    void readingDone(bool ok);
    // Whether the reports show any finished job past where the listing stands: the subscription is the one that
    // was there when a listing last showed its end, and none was lost since. Only then is a short answer taken for
    // the end.
    bool covers(const CupsJobCursor& cursor) const;
    // A listing showed its end: from now on the reports show any job past it, unless none are kept or the
    // subscription has brought none yet.
    void listingEnded(const CupsJobCursor& cursor);
    // Whether this reading has taken the reports up to now.
    bool taken() const { return taken_; }
    void startReading() { taken_ = false; }

private:
    bool subscribe(CupsReportsHost& host, CupsJobCursor& cursor, CupsReportsSeen& seen);
    // The subscription is no more the service's, or none is held: the next reading makes or finds one.
    void reset(CupsJobCursor& cursor, int subscription = 0);
    // A span in which the scheduler may have been stopped: it lost the service's subscription.
    void lost(CupsJobCursor& cursor, CupsReportsSeen& seen, int64_t foundAt);
    // The service's own subscriptions, looked up by its user data: false, with the reading failed, unless the
    // answer says which it holds (none found included). found reads its values from x: both live as long.
    bool mine(CupsReportsHost& host, CupsExchange& x, IppMessage& found);
    // Takes the reports held as printings. Of events, those before firstAfter were made before the newest span found
    // now: their counts were taken after the spans up to stopsBefore only.
    bool take(CupsReportsHost& host, CupsJobCursor& c, CupsReportsSeen& seen, std::vector<CupsEvent> events, bool whole,
              bool takenUp, size_t firstAfter, int stopsBefore);

    QByteArray tag_;
    QByteArray family_;
    int coveredBy_ = 0; // the subscription whose reports show every job past where the listing stands
    int takenUp_ = 0;   // a subscription of the service's own found on the server and taken up
    // The mark and where the listing stood when the reading that took it up began: what readings before it
    // recorded ended by then, and lies below.
    int64_t takenUpMark_ = 0;
    int64_t takenUpFrom_ = 0;
    // No subscription could be made: the next try is not before then.
    std::chrono::steady_clock::time_point nextSubscribe_{};
    std::chrono::minutes subscribeWait_{0};
    // The print server's time when this process first read the subscription's reports: a job finished after it has
    // a report, unless the server keeps none.
    std::pair<int, int64_t> since_{0, 0};
    // The print server's time when the subscription was last seen alive (an answer of its reports).
    std::pair<int, int64_t> alive_{0, 0};
    int verified_ = 0; // the subscription found under the service's name since the last failed reading
    bool taken_ = false;
};

} // namespace tv
