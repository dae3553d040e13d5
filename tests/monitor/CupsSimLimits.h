#pragma once
// What the service owes each printing the simulated world made, and the only excuses for owing less: the losses the
// README states that the service cannot see (its section "How print jobs get into the database"), numbered below.
// The facts come from the world alone (what the scheduler delivered, dropped, carried, when it was killed), never
// from the service's log or its cursor.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::sim {

// The README's losses the service cannot see; the simulation's oracle excuses these and nothing else.
//  1. A report never delivered to the service's own subscription (none held, refused, lost, cancelled, the
//     scheduler keeping none, dropped before read) — and 4., another client's subscription under its number: the
//     reports it made before the service looked it up reach the service (it takes them), later ones do not. The
//     printing's pages come with the job's next printing recorded, or are lost on a printer that reports its total.
//  2. The second after a reading that did not take the reports: a reprint of a job it read, by the second after the
//     newest end it read, counting no more than the job did then, is taken for that printing's late report.
//  3. A kill the service could not see as one: its renumbered reports land at or past the service's next number,
//     or nothing shows them (none kept), or another kill before the service looked hides its time — and 6., a kill
//     seen only as a subscription lost, or by its reports numbered again without the report of its start (a span
//     in either case): a printing after it whose count went back, or grew by less than it printed, may be charged
//     too little.
//  5. A printing that ended in the half minute before a kill, seen neither before it nor through a later printing.
//  7. A number reused while the service followed the job that held it: the new job's first two printings are one
//     row, with all their pages.
//  8. Rows deleted on the maintenance screen do not come back; a job whose rows all went is recorded whole, and the
//     next printing of a job some of whose rows went is charged what its count holds past the rows left.
//  9. A printing seen only after a later printing of its job was (by its record, or by a reading that took no
//     reports and read the later one, whose report is then taken for the printing read): the later row counted it.
enum class Limit {
    None = 0,
    NotDelivered = 1,
    LateReport = 2,
    KillUnseen = 3,
    TakenUp = 4,
    KillLost = 5,
    KillDated = 6,
    NumberReused = 7,
    RowsDeleted = 8,
    CountedLater = 9,
    ClockSetBack = 10,
    UnreportedBefore = 11,
};
const char* LimitName(Limit limit);

// One printing of a job, as the world knows it.
struct PrintingFacts {
    int pages = 0;           // what it printed
    bool counts = true;      // completed, or it printed pages: the recorder takes it
    bool totals = false;     // its printer reports its page total: its count holds only its own pages
    int seen = 0;            // the reading that first saw it as a printing of its own: its report delivered to the
                             // service's own subscription, or its job's record read with it the newest; 0 never
    int laterSeen = 0;       // the first reading that saw a later printing of its job so; 0 none
    bool lateReport = false; // limit 2 holds for it
    bool lostInKill = false; // limit 5 holds for it
    bool lostUnseen = false; // so, to a kill the service could not see as one, on a printer that counts pages
    bool readWithoutCount = false; // so, the first printing of its job, read after the kill with no count left: the
                                   // service charges it a page, as a job that came without a page count
    bool rolledUnseen = false;     // a kill the service could not see as one took its pages from the job's count
    bool afterUnseenKill = false;  // it ended after such a kill took pages from its job's count: it counts less
    bool rolledSeen = false;       // a kill the service saw took its pages from the job's count
    bool afterSeenKill = false;    // it ended after such a kill
    bool firstOfReused = false;    // limit 7: the first printing of a job at a number reused while the one before
                                   // was followed, and the job printed again since
    bool rowDeleted = false;       // its row was deleted on the maintenance screen
    bool afterAllDeleted = false;  // limit 8: every row of its job was deleted before it was recorded
    int64_t deletedBefore = 0;     // limit 8: the pages of its job's rows deleted before it was recorded
    bool takenUp = false;          // limit 4: its report came from a subscription taken up, and it ended by the newest
                                   // end read before
    bool killDated = false;        // limit 6: it ended after a kill, in the half minute before the later start that
                                   // the service dates that kill by
    bool unreportedBefore = false; // limit 11: it ended in the second of, or the second after, the printing before,
                                   // which no report told of, with the same count
    bool clockSetBack = false;     // limit 10: it ended after the scheduler's clock was set back, in the half minute
                                   // before the date of a stop that came before
};

// What the service owes it.
struct Owed {
    bool ownRow = false;        // a row of its own, dated at its end
    int64_t least = 0;          // what that row holds at least
    int64_t most = 0;           // and at most (its pages, and those of earlier printings that come with it)
    int64_t missable = 0;       // its pages that the job's rows may lack
    bool mayGoUncharged = true; // the log may name it charged nothing
    int64_t recount = 0;        // pages of earlier printings that its row may count again (limits 3 and 8)
    Limit limit = Limit::None;  // what excuses what it is not owed
};

// The printings of one job, oldest first.
std::vector<Owed> Judge(const std::vector<PrintingFacts>& printings);

} // namespace tv::sim
