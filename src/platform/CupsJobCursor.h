#pragma once
// Where the reading of a print server's jobs stands between two readings. A job is known by its id, never by its
// place in a listing: the scheduler gives every job the next id, and jobs finish, are cancelled and are purged
// between two requests, so places move while ids stay. A reading asks for the ids it has not listed yet and for
// the jobs it still follows, not for the whole history again. The service keeps the cursor in its row, so a
// reading after a restart goes on from there.
#include "platform/CupsAnswers.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tv {

struct CupsJobCursor {
    static constexpr int64_t kNotYet = INT64_MAX;
    static constexpr int64_t kNoFloor = -1;

    // The lowest id not listed yet: every id below is handed over, gone, followed, or (in a listing that went
    // back to the first job) listed again up to here. One past 2^31-1 at most.
    int64_t next = 1;
    // Ids from here on were never handed over before this cursor knew of them. Below it, an id the listing meets
    // again (a listing that went back to the first job) was read before. kNotYet until a listing went through to
    // the end once.
    int64_t newFrom = kNotYet;
    // Every id below here was passed by a listing, so a gap there is no news: a job that went from there was read,
    // or named, before. At least next; it stays where it was when the server lists nothing from some id on and
    // the listing goes back there, until the server numbers its jobs again.
    int64_t passed = 1;
    // The lowest id of a job this cursor handed over, passed over or followed since the ids below it last held
    // nothing; kNotYet while there is none.
    int64_t low = kNotYet;
    // In a listing that went back below newFrom: the ids below this one held no job handed over when it went back,
    // so what it meets there is new. 1 otherwise.
    int64_t oldFrom = 1;
    // The caller's mark when a listing below newFrom began: a first listing hands over what finished at or after
    // it whatever the mark has become since; a listing that went back to the first job takes only what finished
    // after it. kNoFloor when no such listing is under way.
    int64_t markFloor = kNoFloor;
    // Jobs listed before (ids below next, rising) with a digest of what tells each from any other job: the newest
    // and the oldest few, and ones spaced ever wider between them. The print server must still hold them as
    // those jobs, else it purged them or numbers its ids again. An unreadable one (passed over, or to be asked for
    // again) is checked by its naming attributes alone.
    struct Anchor {
        int id = 0;
        QString digest;
        bool unreadable = false;
        // No job handed over before lies between the anchor below it (or the first id) and this one.
        bool adjacent = false;
        bool operator==(const Anchor&) const = default;
    };
    std::vector<Anchor> anchors;
    // Ids not handed over yet that the reading asks for by id (open when last seen, or to be asked for again),
    // rising. A listing that went back to the first job may stand below some of them.
    std::vector<int> follow;
    // Those of them that were held when last seen, rising: one that goes never printed.
    std::vector<int> held;
    // Ids at or above next handed over, or passed over, by id while a listing that went back stands below them,
    // rising: the listing passes them by.
    std::vector<int> taken;
    // Followed ids of jobs handed over before and printed again, most likely (the print server reported them
    // finished again, or a listing that went back met them open again), rising. One that goes is not named: it
    // was recorded.
    std::vector<int> reprints;
    // The printings of followed jobs that no reading handed over yet, each as its report told it (a report carries
    // the job's count and time then), or as a reading read the record of one it could not hand over: each becomes a
    // row of its own once the job's record is read. By rising id, then in the order they ended.
    struct Printing {
        int id = 0;
        int64_t at = 0;       // when it finished, by the print server's clock; 0 when the report said not
        int impressions = -1; // the job's count then; -1 when the report said not
        int state = 9;
        int sequence = 0; // its report's number, which tells it from another printing of the same second; 0: none
        // The newest span of a possible stop found when its count was taken (CupsJob::stopsSeen).
        int stops = 0;
        bool operator==(const Printing&) const = default;
    };
    std::vector<Printing> printings;
    // Jobs handed over by readings that ended before they took the print server's reports: the report of a printing
    // such a job had when it was read (finished by `until`, the newest end among them and a second, and counting no
    // more than the job did then) is no reprint. Dropped once a reading takes the reports.
    struct Unread {
        std::vector<int> ids;    // rising
        std::vector<int> counts; // each job's count as read, in the order of ids (-1: not known); empty: none known
        int64_t until = 0;
        // When each job was created, in the order of ids (0: not known; empty: none known): a report made before is
        // of a job that held the number before.
        std::vector<int64_t> created;
        bool operator==(const Unread&) const = default;
    };
    // Where the reading of the print server's reports stands: all of it is the reports' (CupsReports) to keep.
    struct Reports {
        // The print server's pull subscription the reading takes its job-completion events from; 0 while it has
        // none.
        int subscription = 0;
        // The sequence number of the first of its events not taken yet; 1 while there is no subscription.
        int sequence = 1;
        // The last event taken (numbered sequence - 1), as the job it was of (0: the server's start) and when: the
        // next reading asks from it, so that a scheduler that numbers its events again is seen. Unknown (a cursor of
        // an earlier version, or none taken yet) while lastKnown is false.
        bool lastKnown = false;
        int lastJob = 0;
        int64_t lastAt = 0;
        // The print server was found keeping no reports (a job finished and none came); every report it holds once
        // it keeps them again is news, whatever its number.
        bool noneKept = false;
        std::vector<Unread> unread;
        // Spans in which the print server may have been stopped abruptly, oldest first: a job's count read after one
        // may lack what its printings of the half minute before the stop added.
        std::vector<CupsCountLoss> losses;
        // The number of the newest span found (those dropped included); 0 none.
        int stops = 0;
        bool operator==(const Reports&) const = default;
    };
    Reports reports;
    // Where the next reading takes up the naming of the followed ids: it goes round them, a share a reading.
    int followAt = 0;

