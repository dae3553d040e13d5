#include "PrintingCharge.h"
#include "RowKeys.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace tv::monitor {

namespace {

constexpr int kCompleted = 9;

// A row's pages as the sums take them: another writer's row may hold anything.
int64_t pagesOf(const StoredPrinting& r) {
    return r.approximated ? 0 : std::clamp<int64_t>(r.pages, 0, INT_MAX);
}

// Whether a window's stop may have come before the printing's count was taken: the readings had found the window
// by then.
bool countAfter(const PrintingFacts& p, const CupsCountLoss& w) {
    return p.stopsSeen >= w.serial;
}

// Whether a row's count was read after the window's stop: the stop took none of it back.
bool rowAfter(const StoredPrinting& r, const CupsCountLoss& w) {
    return r.stopsSeen >= w.serial;
}

// A stopped print server's count lacks what the printings that ended from kCupsUnsavedSeconds before the stop on
// added.
bool lostBy(int64_t at, int64_t stop) {
    return at >= stop - kCupsUnsavedSeconds && at <= stop;
}

// The same for a known stop, dated when the print server started again: a printing that ended in that very second
// ended after the start, not before the stop, as far as the times tell.
bool lostByKnown(int64_t at, int64_t start) {
    return at >= start - kCupsUnsavedSeconds && at < start;
}

// Of the windows in which the print server may have been stopped (not known), the least that the printing can have
// printed, where its count went `deficit` below the rows: the stop at some instant in a window took back the rows
// of the half minute before it, and the printing added what the count holds past the rest. A completed printing
// printed something, so the rows taken back exceed the deficit; a cancelled one may have printed nothing.
// Conservative: never more than the world can have printed. -1 where no stop explains the deficit.
int64_t leastAfterLoss(const PrintingFacts& p, std::span<const StoredPrinting> rows,
                       std::span<const CupsCountLoss> losses, int64_t deficit, int& window) {
    int64_t least = -1;
    for (size_t w = 0; w < losses.size(); ++w) {
        const CupsCountLoss& loss = losses[w];
        if (loss.known || !countAfter(p, loss))
            continue;
        // A report's count was taken when the printing ended: a stop after that did not touch it.
        const int64_t last = p.reported ? std::min(loss.to, p.at - 1) : loss.to;
        if (last < loss.from)
            continue;
        // Which rows a stop takes back changes only where a row enters its half minute or has just left it.
        std::vector<int64_t> stops = {loss.from, last};
        for (const StoredPrinting& r : rows)
            for (int64_t k : {r.at, r.at + kCupsUnsavedSeconds + 1})
                if (k > loss.from && k < last)
                    stops.push_back(k);
        for (int64_t k : stops) {
            int64_t taken = 0;
            for (const StoredPrinting& r : rows)
                if (lostBy(r.at, k) && !rowAfter(r, loss))
                    taken += pagesOf(r);
            const bool explains = p.state == kCompleted ? taken > deficit : taken >= deficit;
            if (explains && (least < 0 || taken - deficit < least)) {
                least = taken - deficit;
                window = int(w);
            }
        }
    }
    return least;
}

// A window that may explain why a completed printing's count shows nothing it added: a stop near its rows.
int explainingWindow(const PrintingFacts& p, std::span<const StoredPrinting> rows,
                     std::span<const CupsCountLoss> losses) {
    for (size_t w = losses.size(); w-- > 0;) {
        const CupsCountLoss& loss = losses[w];
        if (!countAfter(p, loss))
            continue;
        for (const StoredPrinting& r : rows)
            if (r.at >= loss.from - kCupsUnsavedSeconds && r.at <= loss.to && !rowAfter(r, loss))
                return int(w);
    }
    return -1;
}

} // namespace

