#pragma once
// What every report run shares: the windows it touches (through callbacks, so the logic runs without them), the
// guard that lets one run at a time, and the error policy of the report procedures.
#include "core/HandleError.h"
#include "platform/Db.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <utility>

namespace tv {

// The windows a report run touches while it works. The console's are set by the report screen
// (ConsoleReportUi); an empty callback does nothing.
struct ReportUi {
    // The waiting window's line (frmWaiting.lblInfo).
    std::function<void(const QString&)> setWaitingText;
    // The main window enabled again (frmMainMenu.Enabled = True).
    std::function<void()> enableMainWindow;
    // The waiting window closed (frmWaiting unloaded).
    std::function<void()> unloadWaitingWindow;
    // The focus given to the main window.
    std::function<void()> focusMainWindow;

    void waiting(const QString& text) const {
        if (setWaitingText)
            setWaitingText(text);
    }
    void enableMain() const {
        if (enableMainWindow)
            enableMainWindow();
    }
    void unloadWaiting() const {
        if (unloadWaitingWindow)
            unloadWaitingWindow();
    }
    void focusMain() const {
        if (focusMainWindow)
            focusMainWindow();
    }
};

// Called after each committed batch of a long write of plog.mdb. The windows' pending events are processed, so
// they stay painted and the console answers through a long step. The monitoring service's writer waits for a
// lock by retrying every 100 ms or so; batches that follow each other at once would leave it no moment to take
// one. So before the next batch would carry a stretch of batches past 400 ms (the last batch's time standing for
// the next one's), the database is left alone for 120 ms (a sleep, not a pause).
void LetTheServiceIn();

// Sizes the chunks of a long read or write of plog.mdb by the time they take rather than by their rows: each
// statement or committed batch should hold the database for a small part of a second (the monitoring service
// waits at most a second), however large the tables and however loaded the machine. The next chunk is scaled
// from the time of the last one toward kTargetSeconds, growing at most by a quarter and shrinking at most four
// times a step, and never below minRows.
class ChunkPacer {
public:
    static constexpr double kTargetSeconds = 0.12;

    // The first chunk is small: a loaded machine can make a few thousand rows take a quarter second.
    static constexpr int64_t kFirstRows = 5000;

    explicit ChunkPacer(int64_t firstRows = kFirstRows, int64_t minRows = 500);
    // The rows of the next chunk.
    int64_t rows() const { return rows_; }
    // Before the chunk's statement or batch.
    void start();
    // After it, with the rows it was asked for: sizes the next chunk.
    void finished();
    // After a chunk that did rowsDone rows of its own choosing (a read cut short): sizes the next from those.
    void finished(int64_t rowsDone);
    // Whether the chunk under way has held the database for twice its target already: a read whose rows go
    // somewhere slow (a file the disk is slow to take) stops there and goes on in the next chunk.
    bool overran() const;

private:
    int64_t rows_;
    int64_t minRows_;
    std::chrono::steady_clock::time_point started_;
};

// The pairs of user and group that the selected groups give (SelectedGroups joined to Relation), in a table of
// the connection's own temp database with an index by user: the gathering statements find a job's groups with
// one seek instead of one per selected group. Seq keeps the order of SelectedGroups, in which one statement
// over Relation gives the groups of a user.
void FillReportMembers(db::Connection& c);
inline const QString ReportMembersTable = QStringLiteral("temp.tv_report_members");

// Runs statement (bound as end of chunk, start of chunk, printer) over one printer's jobs from begin up to end, in
// chunks of consecutive stamps sized by pace (in jobs; shared by the printers of a run, so each printer's first
// chunk is as long as the last one before it), letting the service in after each. Within a chunk the rows come
// as one statement over the whole range gives them (by stamp), so their order is kept; more jobs than a chunk
// that share one stamp go in one statement.
void RunInStampChunks(db::Connection& c, db::Command& statement, const QString& printer, const QDateTime& begin,
                      const QDateTime& end, ChunkPacer& pace);

// Empties a work table by its integer key (UniqueID or rowid) in committed batches sized by their time, as the
// maintenance delete works: one statement over millions of rows would hold plog.mdb for seconds. table and key
// are names of this program's own. Throws on a failure. Stops, leaving the rest, when the connection has been
// closed while the windows answered between two batches.
void EmptyWorkTable(db::Connection& c, const QString& table, const QString& key);

// One report run at a time. A run enables the main window when it reports an error, and its pauses process
// events, so a second Generate could start while the first works and clear the work tables under it. The
// first guard made claims the run; a guard made while it lives is refused and its run must not start.
class ReportRunGuard {
public:
    ReportRunGuard();
    ~ReportRunGuard();
    ReportRunGuard(const ReportRunGuard&) = delete;
    ReportRunGuard& operator=(const ReportRunGuard&) = delete;

    bool acquired() const { return acquired_; }
    explicit operator bool() const { return acquired_; }
    // Whether a run is in progress (a screen's handler asks before it shows its waiting frame).
    static bool running();

private:
    bool acquired_ = false;
};

// The error policy of the report procedures, a trace tag like Trace: a statement that fails because a table is
// missing (0x80040E37) is passed over without a message (unless reportMissingTables); any other failure is handed to
// HandleError with the current tag and the main window is enabled again. Either way the caller goes on with its next
// step.
class ReportTrace {
public:
    ReportTrace(QString tag, const ReportUi& ui) : tag_(std::move(tag)), ui_(ui) {}
    ReportTrace(QString tag, ReportUi&& ui) = delete; // it keeps a reference

    void set(const QString& tag) { tag_ = tag; }
    const QString& tag() const { return tag_; }

    // Runs f; false when it failed (the failure has been dealt with).
    template <class F> bool run(F&& f) {
        try {
            f();
            return true;
        } catch (const db::Error& e) {
            report(errInfo(e));
        } catch (const std::exception& e) {
            report(errInfo(e));
        }
        return false;
    }
    template <class F> bool step(const QString& tag, F&& f) {
        tag_ = tag;
        return run(std::forward<F>(f));
    }

    // Deals with a failure caught elsewhere (after a rollback, say) by the same policy.
    void report(const ErrInfo& err);
    void report(const db::Error& e) { report(errInfo(e)); }

    // Failures handed to HandleError so far (passed-over ones not counted).
    int reported() const { return reported_; }

    // The group reports pass nothing over: a missing table is reported like any other failure.
    void reportMissingTables() { passMissingTables_ = false; }

private:
    QString tag_;
    const ReportUi& ui_;
    int reported_ = 0;
    bool passMissingTables_ = true;
};

} // namespace tv
