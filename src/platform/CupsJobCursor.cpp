/*
 * Keeps where a reading of a print server's jobs stands, and turns that state into text and back.
 * Its lists are plain vectors held in rising id order, which the small helpers preserve and the
 * binary searches rely on. A reading looks ids up, adds and drops them through the member
 * functions as it meets jobs and reports. Between readings text() writes the state as key=value
 * pairs, and parse() rebuilds it. parse() hands a cursor out after fault() has found its fields
 * consistent with one another, so a rule added to one of the three usually needs its counterpart
 * in the others.
 */
#include "platform/CupsJobCursor.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <climits>

namespace tv {

namespace {

// The printings (kept by rising id) of the job id.
template <class V> auto printingsOf(V& printings, int id) {
    // equal_range compares both ways round, element with id and id with element, so both overloads
    // are needed.
    struct ById {
        bool operator()(const CupsJobCursor::Printing& x, int id) const { return x.id < id; }
        bool operator()(int id, const CupsJobCursor::Printing& x) const { return id < x.id; }
    };
    // For an id with no printings both iterators stand at the place where its first one belongs,
    // which addPrinting uses to insert.
    return std::equal_range(printings.begin(), printings.end(), id, ById{});
}

// A cursor of the most followed ids, none next to another, is some 8 MB written out; a longer text is read no
// further.
constexpr qsizetype kLongestText = 16 << 20;

// On failure out keeps its value. Both bounds are inclusive, and an empty text is no number.
bool number(QStringView text, int64_t lowest, int64_t highest, int64_t& out) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < lowest || v > highest)
        return false;
    out = v;
    return true;
}

// Ids start at 1, and the upper bound makes the cast to int lossless.
bool id(QStringView text, int& out) {
    int64_t v = 0;
    if (!number(text, 1, INT_MAX, v))
        return false;
    out = int(v);
    return true;
}

// A time by the print server's clock: IPP gives it in 32 bits.
bool serverTime(int64_t t) {
    // 0 passes, since it stands for a time that is not known.
    return t >= 0 && t <= INT_MAX;
}

// Adds id to rising ids unless it is there.
void addRising(std::vector<int>& ids, int id) {
    // The search finds the first id not below the new one: adding 5 to {3, 7} stops at 7 and gives
    // {3, 5, 7}, while adding 7 changes nothing.
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

// Removes id from rising ids if it is there.
void dropRising(std::vector<int>& ids, int id) {
    // An absent id is left alone without complaint, so dropFollowed can call this on lists that
    // may not hold the id.
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        ids.erase(at);
}

} // namespace

bool CupsJobCursor::isFollowed(int id) const {
    return std::binary_search(follow.begin(), follow.end(), id);
}

void CupsJobCursor::addFollowed(int id) {
    addRising(follow, id);
}

// The lists of held jobs, reprints and printings describe followed jobs, and fault() refuses a
// cursor where one of them names a job that is not followed. So they go together here. The
// printings are thrown away: a caller that still needs them takes them first, as
// Handover::handOverPrintings does.
void CupsJobCursor::dropFollowed(int id) {
    dropRising(follow, id);
    dropRising(held, id);
    dropRising(reprints, id);
    takePrintings(id);
}

// Takes rising ids, since it looks them up by binary search. It goes once through each list
// instead of erasing id by id.
void CupsJobCursor::dropFollowed(const std::vector<int>& ids) {
    auto listed = [&](int id) { return std::binary_search(ids.begin(), ids.end(), id); };
    std::erase_if(follow, listed);
    std::erase_if(held, listed);
    std::erase_if(reprints, listed);
    std::erase_if(printings, [&](const Printing& p) { return listed(p.id); });
}

bool CupsJobCursor::isTaken(int id) const {
    return std::binary_search(taken.begin(), taken.end(), id);
}

// The caller sees to it that the id lies from next up to but not including passed; fault() refuses
// a cursor with a taken id outside that span.
void CupsJobCursor::addTaken(int id) {
    addRising(taken, id);
}

bool CupsJobCursor::isReprint(int id) const {
    return std::binary_search(reprints.begin(), reprints.end(), id);
}

void CupsJobCursor::addReprint(int id) {
    addRising(reprints, id);
}

// True when the printing is kept or was there already, false when there is no room for it. The
// test for a duplicate comes before the one for room, so a full list still answers true for a
// printing it holds.
bool CupsJobCursor::addPrinting(const Printing& p) {
    const auto [from, to] = printingsOf(printings, p.id);
    // The same report read twice is one printing; two reports of one second are two. A printing known by no report
    // is the same as another of its end that is known by none either.
    const bool same = std::any_of(from, to, [&](const Printing& x) {
        // A sequence number alone does not decide, because a server that starts again numbers its
        // reports from the beginning: the time must match too. Without a report the time decides,
        // and two printings whose end is unknown (at 0) both stay.
        return p.sequence > 0 ? x.sequence == p.sequence && x.at == p.at : x.sequence == 0 && p.at > 0 && x.at == p.at;
    });
    if (same)
        return true;
    // Handover::seenOpen ignores this answer, which it can: it puts back no more printings than it
    // just took out.
    if (printings.size() >= kMostPrintings)
        return false;
    // A job's printings in the order they ended (one whose end is not known last), those of one second in the order
    // reported: the first of a job not recorded yet is the one no reprint.
    auto ended = [](const Printing& x) {
        // Missing values become the largest ones, to sort last. With ends and sequence numbers
        // (100, 5), (100, none), (101, 2) and (unknown, 7), the order is just that.
        return std::pair<int64_t, int>{x.at > 0 ? x.at : INT64_MAX, x.sequence > 0 ? x.sequence : INT_MAX};
    };
    // Searching within the job's own range keeps the whole list grouped by id while the printings
    // of one job stay ordered by end.
    printings.insert(
        std::upper_bound(from, to, p, [&](const Printing& a, const Printing& b) { return ended(a) < ended(b); }), p);
    return true;
}

