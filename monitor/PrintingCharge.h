#pragma once
// What one printing of a job is charged, from what the print server said of it and the job's rows stored before:
// a function of its inputs. Every time here is on one clock, the one PrintJobs dates its rows by (local seconds).
#include "platform/CupsAnswers.h"

#include <cstdint>
#include <span>

namespace tv::monitor {

struct PrintingFacts {
    int64_t at = 0;     // when it ended
    int64_t count = -1; // the job's impressions after it; 0 or less: the print server said none
    int state = 9;      // 7 canceled, 8 aborted, 9 completed
    // The reading knows that the job was handed over before (a reprint).
    bool reprint = false;
    // Its count is its report's, taken as it ended; else it was read from the job's record since, after every
    // window handed over.
    bool reported = false;
    int sequence = 0; // its report's number; 0 when it has none
    // The newest span of a possible stop found when its count was taken (CupsCountLoss::serial): the count was taken
    // after every span numbered up to it.
    int stopsSeen = 0;
};

// A row of the job stored before.
struct StoredPrinting {
    int64_t at = 0;
    int64_t pages = 0;
    bool counted = true; // false: the row says nothing of its pages
    int report = -1;     // the number of the report that wrote it, modulo kReportDigitsRange; -1 when not known
    // As PrintingFacts::stopsSeen for the count the row was written from; -1 when not known (it may have been taken
    // before any span). A stop found by then came before that count was taken: it took none of the row back.
    int stopsSeen = -1;
    // Written without a count (the print server gave none): its pages are an approximation the count never held.
    bool approximated = false;
};

enum class ChargeWhy {
    First,         // no row of the job: the whole count (or the approximation)
    Approximated,  // the print server gave no count: the approximation
    Grew,          // what the count holds past every row
    AfterKill,     // a known stop took back rows near it: what the count holds past the others
    AfterLoss,     // a stop that may have been, a count not past the rows: the least its going back allows
    Total,         // a printer that reports its page total: the count
    CancelledPart, // cancelled part way, its count below every row's pages: the count
    Again,         // the same printing read again: no row, nothing said
    Known,         // a job read again that was not printed again since: no row, nothing said
    CountedLater,  // it ended before every row, which counted it: no row
    NotGrown,      // completed, the count shows nothing it added: no row (a window may explain it)
    NotPrinted,    // cancelled or aborted, its count shows no page: no row, nothing said
};

struct Charge {
    int64_t pages = 0;
    ChargeWhy why = ChargeWhy::NotPrinted;
    // The window of losses the charge rests on (AfterKill, AfterLoss), or that may explain a NotGrown; -1 none.
    int window = -1;
};

// losses oldest first, on the clock of the rows; approximation: the pages of a completed printing with no count.
Charge ChargePrinting(const PrintingFacts& printing, std::span<const StoredPrinting> rows,
                      std::span<const CupsCountLoss> losses, int64_t approximation);

} // namespace tv::monitor
