#pragma once
// What the service owes each printing the simulated world made, and the only excuses for owing less: the losses the
// README states that the service cannot see (its section "How print jobs get into the database"), each named by its
// number in that list below. The facts come from the world alone (what the scheduler delivered, dropped, carried,
// when it was killed), never from the service's log or its cursor.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::sim {

// The README's losses the service cannot see; the simulation's oracle excuses these and nothing else.
enum class Limit {
    None = 0,
    NotDelivered = 1, // the printing's report never reached the service's own subscription
    LateReport = 2,   // the second after a reading that did not take the reports
    KillUnseen = 3,   // a kill the service could not see as one (its renumbering unseen, or only as a loss: 6)
    KillLost = 5,     // ended in the half minute before a kill and not seen before it
    NumberReused = 7, // a new job's first two printings at a number reused while the first was followed
    RowsDeleted = 8,  // rows deleted on the maintenance screen
    CountedLater = 9, // seen only after a later printing of its job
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
    bool readWithoutCount = false; // so, the first printing of its job, read after the kill with no count left: the
                                   // service charges it a page, as a job that came without a page count
    bool rolledUnseen = false;     // a kill the service could not see as one took its pages from the job's count
    bool afterUnseenKill = false;  // it ended after such a kill took pages from its job's count: it counts less
    bool firstOfReused = false;    // limit 7: the first printing of a job at a number reused while the one before
                                   // was followed, and the job printed again since
    bool rowDeleted = false;       // its row was deleted on the maintenance screen
    bool afterAllDeleted = false;  // limit 8: every row of its job was deleted before it was recorded
};

// What the service owes it.
struct Owed {
    bool ownRow = false;        // a row of its own, dated at its end
    int64_t least = 0;          // what that row holds at least
    int64_t most = 0;           // and at most (its pages, and those of earlier printings that come with it)
    int64_t missable = 0;       // its pages that the job's rows may lack
    bool mayGoUncharged = true; // the log may name it charged nothing
    Limit limit = Limit::None;  // what excuses what it is not owed
};

// The printings of one job, oldest first.
std::vector<Owed> Judge(const std::vector<PrintingFacts>& printings);

} // namespace tv::sim
