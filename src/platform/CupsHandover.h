#pragma once
// What one reading of a print server's jobs holds, and what becomes of each job it meets: handed over (as its record
// stands, or as the printings reported of it), passed over, followed by its id, or named gone. Private to the
// reading (CupsJobs.cpp).
#include "platform/CupsRequests.h"

#include <algorithm>
#include <unordered_map>
#include <climits>
#include <cups/ipp.h>

namespace tv {

// What tells a job passed over from any other, from reading to reading (CupsPassedOver::key).
QString CupsPassedKey(const CupsJob& job);

class CupsServer::Handover {
public:
    Handover(CupsServer& server, CupsReading& reading, const CupsJobCursor& from, int64_t mark)
        : s_(server), r_(reading), c_(reading.cursor), rq_(server, reading.more) {
        r_ = CupsReading();
        c_ = from;
        // A listing that meets ids handed over before (a first reading, one that went back to the first job) is
        // held back by the mark from when it began, however far its earlier parts moved the mark since.
        markNow_ = std::max<int64_t>(0, mark);
        passedBefore_ = c_.passed;
        if (c_.next < c_.newFrom && c_.markFloor == CupsJobCursor::kNoFloor)
            c_.markFloor = markNow_;
        s_.error_.clear();
        s_.interrupted_ = s_.answersBroken_ = false;
        s_.reports_.startReading();
    }

protected:
    static bool isOpen(const CupsJob& job) { return job.state < IPP_JSTATE_CANCELED; }
    static bool isHeld(const CupsJob& job) { return job.state == IPP_JSTATE_HELD; }
    // Whether a listing handed the job of that id over before (or passed it by).
    bool readBefore(int id) const {
        return id < c_.next || c_.isTaken(id) ||
               (c_.newFrom != CupsJobCursor::kNotYet && id < c_.newFrom && id >= c_.oldFrom);
    }
    // Whether a job listed now at id has no job handed over before between it and the anchor below. The listing
    // goes on from right after the newest anchor still there (what lay between went); below the first anchor, only
    // where nothing was handed over.
    bool adjacent(int id) const { return !c_.anchors.empty() || c_.low >= id; }
    // A listing from the first job passes the ids below its first job: whatever was handed over there went.
    void passedFromFirst(int id) {
        if (c_.next == 1)
            c_.low = std::max<int64_t>(c_.low, id);
    }
    void gap(int64_t from, int to);
    // What becomes of a job.
    bool isNew(const CupsJob& job, bool byId) const;
    void handOver(CupsJob job, bool byId);
    void handOverPrintings(CupsJob job, bool byId);
    void follow(int id) {
        c_.addFollowed(id);
        c_.low = std::min<int64_t>(c_.low, id);
    }
    void passOverOrAskAgain(const CupsJob& job, bool tooBig, const QString& why);
    void passOver(const CupsJob& job, const QString& why);
    void handled(int id) {
        const auto at = std::lower_bound(handed_.begin(), handed_.end(), id);
        if (at == handed_.end() || *at != id) // a job printed again may be handed over once for each printing
            handed_.insert(at, id);
        if (id >= c_.next)
            ahead(id);
    }
    // A job handed over by id where a listing that went back has yet to pass: it is not taken there again.
    void ahead(int id) {
        if (id < c_.passed)
            c_.addTaken(id);
    }
    // The listing went back: what this reading handed over from there on is ahead of it.
    void wentBackTo(int64_t to) {
        for (auto h = std::lower_bound(handed_.begin(), handed_.end(), int(std::min<int64_t>(to, INT_MAX)));
             h != handed_.end(); ++h)
            ahead(*h);
    }
    bool handedNow(int id) const { return std::binary_search(handed_.begin(), handed_.end(), id); }
    void gone(int from, int to) { r_.gone.emplace_back(from, to); }
    // Followed jobs that went before they could be recorded (ids rising): named, and followed no more. A job printed
    // again that went was recorded before: it is named only where a printing reported of it was not recorded yet.
    void wentBefore(const std::vector<int>& ids) {
        for (int id : ids)
            if (!c_.isReprint(id))
                (c_.isHeld(id) ? r_.goneHeld : r_.goneOpen).emplace_back(id, id);
            else if (c_.hasPrintings(id))
                r_.goneReprinted.emplace_back(id, id);
        went_.insert(went_.end(), ids.begin(), ids.end());
        std::sort(went_.begin(), went_.end());
        c_.dropFollowed(ids);
    }
    // Whether a job open again that a listing that went back meets where it read jobs before was most likely read
    // there itself, and printed again since: it was made by the mark the listing began with (a new job at a number
    // used again, from a server that numbers its jobs again, was made after). The mark's own second counts, as it
    // does for what finished: the newest job recorded may have been made and finished in it. One that goes is not
    // named.
    bool printedAgain(const CupsJob& job) const {
        return c_.newFrom != CupsJobCursor::kNotYet && job.id < c_.newFrom && job.id >= c_.oldFrom &&
               c_.markFloor != CupsJobCursor::kNoFloor && job.created > 0 && job.created <= c_.markFloor;
    }
    // A followed job found open: a report made before it was created is of the job its number named before, which
    // went. Its printings kept are named now, not when this job ends (a held job may wait for days).
    void seenOpen(const CupsJob& job) {
        c_.setHeld(job.id, isHeld(job));
        if (job.created <= 0)
            return;
        openCreated_[job.id] = job.created;
        std::vector<CupsJobCursor::Printing> kept = c_.takePrintings(job.id);
        if (CupsDropMadeBefore(job, kept))
            (c_.isReprint(job.id) ? r_.goneReprinted : r_.goneOpen).emplace_back(job.id, job.id);
        for (const CupsJobCursor::Printing& p : kept)
            c_.addPrinting(p);
    }
    void followOpen(const CupsJob& job, bool followed) {
        follow(job.id);
        seenOpen(job);
        if (!followed && printedAgain(job))
            c_.addReprint(job.id);
    }