// Where keptIs finds the report p to be of a printing already kept, its count is now known to have
// been read after the spans numbered up to p.stops. The higher number stands, so a report with an
// older one takes nothing back. The order of the list does not depend on stops.
void CupsJobCursor::reportedKept(const Printing& p) {
    const auto [from, to] = printingsOf(printings, p.id);
    for (auto x = from; x != to; ++x)
        if (keptIs(p, x->sequence, x->at, x->impressions))
            x->stops = std::max(x->stops, p.stops);
}

bool CupsJobCursor::hasPrintings(int id) const {
    const auto [from, to] = printingsOf(printings, id);
    return from != to;
}

// The copy has to be made before the erase, as from and to point into the list. The result keeps
// the order of addPrinting, earliest end first, and is empty for a job without printings.
std::vector<CupsJobCursor::Printing> CupsJobCursor::takePrintings(int id) {
    const auto [from, to] = printingsOf(printings, id);
    std::vector<Printing> out(from, to);
    printings.erase(from, to);
    return out;
}

// Remembers a batch of jobs that were read while reports about them may still be waiting, so that
// unreadBefore can tell such a late report from a new printing. The ids must rise, and counts and
// created go with them position by position. The result tells whether older batches stayed whole,
// were merged or had to be dropped.
CupsJobCursor::UnreadKept CupsJobCursor::addUnread(std::vector<int> ids, std::vector<int> counts, int64_t newest,
                                                   std::vector<int64_t> created) {
    // An empty batch would answer no lookup, and fault() refuses one.
    if (ids.empty())
        return UnreadKept::Whole;
    std::vector<Unread>& unread = reports.unread;
    UnreadKept kept = UnreadKept::Whole;
    // Batches come in one at a time, so making one out of two leaves room for exactly the new one.
    if (unread.size() == kMostUnread) {
        // The two oldest become one: a job in both keeps the higher count it was read with, and both take the later
        // end. Dropping one would have a late report of its jobs taken for a reprint and charged twice.
        Unread& a = unread[0];
        const Unread& b = unread[1];
        // A batch without counts gives -1 and one without creations gives 0, the same values that
        // mark a single unknown entry, so the merge below needs no special cases.
        auto countOf = [](const Unread& u, size_t i) { return u.counts.empty() ? -1 : u.counts[i]; };
        auto createdOf = [](const Unread& u, size_t i) { return u.created.empty() ? int64_t(0) : u.created[i]; };
        // Of a number in both, the earlier creation: a report made before it is surely another job's.
        auto earlier = [](int64_t x, int64_t y) { return x > 0 && y > 0 ? std::min(x, y) : 0; };
        // Built aside, because a and b refer to elements of unread that must stay in place until
        // the merge is done.
        Unread m;
        m.until = std::max(a.until, b.until);
        size_t i = 0, j = 0;
        // Merges two rising lists into one without duplicates. For {3, 5} and {5, 8} it takes 3
        // from a, then 5 once with both indexes moving on, then 8 from b.
        while (i < a.ids.size() || j < b.ids.size()) {
            // The end of b is tested before b.ids[j] is read. On a tie the entry counts as a's,
            // which is why both implies fromA.
            const bool fromA = j == b.ids.size() || (i < a.ids.size() && a.ids[i] <= b.ids[j]);
            const bool both = fromA && j < b.ids.size() && i < a.ids.size() && a.ids[i] == b.ids[j];
            m.ids.push_back(fromA ? a.ids[i] : b.ids[j]);
            // An unknown count is -1 and so loses to a known one: 4 and -1 give 4.
            m.counts.push_back(both ? std::max(countOf(a, i), countOf(b, j)) : fromA ? countOf(a, i) : countOf(b, j));
            // If either creation is unknown the merged one is unknown as well, so unreadBefore
            // rules out no report of that job by its creation.
            m.created.push_back(both    ? earlier(createdOf(a, i), createdOf(b, j))
                                : fromA ? createdOf(a, i)
                                        : createdOf(b, j));
            if (fromA)
                ++i;
            if (!fromA || both)
                ++j;
        }
        // An empty list is the form for "none known" that the lookups and text() test for.
        if (std::all_of(m.counts.begin(), m.counts.end(), [](int c) { return c < 0; }))
            m.counts.clear();
        // This is required, not just shorter: parse() refuses a list of creations in which none is
        // known.
        if (std::all_of(m.created.begin(), m.created.end(), [](int64_t t) { return t <= 0; }))
            m.created.clear();
        // The merged batch goes back to the front, since merging and dropping both take the front
        // for the oldest.
        unread.erase(unread.begin(), unread.begin() + 2);
        unread.insert(unread.begin(), std::move(m));
        kept = UnreadKept::Merged;
    }
    // A list of another length cannot be matched with the ids by position, so it is treated as not
    // given.
    if (counts.size() != ids.size() || std::all_of(counts.begin(), counts.end(), [](int c) { return c < 0; }))
        counts.clear();
    if (created.size() != ids.size() || std::all_of(created.begin(), created.end(), [](int64_t t) { return t <= 0; }))
        created.clear();
    // The report of a printing may bear the second after its end.
    unread.push_back(
        {std::move(ids), std::move(counts), newest == INT64_MAX ? newest : newest + 1, std::move(created)});
    // The limit holds for the ids of all batches together, as parse() counts them when it reads
    // the text back.
    size_t total = 0;
    for (const Unread& u : unread)
        total += u.ids.size();
    // Whole batches go, oldest first. A new batch that is over the limit by itself goes too,
    // leaving the list empty.
    while (total > kMostFollowed) {
        total -= unread.front().ids.size();
        unread.erase(unread.begin());
        // Replaces Merged where both happened, since dropping loses more.
        kept = UnreadKept::Dropped;
    }
    return kept;
}