Charge ChargePrinting(const PrintingFacts& p, std::span<const StoredPrinting> rows,
                      std::span<const CupsCountLoss> losses, int64_t approximation) {
    const bool completed = p.state == kCompleted;
    const bool said = p.count > 0;
    int64_t stored = 0;
    const StoredPrinting* first = nullptr;
    for (const StoredPrinting& r : rows) {
        stored += pagesOf(r);
        if (!r.approximated && (!first || r.at < first->at))
            first = &r;
    }
    if (!first && !rows.empty())
        first = &rows.front();
    const bool grew = said && p.count > stored;

    // A known stop took back what the print server counted in the half minute before it, rows recorded then
    // included: the count holds what the other rows (base) counted. A cancelled printing that ended before the stop,
    // its count read after it, shows none of its pages.
    int64_t base = stored;
    int killWindow = -1;
    // The window of the newest known stop that took the row back; -1 none.
    auto takenBy = [&](const StoredPrinting& r) {
        int by = -1;
        for (size_t w = 0; w < losses.size(); ++w) {
            const CupsCountLoss& kill = losses[w];
            if (kill.known && countAfter(p, kill) && (completed || p.at >= kill.to) && lostByKnown(r.at, kill.to) &&
                !rowAfter(r, kill))
                by = int(w);
        }
        return by;
    };
    if (p.reprint) {
        base = 0;
        for (const StoredPrinting& r : rows) {
            const int by = takenBy(r);
            killWindow = std::max(killWindow, by);
            base += by < 0 ? pagesOf(r) : 0;
        }
    }
    // The rows the count still holds after the known stops (copied only where a stop took some back).
    std::vector<StoredPrinting> left;
    if (killWindow >= 0)
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(left),
                     [&](const StoredPrinting& r) { return takenBy(r) < 0; });
    const std::span<const StoredPrinting> kept = killWindow >= 0 ? std::span<const StoredPrinting>(left) : rows;

    // The same printing read again: a row of its own report, or a row at its time that is not another report's,
    // where its count shows nothing past the rows the count still holds (a second printing in that second grows it,
    // except on a printer that reports its page total: there only its report tells it apart).
    for (const StoredPrinting& r : rows) {
        if (r.at != p.at)
            continue;
        if (r.report >= 0 && p.sequence > 0) {
            if (r.report == p.sequence % keys::kReportDigitsRange)
                return {0, ChargeWhy::Again};
            continue;
        }
        if (!said || !r.counted || p.count <= base)
            return {0, ChargeWhy::Again};
    }

    if (rows.empty()) {
        if (said)
            return {p.count, ChargeWhy::First};
        return completed ? Charge{approximation, ChargeWhy::First} : Charge{0, ChargeWhy::NotPrinted};
    }
    if (!said)
        return completed ? Charge{approximation, ChargeWhy::Approximated} : Charge{0, ChargeWhy::NotPrinted};

    // After a known stop, the printing added what its count holds past the rows it did not take back, whether or
    // not the count grew past them all.
    if (killWindow >= 0 && p.count > base)
        return {p.count - base, ChargeWhy::AfterKill, killWindow};
    if (grew)
        return {p.count - stored, ChargeWhy::Grew};
    if (!p.reprint)
        return {0, ChargeWhy::Known};
    // A count grows from one printing to the next: the rows after it counted it.
    if (p.at < first->at)
        return {0, ChargeWhy::CountedLater};
    // One that ended in a known stop's half minute, its count read after the stop, lost its own pages from the count
    // with its report: what the count shows is not its own (on a printer that counts pages it may show the first
    // printing's, which is no total). A report taken after the stop was made after it: a stop takes the reports
    // with it (its time may still lie in that half minute where the print server's clock was set back).
    for (size_t w = 0; w < losses.size(); ++w)
        if (losses[w].known && !p.reported && countAfter(p, losses[w]) && lostByKnown(p.at, losses[w].to))
            return completed ? Charge{0, ChargeWhy::NotGrown, int(w)} : Charge{0, ChargeWhy::NotPrinted};
    // A count below the rows a known stop left went back: a stop in a window took back rows near it.
    const bool wentBack = p.count < base;
    int window = -1;
    if (wentBack) {
        const int64_t least = leastAfterLoss(p, kept, losses, base - p.count, window);
        if (least > 0)
            return {least, ChargeWhy::AfterLoss, window};
    }
    // A printer that reports its page total sets the count to what the printing printed, no more than the job's
    // first printing; after a stop or a lost subscription too.
    if (completed && p.count <= first->pages)
        return {p.count, ChargeWhy::Total};
    // A completed printing adds to the count: one whose count is no higher than the rows went back too.
    if (completed && !wentBack) {
        const int64_t least = leastAfterLoss(p, kept, losses, 0, window);
        if (least > 0)
            return {least, ChargeWhy::AfterLoss, window};
    }
    if (!completed) {
        // A count below what every printing of the job set it to or added is no count a stop went back to: the
        // printing, cancelled part way, printed it (a printer that reports its page total; or every row taken back).
        // One cancelled before its first page leaves the count as it was.
        const bool belowEvery = std::all_of(
            rows.begin(), rows.end(), [&](const StoredPrinting& r) { return r.approximated || p.count < r.pages; });
        return belowEvery ? Charge{p.count, ChargeWhy::CancelledPart} : Charge{0, ChargeWhy::NotPrinted};
    }
    return {0, ChargeWhy::NotGrown, explainingWindow(p, rows, losses)};
}

} // namespace tv::monitor