    CupsServer& s_;
    CupsReading& r_;
    CupsJobCursor& c_;
    Requests rq_;
    int64_t markNow_ = 0;
    int64_t passedBefore_ = 0; // the ids below it were read (or named gone) before this reading
    int newestRead_ = 0;       // the newest job read before, as the check found it
    std::vector<int> handed_;  // ids handed over by this reading, rising
    std::vector<int> went_;    // followed ids this reading found gone, rising
    bool atEnd_ = false;       // the check showed that nothing is listed from next on
    bool trusted_ = false;     // the listing ended on a short answer, taken for the end as far as it can be
    bool endShown_ = false;    // the listing as it last ended showed that nothing is listed from next on
    std::unordered_map<int, int64_t> openCreated_;   // open jobs this reading named or listed, with their creation
    std::unordered_map<int, int64_t> passedCreated_; // jobs this reading passed over, with their creation
    // Whether the print server's reports show any finished job past where the listing stands (CupsReports::covers).
    bool covered() const { return s_.reports_.covers(c_); }
    // Whether a short answer may end a plain listing of new ids: covered, and no job handed over by id lies past
    // where it stands (its report was taken then, so none would show the listing that it goes on).
    bool shortEnds() const { return covered() && c_.next >= c_.newFrom && c_.taken.empty(); }
    // The listing showed that nothing is listed from next on.
    // A subscription that has brought no report yet, or a server that keeps none, shows nothing past it.
    void shownEnd() {
        trusted_ = false;
        endShown_ = true;
        s_.reports_.listingEnded(c_);
    }
    // A job newer than any listed, which the check found where the newest job read before went: the search for
    // the jobs read before looks below it.
    int64_t ceiling_ = CupsJobCursor::kNotYet;
};

} // namespace tv