// Whether a report of job id, made at the time at, is of a printing already read with one of the
// batches. Take a batch whose newest end was 100, so until is 101, and a job read with count 10. A
// report at 99 belongs to it whatever it counts. At 100 or 101 it does with a count of 10 or less,
// but 12 means a later printing. At 102 it does not.
bool CupsJobCursor::unreadBefore(int id, int64_t at, int impressions) const {
    return std::any_of(reports.unread.begin(), reports.unread.end(), [&](const Unread& u) {
        if (at > u.until)
            return false;
        const auto i = std::lower_bound(u.ids.begin(), u.ids.end(), id);
        if (i == u.ids.end() || *i != id)
            return false;
        // One made before the job read was created is of another job that held the number before.
        if (!u.created.empty() && u.created[size_t(i - u.ids.begin())] > 0 && at < u.created[size_t(i - u.ids.begin())])
            return false;
        // A report made before the newest end read is of no later printing: the reading came after it (one that
        // counts more is of another job that held the number before). One in the second after it that counts more
        // than the job did when it was read is of a later printing, however soon after.
        if (at < u.until - 1)
            return true;
        // With either count unknown nothing shows a later printing, so the report is taken as
        // already read.
        const int read = u.counts.empty() ? -1 : u.counts[size_t(i - u.ids.begin())];
        return impressions < 0 || read < 0 || impressions <= read;
    });
}

// Whether a batch holds the number for a job created after the given time, which makes a report of
// that time one of an earlier job with the same number. The same second is not after, and an
// unknown creation (0) is after no server time.
bool CupsJobCursor::unreadCreatedAfter(int id, int64_t at) const {
    return std::any_of(reports.unread.begin(), reports.unread.end(), [&](const Unread& u) {
        const auto i = std::lower_bound(u.ids.begin(), u.ids.end(), id);
        if (i == u.ids.end() || *i != id || u.created.empty())
            return false;
        return u.created[size_t(i - u.ids.begin())] > at;
    });
}

// Looks at the id alone, whatever the time or the count of a report.
bool CupsJobCursor::isUnread(int id) const {
    return std::any_of(reports.unread.begin(), reports.unread.end(),
                       [&](const Unread& u) { return std::binary_search(u.ids.begin(), u.ids.end(), id); });
}

// True when the span was there already or was added with none lost, false when the oldest had to
// make room. The serial that comes in plays no part in the comparison and is replaced.
bool CupsJobCursor::addLoss(CupsCountLoss loss) {
    std::vector<CupsCountLoss>& losses = reports.losses;
    if (std::any_of(losses.begin(), losses.end(), [&](const CupsCountLoss& l) {
            return l.from == loss.from && l.to == loss.to && l.known == loss.known;
        }))
        return true;
    // The counter does not go back when a span is dropped, so a number is not given out twice.
    // With stops at 4 the new span becomes number 5, and a count marked 4 is known to have been
    // taken before it. At INT_MAX the counter stays put instead of overflowing.
    loss.serial = reports.stops == INT_MAX ? INT_MAX : ++reports.stops;
    losses.push_back(loss);
    if (losses.size() <= kMostLosses)
        return true;
    // Spans are appended with rising numbers, so the first is the oldest found.
    losses.erase(losses.begin());
    return false;
}

bool CupsJobCursor::isHeld(int id) const {
    return std::binary_search(held.begin(), held.end(), id);
}

// To mark a job held it must be followed already, or fault() refuses the cursor;
// Handover::followOpen calls follow before seenOpen for this.
void CupsJobCursor::setHeld(int id, bool on) {
    if (on)
        addRising(held, id);
    else
        dropRising(held, id);
}

// Anchors are jobs the listing passed, kept with a digest so that a later reading can check
// whether they are still the same jobs. Their ids rise, so adding one at or below the newest first
// removes those from it on: adding 20 to 10, 20, 30 leaves 10 and the new 20. The flag adjacent
// tells that no job handed over lies between the anchor and the one below it.
void CupsJobCursor::addAnchor(int id, const QString& digest, bool unreadable, bool adjacent) {
    if (!anchors.empty() && anchors.back().id >= id)
        std::erase_if(anchors, [&](const Anchor& a) { return a.id >= id; });
    anchors.push_back({id, digest, unreadable, adjacent});
    // Up to this size nothing is thinned out, so short histories keep each job as it was added.
    if (anchors.size() <= kOldest + kNewest)
        return;
    // Between the oldest and the newest few, the lowest and the highest of those whose distance from the newest
    // lies between the same two powers of two: they reach back to the first jobs listed, however long the history.
    const size_t older = anchors.size() - kNewest;
    // Groups anchors by the number of bits in their distance from the new id: distances 8 to 15
    // give 4, and 16 to 31 give 5. The subtraction cannot wrap, as the other anchors lie below id.
    auto span = [&](size_t i) { return std::bit_width(unsigned(id) - unsigned(anchors[i].id)); };
    // In place (it runs for every job listed): a kept anchor moves down over dropped ones, and the ids the rule
    // looks at on either side still stand where they were.
    size_t kept = 0;
    bool dropped = false;
    for (size_t i = 0; i < anchors.size(); ++i) {
        // Drops an anchor whose neighbours on both sides are in its own group. With the new id
        // 100, older anchors 85, 88 and 91 are at distances 15, 12 and 9, all in group 4: 88 goes,
        // 85 and 91 stay, and 91 loses its adjacent flag. The test against older keeps the last
        // anchor before the newest few.
        if (i > kOldest && i < older && span(i - 1) == span(i) && i + 1 != older && span(i + 1) == span(i)) {
            dropped = true;
            continue;
        }
        if (kept != i)
            anchors[kept] = std::move(anchors[i]);
        if (dropped) // a job it dropped lies below
            anchors[kept].adjacent = false;
        dropped = false;
        ++kept;
    }
    // Cuts off the tail, whose entries were dropped or moved down.
    anchors.resize(kept);
}

