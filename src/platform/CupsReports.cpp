#include "platform/CupsReports.h"
#include "platform/IppMessage.h"

#include <algorithm>
#include <climits>
#include <cups/cups.h>

namespace tv {

// ---------------------------------------------------------------------------------------------------------------
// The rules

bool CupsMadeBefore(const CupsJobCursor::Printing& report, const CupsJob& job) {
    return report.at > 0 && job.created > 0 && report.at < job.created;
}

CupsJob CupsPrintingOf(CupsJob job, const CupsJobCursor::Printing& report) {
    job.again = job.reported = true;
    job.state = report.state;
    job.reportSequence = report.sequence;
    job.stopsSeen = report.stops;
    if (report.at > 0)
        job.completed = report.at;
    if (report.impressions >= 0)
        job.impressions = report.impressions;
    return job;
}

namespace {

// Whether a report is that of a printing handed over as its own report gave it: the same report (its number), or,
// where one of them carries none, a report made when that printing ended (or in the second after) that counts as it
// did. A report made before a printing ended is never that printing's.
bool sameReport(const CupsJobCursor::Printing& report, const CupsJob& printing) {
    if (report.sequence > 0 && printing.reportSequence > 0)
        return report.sequence == printing.reportSequence && report.at == printing.completed;
    return report.at > 0 && report.at >= printing.completed && report.at <= printing.completed + 1 &&
           (report.impressions < 0 || printing.impressions < 0 || report.impressions == printing.impressions);
}

// Whether a record handed over as it stands holds the printing a report tells of: the report was made by the end
// the record carries (or in the second after it) and counts no more than it.
bool recordHolds(const CupsJob& record, const CupsJobCursor::Printing& report) {
    return report.at <= record.finished() + 1 &&
           (report.impressions < 0 || record.impressions < 0 || report.impressions <= record.impressions);
}

bool printed(const CupsJobCursor::Printing& p) {
    return p.state == IPP_JSTATE_COMPLETED || p.impressions > 0;
}

} // namespace

CupsReportIs CupsJudgeReport(const CupsJobCursor::Printing& report, std::span<const CupsJob* const> handed,
                             int reports) {
    // Only the entries made by the time of the report can be of its job: another job at the number was made after.
    std::vector<const CupsJob*> its;
    for (const CupsJob* h : handed)
        if (!CupsMadeBefore(report, *h))
            its.push_back(h);
    if (its.empty())
        return handed.empty() ? CupsReportIs::Later : CupsReportIs::OfGoneJob;
    for (const CupsJob* h : its)
        if (h->reported && sameReport(report, *h))
            return CupsReportIs::Read;
    for (const CupsJob* h : its)
        if (!h->reported && recordHolds(*h, report))
            // A job printed again, or reported more than once, holds several printings: its reports are those.
            return h->again || reports > 1 ? CupsReportIs::Splits : CupsReportIs::Read;
    const CupsJob* latest = nullptr;
    for (const CupsJob* h : its)
        if (h->reported && (!latest || h->completed > latest->completed))
            latest = h;
    if (latest && report.at > 0 && report.at < latest->completed)
        return CupsReportIs::Between;
    return CupsReportIs::Later;
}

bool CupsDropMadeBefore(const CupsJob& open, std::vector<CupsJobCursor::Printing>& kept) {
    bool gone = false;
    std::erase_if(kept, [&](const CupsJobCursor::Printing& p) {
        if (!CupsMadeBefore(p, open))
            return false;
        gone = gone || printed(p);
        return true;
    });
    return gone;
}

CupsPrintingsOfJob CupsSplitPrintings(const CupsJob& record, std::vector<CupsJobCursor::Printing> kept) {
    CupsPrintingsOfJob out;
    // Printings of a job the number named before (a scheduler that numbers its jobs again, its clock set back or
    // not) are no printings of this one: made before it was created, or after its record ends.
    std::erase_if(kept, [&](const CupsJobCursor::Printing& p) {
        if (!CupsMadeBefore(p, record) && p.at <= record.finished())
            return false;
        out.gone = out.gone || printed(p);
        return true;
    });
    if (kept.empty()) {
        out.entries.push_back(record);
        return out;
    }
    // A record that ended after every printing kept, or in the second of the last with a count grown past it, ends
    // one more, whose report is lost or still to come.
    // (Kept in the order they ended, those of one second in the order reported.)
    const CupsJobCursor::Printing* lastOne = &kept.front();
    for (const CupsJobCursor::Printing& p : kept)
        if (p.at >= lastOne->at)
            lastOne = &p;
    const CupsJobCursor::Printing& last = *lastOne;
    const bool more = last.at > 0 &&
                      (record.completed > last.at ||
                       (record.completed == last.at && last.impressions >= 0 && record.impressions > last.impressions));
    // The first of a job not recorded yet is no reprint.
    bool first = !record.again;
    for (const CupsJobCursor::Printing& p : kept) {
        CupsJob one = CupsPrintingOf(record, p);
        one.again = !std::exchange(first, false);
        out.entries.push_back(std::move(one));
    }
    // That one is the record as it stands: reports of this reading that it holds split it (CupsJudgeReport).
    if (more) {
        CupsJob rest = record;
        rest.again = !std::exchange(first, false);
        out.entries.push_back(std::move(rest));
    }
    return out;
}

CupsReportsAnswer CupsNewReports(std::vector<CupsEvent> events, const CupsJobCursor::Reports& stood, bool fromFirst,
                                 bool takenUp, bool refetched) {
    CupsReportsAnswer a;
    const int from = fromFirst ? 1 : stood.sequence;
    if (refetched) {
        // Its reports all lay below the last one taken: what it holds now is from its start on, whatever the
        // numbers; none at all where it would hold the last one taken means it keeps none.
        a.renumbered = !events.empty();
        a.nothingKept = events.empty();
        const auto start = std::find_if(events.rbegin(), events.rend(), [](const CupsEvent& e) { return e.started; });
        if (start != events.rend())
            events.erase(events.begin(), std::prev(start.base()));
    } else {
        std::erase_if(events, [&](const CupsEvent& e) { return e.sequence < from; });
        // A server that started again lost the reports it held, whatever their numbers say.
        a.serverStarted = std::any_of(events.begin(), events.end(), [](const CupsEvent& e) { return e.started; });
        // The server keeps only its newest reports: those it dropped before they were read are missing. Asked for
        // from the first (it kept none), a report numbered past the last one taken shows it dropped those between:
        // a scheduler keeping none numbers none. (A subscription taken up is read from its first report held.)
        const bool gap =
            !events.empty() && !takenUp &&
            (fromFirst ? events.front().sequence > stood.sequence : events.front().sequence != stood.sequence);
        if (gap && !a.serverStarted)
            a.missed = events.front().sequence - stood.sequence;
        a.gap = gap;
    }
    a.events = std::move(events);
    return a;
}

bool CupsRenumberedBelow(const std::vector<CupsEvent>& events, const CupsJobCursor::Reports& stood) {
    // The last report taken was asked for again with those after it: another report under its number, or none there
    // nor after it, shows that the scheduler numbers its reports again.
    const int last = stood.sequence - 1;
    const auto at = std::find_if(events.begin(), events.end(), [&](const CupsEvent& e) { return e.sequence == last; });
    if (at != events.end())
        return at->job != stood.lastJob || at->at != stood.lastAt;
    return events.empty() || events.back().sequence < last;
}

// ---------------------------------------------------------------------------------------------------------------
// The reading of the reports

namespace {

// A request about the whole server.
ipp_t* serverRequest(ipp_op_t op) {
    ipp_t* r = ippNewRequest(op);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return r;
}

// The subscriptions this user holds on the server, each with its id and user data.
ipp_t* mySubscriptionsRequest() {
    ipp_t* r = serverRequest(IPP_OP_GET_SUBSCRIPTIONS);
    ippAddBoolean(r, IPP_TAG_OPERATION, "my-subscriptions", 1);
    static const char* const wanted[] = {"notify-subscription-id", "notify-user-data"};
    ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    return r;
}

auto cancelSubscriptionRequest(int id) {
    return [id] {
        ipp_t* r = serverRequest(IPP_OP_CANCEL_SUBSCRIPTION);
        ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
        return r;
    };
}

auto notificationsRequest(int subscription, int first) {
    return [=] {
        ipp_t* r = serverRequest(IPP_OP_GET_NOTIFICATIONS);
        ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription);
        ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", first);
        ippAddBoolean(r, IPP_TAG_OPERATION, "notify-wait", 0);
        return r;
    };
}

bool succeeded(const IppMessage& answer) {
    return answer.code() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A server that would not make a subscription is asked again after a few minutes, then twice as long each time
// it refuses, up to an hour.
constexpr std::chrono::minutes kSubscribeFirst{2};
constexpr std::chrono::minutes kSubscribeMost{60};

} // namespace

void CupsReports::setTag(const QString& tag, const QString& family) {
    tag_ = tag.toUtf8().left(63);
    family_ = family.toUtf8().left(63);
}

void CupsReports::readingDone(bool ok) {
    if (!ok)
        verified_ = 0;
}

bool CupsReports::covers(const CupsJobCursor& cursor) const {
    return cursor.reports.subscription != 0 && coveredBy_ == cursor.reports.subscription;
}

void CupsReports::listingEnded(const CupsJobCursor& cursor) {
    const CupsJobCursor::Reports& r = cursor.reports;
    coveredBy_ = r.noneKept || r.sequence == 1 ? 0 : r.subscription;
}

void CupsReports::reset(CupsJobCursor& cursor, int subscription) {
    CupsJobCursor::Reports& r = cursor.reports;
    r.subscription = subscription;
    r.sequence = 1;
    r.lastKnown = false;
    r.lastJob = 0;
    r.lastAt = 0;
    r.noneKept = false;
    r.unread.clear();
    since_ = {0, 0};
    coveredBy_ = 0;
}

void CupsReports::lost(CupsJobCursor& cursor, CupsReportsSeen& seen, int64_t foundAt) {
    // A stop, if there was one, came after the subscription was last seen alive and before now.
    const CupsJobCursor::Reports& r = cursor.reports;
    int64_t from = r.lastKnown ? r.lastAt : 0;
    if (alive_.first == r.subscription)
        from = std::max(from, alive_.second);
    if (since_.first == r.subscription)
        from = std::max(from, since_.second);
    const int64_t to = foundAt > 0 ? std::min<int64_t>(foundAt, INT_MAX) : INT_MAX;
    if (!cursor.addLoss({std::min(from, to), to, false}))
        seen.lossesDropped = true;
}

bool CupsReports::mine(CupsReportsHost& host, CupsExchange& x, IppMessage& found) {
    if (!host.call(mySubscriptionsRequest, x, found))
        return false;
    // "No subscriptions found." says that there are none; any other refusal says nothing of which there are.
    if (!succeeded(found) && found.code() != IPP_STATUS_ERROR_NOT_FOUND)
        return host.fail(QStringLiteral("the print server %1 would not list the service's subscriptions: %2")
                             .arg(host.serverName(), CupsStatusMessage(found)));
    return true;
}

// A reprint keeps its job's id and uuid and is among the finished jobs again within a second, so no listing shows
// it; the print server's reports of the jobs that finished do. Each reading takes those made since the last, in
// one request: a job handed over before is followed by its id again, so that the next reading hands it over as
// another printing, and one past where the listing ended (a short answer was no end after all) has it list on. A
// listing that ended on a short answer with no whole reports to show what lies past it looks once more.
bool CupsReports::read(CupsReportsHost& host, CupsJobCursor& c, CupsReportsSeen& seen) {
    if (!on())
        return true;
    const bool trusted = host.trustedEnd();
    // No report tells where the listing ends now.
    auto without = [&] {
        reset(c);
        taken_ = true;
        return !trusted || host.listOn(0, true);
    };
    CupsJobCursor::Reports& r = c.reports;
    if (r.subscription == 0) {
        if (!subscribe(host, c, seen))
            return false;
        // One taken up holds reports that only this process can tell from reprints (by the mark it was taken up
        // at): they are taken now, before a restart could lose that.
        if (r.subscription == 0 || takenUp_ != r.subscription)
            return !trusted || host.listOn(0, true);
    }
    // Where it kept none, every report it holds now is news, whatever its number: one killed before may number
    // them from below where the cursor stands.
    const bool fromFirst = r.noneKept;
    const int subscription = r.subscription, from = fromFirst ? 1 : r.sequence;
    const bool lastKnown = from > 1 && r.lastKnown;
    CupsExchange x;
    IppMessage answer;
    if (!host.call(notificationsRequest(subscription, lastKnown ? from - 1 : from), x, answer)) {
        if (!x.oversized)
            return false;
        // More reports than an answer may hold (a burst of jobs ended, and a server that keeps many): they cannot be
        // taken. Left to stand, they would fail every reading from now on, and a later start would take the
        // subscription up again: it is cancelled, and the next reading makes a new one.
        const QString why = host.error();
        CupsExchange y;
        IppMessage cancelled;
        if (!host.call(cancelSubscriptionRequest(subscription), y, cancelled))
            return false;
        if (!succeeded(cancelled) && cancelled.code() != IPP_STATUS_ERROR_NOT_FOUND)
            return host.fail(QStringLiteral("%1, and the print server would not cancel the subscription that holds "
                                            "them (number %2): %3")
                                 .arg(why)
                                 .arg(subscription)
                                 .arg(CupsStatusMessage(cancelled)));
        seen.tooMany = why;
        host.clearError();
        return without();
    }
    const int64_t upTime = CupsAnswerUpTime(answer);
    if (answer.code() == IPP_STATUS_ERROR_NOT_FOUND) {
        // Cancelled, or a scheduler that lost its subscriptions.
        seen.subscriptionLost = true;
        lost(c, seen, upTime);
        return without();
    }
    QString why;
    if (!CupsAnswerSucceeded(answer, host.serverName(), why))
        return host.fail(why);
    std::vector<CupsEvent> events;
    ReadCupsEvents(answer, subscription, events);
    if (since_.first != subscription)
        since_ = {subscription, upTime};
    bool refetched = false;
    if (lastKnown && CupsRenumberedBelow(events, r)) {
        // Its reports all lie below the last one taken: asked for from the first one it holds.
        CupsExchange z;
        IppMessage all;
        if (!host.call(notificationsRequest(subscription, 1), z, all))
            return false;
        if (!CupsAnswerSucceeded(all, host.serverName(), why))
            return host.fail(why);
        events.clear();
        ReadCupsEvents(all, subscription, events);
        refetched = true;
    }
    const bool takenUp = takenUp_ == subscription;
    takenUp_ = 0;
    const int stopsBefore = r.stops;
    CupsReportsAnswer a = CupsNewReports(std::move(events), r, fromFirst, takenUp, refetched);
    // No report past those taken, though a job handed over now finished after the subscription was there (when the
    // server's clock read since_) and after the last report taken: it keeps none.
    if (!a.renumbered && !a.nothingKept && since_.second > 0 && a.events.empty()) {
        const int64_t after = std::max(since_.second, r.lastKnown ? r.lastAt : 0);
        const std::vector<CupsJob>& jobs = host.handed();
        a.nothingKept =
            std::any_of(jobs.begin(), jobs.end(), [&](const CupsJob& j) { return !j.again && j.completed > after; });
    }
    // Every report names its subscription's maker: one that names another was made by another client, which got the
    // number of the service's own after the print server lost it. So is one with no report at all where the
    // service's would hold one, unless the server holds it under the service's name: then it keeps none.
    const std::string_view tag(tag_.constData(), size_t(tag_.size()));
    // (The last report taken, asked for again, names its maker too.)
    bool ours = std::all_of(a.events.begin(), a.events.end(), [&](const CupsEvent& e) { return e.userData == tag; });
    // A subscription that has shown no report is looked up by its name once a process, and again after a reading
    // failed (the print server may have been down and lost it).
    const bool unproven = !lastKnown && a.events.empty() && verified_ != subscription;
    if (ours && ((a.nothingKept && !(r.noneKept && verified_ == subscription)) || unproven)) {
        CupsExchange z;
        IppMessage found;
        if (!mine(host, z, found))
            return false;
        ours = CupsSubscriptionIsTagged(found, subscription, tag);
        if (ours)
            verified_ = subscription;
    }
    if (!ours) {
        seen.notOurs = subscription;
        lost(c, seen, upTime);
        // What the other client's reports say of the jobs is so all the same: the printings they tell of since its
        // subscription was made are taken (nothing shows what it dropped before).
        if (!a.events.empty() && !take(host, c, seen, std::move(a.events), false, false, 0, r.stops))
            return false;
        return without();
    }
    alive_ = {subscription, upTime};
    if (a.nothingKept || !a.events.empty())
        r.noneKept = a.nothingKept;
    // Where none is kept, the last one taken is not asked for again.
    if (a.nothingKept) {
        r.lastKnown = false;
        r.lastJob = 0;
        r.lastAt = 0;
    }
    if (a.renumbered) {
        seen.renumbered = true;
        // Stopped abruptly: counts read from now on may lack what the half minute before its start added. Its own
        // report dates the start; where the server dropped that one, the stop lies between the last report taken
        // and the first one it still holds, at a time not known.
        if (!a.events.empty()) {
            const CupsEvent& front = a.events.front();
            const int64_t at = std::max<int64_t>(1, front.at);
            const CupsCountLoss loss = front.started || r.lastAt <= 0
                                           ? CupsCountLoss{at, at, true}
                                           : CupsCountLoss{std::clamp<int64_t>(r.lastAt, 1, at), at, false};
            if (!c.addLoss(loss))
                seen.lossesDropped = true;
        }
    }
    seen.serverStarted = a.serverStarted;
    // The reports before the newest start were made before it; those after, after it.
    size_t firstAfter = 0;
    // A start whose numbers went on may still follow a stop that saved them in time but not the counts since.
    if (a.serverStarted) {
        const auto start =
            std::find_if(a.events.rbegin(), a.events.rend(), [](const CupsEvent& e) { return e.started; });
        firstAfter = size_t(a.events.rend() - start) - 1;
        const int64_t at = std::clamp<int64_t>(start->at, 0, INT_MAX);
        if (at > 0 && !c.addLoss({at, at, false}))
            seen.lossesDropped = true;
    }
    seen.missed = a.missed;
    const bool whole = !a.gap && !a.serverStarted && !a.renumbered && !a.nothingKept && !fromFirst;
    if (!whole)
        coveredBy_ = 0;
    return take(host, c, seen, std::move(a.events), whole, takenUp, firstAfter, stopsBefore);
}

// Each report is a printing. A job handed over before that the server reports finished is followed by its id, as
// one printed again, and each report kept as a printing of its own, with the count, time and number it carries:
// the reading after this one reads the job's record and hands over a row for each (and names it if it went
// meanwhile). The report of a printing read already is passed by.
bool CupsReports::take(CupsReportsHost& host, CupsJobCursor& c, CupsReportsSeen& seen, std::vector<CupsEvent> events,
                       bool whole, bool takenUp, size_t firstAfter, int stopsBefore) {
    std::vector<CupsJobCursor::Printing> again, splits;
    std::vector<CupsJob> between;
    std::vector<int> gone;       // ids read before whose job printed again and went before that printing was read
    std::vector<int> goneUnread; // ids of jobs reported finished that went before any listing read them
    // The jobs this reading handed over, by id: a burst hands over thousands, each with its report here.
    std::vector<const CupsJob*> byId;
    auto index = [&] {
        byId.clear();
        for (const CupsJob& j : host.handed())
            byId.push_back(&j);
        std::stable_sort(byId.begin(), byId.end(), [](const CupsJob* a, const CupsJob* b) { return a->id < b->id; });
    };
    if (!events.empty())
        index();
    // How many reports of each job this reading takes.
    std::vector<int> reported;
    for (const CupsEvent& e : events)
        if (e.job > 0)
            reported.push_back(e.job);
    std::sort(reported.begin(), reported.end());
    auto goneReprint = [&](const CupsJobCursor::Printing& p, int64_t readBelow) {
        if (p.id < readBelow && printed(p) && !host.wentNow(p.id))
            gone.push_back(p.id);
    };
    struct IdLess {
        bool operator()(const CupsJob* a, int id) const { return a->id < id; }
        bool operator()(int id, const CupsJob* a) const { return id < a->id; }
    };
    auto judge = [&](const CupsJobCursor::Printing& p) {
        const auto [first, last] = std::equal_range(byId.begin(), byId.end(), p.id, IdLess{});
        const auto reports = std::equal_range(reported.begin(), reported.end(), p.id);
        return CupsJudgeReport(p, std::span<const CupsJob* const>(first, last), int(reports.second - reports.first));
    };
    // A report of a printing read by a reading that did not take the reports (CupsJobCursor::unreadBefore) is that
    // printing's; one made before the job handed over now under its number was created is not.
    auto lateReport = [&](const CupsJobCursor::Printing& p) {
        return p.at > 0 && c.unreadBefore(p.id, p.at, p.impressions) &&
               !(host.handedNow(p.id) && judge(p) == CupsReportIs::OfGoneJob);
    };
    // A late report of a printing kept from its job's record, with the same count: that count was taken after the
    // spans the report's was (kept on, or handed over now).
    auto reportedKept = [&](const CupsJobCursor::Printing& p) {
        c.reportedKept(p);
        const auto [first, last] = std::equal_range(byId.begin(), byId.end(), p.id, IdLess{});
        for (auto j = first; j != last; ++j)
            if (CupsJob& kept = *const_cast<CupsJob*>(*j);
                kept.stopsSeen >= 0 && CupsJobCursor::keptIs(p, kept.reportSequence, kept.completed, kept.impressions))
                kept.stopsSeen = std::max(kept.stopsSeen, p.stops);
    };
    auto handedNowReport = [&](const CupsJobCursor::Printing& p) {
        const auto [first, last] = std::equal_range(byId.begin(), byId.end(), p.id, IdLess{});
        switch (judge(p)) {
        case CupsReportIs::Read:
            break;
        case CupsReportIs::Later:
            again.push_back(p);
            break;
        case CupsReportIs::Splits:
            splits.push_back(p);
            break;
        case CupsReportIs::Between: {
            const CupsJob* latest = nullptr;
            for (auto j = first; j != last; ++j)
                if ((*j)->reported && (!latest || (*j)->completed > latest->completed))
                    latest = *j;
            between.push_back(CupsPrintingOf(*latest, p));
            break;
        }
        case CupsReportIs::OfGoneJob:
            // Of the job that held the number before the one handed over now: printed again after a reading read
            // it, or never read at all.
            if (p.id < host.passedBefore())
                goneReprint(p, host.passedBefore());
            else if (printed(p) && !host.wentNow(p.id))
                goneUnread.push_back(p.id);
            break;
        }
    };
    // Made since the open job at its number was created: that job's own, though the job that held the number
    // before went now (a number goes to another job only after that one went).
    auto ofOpenJob = [&](const CupsJobCursor::Printing& p) {
        const int64_t created = host.createdOpen(p.id);
        return created > 0 && p.at > 0 && p.at >= created;
    };
    // A report of a job followed by its number, or read before: a printing of its own (one printed again, or one
    // not recorded yet, that finished and may be open again by now). One made before the open job at its number was
    // created is of the job before it. One made in that very second is the open job's own: made, printed and taken
    // up again in one second is common, while a number goes to another job only after the print server lost its
    // job history.
    auto followedReport = [&](const CupsJobCursor::Printing& p) {
        if (host.wentNow(p.id) && !ofOpenJob(p))
            return; // named with its job
        // Made before the job read unreported at its number was created: of a job that held it before, never read.
        if (p.at > 0 && c.unreadCreatedAfter(p.id, p.at)) {
            if (printed(p))
                goneUnread.push_back(p.id);
            return;
        }
        const int64_t created = host.createdOpen(p.id);
        if (created <= 0 || p.at <= 0 || p.at >= created)
            again.push_back(p);
        else if (p.id < host.passedBefore())
            goneReprint(p, host.passedBefore());
        else if (printed(p) && !host.wentNow(p.id))
            goneUnread.push_back(p.id);
    };
    int64_t past = 0;
    std::vector<CupsJobCursor::Printing> pastReports; // of jobs past where the listing stands
    const int64_t mark = takenUpMark_;
    for (size_t i = 0; i < events.size(); ++i) {
        const CupsEvent& e = events[i];
        if (e.job <= 0 || e.state < IPP_JSTATE_CANCELED)
            continue;
        const CupsJobCursor::Printing p{e.job,         std::clamp<int64_t>(e.at, 0, INT_MAX),
                                        e.impressions, e.state,
                                        e.sequence,    i < firstAfter ? stopsBefore : c.reports.stops};
        if (lateReport(p)) {
            reportedKept(p);
            continue;
        }
        // A subscription taken up where the cursor had lost track of it holds the reports of printings readings
        // before the one that took it up recorded, with nothing kept to tell them: those made by the mark as that
        // reading began are no reprints. Those of the jobs that reading handed over are judged against them, below.
        if (takenUp && e.at > 0 && e.at <= mark && host.readBefore(e.job) && !host.handedNow(e.job))
            continue;
        // Where it began, no job was read past: a number that reading passed without handing a job over held one
        // that went unread.
        if (takenUp && e.job >= takenUpFrom_ && e.job < c.next && !host.handedNow(e.job) && !c.isFollowed(e.job) &&
            !c.isTaken(e.job) && !c.isUnread(e.job)) {
            if (printed(p) && !host.wentNow(e.job))
                goneUnread.push_back(e.job);
            continue;
        }
        if (host.handedNow(e.job)) {
            handedNowReport(p);
        } else if (c.isFollowed(e.job) || host.readBefore(e.job)) {
            followedReport(p);
        } else {
            past = std::max<int64_t>(past, e.job);
            pastReports.push_back(p);
        }
    }
    if ((past >= c.next || (host.trustedEnd() && !whole)) && !host.listOn(past, !whole))
        return false;
    // The jobs past the listing that it went on to read are handed over now, or followed: their reports are taken
    // as theirs.
    if (!pastReports.empty()) {
        index();
        for (const CupsJobCursor::Printing& p : pastReports)
            if (host.handedNow(p.id))
                handedNowReport(p);
            else if (c.isFollowed(p.id))
                followedReport(p);
            else if (p.id >= c.passed && host.listedPast(p.id)) {
                // Finished, and gone before the listing reached it.
                if (printed(p))
                    goneUnread.push_back(p.id);
            } else
                goneReprint(p, c.passed);
    }
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (int id : gone)
        host.goneReprinted(id);
    std::sort(goneUnread.begin(), goneUnread.end());
    goneUnread.erase(std::unique(goneUnread.begin(), goneUnread.end()), goneUnread.end());
    for (int id : goneUnread)
        host.goneUnread(id);
    std::vector<CupsJob>& jobs = host.handed();
    for (CupsJob& j : between)
        jobs.push_back(std::move(j));
    // A job that this reading handed over as its record stands may hold several printings: its reports are those
    // printings. The first of a job new to this reading is no reprint. One pass over what was handed over: a burst
    // may split thousands (a job is handed over as its record once).
    if (!splits.empty()) {
        auto idLess = [](const CupsJobCursor::Printing& a, const CupsJobCursor::Printing& b) { return a.id < b.id; };
        std::stable_sort(splits.begin(), splits.end(), idLess);
        std::vector<CupsJob> printings;
        std::erase_if(jobs, [&](const CupsJob& whole) {
            const auto [from, to] =
                std::equal_range(splits.begin(), splits.end(), CupsJobCursor::Printing{whole.id}, idLess);
            if (whole.reported || from == to)
                return false;
            bool first = !whole.again;
            for (auto q = from; q != to; ++q) {
                printings.push_back(CupsPrintingOf(whole, *q));
                printings.back().again = !std::exchange(first, false);
            }
            return true;
        });
        for (CupsJob& j : printings)
            jobs.push_back(std::move(j));
    }
    for (const CupsJobCursor::Printing& p : again) {
        const bool followed = c.isFollowed(p.id);
        // Not recorded yet: it stays one that is named should it go.
        const bool unrecorded = followed && !c.isReprint(p.id);
        // One that ended without printing (a held job cancelled) is no printing to keep, nor is one of a job this
        // reading found gone.
        if (!printed(p) || (host.wentNow(p.id) && !ofOpenJob(p)))
            continue;
        if (!c.mayFollow(p.id)) {
            ++seen.printingsUnfollowed;
            continue;
        }
        if (!c.addPrinting(p)) {
            ++seen.printingsDropped;
            continue;
        }
        c.addFollowed(p.id);
        if (!unrecorded)
            c.addReprint(p.id);
        std::erase(c.taken, p.id);
    }
    CupsJobCursor::Reports& r = c.reports;
    if (!events.empty()) {
        const CupsEvent& last = events.back();
        r.sequence = last.sequence == INT_MAX ? INT_MAX : last.sequence + 1;
        r.lastKnown = true;
        r.lastJob = last.job;
        r.lastAt = std::clamp<int64_t>(last.at, 0, INT_MAX);
    }
    r.unread.clear();
    taken_ = true;
    return true;
}

// The subscription to the print server's reports of finished jobs: one of the service's own that is there already
// (made by an earlier process, or before a cursor was lost) is taken up, else one is made, reporting from now on
// and kept by the server across restarts. A server that will not make one is asked again after a while; the
// readings go on without reprints meanwhile.
bool CupsReports::subscribe(CupsReportsHost& host, CupsJobCursor& c, CupsReportsSeen& seen) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextSubscribe_)
        return true;
    const std::string_view tag(tag_.constData(), size_t(tag_.size()));
    CupsExchange x;
    IppMessage found;
    if (!mine(host, x, found))
        return false;
    int id = CupsSubscriptionTagged(found, tag);
    takenUp_ = id;
    takenUpMark_ = host.mark();
    takenUpFrom_ = host.passedBefore();
    if (id == 0) {
        CupsExchange y;
        IppMessage made;
        const QByteArray data = tag_;
        if (!host.call(
                [&] {
                    ipp_t* r = serverRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
                    ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
                    // A start of the server says that the reports it held are lost.
                    static const char* const events[] = {"job-completed", "server-started", "server-restarted"};
                    ippAddStrings(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", 3, nullptr, events);
                    ippAddInteger(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 0);
                    ippAddOctetString(r, IPP_TAG_SUBSCRIPTION, "notify-user-data", data.constData(), int(data.size()));
                    return r;
                },
                y, made))
            return false;
        QString why;
        id = CupsAnswerSucceeded(made, host.serverName(), why) ? CupsSubscriptionOf(made) : 0;
        if (id == 0) {
            seen.noSubscription =
                why.isEmpty() ? QStringLiteral("the print server %1 made no subscription").arg(host.serverName()) : why;
            subscribeWait_ = std::min<std::chrono::minutes>(
                kSubscribeMost, subscribeWait_.count() == 0 ? kSubscribeFirst : subscribeWait_ * 2);
            nextSubscribe_ = now + subscribeWait_;
            seen.subscribeAgainIn = int(subscribeWait_.count());
            return true;
        }
    }
    subscribeWait_ = std::chrono::minutes(0);
    if (takenUp_ == 0)
        seen.subscribed = id;
    // It reports only what finishes from now on (an id may come again, from a server that lost its subscriptions);
    // one taken up may still hold the reports of what this reading handed over.
    reset(c, id);
    taken_ = takenUp_ == 0;
    // The service's own under another name (made, or taken up again after a name changed back): nothing reads them.
    const std::string_view family(family_.constData(), size_t(family_.size()));
    for (const auto& [other, data] : CupsSubscriptionsOfFamily(found, family, tag)) {
        CupsExchange z;
        IppMessage cancelled;
        if (!host.call(cancelSubscriptionRequest(other), z, cancelled))
            return false;
        const QString name = QString::fromUtf8(data.data(), qsizetype(data.size()));
        if (succeeded(cancelled) || cancelled.code() == IPP_STATUS_ERROR_NOT_FOUND)
            seen.cancelledOthers.emplace_back(other, name);
        else
            seen.notCancelled.emplace_back(other, name + QStringLiteral(": ") + CupsStatusMessage(cancelled));
    }
    return true;
}

} // namespace tv
