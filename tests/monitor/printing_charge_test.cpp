// The charge of one printing, as a table: a printer that counts pages and one that reports its page total, with
// nothing in between, a known stop of the print server, or a window in which it may have stopped (the service's
// subscription cancelled by an administrator: no stop; another client's under the service's number: a stop in it).
#include "PrintingCharge.h"

#include <gtest/gtest.h>
#include <vector>

namespace tv {
namespace {

using monitor::ChargeWhy;
using monitor::PrintingFacts;
using monitor::StoredPrinting;

// The job's first printing ended at T (3 pages); a reprint at T + 180 was recorded (3 pages); the print server
// stopped at T + 200 (known: started again then; a window: seen alive at T + 150, the loss found at T + 250).
constexpr int64_t T = 1'000'000;
constexpr int64_t K = T + 200;

StoredPrinting row(int64_t at, int64_t pages, int report = -1) {
    StoredPrinting r;
    r.at = at;
    r.pages = pages;
    r.report = report;
    return r;
}
// A row whose count was read after the stops numbered up to serial were found.
StoredPrinting readAfter(StoredPrinting r, int serial) {
    r.stopsSeen = serial;
    return r;
}
// A row written with an approximation: the print server gave no count.
StoredPrinting approximated(StoredPrinting r) {
    r.approximated = true;
    return r;
}
const std::vector<StoredPrinting> kTwo = {row(T, 3), row(T + 180, 3)};
// The same, with a printing of the report numbered 5 at T + 300 recorded.
const std::vector<StoredPrinting> kThree = {row(T, 3), row(T + 180, 3), row(T + 300, 3, 5)};

// A printing taken from its report (count as it ended) or read from the job's record (count read since).
PrintingFacts reported(int64_t at, int64_t count, int state = 9, int sequence = 0) {
    PrintingFacts p;
    p.at = at;
    p.count = count;
    p.state = state;
    p.reprint = true;
    p.reported = true;
    p.sequence = sequence;
    return p;
}
PrintingFacts fromRecord(int64_t at, int64_t count, int state = 9, bool reprint = true) {
    PrintingFacts p = reported(at, count, state);
    p.reported = false;
    p.reprint = reprint;
    return p;
}
PrintingFacts first(int64_t count, int state = 9) {
    return fromRecord(T + 300, count, state, false);
}

const std::vector<CupsCountLoss> kNothing;
const std::vector<CupsCountLoss> kKill = {{K, K, true}};
const std::vector<CupsCountLoss> kWindow = {{T + 150, T + 250, false}};

struct Case {
    const char* what;
    std::vector<StoredPrinting> rows;
    std::vector<CupsCountLoss> losses;
    PrintingFacts printing;
    int64_t pages;
    ChargeWhy why;
    int window = -1;
    int stopsSeen = -1; // when the printing's count was taken, where not as its time says
};

TEST(PrintingChargeTest, EachPrintingIsChargedWhatItPrinted) {
    constexpr int C = 7; // cancelled
    const Case cases[] = {
        // A printer that counts pages: each printing adds to the job's count (3 pages a printing, 1 when cancelled
        // part way). A stop takes back the row at T + 180.
        {"pages, nothing: first", {}, kNothing, first(3), 3, ChargeWhy::First},
        {"pages, nothing: reprint", kTwo, kNothing, reported(T + 300, 9), 3, ChargeWhy::Grew},
        {"pages, nothing: cancelled part way", kTwo, kNothing, reported(T + 300, 7, C), 1, ChargeWhy::Grew},
        {"pages, nothing: cancelled before a page", kTwo, kNothing, reported(T + 300, 6, C), 0, ChargeWhy::NotPrinted},
        {"pages, nothing: two in one second", kThree, kNothing, reported(T + 300, 12, 9, 6), 3, ChargeWhy::Grew},
        {"pages, nothing: a report read twice", kThree, kNothing, reported(T + 300, 9, 9, 5), 0, ChargeWhy::Again},
        {"pages, kill: first", {}, kKill, first(3), 3, ChargeWhy::First},
        {"pages, kill: reprint", kTwo, kKill, reported(T + 300, 6), 3, ChargeWhy::AfterKill, 0},
        {"pages, kill: cancelled part way", kTwo, kKill, reported(T + 300, 4, C), 1, ChargeWhy::AfterKill, 0},
        {"pages, kill: cancelled before a page", kTwo, kKill, reported(T + 300, 3, C), 0, ChargeWhy::NotPrinted},
        {"pages, kill: two in one second", kThree, kKill, reported(T + 300, 9, 9, 6), 3, ChargeWhy::AfterKill, 0},
        {"pages, kill: a report read twice", kThree, kKill, reported(T + 300, 6, 9, 5), 0, ChargeWhy::Again},
        {"pages, cancelled by an administrator: first", {}, kWindow, first(3), 3, ChargeWhy::First},
        {"pages, cancelled by an administrator: reprint", kTwo, kWindow, reported(T + 300, 9), 3, ChargeWhy::Grew},
        {"pages, cancelled by an administrator: cancelled part way", kTwo, kWindow, reported(T + 300, 7, C), 1,
         ChargeWhy::Grew},
        {"pages, cancelled by an administrator: cancelled before a page", kTwo, kWindow, reported(T + 300, 6, C), 0,
         ChargeWhy::NotPrinted},
        {"pages, cancelled by an administrator: two in one second", kThree, kWindow, reported(T + 300, 12, 9, 6), 3,
         ChargeWhy::Grew},
        {"pages, cancelled by an administrator: a report read twice", kThree, kWindow, reported(T + 300, 9, 9, 5), 0,
         ChargeWhy::Again},
        {"pages, another client's number: first", {}, kWindow, first(3), 3, ChargeWhy::First},
        // The count is only as high as the rows: a completed printing adds, so the count went back.
        {"pages, another client's number: reprint", kTwo, kWindow, reported(T + 300, 6), 3, ChargeWhy::AfterLoss, 0},
        {"pages, another client's number: cancelled part way", kTwo, kWindow, reported(T + 300, 4, C), 1,
         ChargeWhy::AfterLoss, 0},
        {"pages, another client's number: cancelled before a page", kTwo, kWindow, reported(T + 300, 3, C), 0,
         ChargeWhy::NotPrinted},
        {"pages, another client's number: two in one second", kThree, kWindow, reported(T + 300, 9, 9, 6), 3,
         ChargeWhy::AfterLoss, 0},
        {"pages, another client's number: a report read twice", kThree, kWindow, reported(T + 300, 6, 9, 5), 0,
         ChargeWhy::Again},

        // A printer that reports its page total: the count is what the last printing printed (3; 1 when cancelled
        // part way; one cancelled before its first page leaves it as it was), whatever came before.
        {"total, nothing: first", {}, kNothing, first(3), 3, ChargeWhy::First},
        {"total, nothing: reprint", kTwo, kNothing, reported(T + 300, 3), 3, ChargeWhy::Total},
        {"total, nothing: cancelled part way", kTwo, kNothing, reported(T + 300, 1, C), 1, ChargeWhy::CancelledPart},
        {"total, nothing: cancelled before a page", kTwo, kNothing, reported(T + 300, 3, C), 0, ChargeWhy::NotPrinted},
        {"total, nothing: two in one second", kThree, kNothing, reported(T + 300, 3, 9, 6), 3, ChargeWhy::Total},
        {"total, nothing: a report read twice", kThree, kNothing, reported(T + 300, 3, 9, 5), 0, ChargeWhy::Again},
        {"total, kill: first", {}, kKill, first(3), 3, ChargeWhy::First},
        {"total, kill: reprint", kTwo, kKill, reported(T + 300, 3), 3, ChargeWhy::Total},
        {"total, kill: cancelled part way", kTwo, kKill, reported(T + 300, 1, C), 1, ChargeWhy::CancelledPart},
        {"total, kill: cancelled before a page", kTwo, kKill, reported(T + 300, 3, C), 0, ChargeWhy::NotPrinted},
        {"total, kill: two in one second", kThree, kKill, reported(T + 300, 3, 9, 6), 3, ChargeWhy::Total},
        {"total, kill: a report read twice", kThree, kKill, reported(T + 300, 3, 9, 5), 0, ChargeWhy::Again},
        {"total, cancelled by an administrator: first", {}, kWindow, first(3), 3, ChargeWhy::First},
        {"total, cancelled by an administrator: reprint", kTwo, kWindow, reported(T + 300, 3), 3,
         ChargeWhy::Total},
        {"total, cancelled by an administrator: cancelled part way", kTwo, kWindow, reported(T + 300, 1, C), 1,
         ChargeWhy::CancelledPart},
        {"total, cancelled by an administrator: cancelled before a page", kTwo, kWindow, reported(T + 300, 3, C), 0,
         ChargeWhy::NotPrinted},
        {"total, cancelled by an administrator: two in one second", kThree, kWindow, reported(T + 300, 3, 9, 6), 3,
         ChargeWhy::Total},
        {"total, cancelled by an administrator: a report read twice", kThree, kWindow, reported(T + 300, 3, 9, 5), 0,
         ChargeWhy::Again},
        {"total, another client's number: first", {}, kWindow, first(3), 3, ChargeWhy::First},
        {"total, another client's number: reprint", kTwo, kWindow, fromRecord(T + 300, 3), 3,
         ChargeWhy::Total},
        {"total, another client's number: cancelled part way", kTwo, kWindow, fromRecord(T + 300, 1, C), 1,
         ChargeWhy::CancelledPart},
        {"total, another client's number: cancelled before a page", kTwo, kWindow, fromRecord(T + 300, 3, C), 0,
         ChargeWhy::NotPrinted},
        {"total, another client's number: two in one second", kThree, kWindow, reported(T + 300, 3, 9, 6), 3,
         ChargeWhy::Total},
        {"total, another client's number: a report read twice", kThree, kWindow, reported(T + 300, 3, 9, 5), 0,
         ChargeWhy::Again},

        // The job's first printing printed nothing, so its first row is a reprint of 2 pages that
        // ended in the kill's half minute; the kill took the count back to 0, and a 2-page printing after it
        // counts 2.
        {"pages, kill: after a first row the kill took back", {row(K - 10, 2)}, kKill,
         reported(T + 300, 2), 2, ChargeWhy::AfterKill, 0},
        {"total, kill: after a first row the kill took back", {row(K - 10, 2)}, kKill, reported(T + 300, 2), 2,
         ChargeWhy::AfterKill, 0},

        // A stop in a window takes back only the rows of its half minute, never one after it: with 5 pages at
        // T + 160 taken back and 1 at T + 240 printed after the start, a 2-page printing counts 3 + 1 + 2.
        {"pages, window: the rows of one half minute", {row(T, 3), row(T + 160, 5), row(T + 240, 1)}, kWindow,
         reported(T + 300, 6), 2, ChargeWhy::AfterLoss, 0},
        // Every half minute in the window counts: a stop at T + 195 would have taken back the 1 page at T + 180
        // alone.
        {"pages, window: the least half minute in it", {row(T, 3), row(T + 160, 5), row(T + 180, 1), row(T + 200, 3)},
         {{T + 150, T + 300, false}}, fromRecord(T + 400, 12), 1, ChargeWhy::AfterLoss, 0},
        // A report's count was taken as the printing ended: a stop after that did not touch it; one ending in the
        // second the print server started again came after the stop.
        {"pages, kill: a report in the second it started again", kTwo, kKill, reported(K, 6), 3, ChargeWhy::AfterKill,
         0},
        {"pages, a known kill after the report", kTwo, {{T + 320, T + 320, true}}, reported(T + 300, 9), 3,
         ChargeWhy::Grew},
        // The count read from the record after a stop in the window: it can have gone back at any time in it.
        {"pages, window: a count read from the record", kTwo, kWindow, fromRecord(T + 300, 6), 3, ChargeWhy::AfterLoss,
         0},
        // One that ended in a kill's half minute, its count read after it: the kill took back its own pages, and
        // the count may show the first printing's on a printer that counts pages (3 of 9 here).
        {"pages, kill: a reprint in its half minute, read after it", {row(T, 9)}, kKill, fromRecord(K - 10, 9), 0,
         ChargeWhy::NotGrown, 0},
        // A cancelled printing that ended before a kill, its count read after it: the kill took back its pages.
        {"pages, kill: cancelled before it, read after", {row(T, 3)}, kKill, fromRecord(K - 5, 3, C), 0,
         ChargeWhy::NotPrinted},

        // A row whose count was read after the stop was found is not one the stop took back.
        {"pages, kill: a row read after the stop", {row(T, 3), readAfter(row(T + 180, 3), 1)}, kKill,
         reported(T + 300, 9), 3, ChargeWhy::Grew},
        // A report taken after a stop was made after it, though its time lies in the half minute before the stop's
        // date (the print server's clock set back).
        {"total, kill: a report of its half minute taken after it", {row(T, 3)}, kKill, reported(K - 10, 3), 3,
         ChargeWhy::Total, -1, 1},
        // A second printing in one second, where the stop took back a row before: the count grew past what it held.
        {"pages, kill: a second printing in one second after rows it took back", {row(K - 10, 3), row(T + 300, 3)},
         kKill, reported(T + 300, 6), 3, ChargeWhy::AfterKill, 0},
        // A count that went below all rows went back no further than the rows a known stop left: a printing
        // cancelled before its first page, after rows a later window might have taken, printed nothing.
        {"pages, kill then a window: cancelled before a page",
         {row(K - 10, 2), row(K + 40, 2), row(K + 40, 2, 3), readAfter(row(K + 170, 2, 4), 2)},
         {{K, K, true}, {K + 50, K + 400, false}}, reported(K + 171, 6, C, 5), 0, ChargeWhy::NotPrinted},
        // A row written with an approximation held none of the count.
        {"pages: after an approximated row", {approximated(row(T, 1))}, kNothing, reported(T + 100, 3), 3,
         ChargeWhy::Grew},
        {"total: after an approximated row", {approximated(row(T, 1)), row(T + 100, 5, 5)}, kNothing,
         reported(T + 100, 5, 9, 6), 5, ChargeWhy::Total},

        // Read again, or nothing to charge.
        {"read again from the record, count not grown", {row(T, 3)}, kNothing, fromRecord(T, 3), 0, ChargeWhy::Again},
        {"read again, the row says nothing of its pages", {[] {
             StoredPrinting r = row(T, 0);
             r.counted = false;
             return r;
         }()},
         kNothing, fromRecord(T, 5), 0, ChargeWhy::Again},
        {"a record at a report's row, count not grown", {row(T, 3), row(T + 60, 3, 7)}, kNothing,
         fromRecord(T + 60, 6), 0, ChargeWhy::Again},
        {"a report at the job row's second whose count grew", {row(T, 3)}, kNothing, reported(T, 6, 9, 4), 3,
         ChargeWhy::Grew},
        {"total: a second report in the second of the first row's report", {row(T, 3, 4)}, kNothing,
         reported(T, 3, 9, 5), 3, ChargeWhy::Total},
        {"a job read again, not printed again since", {row(T, 3)}, kNothing, fromRecord(T + 100, 3, 9, false), 0,
         ChargeWhy::Known},
        {"ended before every row, which counted it", {row(T + 100, 6)}, kNothing, reported(T + 50, 3), 0,
         ChargeWhy::CountedLater},
        {"count not grown, nothing explains it", {row(T, 3), row(T + 100, 3)}, kNothing, reported(T + 200, 6), 0,
         ChargeWhy::NotGrown},
        {"count not grown, a window near its rows", {row(T, 3), row(T + 100, 3), row(T + 180, 3)}, kWindow,
         fromRecord(T + 300, 6), 0, ChargeWhy::NotGrown, 0},
        {"no count: the approximation", {row(T, 2)}, kNothing, reported(T + 100, -1), 2, ChargeWhy::Approximated},
        {"no count, cancelled", {row(T, 2)}, kNothing, reported(T + 100, 0, C), 0, ChargeWhy::NotPrinted},
        {"first, no count", {}, kNothing, first(-1), 2, ChargeWhy::First},
        {"first, cancelled part way", {}, kNothing, first(1, C), 1, ChargeWhy::First},
        {"rows of another writer with pages out of range", {row(T, -5), row(T + 10, INT64_MAX)}, kNothing,
         reported(T + 100, 9), 0, ChargeWhy::NotGrown},
    };
    for (const Case& c : cases) {
        // The windows numbered as found; a report's count taken after those found by its end, a record's after all.
        std::vector<CupsCountLoss> losses = c.losses;
        PrintingFacts printing = c.printing;
        for (size_t i = 0; i < losses.size(); ++i) {
            losses[i].serial = int(i) + 1;
            const CupsCountLoss& w = losses[i];
            if (!printing.reported || (w.known ? printing.at >= w.to : printing.at > w.from))
                printing.stopsSeen = w.serial;
        }
        if (c.stopsSeen >= 0)
            printing.stopsSeen = c.stopsSeen;
        const monitor::Charge charge = monitor::ChargePrinting(printing, c.rows, losses, 2);
        EXPECT_EQ(charge.pages, c.pages) << c.what;
        EXPECT_EQ(int(charge.why), int(c.why)) << c.what;
        EXPECT_EQ(charge.window, c.window) << c.what;
    }
}

} // namespace
} // namespace tv