// Removes the anchors with these ids, which must rise. An anchor that stays keeps its adjacent
// flag if the ones dropped right below it had theirs too: from 10, 20 and 30, dropping 20 leaves
// 30 adjacent to 10 only if both 20 and 30 were flagged.
void CupsJobCursor::dropAnchors(const std::vector<int>& ids) {
    std::vector<Anchor> kept;
    bool close = true;
    for (Anchor& a : anchors) {
        if (std::binary_search(ids.begin(), ids.end(), a.id)) {
            close = close && a.adjacent;
            continue;
        }
        a.adjacent = a.adjacent && close;
        // Each kept anchor starts a new stretch of dropped ones.
        close = true;
        kept.push_back(std::move(a));
    }
    anchors = std::move(kept);
}

// Gives the reason why the cursor is not one a reading can go on from, or an empty text when its
// fields agree. Single values come first, then sizes and lists, then relations between fields;
// later tests depend on earlier ones having passed.
QString CupsJobCursor::fault() const {
    // A position may stand one past the highest id, which does not fit in an int.
    const int64_t past = int64_t(INT_MAX) + 1;
    // passed is how far listings ever came, so it cannot lie below next; the two differ while a
    // listing that went back catches up.
    if (next < 1 || next > past || passed < next || passed > past ||
        (newFrom != kNotYet && (newFrom < 1 || newFrom > past)) || (low != kNotYet && (low < 1 || low > past)) ||
        oldFrom < 1 || oldFrom > past || (markFloor != kNoFloor && (markFloor < 0 || markFloor == INT64_MAX)) ||
        followAt < 0 || reports.subscription < 0 || reports.sequence < 1 || reports.lastJob < 0 ||
        !serverTime(reports.lastAt))
        return QStringLiteral("it cannot be read");
    if (follow.size() > kMostFollowed || taken.size() > kMostFollowed)
        return QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed);
    if (anchors.size() > kAnchors || reports.unread.size() > kMostUnread || reports.losses.size() > kMostLosses ||
        !std::all_of(reports.losses.begin(), reports.losses.end(),
                     [&](const CupsCountLoss& l) {
                         // A stop seen where it happened has one time, hence from equal to to. The
                         // numbers lie within those given out so far and rise strictly from span
                         // to span.
                         return serverTime(l.from) && serverTime(l.to) && l.from <= l.to &&
                                (!l.known || l.from == l.to) && l.serial >= 1 && l.serial <= reports.stops;
                     }) ||
        std::adjacent_find(reports.losses.begin(), reports.losses.end(),
                           [](const CupsCountLoss& a, const CupsCountLoss& b) { return a.serial >= b.serial; }) !=
            reports.losses.end())
        return QStringLiteral("it cannot be read");
    // Every job it names has an id, each once and in rising order; an anchor was listed, so it lies below next. A
    // digest is letters and digits, so that the text gives it back as it was.
    auto rising = [](auto first, auto last, auto id) {
        // Looks for a neighbouring pair that does not rise, so a duplicate fails just as a wrong
        // order does. Empty lists pass.
        return std::adjacent_find(first, last, [&](const auto& a, const auto& b) { return id(a) >= id(b); }) == last;
    };
    // In the text a comma parts the anchors, and '+' and '!' at the end of a digest are flags, so
    // none of them may occur in the digest itself.
    auto plain = [](const Anchor& a) {
        return a.digest.size() <= 64 && std::all_of(a.digest.begin(), a.digest.end(),
                                                    [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
    };
    // The order of these tests matters: std::includes needs sorted ranges, and isFollowed searches
    // a sorted list. Printings may repeat an id, since one job can have several, so they are
    // tested for sorted order and not for strictly rising ids.
    if (!rising(follow.begin(), follow.end(), [](int id) { return id; }) || (!follow.empty() && follow.front() < 1) ||
        !rising(held.begin(), held.end(), [](int id) { return id; }) ||
        !std::includes(follow.begin(), follow.end(), held.begin(), held.end()) ||
        !rising(reprints.begin(), reprints.end(), [](int id) { return id; }) ||
        !std::includes(follow.begin(), follow.end(), reprints.begin(), reprints.end()) ||
        !std::is_sorted(printings.begin(), printings.end(),
                        [](const Printing& a, const Printing& b) { return a.id < b.id; }) ||
        !std::all_of(printings.begin(), printings.end(),
                     [&](const Printing& p) {
                         // States 7 to 9 are the finished ones. A count cannot have been taken
                         // after a span that has no number yet, so stops is bounded by the
                         // counter.
                         return isFollowed(p.id) && serverTime(p.at) && p.impressions >= -1 && p.state >= 7 &&
                                p.state <= 9 && p.sequence >= 0 && p.stops >= 0 && p.stops <= reports.stops;
                     }) ||
        printings.size() > kMostPrintings || !rising(taken.begin(), taken.end(), [](int id) { return id; }) ||
        (!taken.empty() && (taken.front() < next || taken.back() >= passed)) ||
        !rising(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.id; }) ||
        (!anchors.empty() && (anchors.front().id < 1 || anchors.back().id >= next)) ||
        !std::all_of(anchors.begin(), anchors.end(), plain) ||
        !std::all_of(reports.unread.begin(), reports.unread.end(), [&](const Unread& u) {
            // until may be one past the largest server time, because addUnread stores the second
            // after the newest end. A creation past until would make the difference that text()
            // writes negative.
            return !u.ids.empty() && u.ids.front() >= 1 && u.until >= 0 && u.until <= int64_t(INT_MAX) + 1 &&
                   rising(u.ids.begin(), u.ids.end(), [](int id) { return id; }) &&
                   (u.counts.empty() || u.counts.size() == u.ids.size()) &&
                   std::all_of(u.counts.begin(), u.counts.end(), [](int n) { return n >= -1; }) &&
                   (u.created.empty() || u.created.size() == u.ids.size()) &&
                   std::all_of(u.created.begin(), u.created.end(), [&](int64_t t) { return t >= 0 && t <= u.until; });
        }))
        return QStringLiteral("it cannot be read");
    // Every job a listing passes is kept as an anchor until newer ones take its place: a listing that stands past
    // the first job with none has nothing to show that the print server's ids reach that far.
    if (next > 1 && anchors.empty())
        return QStringLiteral("it stands at job %1 with no job read before to check it against").arg(next);
    // The mark a listing below newFrom began with, and where the ids a listing that went back meets were read
    // before, belong to that listing: the reading drops them where it ends.
    if (markFloor != kNoFloor && next >= newFrom)
        return QStringLiteral("it keeps the mark of a listing that is over");
    // 1 is the value of oldFrom at rest: no id lies below it, so none counts as unread before.
    if (oldFrom != 1 && (newFrom == kNotYet || next >= newFrom))
        return QStringLiteral("it keeps where the ids read before begin (job %1) with no listing that went back")
            .arg(oldFrom);
    // The ids read before are those from oldFrom up to but not including newFrom, as
    // Handover::readBefore uses them.
    if (oldFrom > newFrom)
        return QStringLiteral("the ids it read before begin at job %1, past where the new ones begin (job %2)")
            .arg(oldFrom)
            .arg(newFrom);
    // A followed job is one not handed over yet; a taken one was.
    const auto both = std::find_if(taken.begin(), taken.end(), [&](int id) { return isFollowed(id); });
    if (both != taken.end())
        return QStringLiteral("it follows job %1, which it handed over already").arg(*both);
    // sequence is the number events are taken from next. While it is still 1 none was taken, so
    // there can be no last one.
    if (reports.lastKnown && (reports.subscription == 0 || reports.sequence == 1))
        return QStringLiteral("it keeps the last event it took with no event taken");
    // text() writes the sequence only beside a subscription, so another value than 1 would be lost
    // on the way. Count losses and their counter are not tied to a subscription and may stand
    // without one.
    if (reports.subscription == 0 && reports.sequence != 1)
        return QStringLiteral("it takes events from number %1 without a subscription").arg(reports.sequence);
    if (reports.subscription == 0 && !reports.unread.empty())
        return QStringLiteral("it keeps jobs whose reports are unread without a subscription");
    if (reports.subscription == 0 && reports.noneKept)
        return QStringLiteral("it finds the print server keeping no reports without a subscription");
    return {};
}

