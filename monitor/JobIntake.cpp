/*
 * Carries one reading of a CUPS server's finished jobs to the recorder and tells the log what
 * happened on the way. run() has the server read from the stored cursor into found_, lets
 * noteReading log what that reading showed, hands the jobs to JobRecorder in passes that notePass
 * logs, and stores the new cursor last. Two positions travel through it: the mark, a time in UTC
 * seconds, and the cursor, the text of where the reading stood. The log is kept short by
 * lastSaid_, the last text of each lasting condition, by mentioned_, the keys of single events,
 * and by numbering_ with namedGone_, which tell apart jobs that bear the same number at different
 * times.
 */
#include "JobIntake.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <span>

namespace tv::monitor {

// The time is written in UTC with its trailing Z, whatever zone the machine is set to: 0 gives
// 1970-01-01T00:00:00Z.
QString UtcText(int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC).toString(Qt::ISODate);
}

namespace {

// How many numbers of followed jobs named removed are kept to tell a later job at one of them.
constexpr size_t kMostNamedGone = 1 << 16;

// The log's words for a job passed over.
QString passedOverText(const CupsPassedOver& p) {
    // A finish time of 0 or less means that none is known, so the words about it are left out and
    // no date of 1970 reaches the log.
    const QString finished =
        p.finished > 0 ? QStringLiteral(", finished %1,").arg(UtcText(p.finished)) : QStringLiteral(",");
    // The four values go in with a single arg() call. Chained calls would search the text already
    // filled in, so a queue name holding something like %4 would be taken for a placeholder.
    return QStringLiteral("Print job %1 on %2%3 cannot be read: %4. It was passed over; the jobs on either side of it "
                          "are recorded.")
        .arg(QString::number(p.id), p.queue, finished, p.why);
}

// Ranges of job ids as the log shows them: "12-15, 20", the first ten ranges at most.
QString rangesText(const std::vector<std::pair<int, int>>& ranges) {
    QStringList out;
    for (const auto& [from, to] : ranges) {
        // The test stands before the append, so exactly ten ranges are shown in full and an
        // eleventh turns into "...". The count in the caller's message still covers the ranges
        // left out here.
        if (out.size() == 10) {
            out << QStringLiteral("...");
            break;
        }
        out << (from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// The hooks are called without a test for an empty one, so log, writeMark, writeCursor, stopWanted
// and retrievePrinters must be set before the first run().
JobIntake::JobIntake(CupsServer& server, Hooks hooks) : server_(server), hooks_(std::move(hooks)) {}

// Logs text unless it is the last one kept under kind. A text that holds a changing value is
// therefore logged again when the value changes, and a caller removes the kind once the condition
// has passed, so that its return is news. An absent kind reads as an empty text, so an empty text
// would not be logged.
void JobIntake::logOnce(LogLevel level, const QString& kind, const QString& text) {
    if (lastSaid_.value(kind) != text)
        hooks_.log(level, text);
    lastSaid_.insert(kind, text);
}

// Does one reading and hands over its jobs. rowMark and rowCursor are what was stored last;
// mayRetrieve allows a listing of the printers when a job's queue is unknown. The cursor is stored
// only after the jobs were handed over, so a break between the two brings the jobs up again and
// loses none. When a stop is wanted, the run ends with no job handed over and the cursor left as
// it was.
void JobIntake::run(JobRecorder& recorder, int64_t rowMark, const QString& rowCursor, bool mayRetrieve) {
    // A mark ahead of this machine's clock (left when a job dated ahead could still move it) would hold back the
    // jobs a reading may have handed over before; it starts again from the next job recorded, and the UIDs keep
    // what is recorded already single.
    int64_t mark = rowMark;
    if (mark > recorder.markLimit()) {
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The job mark %1 lies ahead of this machine's clock, so it would hide the "
                                  "print jobs finished since; it starts again from the next print job "
                                  "recorded (jobs recorded already are not written twice).")
                       .arg(UtcText(mark)));
        // The zero is stored at once and does not wait for a recorded job, since otherwise a run
        // that records nothing would leave the old mark to be found, and warned of, by the next
        // one. From here on 0 means that there is no mark.
        hooks_.writeMark(0);
        mark = 0;
    }
    CupsJobCursor from;
    // The cursor is parsed at each run, but the same unusable text is named once: its first 200
    // characters form the key in mentioned_. The parse has to stay first in the condition, as the
    // insert would otherwise mark good cursors as mentioned.
    QString why;
    if (!CupsJobCursor::parse(rowCursor, from, &why) &&
        mentioned_.insert(QStringLiteral("cursor ") + rowCursor.left(200)))
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("Where the reading of the print jobs stood (JobCursor in the Services row) "
                                  "cannot be used: %1. The print jobs are read as at a first start; jobs "
                                  "recorded already are not written twice.")
                       .arg(why));
    // The reading goes into a member, and complete_ keeps whether it got through, so both outlast
    // this call.
    CupsReading& found = found_;
    // A false result does not end the run. The jobs read before the failure are still handed over
    // below, and noteReading uses the flag to choose its words and to decide which conditions may
    // be taken as over.
    const bool complete = complete_ = server_.readFinishedJobs(found, from, mark);
    // A stop is answered first; the jobs are read again after the next start. A request that a stop broke off is
    // no failure; a job it passed over is named all the same, since the next reading knows it already.
    if (server_.interrupted() || hooks_.stopWanted()) {
        notePassedOver(found, mark);
        return;
    }
    // This comes before the first pass because its test for missing history compares the oldest
    // job with the mark as it stood for the reading; the passes below may raise that mark.
    noteReading(found, complete, from, mark);

    // The jobs are handed over oldest first; where that stops (a busy database, a queue not listed yet, an owner
    // withheld), the cursor keeps the rest for the next reading.
    // What the print server's stops may have taken from the counts read this time.
    recorder.setCountLosses(found.cursor.reports.losses);
    // The span only looks into found.jobs, so that vector must not be changed until the loop has
    // ended.
    const std::span<const CupsJob> jobs(found.jobs);
    // The index of the first job not dealt with yet. If a pass over ten jobs handles four and
    // stops at an unknown queue, handed becomes 4 and the next pass begins with the fifth job.
    size_t handed = 0;
    bool all = false;
    // A job on a queue PrintCost does not know yet is first looked for among the server's printers, unless
    // printers are added by hand.
    for (;;) {
        // The loop body runs at least once, so with no jobs read the recorder is still called with
        // an empty span, and what its pass reports is still logged.
        JobRecorder::Pass pass;
        // This text is both the kind in lastSaid_ and the beginning of the message.
        const QString recording = QStringLiteral("Recording the print jobs");
        try {
            pass = recorder.record(jobs.subspan(handed), mark, mayRetrieve, hooks_.writeMark);
            lastSaid_.remove(recording);
        } catch (const db::Error& e) {
            // A pass that throws returns nothing, so handed and mark keep the values of the passes
            // before it. The cursor stored below then stands before this pass's jobs, and they are
            // offered again at the next reading.
            logOnce(LogLevel::Error, recording, recording + QStringLiteral(": ") + e.description);
            break;
        }
        // The mark can only rise within a run, whatever a pass returns. The raised value goes to
        // the next pass and into cursorAfter.
        mark = std::max(mark, pass.mark);
        // What the pass handled is counted and logged before its reasons for stopping are looked
        // at, because a pass that stopped early has still dealt with the jobs in front of the one
        // that stopped it.
        handed += pass.handled;
        notePass(pass);
        if (pass.busy) {
            logOnce(LogLevel::Info, QStringLiteral("Recording busy"),
                    QStringLiteral("plog.mdb is busy; the remaining print jobs are recorded at the next pass."));
            break;
        }
        lastSaid_.remove(QStringLiteral("Recording busy"));
        // A failed listing leaves the loop with all still false, so the cursor keeps this job and
        // those after it. A listing that worked leads to another pass that starts at the same job.
        if (!pass.unknownQueue.isEmpty()) {
            // The job on that queue and those after it wait until the printers can be listed: a listing that
            // worked and does not name the queue passes them by.
            if (!hooks_.retrievePrinters())
                break;
            // One listing per run is enough. The loop counts on the recorder not naming an unknown
            // queue again once it is called with mayRetrieve false; otherwise it would list the
            // printers over and over.
            mayRetrieve = false;
            continue;
        }
        // The message holds the job's number, so it is logged once while the same job blocks the
        // way and again when another one does.
        if (pass.withheldJob > 0) {
            logOnce(LogLevel::Warning, QStringLiteral("Job owners withheld"),
                    QStringLiteral("The print server does not show who printed job %1, so no jobs from it on are "
                                   "recorded until it does. Run spoolward as root or as a member of the print "
                                   "server's administrator group (SystemGroup in cups-files.conf, usually lpadmin), "
                                   "or set JobPrivateValues none in cupsd.conf.")
                        .arg(pass.withheldJob));
            break;
        }
        lastSaid_.remove(QStringLiteral("Job owners withheld"));
        // Reached only when no pass stopped early, which is what allows the reading's own end
        // cursor to be stored below.
        all = true;
        break;
    }
    // With all set, the next reading goes on from where this one ended, even if it was not
    // complete; otherwise it goes on behind the jobs handed over. With 10 jobs read and 4 handled,
    // cursorAfter gets 4 and the raised mark. The comparison with rowCursor saves a write when
    // nothing moved.
    const QString cursor = (all ? found.cursor : found.cursorAfter(handed, mark)).text();
    if (cursor != rowCursor)
        hooks_.writeCursor(cursor);
}

// With the mark at 1000, a job that is neither known nor fresh is passed in silence if it finished
// at 900, and named if it finished at 1000 or later. One without a finish time is named too, since
// nothing shows that it lies below the mark. A fresh one is named whatever its time.
void JobIntake::notePassedOver(const CupsReading& found, int64_t mark) {
    // Each job passed over is named once; one below the mark that a reading may have handed over before could not
    // be recorded anyway, so it is no news.
    for (const CupsPassedOver& p : found.passedOver)
        if (!p.known && (p.fresh || p.finished <= 0 || p.finished >= mark))
            hooks_.log(LogLevel::Warning, passedOverText(p));
}

// Logs what a reading showed and updates the memory that keeps the log short; the jobs and cursors
// are left alone. from is where the reading began, found.cursor where it ended. It must be called
// once for each reading, because several of the messages below are logged with no check whether
// they were said before.
void JobIntake::noteReading(const CupsReading& found, bool complete, const CupsJobCursor& from, int64_t mark) {
    notePassedOver(found, mark);
    // A number named removed that a reading reads or follows again holds another job (the server numbered its jobs
    // again where the readings did not go back): that job is named in its turn should it go too.
    const auto namedBefore = [&](int id) { return std::binary_search(namedGone_.begin(), namedGone_.end(), id); };
    // The search needs namedGone_ in ascending order, which warnRemoved restores after each
    // addition. The check has to run before the calls of warnRemoved below, so that a number
    // removed in this very reading is already judged under the new numbering.
    if (!namedGone_.empty() &&
        (std::any_of(found.jobs.begin(), found.jobs.end(), [&](const CupsJob& j) { return namedBefore(j.id); }) ||
         std::any_of(found.cursor.follow.begin(), found.cursor.follow.end(), namedBefore))) {
        // numbering_ is part of the keys in mentioned_. If job 12 was named under "gone open 3
        // 12-12" and another job 12 turns up, the count goes to 4, and the removal of that job has
        // the unused key "gone open 4 12-12".
        ++numbering_;
        namedGone_.clear();
    }
    // Ids removed before they could be recorded, each range named once: message takes how many, then which.
    auto warnRemoved = [&](const std::vector<std::pair<int, int>>& ranges, const QString& kind, const QString& message,
                           bool followed = true) {
        // Only the ranges whose key is new are gathered here. The key holds both ends, so 12-15
        // seen again is silent, while 12-16 counts as a new range and is named whole.
        std::vector<std::pair<int, int>> unnamed;
        int64_t count = 0;
        for (const auto& [from, to] : ranges)
            if (mentioned_.insert(QStringLiteral("%1 %2 %3-%4").arg(kind).arg(numbering_).arg(from).arg(to))) {
                unnamed.emplace_back(from, to);
                // The range 12-15 adds 4. The sum is done in 64 bits because a range from 0 up to
                // the largest int would not fit in an int.
                count += int64_t(to) - from + 1;
                // id is 64 bits wide so that it can step past a range that ends at the largest
                // int; an int would overflow there before the comparison could end the loop.
                for (int64_t id = from; followed && id <= to; ++id) {
                    // Numbers are added one at a time, so the size meets the limit exactly and the
                    // test for equality is enough. With 65530 kept and the range 100-109 coming
                    // in, 100 to 105 are kept and the other four are not, yet the message names
                    // all ten.
                    if (namedGone_.size() == kMostNamedGone) {
                        namedGoneFull_ = true;
                        break;
                    }
                    namedGone_.push_back(int(id));
                }
            }
        // Without a new range nothing was added to namedGone_ either, so the sort can be skipped
        // too.
        if (count == 0)
            return;
        // The four lists are worked through one after another and their numbers may interleave, so
        // appending alone would break the order that the binary search relies on at the next
        // reading.
        std::sort(namedGone_.begin(), namedGone_.end());
        hooks_.log(LogLevel::Warning, message.arg(count).arg(rangesText(unnamed)));
    };
    // The numbers named are kept to tell a later job at one of them; past what is kept, such a job that goes is not
    // named again. Said once.
    auto sayNamedGoneFull = [&] {
        if (namedGoneFull_ && !namedGoneFullSaid_) {
            namedGoneFullSaid_ = true;
            hooks_.log(
                LogLevel::Warning,
                QStringLiteral("More than %1 print job numbers were named removed from the print server: a later "
                               "job at one of the numbers past those that is removed too is not named again.")
                    .arg(kMostNamedGone));
        }
    };
    // The kind is part of the key as well, so the same number removed once as a held job and once
    // as an open one is named both times, each with its own explanation.
    warnRemoved(found.goneHeld, QStringLiteral("gone held"),
                QStringLiteral("%1 held print job(s) were removed from the print server before they printed (job "
                               "%2): cancelled and purged, or the jobs of a printer that was deleted. They are not "
                               "recorded."));
    warnRemoved(found.goneOpen, QStringLiteral("gone open"),
                QStringLiteral("%1 print job(s) read before but not recorded yet were removed from the print server "
                               "before they could be recorded (job %2): waiting jobs that were cancelled and purged, "
                               "the jobs of a printer that was deleted, or jobs that printed and were dropped from the "
                               "job history before they were read. They are not recorded. Keep more job history in "
                               "cupsd.conf (MaxJobs 0 or a larger number, and PreserveJobHistory Yes or a period such "
                               "as 7d) so that printed jobs stay until they are read."));
    warnRemoved(found.goneReprinted, QStringLiteral("gone reprinted"),
                QStringLiteral("%1 print job(s) printed again were removed from the print server before that printing "
                               "could be recorded (job %2): the printings recorded before stay, that one is not "
                               "recorded. Keep more job history in cupsd.conf (MaxJobs 0 or a larger number, and "
                               "PreserveJobHistory Yes or a period such as 7d)."));
    // These jobs were never read, so followed is false and their numbers do not take up room in
    // namedGone_.
    warnRemoved(found.gone, QStringLiteral("gone"),
                QStringLiteral("%1 print job(s) were removed from the print server before they could be read (job "
                               "%2); they are not recorded. A printer deleted on the print server takes its finished "
                               "jobs with it, and a job history shorter than the time the service was stopped loses "
                               "the oldest: keep more job history in cupsd.conf (MaxJobs 0 or a larger number, and "
                               "PreserveJobHistory Yes or a period such as 7d)."),
                false);
    // Asked after the calls above, since each of the first three can reach the limit.
    sayNamedGoneFull();
    // A listing that went back meets its numbers again, for other jobs: one of them removed is news.
    if (found.startedAgainAt > 0 || found.cursor.next < from.next) {
        // This stands behind the calls of warnRemoved, so the ranges removed in this reading keep
        // the numbering they belonged to and only those of later readings get the new one. A
        // reading that began with next at 500 and ended with next at 40 has gone back and comes
        // here even without startedAgainAt.
        ++numbering_;
        namedGone_.clear();
    }
    // The reports that bring the jobs printed again.
    if (found.reports.missed > 0)
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The print server dropped %1 report(s) of finished print jobs before they were read "
                                  "(it keeps only its newest reports, and none when it restarts), so a job printed "
                                  "again from its job history in that time may not be recorded. Keep more reports in "
                                  "cupsd.conf (MaxEvents).")
                       .arg(found.reports.missed));
    // Like the other counts here, this one is logged each time a reading brings it, because each
    // stands for further printings lost. Conditions that last, such as a full follow list, go
    // through logOnce instead.
    if (found.reports.printingsDropped > 0)
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The print server reported %1 printing(s) of print jobs printed again beyond the %2 "
                                  "that wait at once to be read: they are not recorded.")
                       .arg(found.reports.printingsDropped)
                       .arg(CupsJobCursor::kMostPrintings));
    if (found.reports.printingsUnfollowed > 0)
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The print server reported %1 printing(s) of print jobs printed again while the "
                                  "service follows %2 jobs already: they are not recorded.")
                       .arg(found.reports.printingsUnfollowed)
                       .arg(CupsJobCursor::kMostFollowed));
    // Nothing in this code removes this kind from lastSaid_, and its text holds only a constant,
    // so it is said once in the life of the object. The same goes for the dropped readings and the
    // dropped losses below.
    if (found.reports.unreadMerged)
        logOnce(LogLevel::Warning, QStringLiteral("Unread kept as one"),
                QStringLiteral("The reading of the print jobs was cut short before the print server's reports of "
                               "finished print jobs more than %1 times in a row, so the oldest of those readings are "
                               "kept as one: a job they read that is printed again soon after may not be recorded.")
                    .arg(CupsJobCursor::kMostUnread));
    if (found.reports.unreadDropped)
        logOnce(LogLevel::Warning, QStringLiteral("Unread dropped"),
                QStringLiteral("The readings cut short before the print server's reports of finished print jobs read "
                               "more than %1 jobs in a row, so the oldest of them are no longer kept: a late report "
                               "of one of those jobs may be recorded as one more printing.")
                    .arg(CupsJobCursor::kMostFollowed));
    // An incomplete reading that does not report a full list proves nothing, so the text is kept
    // then. Only a complete one shows that the condition is over and makes its return worth a new
    // line.
    if (found.followFull)
        logOnce(LogLevel::Warning, QStringLiteral("Follow full"),
                QStringLiteral("The print server holds more than %1 print jobs waiting or printing that the service "
                               "follows: the jobs after them are read once some of those have finished.")
                    .arg(CupsJobCursor::kMostFollowed));
    else if (complete)
        lastSaid_.remove(QStringLiteral("Follow full"));
    if (found.reports.lossesDropped)
        logOnce(LogLevel::Warning, QStringLiteral("Losses dropped"),
                QStringLiteral("The print server may have been stopped abruptly more than %1 times since the service "
                               "began reading it, and only the newest %1 are kept: a job printed again whose count the "
                               "oldest of those stops took back may be charged too little or nothing.")
                    .arg(CupsJobCursor::kMostLosses));
    for (const auto& [id, why] : found.reports.notCancelled)
        hooks_.log(LogLevel::Warning, QStringLiteral("The subscription number %1 that the service made under another "
                                                     "machine name (\"%2\") could not be cancelled; it is asked "
                                                     "again the next time the service makes or takes up its own.")
                                          .arg(id)
                                          .arg(why));
    // The tests from here on are independent of each other, so one reading can log several of
    // them, for instance a lost subscription and then the number of the new one.
    if (found.reports.serverStarted)
        hooks_.log(LogLevel::Info, QStringLiteral("The print server started again and lost the reports of finished "
                                                  "print jobs it held: a job printed again from its job history just "
                                                  "before may not be recorded."));
    if (found.reports.subscriptionLost)
        hooks_.log(
            LogLevel::Warning,
            QStringLiteral("The print server no longer holds the subscription that reported its finished print "
                           "jobs to this service under this machine name: it was cancelled (by an administrator, "
                           "or by this service while it ran under another machine name), or the print server "
                           "lost it. A new one is made; a job printed again from the job history before it may "
                           "not be recorded."));
    if (!found.reports.tooMany.isEmpty())
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The reports of finished print jobs could not be taken (%1): they are dropped with "
                                  "the subscription that held them, and a new one is made, so a job printed again "
                                  "from its job history before now may not be recorded.")
                       .arg(found.reports.tooMany));
    // The server's reason doubles as the flag: empty means that there is no trouble. The text
    // holds the minutes until the next attempt, so it is logged again whenever that wait changes.
    if (found.reports.noSubscription.isEmpty())
        lastSaid_.remove(QStringLiteral("No subscription"));
    else
        logOnce(LogLevel::Warning, QStringLiteral("No subscription"),
                QStringLiteral("The print server makes no subscription to report its finished print jobs (%1), so a "
                               "job printed again from its job history is not recorded; it is asked again in %2 "
                               "minute(s), and then less often, up to once an hour.")
                    .arg(found.reports.noSubscription)
                    .arg(found.reports.subscribeAgainIn));
    if (found.reports.subscribed > 0)
        hooks_.log(LogLevel::Info, QStringLiteral("A subscription to the print server's reports of finished print "
                                                  "jobs was made (number %1): jobs printed again from its job "
                                                  "history are recorded from now on.")
                                       .arg(found.reports.subscribed));
    for (const auto& [id, tag] : found.reports.cancelledOthers)
        hooks_.log(LogLevel::Info, QStringLiteral("The subscription number %1 that the service made under another "
                                                  "machine name (\"%2\") was cancelled: nothing reads it any more.")
                                       .arg(id)
                                       .arg(tag));
    // notOurs holds the number of the subscription and is no count; subscribed above works the
    // same way.
    if (found.reports.notOurs > 0)
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The subscription number %1 that the reports of finished print jobs were read from "
                                  "is another client's: the print server lost the service's own and gave its number "
                                  "to the next client. It is left to its owner and one of the service's own is "
                                  "made; a job printed again from the job history before then may not be recorded.")
                       .arg(found.reports.notOurs));
    if (found.reports.renumbered)
        hooks_.log(LogLevel::Warning,
                   QStringLiteral("The print server numbers its reports of finished print jobs again (it was stopped "
                                  "abruptly and had not saved where they stood): the reports from its start on are "
                                  "taken, and a job printed again from the job history just before it stopped may "
                                  "not be recorded."));
    // The braces are needed: without them the else would belong to the test of complete, and the
    // warning would appear after incomplete readings while reports are kept.
    if (!found.cursor.reports.noneKept) {
        if (complete)
            lastSaid_.remove(QStringLiteral("No reports"));
    } else
        logOnce(LogLevel::Warning, QStringLiteral("No reports"),
                QStringLiteral("The print server keeps no reports of finished print jobs (MaxEvents 0 in "
                               "cupsd.conf), so a job printed again from its job history is not recorded, and every "
                               "reading looks once more for new jobs. Set MaxEvents to 100 or more."));
    // startedAgainAt is both the flag and the number of the newest job read before. idsReused then
    // picks the text: other jobs were found under known numbers, or the known jobs were no longer
    // found.
    if (found.startedAgainAt > 0)
        hooks_.log(
            LogLevel::Info,
            found.idsReused
                ? QStringLiteral("The print server holds other jobs under numbers it used before (the newest read "
                                 "was %1): it lost its job history and numbers its jobs again. Its jobs are read "
                                 "again from number %2 and recorded as new; jobs recorded already are not written "
                                 "twice.")
                      .arg(found.startedAgainAt)
                      .arg(found.readAgainFrom)
                : QStringLiteral("The print server no longer holds print job %1, the newest one read, nor any job "
                                 "read before it that was looked at: they were purged, or it lost its job history. "
                                 "Its jobs are read again from its first one; only jobs finished since are taken, "
                                 "and jobs recorded already are not written twice.")
                      .arg(found.startedAgainAt));
    // A job that says nothing of when it was completed is dated by the best time it has.
    for (const CupsJob& j : found.jobs)
        if (j.completed <= 0 && mentioned_.insert(QStringLiteral("undated %1 %2").arg(j.id).arg(j.uuid)))
            hooks_.log(LogLevel::Warning,
                       QStringLiteral("Print job %1 on %2 carries no time of completion; it is recorded at "
                                      "its time of %3, %4.")
                           .arg(QString::number(j.id), j.queue,
                                j.processing > 0 ? QStringLiteral("processing") : QStringLiteral("creation"),
                                UtcText(j.finished())));
    // A first reading from the print server's first job that finds only jobs newer than the mark: the history no
    // longer reaches back to it.
    if (from.next == 1 && from.newFrom == CupsJobCursor::kNotYet && mark > 0 && !found.jobs.empty() &&
        found.jobs.front().finished() > mark && warnedMark_ != mark) {
        // The jobs come oldest first. With the mark at 1000 and the oldest job finished at 1500,
        // jobs from between may be gone; one finished at 1000 or earlier shows that the history
        // still reaches back. Keeping the mark stops the same warning from coming back at each
        // such reading until the mark changes.
        warnedMark_ = mark;
        hooks_.log(
            LogLevel::Warning,
            QStringLiteral("The print server no longer remembers every job finished since %1: jobs may be missing. "
                           "Keep more job history in cupsd.conf (MaxJobs 0 or a larger number, and "
                           "PreserveJobHistory Yes or a period such as 7d).")
                .arg(UtcText(mark)));
    }
    // Broken answers are waited out: said once, with the cause, and once again when a reading gets through.
    if (answersBroken_ ? complete : server_.answersBroken()) {
        // The condition above reads differently in each state: while the answers are fine, only
        // broken ones switch it, and while they are broken, only a complete reading does. A
        // reading that fails for another reason in between changes nothing. The flag is turned
        // first, so the test below sees the new state.
        answersBroken_ = !answersBroken_;
        if (answersBroken_)
            hooks_.log(LogLevel::Error,
                       QStringLiteral("The print jobs cannot be read (%1). The jobs from there on wait: "
                                      "they are recorded once the print server's answers can be read "
                                      "again.")
                           .arg(server_.error()));
        else
            hooks_.log(LogLevel::Info,
                       QStringLiteral("The print server %1's answers can be read again.").arg(server_.name()));
    }
    // The kind shared by both failure texts below, so passing from one to the other is logged as a
    // change.
    const QString reading = QStringLiteral("Reading the print jobs");
    if (complete) {
        // The end of a failure the log told of, once.
        if (!lastSaid_.value(reading).isEmpty())
            hooks_.log(
                LogLevel::Info,
                QStringLiteral("The print jobs can be read again from the print server %1.").arg(server_.name()));
        // Removed after its text was looked at above, which decides whether the recovery is worth
        // a line.
        lastSaid_.remove(reading);
    } else if (server_.answersBroken()) {
        // The empty text replaces an earlier failure. When the answers can be read again, the
        // block above logs that, and the check for a non-empty text keeps a second line about the
        // same recovery from following it.
        lastSaid_.insert(reading, QString()); // said above
    } else if (found.jobs.empty() && found.passedOver.empty()) {
        // With neither jobs nor jobs passed over, the reading brought nothing at all; otherwise it
        // broke off part way, and the text below says that what was read is recorded.
        logOnce(LogLevel::Error, reading,
                QStringLiteral("The print jobs could not be read (%1); tried again shortly.").arg(server_.error()));
    } else {
        logOnce(LogLevel::Error, reading,
                QStringLiteral("The print jobs could not all be read (%1); those read are recorded, the others are "
                               "tried again shortly.")
                    .arg(server_.error()));
    }
}

