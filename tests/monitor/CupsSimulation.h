#pragma once
// The reading of the print server's jobs under a seeded random sequence of what a print server and an
// administrator do (the world), run through the service's own reading and recording, with an oracle that judges
// every reading and the rest at the end by the world alone. See cups_simulation_test.cpp for what it runs.
#include "CupsSimLimits.h"
#include "JobIntake.h"
#include "JobRecorder.h"
#include "platform/Clock.h"
#include "platform/CupsJobs.h"
#include "platform/Db.h"
#include "support/ScriptedScheduler.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTimeZone>
#include <cups/cups.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tv::sim {

// The versions of the world's draws. A seed draws the world of its version, so steps added later do not change the
// worlds of the seeds found before them: a change of what is drawn, or in which order, is a new version, and the
// older versions keep their draws.
//   1: the world before the scheduler could be killed (jobs, holds, reprints, purges, resets, caps, failures,
//      stops, lost reports, refused subscriptions).
//   2: kills (reports renumbered, counts back, a number to another client), printers that report their total, a
//      scheduler keeping no reports, reprints during a reading.
//   3: a subscription cancelled, two reprints between readings, a restart right after a reprint, a reprint of a job
//      the answer just read, a busy database across readings, printings ending in one second, another client given
//      the service's number that takes job reports, a printer's total in the kill and loss steps; what follows from
//      what the service did (which rows there are to delete, whether the printers could be listed, which job an
//      answer held) is drawn from a stream of its own, so that a change of the service leaves the world alone.
constexpr int kLatestVersion = 3;

// This machine's clock as the simulation sets it: it may be set back.
class SimClock : public Clock {
public:
    QDateTime now() override { return QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc()); }
    qint64 elapsedMs() override { return 0; }
    void pause(double) override {}
    void sleep(double) override {}
    void processEvents() override {}
    std::unique_ptr<ClockTimer> createTimer(std::function<void()>) override { return nullptr; }
    int64_t at = 1'780'000'000;
};

// One printing of a job: its first, or a reprint.
struct Printing {
    int64_t at = 0; // when it finished
    int pages = 0;  // the impressions it added
    int count = 0;  // the scheduler's count of the job when it ended: what its report says
    int state = IPP_JSTATE_COMPLETED;
    int step = 0;           // the step it finished at
    int readingsBefore = 0; // the readings begun before it finished
    int killsBefore = 0;    // the kills before it finished
    // What the scheduler told the service of it, in readings that were not stopped: the reading that first saw it
    // as a printing of its own (its report delivered to the service's own subscription, or its job's record read
    // with it the newest), and the one its report was first delivered in; 0 never.
    int seen = 0, reported = 0;
    int kill = 0;            // the kill (from 1) that took its pages from its job's count; 0 none
    bool takenUp = false;    // its report came only from a subscription taken up, and it ended by then (limit 4)
    bool rowDeleted = false; // its row was deleted on the maintenance screen
    // The pages of its job's rows deleted on the maintenance screen while it had a row already (the rest, deleted
    // before it had one, the count still holds, and they may come with its row).
    int64_t deletedWhileStored = 0;
    // What the recorder counts: a completed printing, or a cancelled or aborted one that printed pages.
    bool counts() const { return state == IPP_JSTATE_COMPLETED || pages > 0; }
};