namespace {

// Rising ids as ranges: "a-b,c".
QString rangesText(const std::vector<int>& ids) {
    // Writes {1, 2, 3, 7} as "1-3,7". The ids must rise for runs to be found; adding 1 cannot
    // overflow, since a larger id follows wherever it is done.
    QStringList f;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        f << (j == i ? QString::number(ids[i]) : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
        i = j + 1;
    }
    return f.join(QLatin1Char(','));
}

// The ids of such a text, added to out; false when it is none, or holds more than most ids in all.
bool readRanges(QStringView value, std::vector<int>& out, size_t most, bool& tooMany) {
    // Expands "1-3,7" to 1, 2, 3, 7. Order and duplicates are left to fault(). After a failure out
    // may hold part of the ids, so the caller has to discard it.
    for (const QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        int from = 0, to = 0;
        // An item without a dash serves as both ends of its range.
        if (!id(dash < 0 ? item : item.left(dash), from) || !id(dash < 0 ? item : item.mid(dash + 1), to) || to < from)
            return false;
        // The size is tested before the range is expanded, so a short text naming a huge range
        // does not fill memory. The sum is made in 64 bits, as a range may have more ids than an
        // int can count.
        if (out.size() + size_t(int64_t(to) - from + 1) > most) {
            tooMany = true;
            return false;
        }
        // The index is 64 bits wide because an int could not step past a range that ends at
        // INT_MAX.
        for (int64_t i = from; i <= to; ++i)
            out.push_back(int(i));
    }
    return true;
}

} // namespace

