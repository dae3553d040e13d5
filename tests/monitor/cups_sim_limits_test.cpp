// The simulation's oracle owes each printing its row and pages unless one of the README's limits holds: each limit
// and what it lets go, on printers that count pages and on those that report their total.
#include "CupsSimLimits.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tv::sim {
namespace {

// A printing of p pages seen at reading `seen`.
PrintingFacts printing(int pages, int seen, bool totals = false) {
    PrintingFacts f;
    f.pages = pages;
    f.seen = seen;
    f.totals = totals;
    return f;
}

// What one printing is owed, written short: "row 3..5" (least..most), "row 3" (both), or "none (limit)"; then
// "-m" for the pages the rows may lack.
std::string text(const Owed& o) {
    std::string t = o.ownRow ? "row " + std::to_string(o.least) +
                                   (o.most != o.least ? ".." + std::to_string(o.most) : std::string())
                             : "none (" + std::to_string(int(o.limit)) + ")";
    if (o.ownRow && o.limit != Limit::None)
        t += " (" + std::to_string(int(o.limit)) + ")";
    if (!o.ownRow && o.most > 0)
        t += " up to " + std::to_string(o.most);
    if (o.missable > 0)
        t += " -" + std::to_string(o.missable);
    return t;
}

TEST(CupsSimLimitsTest, EachPrintingIsOwedItsRowUnlessALimitOfTheReadmeHolds) {
    auto with = [](PrintingFacts f, auto change) {
        change(f);
        return f;
    };
    const PrintingFacts cancelled = with(printing(0, 1), [](PrintingFacts& f) { f.counts = false; });
    const struct {
        const char* what;
        std::vector<PrintingFacts> printings;
        std::vector<std::string> owed;
    } cases[] = {
        {"each printing seen in turn", {printing(3, 1), printing(3, 2), printing(2, 4)}, {"row 3", "row 3", "row 2"}},
        {"a cancelled printing that printed nothing",
         {printing(3, 1), cancelled, printing(3, 2)},
         {"row 3", "none (0)", "row 3"}},
        {"two printings seen in one reading", {printing(3, 1), printing(3, 1)}, {"row 3", "row 3"}},
        // Limit 1: its pages come with the next printing recorded, or are lost with no printing after it or on a
        // printer that reports its total.
        {"a report never delivered, then one seen",
         {printing(3, 1), printing(3, 0), printing(3, 3)},
         {"row 3", "none (1)", "row 3..6"}},
        {"the last report never delivered", {printing(3, 1), printing(3, 0)}, {"row 3", "none (1) -3"}},
        {"a total's report never delivered",
         {printing(3, 1, true), printing(3, 0, true), printing(3, 3, true)},
         {"row 3", "none (1) -3", "row 3"}},
        {"a first printing read only with its reprint", {printing(2, 0), printing(2, 1)}, {"none (1)", "row 2..4"}},
        // Limit 2.
        {"a late report of a total",
         {printing(3, 1, true), with(printing(3, 2, true), [](PrintingFacts& f) { f.lateReport = true; })},
         {"row 3", "none (2) -3"}},
        // Limit 5.
        {"ended just before a kill, unseen before it",
         {printing(3, 1), with(printing(3, 2), [](PrintingFacts& f) { f.lostInKill = true; }), printing(3, 3)},
         {"row 3", "none (5) -3", "row 3"}},
        {"ended just before a kill the service could not see, unseen before it",
         {printing(3, 1), with(printing(2, 2), [](PrintingFacts& f) { f.lostInKill = f.lostUnseen = true; })},
         {"row 3", "none (5) up to 3 -2"}},
        {"a first printing read after a kill left it no count",
         {with(printing(3, 2), [](PrintingFacts& f) { f.lostInKill = f.readWithoutCount = true; }), printing(3, 3)},
         {"none (5) -3", "row 2..3"}},
        {"and its row deleted: the page charged for it goes too",
         {with(printing(3, 2), [](PrintingFacts& f) { f.lostInKill = f.readWithoutCount = f.rowDeleted = true; }),
          printing(3, 3)},
         {"none (8) -4", "row 2..3"}},
        // Limits 3 and 6: the rows after may lack what the kill took, down to nothing for the printing after it; or
        // count the printings before again, where it is taken for a printer that reports its total.
        {"a kill the service could not see",
         {printing(3, 1), with(printing(3, 2), [](PrintingFacts& f) { f.rolledUnseen = true; }),
          with(printing(3, 3), [](PrintingFacts& f) { f.afterUnseenKill = true; })},
         {"row 3", "row 3 -3", "row 0..9 (3)"}},
        // Limit 9.
        {"seen after a later printing",
         {printing(3, 1), with(printing(3, 4), [](PrintingFacts& f) { f.laterSeen = 3; }), printing(3, 3)},
         {"row 3", "none (9)", "row 3..6"}},
        {"a total seen after a later printing",
         {printing(3, 1, true), with(printing(3, 4, true), [](PrintingFacts& f) { f.laterSeen = 3; }),
          printing(3, 3, true)},
         {"row 3", "none (9) -3", "row 3"}},
        // Limit 4: its report from a subscription taken up is no reprint to the service; its pages come with the next.
        {"reported by a subscription taken up",
         {printing(3, 1), with(printing(3, 2), [](PrintingFacts& f) { f.takenUp = true; }), printing(3, 3)},
         {"row 3", "none (4)", "row 3..6"}},
        // Limit 1: a row that carried a printing never reported, which a known stop then took back whole: the
        // printing after the stop counts the carried pages again.
        {"a row that carried a lost report, taken back by a known stop",
         {printing(3, 1), printing(3, 0), with(printing(3, 2), [](PrintingFacts& f) { f.rolledSeen = true; }),
          with(printing(3, 3), [](PrintingFacts& f) { f.afterSeenKill = true; })},
         {"row 3", "none (1)", "row 3..6", "row 3..6"}},
        {"so taken back, then printings cancelled before they printed, each after a known stop",
         {printing(3, 1), printing(3, 0), with(printing(3, 2), [](PrintingFacts& f) { f.rolledSeen = true; }),
          with(printing(0, 3),
               [](PrintingFacts& f) {
                   f.counts = false;
                   f.afterSeenKill = f.rolledSeen = true;
               }),
          with(printing(0, 4),
               [](PrintingFacts& f) {
                   f.counts = false;
                   f.afterSeenKill = true;
               }),
          with(printing(3, 5), [](PrintingFacts& f) { f.afterSeenKill = true; })},
         {"row 3", "none (1)", "row 3..6", "none (0) up to 3", "none (0) up to 3", "row 3"}},
        {"a printing cancelled before it printed, after a kill not seen",
         {printing(3, 1), printing(3, 2),
          with(printing(0, 3),
               [](PrintingFacts& f) {
                   f.counts = false;
                   f.afterUnseenKill = true;
               })},
         {"row 3", "row 3", "none (3) up to 6"}},
        // Limit 6: taken for one the kill took back, dated by a later start.
        {"in the half minute before the start that dated a kill",
         {printing(3, 1), with(printing(3, 2), [](PrintingFacts& f) { f.killDated = true; }), printing(3, 3)},
         {"row 3", "none (6)", "row 3..6"}},
        // Limit 10: taken for one a stop dated on the clock before took back; a total is lost with it.
        {"after the clock was set back, in a stop's half minute",
         {printing(3, 1), with(printing(3, 2), [](PrintingFacts& f) { f.clockSetBack = true; }), printing(3, 3)},
         {"row 3", "none (10)", "row 3..6"}},
        // Limit 11: its report taken for that of the printing before, read from the record and told by none.
        {"a total's report in the second after a printing no report told of",
         {printing(3, 1, true), with(printing(3, 2, true), [](PrintingFacts& f) { f.unreportedBefore = true; })},
         {"row 3", "none (11) -3"}},
        {"a first printing after the clock was set back, in a stop's half minute",
         {with(printing(3, 1), [](PrintingFacts& f) { f.clockSetBack = true; }), printing(3, 2)},
         {"none (10)", "row 3..9"}},
        {"a total after the clock was set back, in a stop's half minute",
         {printing(3, 1, true), with(printing(3, 2, true), [](PrintingFacts& f) { f.clockSetBack = true; })},
         {"row 3", "none (10) -3"}},
        // Limit 7.
        {"the first two printings at a number reused",
         {with(printing(2, 1), [](PrintingFacts& f) { f.firstOfReused = true; }), printing(2, 2), printing(2, 3)},
         {"none (7)", "row 2..4", "row 2"}},
        // Limit 8: a deleted row's pages do not come back, unless every row went: then the job's next printing
        // brings all its pages.
        {"a row deleted",
         {with(printing(3, 1), [](PrintingFacts& f) { f.rowDeleted = true; }), printing(3, 2)},
         {"none (8) -3", "row 3"}},
        {"every row deleted, then printed again",
         {with(printing(3, 1), [](PrintingFacts& f) { f.rowDeleted = true; }),
          with(printing(3, 2), [](PrintingFacts& f) { f.afterAllDeleted = true; })},
         {"none (8) -3", "row 3..6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const Owed& o : Judge(c.printings))
            got.push_back(text(o));
        EXPECT_EQ(got, c.owed);
    }
}

// A printing owed exactly may never be named as charged nothing; one a limit excuses may.
TEST(CupsSimLimitsTest, OnlyAPrintingALimitExcusesMayGoUncharged) {
    PrintingFacts after = printing(3, 2);
    after.afterUnseenKill = true;
    const std::vector<Owed> owed = Judge({printing(3, 1), printing(3, 0), after, printing(2, 3)});
    EXPECT_FALSE(owed[0].mayGoUncharged);
    EXPECT_TRUE(owed[1].mayGoUncharged);
    EXPECT_TRUE(owed[2].mayGoUncharged);
    EXPECT_FALSE(owed[3].mayGoUncharged);
}

} // namespace
} // namespace tv::sim