struct WorldJob {
    int id = 0, serial = 0;
    std::string queue;
    int64_t created = 0;
    bool open = false, held = false; // open: waiting or held (a first printing, or a reprint, under way)
    bool onServer = true;
    bool withheld = false;
    bool noUuid = false;
    bool unreadable = false; // its whole record cannot be read
    int perPrinting = 1;     // the pages of a whole printing
    int impressions = 0;     // of every printing so far
    int count = 0;           // what the scheduler counts: impressions, unless a printer's total set it or a kill
                             // took it back
    bool totals = false;     // its printer reports its page total: the count is set to each printing's pages
    std::vector<Printing> printings;
    std::vector<CountChange> counts; // the changes of its count, as the scheduler keeps them
    QString uid;                     // the key of its first printing's row
    bool namedRemoved = false;
    bool lostWithHistory = false;  // gone with the scheduler's history, which the log names as a whole
    bool seen = false;             // an answer of a reading carried its record, or a report of it was delivered
    bool namedReprintGone = false; // named gone before a printing reported of it was recorded
    // A report of it went out whole to the service in a reading that reached its bound of requests: the service may
    // have taken it there (the oracle owes nothing of it before the next reading), and so may name the job gone.
    bool reportTold = false;
    // The record an answer last carried: how often it had ended then, whether it was open, and whether its reading
    // could not record everything it read (a busy database, an owner withheld, a queue not listed yet).
    int carriedEnding = 0;
    bool carriedOpen = false;
    bool carriedHeldUp = false;
    // The service follows the job by its number: it has not read it yet, read it open, could not record what it
    // read, or has a printing reported since its record was read. Its record then shows the service a printing;
    // that of a job read before, in a listing that goes back over it, does not.
    bool followed() const {
        if ((carriedEnding == 0 && !carriedOpen) || carriedOpen || carriedHeldUp)
            return true;
        for (size_t k = size_t(carriedEnding); k < printings.size(); ++k)
            if (printings[k].reported > 0)
                return true;
        return false;
    }
    bool followedWhenTaken = false;   // gone while the service followed its number, which another job took
    bool reusedWhileFollowed = false; // it took the number of such a job
    bool allDeleted = false;          // every row it had was deleted on the maintenance screen
    int64_t deletedPages = 0;         // the pages of its rows deleted on the maintenance screen
};

// A kill of the scheduler.
struct Kill {
    int64_t at = 0;
    int readingsBefore = 0;
    // The service's own subscription it watches for the kill to show (renumbered at or below the last report the
    // service took); 0 when nothing can show it: the kill is then unseen, or seen only as a subscription lost, or
    // as the kill after it where the service looked at neither in between.
    int watch = 0;
    bool seen = false; // the service's next look at that subscription found its reports renumbered, from the start's
};

// A reading that took no reports (cut short before them, or it took up the subscription): the jobs it read.
struct ReadWithoutReports {
    int reading = 0;
    int64_t newest = 0;                      // the newest end it read
    std::map<int, std::pair<int, int>> jobs; // serial: how often it had ended, and its count
};