// Writes pairs parted by spaces, so no value may contain one. A new field needs its writing here,
// an entry in Field and in kKeys, and a case in parse().
QString CupsJobCursor::text() const {
    QStringList a;
    // An anchor reads like "12:ab34+!", adjacent flag before unreadable flag; parse() takes them
    // off from the end in reverse.
    for (const Anchor& x : anchors)
        a << QStringLiteral("%1:%2%3%4")
                 .arg(x.id)
                 .arg(x.digest, x.adjacent ? QStringLiteral("+") : QString(),
                      x.unreadable ? QStringLiteral("!") : QString());
    // parse() leaves a field at its starting value when it reads a dash.
    auto orDash = [](int64_t v, int64_t none) { return v == none ? QStringLiteral("-") : QString::number(v); };
    // These ten keys are written whatever their values. The ones further down are left out while
    // they have nothing to say, so parse() has to take their absence for the value at rest.
    QString t = QStringLiteral("next=%1 passed=%2 newFrom=%3 low=%4 oldFrom=%5 markFloor=%6 anchors=%7 follow=%8 "
                               "held=%9 followAt=%10")
                    .arg(QString::number(next), QString::number(passed), orDash(newFrom, kNotYet), orDash(low, kNotYet),
                         QString::number(oldFrom), orDash(markFloor, kNoFloor), a.join(QLatin1Char(',')),
                         rangesText(follow), rangesText(held))
                    .arg(followAt);
    if (!taken.empty())
        t += QStringLiteral(" taken=") + rangesText(taken);
    if (!reprints.empty())
        t += QStringLiteral(" reprints=") + rangesText(reprints);
    // A printing is id@end:impressions:state, then the sequence number, then stops, as far as
    // needed. When stops is given the sequence is written even if it is 0, to keep stops in fifth
    // place: "12@500:3:9:0:2".
    if (!printings.empty()) {
        QStringList p;
        for (const Printing& x : printings)
            p << QStringLiteral("%1@%2:%3:%4").arg(x.id).arg(x.at).arg(x.impressions).arg(x.state) +
                     (x.sequence > 0 || x.stops > 0 ? QStringLiteral(":%1").arg(x.sequence) : QString()) +
                     (x.stops > 0 ? QStringLiteral(":%1").arg(x.stops) : QString());
        t += QStringLiteral(" printings=") + p.join(QLatin1Char(';'));
    }
    if (reports.subscription != 0)
        t += QStringLiteral(" subscription=%1 sequence=%2").arg(reports.subscription).arg(reports.sequence);
    if (reports.lastKnown)
        t += QStringLiteral(" report=%1@%2").arg(reports.lastJob).arg(reports.lastAt);
    if (reports.noneKept)
        t += QStringLiteral(" reports=none");
    if (reports.stops > 0)
        t += QStringLiteral(" stops=%1").arg(reports.stops);
    // A stop seen at 500 is written "2/500!", and one somewhere between 400 and 900 "3/400-900",
    // with the span's number before the slash.
    if (!reports.losses.empty()) {
        QStringList l;
        for (const CupsCountLoss& x : reports.losses)
            l << QStringLiteral("%1/").arg(x.serial) +
                     (x.known ? QStringLiteral("%1!").arg(x.from) : QStringLiteral("%1-%2").arg(x.from).arg(x.to));
        t += QStringLiteral(" losses=") + l.join(QLatin1Char(','));
    }
    // For example "3-5@101/10,-,4/20,-,7": jobs 3, 4 and 5 with until 101, counts 10, unknown and
    // 4, and creations at 81, unknown and 94.
    if (!reports.unread.empty()) {
        QStringList u;
        for (const Unread& x : reports.unread) {
            QString item = rangesText(x.ids) + QLatin1Char('@') + QString::number(x.until);
            // Counts are written, as dashes if need be, also when only creations are known,
            // because parse() finds the creations after the second slash.
            if (!x.counts.empty() || !x.created.empty()) {
                QStringList c;
                for (size_t i = 0; i < x.ids.size(); ++i) {
                    const int n = x.counts.empty() ? -1 : x.counts[i];
                    c << (n < 0 ? QStringLiteral("-") : QString::number(n));
                }
                item += QLatin1Char('/') + c.join(QLatin1Char(','));
            }
            // Creations as how long before `until` each came.
            if (!x.created.empty()) {
                QStringList c;
                for (const int64_t t : x.created)
                    c << (t <= 0 ? QStringLiteral("-") : QString::number(x.until - t));
                item += QLatin1Char('/') + c.join(QLatin1Char(','));
            }
            u << item;
        }
        t += QStringLiteral(" unread=") + u.join(QLatin1Char(';'));
    }
    return t;
}

namespace {

// The text holds names and not these values, so their order is free. Count has to stay last, as it
// gives the size of the array given in parse().
enum class Field {
    Next,
    Passed,
    NewFrom,
    Low,
    OldFrom,
    MarkFloor,
    Anchors,
    Follow,
    Held,
    FollowAt,
    Taken,
    Reprints,
    Subscription,
    Sequence,
    Unread,
    Printings,
    Report,
    Killed,
    Lost,
    ReportsKept,
    Losses,
    Stops,
    Count
};

// The keys of the text, and the names that cursors stored before gave four of the fields.
struct Key {
    // Compared exactly, upper and lower case included.
    const char* name;
    Field field;
};
// An older name leads to the same field as its newer one, so a text with both counts as giving the
// field twice and is refused. The keys killed and lost are read here but no longer written by
// text().
constexpr Key kKeys[] = {{"next", Field::Next},
                         {"passed", Field::Passed},
                         {"newFrom", Field::NewFrom},
                         {"low", Field::Low},
                         {"oldFrom", Field::OldFrom},
                         {"markFloor", Field::MarkFloor},
                         {"anchors", Field::Anchors},
                         {"follow", Field::Follow},
                         {"held", Field::Held},
                         {"followAt", Field::FollowAt},
                         {"taken", Field::Taken},
                         {"reprints", Field::Reprints},
                         {"subscription", Field::Subscription},
                         {"sequence", Field::Sequence},
                         {"unread", Field::Unread},
                         {"printings", Field::Printings},
                         {"report", Field::Report},
                         {"killed", Field::Killed},
                         {"lost", Field::Lost},
                         {"reports", Field::ReportsKept},
                         {"losses", Field::Losses},
                         {"stops", Field::Stops},
                         {"again", Field::NewFrom},
                         {"old", Field::OldFrom},
                         {"floor", Field::MarkFloor},
                         {"at", Field::FollowAt}};

} // namespace