    // The newest anchors, one for each job listed (a scheduler that lost its newest jobs numbers on from below
    // them), and as many of the oldest (one that lost its history numbers from 1 again, where they lie); between
    // them two for each doubling of the distance.
    static constexpr size_t kNewest = 64;
    static constexpr size_t kOldest = 64;
    static constexpr size_t kAnchors = kOldest + kNewest + 2 * 32;
    // More open jobs than a scheduler holds at once: a cursor that follows more is none of ours, and a listing
    // stops before an open job that would make more.
    static constexpr size_t kMostFollowed = size_t(1) << 20;
    // Reported printings kept at once (some 40 bytes each written out): a reading takes no more reports past them
    // until some are handed over.
    static constexpr size_t kMostPrintings = size_t(1) << 16;
    // Readings in a row kept in unread; beyond, the two oldest are kept as one, which takes the later end for both.
    static constexpr size_t kMostUnread = 16;
    // Spans of possible stops kept; beyond, the oldest is dropped.
    static constexpr size_t kMostLosses = 16;

    bool isFollowed(int id) const;
    // Whether the job may be followed: it is, or fewer than kMostFollowed are.
    bool mayFollow(int id) const { return follow.size() < kMostFollowed || isFollowed(id); }
    void addFollowed(int id);
    void dropFollowed(int id);
    // Drops every followed id in ids (rising).
    void dropFollowed(const std::vector<int>& ids);
    bool isTaken(int id) const;
    void addTaken(int id);
    bool isHeld(int id) const;
    void setHeld(int id, bool on);
    bool isReprint(int id) const;
    void addReprint(int id);
    // Keeps a reported printing of a followed job (one printed again, or read and not recorded yet); false when the
    // cursor holds as many as it may. The same printing is kept once: the same report (its number and end), or, of
    // printings known by no report, the same end. A job's printings stay in the order they ended.
    bool addPrinting(const Printing& p);
    // A report taken for a printing kept from its job's record (same end, same count): that count was taken after
    // the spans the report's was.
    void reportedKept(const Printing& p);
    // Whether a printing known by no report, that ended at `at` with that count, is the one the report tells of.
    static bool keptIs(const Printing& report, int sequence, int64_t at, int impressions) {
        return sequence == 0 && report.at > 0 && at == report.at && impressions == report.impressions;
    }
    bool hasPrintings(int id) const;
    // The reported printings of the job, taken out of the cursor.
    std::vector<Printing> takePrintings(int id);
    // Keeps the ids (rising) a reading handed over without taking the reports, with the count each was read with
    // (-1: not known), the newest of them finished at newest. Merged: the readings kept so were as many as may be
    // and the two oldest became one (a report of their jobs made by the later end is taken for a printing read);
    // Dropped: they held more jobs than a cursor follows, and the oldest went (a late report of its jobs counts as
    // a reprint).
    enum class UnreadKept { Whole, Merged, Dropped };
    UnreadKept addUnread(std::vector<int> ids, std::vector<int> counts, int64_t newest,
                         std::vector<int64_t> created = {});
    // Whether a report of the job, made at `at` with its count then (-1: not said), is of a printing it had when a
    // reading handed it over unreported.
    bool unreadBefore(int id, int64_t at, int impressions) const;
    // Whether a job a reading handed over unreported under this number was created after `at`: a report made then is
    // of a job that held the number before it.
    bool unreadCreatedAfter(int id, int64_t at) const;
    // Whether a reading that did not take the reports handed the job over under this number.
    bool isUnread(int id) const;
    // Keeps a span in which the print server may have been stopped abruptly, numbered after those found before;
    // false when the oldest kept had to go.
    bool addLoss(CupsCountLoss loss);
    void addAnchor(int id, const QString& digest, bool unreadable = false, bool adjacent = false);
    // Drops the anchors of jobs found gone (ids rising); the one above each lies next to the one below it where
    // both did.
    void dropAnchors(const std::vector<int>& ids);

    // Empty when the cursor keeps the rule every reading keeps; else what it breaks.
    QString fault() const;
    // One line of text, each field under its name: "next=… passed=… newFrom=… low=… oldFrom=… markFloor=…
    // anchors=id:digest,… follow=a-b,c,… held=… followAt=… taken=… reprints=… printings=…
    // subscription=… sequence=… report=job@at reports=none losses=… unread=a-b,c@until/count,…;…" (taken,
    // reprints, printings, losses and unread only when there are any; subscription and sequence only while there is
    // a subscription; report only while the last event taken is known; reports=none only while the print server
    // keeps none). A printing is id@at:impressions:state, and :sequence where its report is known; a loss is
    // from-to, or at! where the stop was seen where it happened; an unread count "-" is not known, and an entry with
    // none known, as stored before, has no "/".
    QString text() const;
    // The cursor a text gives. False, with why set, when the text is not empty and is no plausible cursor; out is
    // then that of a first reading, as for an empty text. Bounded in time and memory whatever the text; every number
    // must lie in the range the print server gives it (ids, counts and its clock are 32-bit). Texts stored before
    // name some fields otherwise (again=, old=, floor=, at=, killed=, lost=) and may lack the newer ones, which then
    // read as not known. A key it does not know, or a field given twice (under either name), makes it no cursor.
    static bool parse(const QString& text, CupsJobCursor& out, QString* why = nullptr);
    bool operator==(const CupsJobCursor&) const = default;
};

// What tells the job from any other: its uuid, else its printer and creation time (a scheduler that lost its
// history gives the same ids again).
QString CupsJobIdentity(const CupsJob& job);
// The same as a short digest.
QString CupsJobDigest(const CupsJob& job);

} // namespace tv
