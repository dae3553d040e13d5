#include "platform/CupsHandover.h"

namespace tv {

namespace {

CupsPassedOver passedOverOf(const CupsJob& job, const QString& why) {
    CupsPassedOver p;
    p.why = why;
    p.id = job.id;
    p.identity = CupsJobIdentity(job);
    p.queue = job.queue;
    p.finished = job.finished();
    return p;
}

} // namespace

QString CupsPassedOver::key() const {
    return QStringLiteral("job %1 %2").arg(id).arg(identity);
}

QString CupsPassedKey(const CupsJob& job) {
    return passedOverOf(job, QString()).key();
}

// Whether the reading knows that the job was never handed over: followed by its id, listed where no id was handed
// over before, or finished after the floor of a listing that meets ids handed over before (a first listing also
// takes its floor's own second: what it meets there was not known to be handed over).
bool CupsServer::Handover::isNew(const CupsJob& job, bool byId) const {
    if (byId || job.id >= c_.newFrom || (c_.newFrom != CupsJobCursor::kNotYet && job.id < c_.oldFrom))
        return true;
    if (c_.markFloor < 0)
        return false;
    return c_.newFrom == CupsJobCursor::kNotYet ? job.finished() >= c_.markFloor : job.finished() > c_.markFloor;
}

void CupsServer::Handover::handOver(CupsJob job, bool byId) {
    if (job.finished() <= 0) {
        passOver(job, QStringLiteral("it carries no time of completion, processing or creation"));
        return;
    }
    job.fresh = isNew(job, byId);
    if (!s_.undecodable_.empty())
        s_.undecodable_.remove(CupsPassedKey(job));
    for (CupsJobCursor::Anchor& a : c_.anchors)
        if (a.id == job.id)
            a.unreadable = false; // its record came whole after all
    c_.dropFollowed(job.id);
    c_.low = std::min<int64_t>(c_.low, job.id);
    handled(job.id);
    r_.jobs.push_back(std::move(job));
}

// A job printed again is handed over once for each printing the print server reported, each with the count, time
// and number its report gave; one whose printings went unreported is handed over as its record stands.
void CupsServer::Handover::handOverPrintings(CupsJob job, bool byId) {
    CupsPrintingsOfJob p = CupsSplitPrintings(job, c_.takePrintings(job.id));
    // Printings reported of the job that held the number before went with it: named as that job's.
    if (p.gone)
        (c_.isReprint(job.id) || job.again ? r_.goneReprinted : r_.goneOpen).emplace_back(job.id, job.id);
    for (CupsJob& one : p.entries)
        handOver(std::move(one), byId);
}

// Only a job shown to be unreadable by itself is passed over: its own answer refused for its size, or undecodable
// at two readings running that reach it. Undecodable for the first time, it is followed and asked for again at the
// next reading.
void CupsServer::Handover::passOverOrAskAgain(const CupsJob& job, bool tooBig, const QString& why) {
    const QString key = CupsPassedKey(job);
    if (!tooBig && !s_.undecodable_.contains(key)) {
        s_.undecodable_.insert(key);
        follow(job.id);
        return;
    }
    passOver(job, why);
}

void CupsServer::Handover::passOver(const CupsJob& job, const QString& why) {
    const QString key = CupsPassedKey(job);
    s_.undecodable_.remove(key);
    CupsPassedOver p = passedOverOf(job, why);
    p.known = !s_.passedOver_.insert(key);
    p.fresh = isNew(job, c_.isFollowed(job.id));
    r_.passedOver.push_back(p);
    // Printings kept under its number that were reported before it was created are of a job that held the number
    // before, which went: named.
    for (const CupsJobCursor::Printing& kept : c_.takePrintings(job.id))
        if (CupsMadeBefore(kept, job) && (kept.state == IPP_JSTATE_COMPLETED || kept.impressions > 0)) {
            (job.id < passedBefore_ ? r_.goneReprinted : r_.gone).emplace_back(job.id, job.id);
            break;
        }
    c_.dropFollowed(job.id);
    c_.low = std::min<int64_t>(c_.low, job.id);
    if (job.created > 0)
        passedCreated_[job.id] = job.created;
    handled(job.id);
}

// Ids the listing passed without a job: removed before they could be read. Only ids never passed before count, and
// of those only ids never handed over; followed ones are looked after by id.
void CupsServer::Handover::gap(int64_t from, int to) {
    int64_t at = std::max({from, c_.newFrom, c_.passed});
    if (at > to)
        return;
    for (auto f = std::lower_bound(c_.follow.begin(), c_.follow.end(), int(at)); f != c_.follow.end() && *f <= to;
         ++f) {
        if (*f > at)
            gone(int(at), *f - 1);
        at = int64_t(*f) + 1;
    }
    if (at <= to)
        gone(int(at), to);
}

} // namespace tv