// Reads what text() wrote. The work is done on a separate cursor, and out receives it once all
// checks have passed; on failure out is a fresh cursor and why, if given, holds the reason.
bool CupsJobCursor::parse(const QString& text, CupsJobCursor& out, QString* why) {
    out = CupsJobCursor();
    auto fail = [&](const QString& reason) {
        out = CupsJobCursor();
        if (why)
            *why = reason;
        return false;
    };
    // A blank text is no error: it gives a fresh cursor, which starts from the beginning.
    if (text.trimmed().isEmpty())
        return true;
    if (text.size() > kLongestText)
        return fail(QStringLiteral("it is %1 characters long").arg(text.size()));
    const QString unreadable = QStringLiteral("it cannot be read");
    const int64_t past = int64_t(INT_MAX) + 1;
    CupsJobCursor c;
    // Indexed by field and not by key, so that two names of one field share an entry.
    bool given[size_t(Field::Count)] = {};
    // Keys may come in any order, so tests that compare fields wait until after the loop.
    for (const QStringView part : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(unreadable);
        const QStringView key = part.left(eq), value = part.mid(eq + 1);
        const auto k = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [&](const Key& x) { return key == QLatin1String(x.name); });
        // A key it does not know, or a field given twice, is no text it wrote.
        if (k == std::end(kKeys) || given[size_t(k->field)])
            return fail(unreadable);
        given[size_t(k->field)] = true;
        const bool dash = value == QLatin1String("-");
        int64_t v = 0;
        // Cases with a single value report through ok, tested after the switch; the list cases
        // mostly return at the first bad item.
        bool ok = true;
        switch (k->field) {
        case Field::Next:
            ok = number(value, 1, past, c.next);
            break;
        case Field::Passed:
            ok = number(value, 1, past, c.passed);
            break;
        case Field::NewFrom:
            ok = dash || number(value, 1, past, c.newFrom);
            break;
        case Field::Low:
            ok = dash || number(value, 1, past, c.low);
            break;
        case Field::OldFrom:
            ok = number(value, 1, past, c.oldFrom);
            break;
        case Field::MarkFloor:
            // The mark is handed in by the caller as a 64-bit number, so it is not held to the
            // range of a server time.
            ok = dash || number(value, 0, INT64_MAX - 1, c.markFloor);
            break;
        case Field::FollowAt:
            // number() writes 64 bits, so int fields go through v; the bounds make the cast
            // lossless.
            ok = number(value, 0, INT_MAX, v);
            c.followAt = int(v);
            break;
        case Field::Subscription:
            ok = number(value, 0, INT_MAX, v);
            c.reports.subscription = int(v);
            break;
        case Field::Sequence:
            ok = number(value, 1, INT_MAX, v);
            c.reports.sequence = int(v);
            break;
        case Field::Anchors:
            for (const QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype colon = item.indexOf(QLatin1Char(':'));
                Anchor a;
                QStringView digest = colon < 0 ? QStringView() : item.mid(colon + 1);
                // The flags come off in the reverse of the order text() wrote them. If '+' were
                // looked for first, the one in "ab34+!" would be missed and stay in the digest.
                a.unreadable = digest.endsWith(QLatin1Char('!'));
                if (a.unreadable)
                    digest.chop(1);
                a.adjacent = digest.endsWith(QLatin1Char('+'));
                if (a.adjacent)
                    digest.chop(1);
                if (colon < 0 || !id(item.left(colon), a.id) || digest.size() > 64 || c.anchors.size() == kAnchors)
                    return fail(unreadable);
                a.digest = digest.toString();
                c.anchors.push_back(a);
            }
            break;
        case Field::Follow:
        case Field::Held:
        case Field::Taken:
        case Field::Reprints: {
            bool tooMany = false;
            std::vector<int>& ids = k->field == Field::Follow  ? c.follow
                                    : k->field == Field::Held  ? c.held
                                    : k->field == Field::Taken ? c.taken
                                                               : c.reprints;
            if (!readRanges(value, ids, kMostFollowed, tooMany))
                return fail(tooMany ? QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed)
                                    : unreadable);
            break;
        }
        case Field::Unread: {
            // Counts ids across the batches. readRanges lets through no more than what is left, so
            // the subtraction from kMostFollowed cannot go below zero.
            size_t total = 0;
            for (const QStringView item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype at = item.lastIndexOf(QLatin1Char('@'));
                // Searched from the '@' on; -1 means a batch with neither counts nor creations.
                const qsizetype slash = at < 0 ? -1 : item.indexOf(QLatin1Char('/'), at);
                Unread u;
                bool tooMany = false;
                if (at < 0 || c.reports.unread.size() == kMostUnread ||
                    !readRanges(item.left(at), u.ids, kMostFollowed - total, tooMany) ||
                    !number(item.mid(at + 1, slash < 0 ? -1 : slash - at - 1), 0, int64_t(INT_MAX) + 1, u.until))
                    return fail(tooMany ? QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed)
                                        : unreadable);
                if (slash >= 0) {
                    // One count for each id, a number or "-"; then, where given, how long before `until` each
                    // job was created, a number or "-".
                    const qsizetype second = item.indexOf(QLatin1Char('/'), slash + 1);
                    const QStringView counts = item.mid(slash + 1, second < 0 ? -1 : second - slash - 1);
                    // Empty parts are not skipped here: they fail as numbers, where skipping them
                    // would shift the later counts to other ids.
                    for (const QStringView n : counts.split(QLatin1Char(','))) {
                        int64_t v = -1;
                        if (u.counts.size() == u.ids.size() || (n != QLatin1String("-") && !number(n, 0, INT_MAX, v)))
                            return fail(unreadable);
                        u.counts.push_back(int(v));
                    }
                    if (u.counts.size() != u.ids.size())
                        return fail(unreadable);
                    // Brings dashes alone back to the empty form that addUnread uses.
                    if (std::all_of(u.counts.begin(), u.counts.end(), [](int n) { return n < 0; }))
                        u.counts.clear();
                    if (second >= 0) {
                        for (const QStringView n : item.mid(second + 1).split(QLatin1Char(','))) {
                            // The number is a distance back from until: with until 101, "20" gives
                            // a creation at 81. It may be at most until - 1, so a known creation
                            // is at least 1 and not mistaken for the 0 of an unknown one.
                            int64_t v = 0;
                            if (u.created.size() == u.ids.size() ||
                                (n != QLatin1String("-") && !number(n, 0, u.until - 1, v)))
                                return fail(unreadable);
                            u.created.push_back(n == QLatin1String("-") ? 0 : u.until - v);
                        }
                        // addUnread clears a list in which no creation is known, so such a list is
                        // not something text() would write.
                        if (u.created.size() != u.ids.size() ||
                            std::all_of(u.created.begin(), u.created.end(), [](int64_t t) { return t <= 0; }))
                            return fail(unreadable);
                    }
                }
                total += u.ids.size();
                c.reports.unread.push_back(std::move(u));
            }
            break;
        }
        // Written before the spans were kept: a stop seen where it happened, and a subscription found gone.
        case Field::Killed:
            // 0 stands for no stop. The span gets serial 0 for now and its real number after the
            // loop.
            ok = number(value, 0, INT_MAX, v);
            if (ok && v > 0)
                c.reports.losses.push_back({v, v, true, 0});
            break;
        case Field::Lost:
            ok = number(value, 0, INT_MAX, v);
            if (ok && v > 0)
                c.reports.losses.push_back({v, v, false, 0});
            break;
        case Field::Stops:
            // Starts at 1, since text() leaves the key out while no span was numbered.
            ok = number(value, 1, INT_MAX, v);
            c.reports.stops = int(v);
            break;
        case Field::ReportsKept:
            ok = value == QLatin1String("none");
            c.reports.noneKept = ok;
            break;
        case Field::Losses:
            for (QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                CupsCountLoss l;
                const qsizetype slash = item.indexOf(QLatin1Char('/'));
                if (slash <= 0 || !number(item.left(slash), 1, INT_MAX, v))
                    return fail(unreadable);
                l.serial = int(v);
                item = item.mid(slash + 1);
                const qsizetype dash = item.indexOf(QLatin1Char('-'));
                l.known = item.endsWith(QLatin1Char('!'));
                if (c.reports.losses.size() >= kMostLosses)
                    return fail(unreadable);
                // With '!' there is one time, so a dash is refused; without it there must be two,
                // and the second is bounded below by the first, which has to be read before it.
                if (l.known) {
                    ok = dash < 0 && number(item.chopped(1), 0, INT_MAX, l.from);
                    l.to = l.from;
                } else {
                    ok = dash > 0 && number(item.left(dash), 0, INT_MAX, l.from) &&
                         number(item.mid(dash + 1), l.from, INT_MAX, l.to);
                }
                // Tested inside the loop, as the next item would overwrite ok.
                if (!ok)
                    return fail(unreadable);
                c.reports.losses.push_back(l);
            }
            break;
        case Field::Report: {
            const qsizetype at = value.indexOf(QLatin1Char('@'));
            int64_t job = 0;
            // Job 0 is accepted: an event that is not about a job carries it.
            ok = at > 0 && number(value.left(at), 0, INT_MAX, job) && number(value.mid(at + 1), 0, INT_MAX, v);
            c.reports.lastKnown = true;
            c.reports.lastJob = int(job);
            c.reports.lastAt = v;
            break;
        }
        case Field::Printings:
            for (const QStringView item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype at = item.indexOf(QLatin1Char('@'));
                const QList<QStringView> parts =
                    at < 0 ? QList<QStringView>() : item.mid(at + 1).split(QLatin1Char(':'));
                Printing p;
                int64_t state = 0, impressions = 0, sequence = 0, stops = 0;
                // Three to five parts. A fourth part standing last must be at least 1, because
                // text() writes a sequence of 0 only in front of stops: "12@500:3:9:0:2" is read,
                // "12@500:3:9:0" is refused.
                if (at < 0 || parts.size() < 3 || parts.size() > 5 || c.printings.size() >= kMostPrintings ||
                    !id(item.left(at), p.id) || !number(parts[0], 0, INT_MAX, p.at) ||
                    !number(parts[1], -1, INT_MAX, impressions) || !number(parts[2], 7, 9, state) ||
                    (parts.size() >= 4 && !number(parts[3], parts.size() == 5 ? 0 : 1, INT_MAX, sequence)) ||
                    (parts.size() == 5 && !number(parts[4], 1, INT_MAX, stops)))
                    return fail(unreadable);
                p.state = int(state);
                p.impressions = int(impressions);
                p.sequence = int(sequence);
                p.stops = int(stops);
                // Appended as they stand, since text() wrote them in the order addPrinting made;
                // fault() tests that their ids do not fall.
                c.printings.push_back(p);
            }
            break;
        case Field::Count:
            break;
        }
        if (!ok)
            return fail(unreadable);
    }
    // The one key that cannot be missing: without it nothing says where the listing stands.
    if (!given[size_t(Field::Next)])
        return fail(unreadable);
    if (!given[size_t(Field::Passed)]) // written before they were kept
        c.passed = c.next;
    // The cautious value: with no anchors, Handover::adjacent then claims for no id above 1 that
    // nothing handed over lies below it.
    if (!given[size_t(Field::Low)])
        c.low = 1;
    // Spans written before they were numbered (killed=, lost=) are numbered in turn, and the printings kept then
    // count as taken after them, as they were charged then.
    if (!given[size_t(Field::Stops)] && !given[size_t(Field::Losses)] && !c.reports.losses.empty()) {
        // Numbers them by the time they ended: killed=500 with lost=300 makes the lost span number
        // 1, the killed one number 2 and stops 2. If the text also gave stops or losses this is
        // skipped, and fault() refuses the spans still numbered 0.
        std::sort(c.reports.losses.begin(), c.reports.losses.end(),
                  [](const CupsCountLoss& a, const CupsCountLoss& b) { return a.to < b.to; });
        for (CupsCountLoss& l : c.reports.losses)
            l.serial = ++c.reports.stops;
        for (Printing& p : c.printings)
            p.stops = c.reports.stops;
    }
    // Comes last, when the fields filled in for older texts have their values too.
    const QString fault = c.fault();
    if (!fault.isEmpty())
        return fail(fault);
    out = c;
    return true;
}

// Without a uuid the printer and the second of creation stand in for it. The job's id is not part
// of this text; CupsPassedOver::key puts it beside the identity.
QString CupsJobIdentity(const CupsJob& job) {
    return job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
}

// Takes the first 16 of the 40 hex digits of the SHA-1 of the identity, which meets the rule in
// fault() of at most 64 letters and digits. A change to the length or to CupsJobIdentity would
// give jobs other digests than those already stored with anchors.
QString CupsJobDigest(const CupsJob& job) {
    return QString::fromLatin1(
        QCryptographicHash::hash(CupsJobIdentity(job).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace tv