// Called for each pass that returned, also one that stopped early, so a single run can log more
// than one count of recorded jobs. A pass that threw does not get here.
void JobIntake::notePass(const JobRecorder::Pass& pass) {
    if (pass.written > 0)
        hooks_.log(LogLevel::Info, QStringLiteral("Recorded %1 print job(s).").arg(pass.written));
    // This and the next message are said once: their texts hold only a constant, and nothing here
    // removes their kinds.
    if (pass.firstReportsForgotten)
        logOnce(LogLevel::Info, QStringLiteral("First reports forgotten"),
                QStringLiteral("The report numbers of the last %1 first printings recorded were forgotten: a printing "
                               "of one of those jobs again in the very second of its first, on a printer that "
                               "reports its page total, may be taken for the first.")
                    .arg(JobRecorder::kFirstReportsKept));
    if (pass.approximatedForgotten)
        logOnce(LogLevel::Info, QStringLiteral("Approximated rows forgotten"),
                QStringLiteral("The last %1 print jobs recorded with an approximated page count were forgotten: a "
                               "printing of one of those jobs again, on a printer that reports its page total, may be "
                               "charged less the approximation.")
                    .arg(JobRecorder::kFirstReportsKept));
    for (const JobRecorder::Pass::Printing& p : pass.printings) {
        // The beginning shared by all the cases below, each of which adds its own ending. Their
        // arg() calls apply to the added part before it is joined on, so a percent sign in the
        // queue's name is not searched for placeholders.
        const QString printed = QStringLiteral("Print job %1 on %2 was printed again, finished %3")
                                    .arg(QString::number(p.job), p.queue, UtcText(p.at));
        // The window a rule rests on, as the log shows it.
        const QString stop = [&] {
            // Only the NotGrown case tests for a missing window. AfterKill and AfterLoss put this
            // text straight into their sentences, so the recorder has to supply a window with
            // them.
            if (!p.window)
                return QString();
            if (p.window->known)
                return QStringLiteral("the print server was stopped abruptly and started again at %1")
                    .arg(UtcText(p.window->to));
            // Equal ends mean that the moment of the new start is known, while the abrupt stop
            // before it is only presumed.
            if (p.window->from == p.window->to)
                return QStringLiteral("the print server, which started again at %1, may have been stopped abruptly "
                                      "just before")
                    .arg(UtcText(p.window->from));
            // A span with no start or end known (no report taken, an answer without the print server's time).
            const bool from = p.window->from > 0, to = p.window->to < INT_MAX;
            // A from of 0 and a to of INT_MAX stand for open ends. From 0 to 1000 gives "before
            // 1970-01-01T00:16:40Z", and with both ends open no time is named.
            const QString when =
                from && to ? QStringLiteral("between %1 and %2").arg(UtcText(p.window->from), UtcText(p.window->to))
                : from     ? QStringLiteral("after %1").arg(UtcText(p.window->from))
                : to       ? QStringLiteral("before %1").arg(UtcText(p.window->to))
                           : QStringLiteral("at a time not known");
            return QStringLiteral("the print server may have been stopped abruptly %1 (the service's subscription "
                                  "was found gone, or another client's under its number)")
                .arg(when);
        }();
        // The recorder has already decided; this only puts its reason into words. NotGrown and
        // CountedLater tell of printings without a row, the others of a row with p.pages pages.
        switch (p.why) {
        case ChargeWhy::NotGrown:
            hooks_.log(LogLevel::Warning,
                       printed + (p.window ? QStringLiteral(", but the print server's page count of it did not grow "
                                                            "past what is recorded for the job, and %1, which takes "
                                                            "back what it counted in the half minute before: no row "
                                                            "is recorded for that printing, whose pages may be lost.")
                                                 .arg(stop)
                                           : QStringLiteral(", but the print server's page count of it did not grow "
                                                            "past what is recorded for the job, and nothing known "
                                                            "explains that: no row is recorded for that printing.")));
            break;
        // The pages are already in the row of the later printing, so nothing is lost and this is
        // information, where NotGrown is a warning.
        case ChargeWhy::CountedLater:
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(", but the print server's page count of it did not grow past what is "
                                                "recorded for the job: it ended before a later printing of the job "
                                                "that is recorded already, whose row counted its pages. No row is "
                                                "recorded for that printing."));
            break;
        case ChargeWhy::Total:
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(", and the print server's page count of it did not grow (a printer "
                                                "that reports its page total sets it to what each printing printed): "
                                                "recorded as a printing of its own, %1 page(s), as its count shows "
                                                "them.")
                                     .arg(p.pages));
            break;
        case ChargeWhy::AfterKill:
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(" after %1, which took back what it had counted in the half minute "
                                                "before: recorded as a printing of its own, %2 page(s), what its "
                                                "count holds past the printings recorded outside that half minute.")
                                     .arg(stop)
                                     .arg(p.pages));
            break;
        case ChargeWhy::AfterLoss:
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(", and the print server's page count of it did not grow past what is "
                                                "recorded for the job: %1, which takes back what it counted in the "
                                                "half minute before. Recorded as a printing of its own, %2 page(s), "
                                                "the least its count allows.")
                                     .arg(stop)
                                     .arg(p.pages));
            break;
        case ChargeWhy::CancelledPart:
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(" and cancelled part way: the print server's page count of it is below "
                                                "what each printing recorded for the job came to, so it is what this "
                                                "printing printed. Recorded as a printing of its own, %1 page(s).")
                                     .arg(p.pages));
            break;
        case ChargeWhy::Approximated:
            hooks_.log(LogLevel::Info, printed + QStringLiteral(": recorded as a printing of its own, %1 page(s), as "
                                                                "approximated (the print server gave no page count).")
                                                     .arg(p.pages));
            break;
        default:
            // A reason without a case of its own ends here, so a value added to ChargeWhy is still
            // logged, with the page count but without an explanation.
            hooks_.log(LogLevel::Info,
                       printed + QStringLiteral(": recorded as a printing of its own, %1 page(s).").arg(p.pages));
            break;
        }
    }
    // A refused job can come up again at a later reading, so it is named once. The finish time in
    // the key lets another printing, or another job under the same number, be named in its turn.
    for (const JobRecorder::Refused& r : pass.refused)
        if (mentioned_.insert(QStringLiteral("refused %1 %2").arg(r.job).arg(r.finished)))
            hooks_.log(
                LogLevel::Warning,
                QStringLiteral("Print job %1 on %2, finished %3, cannot be recorded: %4. It was passed over; the "
                               "jobs after it are recorded.")
                    .arg(QString::number(r.job), r.queue, UtcText(r.finished), r.reason));
    // These jobs were recorded, and only their date is remarkable. The word at the start of the
    // key keeps it apart from that of a refusal with the same job and time.
    for (const JobRecorder::Pass::Ahead& a : pass.ahead)
        if (mentioned_.insert(QStringLiteral("ahead %1 %2").arg(a.job).arg(a.at)))
            hooks_.log(
                LogLevel::Warning,
                QStringLiteral("The print server's clock ran ahead: it dates print job %1 on %2 at %3, later than "
                               "this machine's clock. The job is recorded once, and the jobs after it are recorded "
                               "as they finish.")
                    .arg(QString::number(a.job), a.queue, UtcText(a.at)));
}

} // namespace tv::monitor
