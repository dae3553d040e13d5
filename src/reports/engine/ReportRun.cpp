#include "reports/engine/ReportRun.h"

#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tv {

namespace {
bool runInProgress = false;
} // namespace

void LetTheServiceIn() {
    using Steady = std::chrono::steady_clock;
    // Between two chunks no statement is open: the windows repaint and the console answers, as in a pause.
    clock().processEvents();
    static Steady::time_point lastGap = Steady::now(), lastCall = lastGap;
    const Steady::time_point now = Steady::now();
    // The batch just ended stands for the next one: the gap comes before the next batch would carry the stretch
    // past 400 ms, so one slow batch does not leave the writer waiting through a whole stretch after it.
    if (now - lastGap + (now - lastCall) < std::chrono::milliseconds(400)) {
        lastCall = now;
        return;
    }
    // A little longer than the writer's 100 ms between tries, which a loaded machine stretches.
    clock().sleep(0.12);
    lastGap = lastCall = Steady::now();
}

ChunkPacer::ChunkPacer(int64_t firstRows, int64_t minRows)
    : rows_(std::max(firstRows, minRows)), minRows_(minRows), started_(std::chrono::steady_clock::now()) {}

void ChunkPacer::start() {
    started_ = std::chrono::steady_clock::now();
}

void ChunkPacer::finished() {
    finished(rows_);
}

void ChunkPacer::finished(int64_t rowsDone) {
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Grows slowly and shrinks at once: a chunk's time grows faster than its rows on a large table, and chunks
    // scaled up by the last one's time alone swing between half and twice the target.
    const double scale = took > 0 ? std::clamp(kTargetSeconds / took, 0.25, 1.25) : 1.25;
    rows_ = std::max(minRows_, static_cast<int64_t>(double(rowsDone) * scale));
}

bool ChunkPacer::overran() const {
    return std::chrono::steady_clock::now() - started_ > std::chrono::duration<double>(2 * kTargetSeconds);
}

void FillReportMembers(db::Connection& c) {
    c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS tv_report_members (UserName TEXT COLLATE NOCASE, "
                             "GroupName TEXT COLLATE NOCASE, Seq INTEGER)"));
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.tv_report_members_user ON tv_report_members "
                             "(UserName, Seq)"));
    c.execute(QStringLiteral("DELETE FROM temp.tv_report_members"));
    c.execute(QStringLiteral("INSERT INTO temp.tv_report_members (UserName, GroupName, Seq) SELECT Relation.UserName, "
                             "Relation.GroupName, SelectedGroups.rowid FROM SelectedGroups INNER JOIN Relation ON "
                             "SelectedGroups.GroupSelected = Relation.GroupName"));
}

void RunInStampChunks(db::Connection& c, db::Command& statement, const QString& printer, const QDateTime& begin,
                      const QDateTime& end, ChunkPacer& pace) {
    const QString last = db::dateTimeToText(end);
    QString from = db::dateTimeToText(begin);
    db::Command bound(c, QStringLiteral("SELECT PDateTimeStamp FROM PrintJobs WHERE PrinterUsed = ? AND "
                                        "PDateTimeStamp >= ? AND PDateTimeStamp < ? ORDER BY PDateTimeStamp LIMIT 1 "
                                        "OFFSET ?"));
    db::Command after(c, QStringLiteral("SELECT min(PDateTimeStamp) FROM PrintJobs WHERE PrinterUsed = ? AND "
                                        "PDateTimeStamp > ? AND PDateTimeStamp < ?"));
    for (;;) {
        QString to = last;
        {
            bound.bind(0, printer).bind(1, from).bind(2, last).bind(3, pace.rows());
            db::Recordset rs = bound.query();
            if (!rs.eof() && !rs.isNull(0))
                to = rs.getText(0);
        }
        if (to == from) {
            after.bind(0, printer).bind(1, from).bind(2, last);
            db::Recordset rs = after.query();
            to = rs.isNull(0) ? last : rs.getText(0);
        }
        statement.bind(0, to).bind(1, from).bind(2, printer);
        pace.start();
        statement.execute();
        pace.finished();
        LetTheServiceIn();
        if (to == last)
            return;
        from = to;
    }
}

namespace {

// The system's SQLite may zero every freed page of a delete and journal it first ("secure delete"), which doubles
// what emptying a work table writes. The work tables hold copies of rows that stay in PrintJobs of the same file, so
// while one is emptied only the pages written anyway are cleared (FAST); the connection's setting comes back after.
class FastSecureDelete {
public:
    explicit FastSecureDelete(db::Connection& c) : c_(c) {
        db::Recordset rs = c_.query(QStringLiteral("PRAGMA secure_delete"));
        if (rs.eof())
            return;
        was_ = int(rs.getInt64(0));
        rs.close();
        if (was_ == 2)
            return;
        c_.execute(QStringLiteral("PRAGMA secure_delete=FAST"));
        changed_ = true;
    }
    ~FastSecureDelete() {
        if (!changed_ || !c_.isOpen())
            return;
        try {
            c_.execute(QStringLiteral("PRAGMA secure_delete=%1").arg(was_));
        } catch (const db::Error&) {
            // A pragma of the connection alone; nothing of the data depends on it.
        }
    }
    FastSecureDelete(const FastSecureDelete&) = delete;
    FastSecureDelete& operator=(const FastSecureDelete&) = delete;

private:
    db::Connection& c_;
    int was_ = 0;
    bool changed_ = false;
};

} // namespace

void EmptyWorkTable(db::Connection& c, const QString& table, const QString& key) {
    // Each batch deletes a range of keys from the lowest, found by its index; the last statement empties
    // whatever is left (a Null key, say).
    const QString t = db::quoteIdentifier(table), k = db::quoteIdentifier(key);
    const FastSecureDelete fast(c);
    db::Command lowest(c, QStringLiteral("SELECT min(%1) FROM %2").arg(k, t));
    db::Command batch(c, QStringLiteral("DELETE FROM %2 WHERE %1 < ?").arg(k, t));
    ChunkPacer pace;
    for (;;) {
        int64_t first = 0;
        {
            db::Recordset rs = lowest.query();
            if (rs.isNull(0))
                break;
            first = rs.getInt64(0);
        }
        pace.start();
        batch.bind(0, first > std::numeric_limits<int64_t>::max() - pace.rows() ? std::numeric_limits<int64_t>::max()
                                                                                : first + pace.rows());
        batch.execute();
        pace.finished();
        const int64_t deleted = batch.rowsAffected();
        LetTheServiceIn();
        // The console answered meanwhile and closed its database (the end of the program, a new location): the
        // rows are left to the next run, which empties the table first.
        if (!c.isOpen())
            return;
        if (deleted == 0)
            break;
    }
    c.execute(QStringLiteral("DELETE FROM ") + t);
}

ReportRunGuard::ReportRunGuard() {
    if (!runInProgress) {
        runInProgress = true;
        acquired_ = true;
    }
}

ReportRunGuard::~ReportRunGuard() {
    if (acquired_)
        runInProgress = false;
}

bool ReportRunGuard::running() {
    return runInProgress;
}

void ReportTrace::report(const ErrInfo& err) {
    if (err.number == db::E_NOTABLE && passMissingTables_)
        return;
    ++reported_;
    HandleError(tag_, err);
    ui_.enableMain();
}

} // namespace tv