class Simulation {
public:
    Simulation(ScriptedScheduler& server, db::Connection& plog, db::Connection& stat, const QString& plogFile,
               uint64_t seed, int version, bool trace);
    // Empty when every check held; else what failed, with the steps that led there.
    std::string run();

private:
    // --- Draws ---
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng_)); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T> T pick(std::initializer_list<T> values) { return *(values.begin() + below(int(values.size()))); }
    // The stream of draws that follow what the service did (its own from version 3 on).
    std::mt19937_64& follows() { return version_ >= 3 ? side_ : rng_; }
    int belowFollowing(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(follows())); }

    void note(const std::string& s);
    void fail(const std::string& why);
    static std::string str(const QString& s) { return s.toStdString(); }

    // --- The world (CupsSimulationWorld.cpp) ---
    QString uidOf(const WorldJob& w) const;
    WorldJob& newJob(bool open);
    ScriptedJob scripted(const WorldJob& w, bool oversized) const;
    Printing ending(const WorldJob& w, bool sameSecond = false);
    void addJobs(int n, bool open);
    void printed(WorldJob& w, Printing p);
    void end(WorldJob& w, bool sameSecond = false);
    std::vector<WorldJob*> present(bool openOnly = false);
    std::vector<WorldJob*> finished(bool totalsOnly = false);
    void purge(const std::vector<WorldJob*>& which);
    void step();
    void stepAdded(); // the steps of version 3
    void reprint();
    // A finished job printed again at once, its printing ending as told.
    bool reprintNow(WorldJob& w, const std::string& how, bool sameSecond = false, int state = 0);
    void kill();
    void restartScheduler();
    void totalReprintAfterLoss();
    void cancelOwnSubscriptions();
    void dropSubscriptions();
    void deleteRows();
    void restart();
    static CupsLimits limits();
    bool stopWanted() const { return stopAt_ > 0 && server_.requests() >= stopAt_; }

    // --- One reading, and the oracle (CupsSimulationOracle.cpp) ---
    struct Outcome {
        bool complete = false, stopped = false;
        int requests = 0;
        size_t jobs = 0;
    };
    Outcome reading();
    // What the scheduler told the service in the reading just made (nothing where it was stopped), whose requests
    // began after request `before`.
    void takeTold(bool stopped, int before);
    struct Row {
        QString uid, at;
        int64_t pages = 0;
        int serial = 0;
    };
    std::vector<Row> rows();
    static QString stampKey(int serial, const QString& at);
    static QString stampKey(const WorldJob& j, const Printing& p);
    WorldJob* bySerial(int serial);
    static int serialOf(const std::string& uuid);
    WorldJob* goneWithId(int id, const std::set<int>& recorded, bool reprinted);
    WorldJob* withId(int id);
    void checkLog();
    std::string printingsOf(const WorldJob& w);
    void check(const Outcome& out);
    // The world's facts of a job's printings, and what the service owes each.
    std::vector<PrintingFacts> factsOf(const WorldJob& j);
    bool lateReport(const WorldJob& j, size_t k) const;
    int laterReadUnreported(const WorldJob& j, size_t k) const;
    bool noReportsTakenBetween(int from, int to) const;
    void checkOwed(const WorldJob& j, const std::map<QString, std::vector<int64_t>>& rowsAt, int64_t got);
    void settle();

    ScriptedScheduler& server_;
    db::Connection& plog_;
    db::Connection& stat_;
    QString plogFile_;
    std::mt19937_64 rng_;
    std::mt19937_64 side_;
    int version_;
    bool trace_;
    bool many_;
    SimClock clock_;
    std::unique_ptr<monitor::JobRecorder> recorder_;
    std::unique_ptr<CupsServer> cups_;
    std::unique_ptr<monitor::JobIntake> intake_;
    std::vector<WorldJob> jobs_;                // by serial
    QHash<QString, int> byPrefix_;              // the first digits of a job's keys, to its serial
    std::map<int, std::vector<int>> idHistory_; // the serials that held each id, oldest first
    // The rows deleted, with the step they were deleted at (-1: a printing of the job was not recorded yet).
    std::map<QString, int> deleted_;
    int steps_ = 0;
    int nextId_ = 1, serial_ = 0, cap_ = INT_MAX;
    int stopAt_ = 0;
    bool keepProcess_ = false;
    int busy_ = 0;        // readings still to meet a busy database
    bool heldUp_ = false; // the reading under way could not record all it read (a busy database, no printers)
    bool reprintDuring_ = false;
    bool reprintOfAnswer_ = false;           // a job the answer just read is printed again during the next reading
    std::vector<std::pair<int, int>> jumps_; // ids of jobs made and purged unseen
    QString cursorText_;
    QStringList lines_;
    std::ostringstream log_;
    std::string failure_;
    // What the scheduler told the service.
    int readings_ = 0;          // begun
    std::set<int> tookReports_; // readings that took reports of the service's own subscription
    std::vector<ReadWithoutReports> withoutReports_;
    std::map<int, int> takenUpTo_; // the service's own subscriptions (instances): the last report taken
    int lastTaken_ = 0;            // the one it last took a report of
    std::vector<Kill> kills_;
    // Starts of the scheduler that came after a kill the service had not looked at yet: it dates that stop by the
    // start, and takes back the printings of the half minute before it (limit 3).
    std::vector<int64_t> blindStarts_;
    // When the scheduler's clock was set back, with how many kills and such starts came before: their dates lie
    // ahead of the clock after it.
    struct SetBack {
        int step = 0;
        size_t kills = 0, starts = 0;
    };
    std::vector<SetBack> setBacks_;
    // Subscriptions (instances) a stopped reading made: the next reading takes them up, the cursor knowing nothing of
    // them, and the newest end a reading carried.
    std::set<int> takenUpInstances_;
    int64_t newestCarried_ = 0;
    // Recording stops at the first job, by its end, whose owner is withheld among those read: the withheld jobs read
    // (serial: end), and the jobs whose record a held-up reading carried (serial: end then).
    std::map<int, int64_t> withheldRead_;
    std::map<int, int64_t> heldUpJobs_;
    std::vector<int64_t> losses_; // when the service's own subscription went (cancelled, lost, forgotten)
    // The service took a report since its subscription was made or lost, and since the scheduler kept none.
    bool reportsSince_ = false;
    // The printings a log line named charged nothing: serial and end.
    std::vector<std::pair<int, int64_t>> uncharged_;
};

// How many printings each limit excused, over the seeds run to their end in this process.
std::map<Limit, int64_t>& Excused();

// The queues PrintCost knows, and one it does not know until the printers are retrieved.
inline const char* const kQueues[] = {"Laser", "Ink", "Plot"};
inline const char* const kNewQueue = "Fax";

// The user data of the service's subscription.
inline const QByteArray kServiceTag = "spoolward PRINTSRV";

} // namespace tv::sim
