#include "CupsSimLimits.h"

#include <algorithm>
#include <utility>

namespace tv::sim {

const char* LimitName(Limit limit) {
    switch (limit) {
    case Limit::None:
        return "none";
    case Limit::NotDelivered:
        return "its report never reached the service's own subscription";
    case Limit::LateReport:
        return "in the second after a reading that did not take the reports, its count not grown";
    case Limit::KillUnseen:
        return "after a kill the service could not see as one";
    case Limit::TakenUp:
        return "reported by a subscription taken up, ended by the newest end read";
    case Limit::KillLost:
        return "ended in the half minute before a kill, unseen before it";
    case Limit::KillDated:
        return "in the half minute before the start that dated a kill";
    case Limit::NumberReused:
        return "the first printing of a job at a number reused while the one before was followed";
    case Limit::RowsDeleted:
        return "its row deleted on the maintenance screen";
    case Limit::CountedLater:
        return "seen only after a later printing of its job";
    case Limit::UnreportedBefore:
        return "in the second after a printing of its job that no report told of, its count the same";
    case Limit::ClockSetBack:
        return "after the clock was set back, in the half minute before a stop dated before";
    }
    return "?";
}

namespace {

// Why a printing gets no row of its own, where one of the README's limits says so; None when it is owed one.
Limit Excuse(const PrintingFacts& p) {
    // The count lost it, and its report went with the reports.
    if (p.lostInKill)
        return Limit::KillLost;
    // Taken for the late report of the printing the reading read.
    if (p.lateReport)
        return Limit::LateReport;
    // The service never saw it as a printing of its own: on a printer that counts pages its pages come with the
    // next printing of the job that is recorded (the count grew by both).
    if (p.seen == 0)
        return Limit::NotDelivered;
    if (p.takenUp)
        return Limit::TakenUp;
    // The later printing's row counted it.
    if (p.laterSeen > 0 && p.seen > p.laterSeen)
        return Limit::CountedLater;
    // Its report was taken for the job that held the number before: one row with the printing after it.
    if (p.firstOfReused)
        return Limit::NumberReused;
    // Taken for a printing that stop took back: on a printer that counts pages its pages come with the next.
    if (p.killDated)
        return Limit::KillDated;
    if (p.clockSetBack)
        return Limit::ClockSetBack;
    // Its report taken for that of the printing before, known by no report's number.
    if (p.unreportedBefore)
        return Limit::UnreportedBefore;
    return Limit::None;
}

} // namespace

std::vector<Owed> Judge(const std::vector<PrintingFacts>& printings) {
    std::vector<Owed> out(printings.size());
    int64_t carried = 0;   // pages of printings without a row of their own that the count still holds
    int64_t before = 0;    // pages of every printing before
    int64_t charged = 0;   // pages charged to a printing the count no longer holds, which the next one lacks
    int64_t takenBack = 0; // pages a row carried that a known stop then took back with it (limit 1)
    int64_t phantom = 0;   // pages of rows a kill the service could not see took from the count (limit 3)
    int64_t setBack = 0;   // pages of a first printing's row taken for one a stop took back (limit 10)
    for (std::size_t k = 0; k < printings.size(); ++k) {
        const PrintingFacts& p = printings[k];
        Owed& o = out[k];
        if (!p.counts) {
            // A known stop took back a row that carried earlier printings' pages: the printing after it is charged
            // them once more, even one cancelled before it printed (limit 1).
            // Its row holds only them: a known stop that takes it back whole has the next printing charge them
            // again.
            const int64_t allowed = p.afterSeenKill ? std::exchange(takenBack, 0) : 0;
            o.most = o.recount = allowed;
            // After a kill the service could not see, its count lacks what the kill took: taken for a stop in a
            // span that took back whole rows, it may be charged what the rows held of earlier printings (limits 3
            // and 6).
            if (p.afterUnseenKill) {
                o.most = o.recount = std::max(o.recount, before);
                o.limit = Limit::KillUnseen;
            }
            if (p.rolledSeen)
                takenBack += allowed;
            before += p.pages;
            continue;
        }
        if (p.rowDeleted) {
            // What its row held is gone with it, the pages it carried as well, and the page charged to it for a
            // count a kill took.
            o.limit = Limit::RowsDeleted;
            o.missable = p.pages + carried + (p.readWithoutCount ? 1 : 0);
            charged += p.readWithoutCount ? 1 : 0;
            carried = 0;
        } else if (const Limit why = Excuse(p); why != Limit::None) {
            o.limit = why;
            // A printer that reports its total holds no printing's pages but the last one's; what a kill took or a
            // late report hid is gone from the count.
            const bool lost =
                p.totals || why == Limit::KillLost || why == Limit::LateReport || why == Limit::UnreportedBefore;
            (lost ? o.missable : carried) += p.pages;
            // Its count read after a kill the service could not see went back to what the printings before left:
            // no more than the job's first row, it is taken for a printer's total and charged whole (limit 3).
            if (why == Limit::KillLost && p.lostUnseen)
                o.most = o.recount = before;
            // The first printing keeps its row; taken for one a stop took back, it is counted once more by the
            // next printing (limit 10).
            if (why == Limit::ClockSetBack && k == 0 && !p.totals)
                setBack += p.pages;
            charged += p.readWithoutCount ? 1 : 0;
        } else {
            o.ownRow = true;
            o.mayGoUncharged = false;
            o.least = std::max<int64_t>(0, p.pages - charged);
            // The pages of deleted rows that its row may count again (limit 8): the job's count still holds them.
            o.recount = (p.afterAllDeleted ? before : p.deletedBefore) + std::exchange(setBack, 0);
            o.most = p.pages + carried + o.recount;
            charged = 0;
            // A known stop takes back the whole row of the printing before it, the pages it carried included: the
            // printing after the stop counts them again.
            if (p.afterSeenKill) {
                o.most += takenBack;
                o.recount += takenBack;
                takenBack = 0;
                // It is charged past the rows the known stop left, those the count lost to the unseen kill among
                // them: it lacks them again.
                o.missable += phantom;
            }
            if (p.rolledSeen)
                takenBack += carried;
            if (p.afterUnseenKill) {
                // Its count lacks what the kill took: it may be charged less, down to nothing (limits 3 and 6).
                // Where it is no more than the job's first row, it is taken for a printer that reports its total:
                // the whole count, with what the kill left of the printings before.
                o.limit = Limit::KillUnseen;
                o.least = 0;
                o.most += before - o.recount;
                o.recount = before;
                o.mayGoUncharged = true;
                o.missable += carried;
            }
            carried = 0;
        }
        // What a kill the service could not see took from the count is missing from the rows after it.
        if (p.rolledUnseen) {
            o.missable += p.pages;
            phantom += p.pages;
        }
        before += p.pages;
    }
    // Nothing after them that is recorded carries them.
    if (carried > 0)
        for (std::size_t k = printings.size(); k-- > 0;)
            if (printings[k].counts && !out[k].ownRow && out[k].limit != Limit::RowsDeleted) {
                out[k].missable += carried;
                break;
            }
    return out;
}

} // namespace tv::sim
