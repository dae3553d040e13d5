#include "JobRecorder.h"
#include "printers/PageCounts.h"

#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <cups/ipp.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unordered_set>

namespace tv::monitor {

namespace {

constexpr int kNameChars = 50; // PrintCost.PrinterName, PrintJobs.PrinterUsed and PrintUser
constexpr int kDocChars = 150;

QString key(const QString& name) {
    return name.left(kNameChars).trimmed().toLower();
}

bool oneOf(const QString& v, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (v.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

constexpr int kAutoColor = -1;

// The code of a print-color-mode; kAutoColor for the printer's own choice.
int colorWord(const QString& mode) {
    if (oneOf(mode, {"monochrome", "process-monochrome", "auto-monochrome", "bi-level", "process-bi-level"}))
        return 1;
    if (oneOf(mode, {"color", "highlight"}))
        return 2;
    if (oneOf(mode, {"auto"}))
        return kAutoColor;
    return 0;
}

int colorModelWord(const QString& model) {
    if (oneOf(model, {"Gray", "KGray", "Mono", "Black"}))
        return 1;
    if (oneOf(model, {"RGB", "CMY", "CMYK", "Color"}))
        return 2;
    return 0;
}

int resolveColor(int word, const CupsQueue* queue) {
    return word == kAutoColor ? (queue && queue->colorSupported ? 2 : 1) : word;
}

// Paper sizes: the self-describing name's class and size part, the name a driver gives it, the size in
// hundredths of a millimetre, and the PaperKinds code.
struct Paper {
    const char* pwg; // the keyword's first two parts
    const char* ppd; // a driver's name, or nullptr
    int width, length;
    int code;
};
const Paper kPapers[] = {
    {"na_letter", "Letter", 21590, 27940, 1},
    {"na_ledger", "Tabloid", 27940, 43180, 3},
    {nullptr, "Ledger", 43180, 27940, 4},
    {"na_legal", "Legal", 21590, 35560, 5},
    {"na_invoice", "Statement", 13970, 21590, 6},
    {"na_executive", "Executive", 18415, 26670, 7},
    {"iso_a3", "A3", 29700, 42000, 8},
    {"iso_a4", "A4", 21000, 29700, 9},
    {"iso_a5", "A5", 14800, 21000, 11},
    {nullptr, "B4", 25000, 35400, 12},
    {"jis_b5", "B5", 18200, 25700, 13},
    {"na_foolscap", "Folio", 21590, 33020, 14},
    {nullptr, "Quarto", 21500, 27500, 15},
    {"na_10x14", nullptr, 25400, 35560, 16},
    {"na_c", nullptr, 43180, 55880, 24},
    {"na_d", nullptr, 55880, 86360, 25},
    {"na_e", nullptr, 86360, 111760, 26},
    {"iso_dl", "EnvDL", 11000, 22000, 27},
    {"iso_c5", "EnvC5", 16200, 22900, 28},
    {"iso_c3", "EnvC3", 32400, 45800, 29},
    {"iso_c4", "EnvC4", 22900, 32400, 30},
    {"iso_c6", "EnvC6", 11400, 16200, 31},
    {"iso_c6c5", "EnvC65", 11400, 22900, 32},
    {"iso_b4", "EnvB4", 25000, 35300, 33},
    {"iso_b5", "EnvB5", 17600, 25000, 34},
    {"iso_b6", "EnvB6", 12500, 17600, 35},
    {"om_italian", "EnvItalian", 11000, 23000, 36},
    {"na_monarch", "EnvMonarch", 9843, 19050, 37},
    {"na_personal", "EnvPersonal", 9208, 16510, 38},
    {"na_number-9", "Env9", 9843, 22543, 19},
    {"na_number-10", "Env10", 10478, 24130, 20},
    {"na_number-11", "Env11", 11430, 26353, 21},
    {"na_number-12", "Env12", 12065, 27940, 22},
    {"na_number-14", "Env14", 12700, 29210, 23},
    {"na_fanfold-us", "FanFoldUS", 27940, 37783, 39},
    {"na_fanfold-eur", "FanFoldGerman", 21590, 30480, 40},
};

// The code of a media keyword; -1 when the keyword names no size at all.
int paperOfName(QString name) {
    name = name.trimmed();
    if (name.isEmpty())
        return -1;
    // A driver's variants ("A4.Fullbleed") are the size itself.
    name = name.section(QLatin1Char('.'), 0, 0);
    if (name.startsWith(QLatin1String("custom_"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("Custom."), Qt::CaseInsensitive))
        return 256;
    const QString pwg = name.section(QLatin1Char('_'), 0, 1);
    for (const Paper& p : kPapers) {
        if (p.pwg && name.contains(QLatin1Char('_')) && pwg.compare(QLatin1String(p.pwg), Qt::CaseInsensitive) == 0)
            return p.code;
        if (p.ppd && name.compare(QLatin1String(p.ppd), Qt::CaseInsensitive) == 0)
            return p.code;
    }
    return 0;
}

int paperOfSize(int width, int length) {
    for (const Paper& p : kPapers)
        if (std::abs(p.width - width) <= 100 && std::abs(p.length - length) <= 100)
            return p.code;
    return 0;
}

int sourceOf(const QString& s) {
    if (oneOf(s, {"main", "top", "tray-1", "Upper"}))
        return 1;
    if (oneOf(s, {"bottom", "tray-2", "Lower"}))
        return 2;
    if (oneOf(s, {"middle", "tray-3", "Middle"}))
        return 3;
    if (oneOf(s, {"manual", "by-pass-tray", "Manual"}))
        return 4;
    if (oneOf(s, {"envelope"}))
        return 5;
    if (oneOf(s, {"auto"}))
        return 7;
    if (oneOf(s, {"large-capacity"}))
        return 11;
    if (oneOf(s, {"main-roll"}) || s.startsWith(QLatin1String("roll-"), Qt::CaseInsensitive))
        return 8;
    return 256;
}

// The look-ups of the codes, straight (Words) or remembered for the texts that repeat from job to job (Memo).
struct Words {
    int color(const QString& mode) { return colorWord(mode); }
    int colorModel(const QString& model) { return colorModelWord(model); }
    int paper(const QString& name) { return paperOfName(name); }
    int source(const QString& s) { return sourceOf(s); }
};

class Memo {
public:
    int color(const QString& mode) { return find(color_, mode, colorWord); }
    int colorModel(const QString& model) { return find(model_, model, colorModelWord); }
    int paper(const QString& name) { return find(paper_, name, paperOfName); }
    int source(const QString& s) { return find(source_, s, sourceOf); }

private:
    // Bounded: the texts come from the print server.
    template <class F> static int find(QHash<QString, int>& h, const QString& k, F f) {
        const auto it = h.constFind(k);
        if (it != h.constEnd())
            return *it;
        const int v = f(k);
        if (h.size() < 1024)
            h.insert(k, v);
        return v;
    }
    QHash<QString, int> color_, model_, paper_, source_;
};

template <class W> int colorCode(const CupsJob& job, const CupsQueue* queue, W& words) {
    if (!job.colorMode.isEmpty())
        return resolveColor(words.color(job.colorMode), queue);
    if (!job.colorModel.isEmpty())
        return words.colorModel(job.colorModel);
    return queue ? resolveColor(words.color(queue->colorModeDefault), queue) : 0;
}

template <class W> int paperCode(const CupsJob& job, const CupsQueue* queue, W& words) {
    const int named = words.paper(job.media);
    if (named >= 0)
        return named;
    if (job.mediaWidth > 0 && job.mediaLength > 0)
        return paperOfSize(job.mediaWidth, job.mediaLength);
    return queue ? std::max(0, words.paper(queue->mediaDefault)) : 0;
}

template <class W> int sourceCode(const CupsJob& job, const CupsQueue* queue, W& words) {
    QString source = job.mediaSource.trimmed();
    if (source.isEmpty() && queue)
        source = queue->mediaSourceDefault.trimmed();
    // A job that names no tray is printed from the printer's own choice.
    return source.isEmpty() ? 7 : words.source(source);
}

// A statement of the recorder's own on plog.mdb's handle, prepared when first used.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {}
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() {
        if (!st_) {
            const int rc = sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
            if (rc != SQLITE_OK)
                fail(rc);
        }
        return st_;
    }
    // Steps once: true for a row, false when done; an error is thrown.
    bool step() {
        const int rc = sqlite3_step(get());
        if (rc == SQLITE_ROW)
            return true;
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE)
            fail(rc);
        return false;
    }
    void reset() {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    [[noreturn]] void fail(int rc) { throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(db_))); }

private:
    sqlite3* db_;
    const char* sql_;
    sqlite3_stmt* st_ = nullptr;
};

// Runs the insert of one job. A row the database refuses by itself (a constraint or a trigger of the site's, a
// value it will not take) concerns that job alone: it is listed, false is returned and the batch goes on. What
// concerns the database as a whole (busy, full, read-only, damaged) is thrown, and so is a refusal that ended the
// transaction: there is no batch left to go on with.
bool insertJob(Statement& insert, sqlite3* db, JobRecorder::Pass& pass, const CupsJob& job) {
    try {
        insert.step();
        return true;
    } catch (const db::Error& e) {
        const int primary = e.nativeError & 0xff;
        if ((primary != SQLITE_CONSTRAINT && primary != SQLITE_TOOBIG && primary != SQLITE_MISMATCH) ||
            sqlite3_get_autocommit(db))
            throw;
        pass.refused.push_back({job.id, job.queue.left(kNameChars), job.finished(), e.description});
        return false;
    }
}

// Text of a QString as UTF-8, at most `units` UTF-16 units of it, in a buffer kept between rows.
class Utf8 {
public:
    std::string_view operator()(const QString& s, qsizetype units) {
        const QStringView v = QStringView(s).left(units);
        buffer_.resize(size_t(encoder_.requiredSpace(v.size())) + 1);
        char* end = encoder_.appendToBuffer(buffer_.data(), v);
        return std::string_view(buffer_.data(), size_t(end - buffer_.data()));
    }

private:
    QStringEncoder encoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    std::string buffer_;
};

// A row of a job's printings as stored.
struct Stored {
    uint64_t key = 0;
    std::string at; // PDateTimeStamp
    StoredPrinting printing;
};

// What a pass knows of PrintJobs. A job is the same job when its UID is stored on its own day or the day before (a
// change of the zone moves its local time), looked for among the days after as well. It knows the UIDs the pass
// wrote, those stored on the days it has looked at, and the newest day stored before it began writing; a row that
// someone else adds between two batches makes it start over.
class RowLookup {
public:
    explicit RowLookup(sqlite3* db)
        : storedUids_(db, "Select UID from PrintJobs where PDateTimeStamp >= ? and PDateTimeStamp < ?"),
          lastRow_(db, "Select max(rowid) from PrintJobs"), newest_(db, "Select max(PDateTimeStamp) from PrintJobs"),
          printings_(db, "Select UID, PDateTimeStamp, PagesPrinted from PrintJobs where PDateTimeStamp >= ? and UID "
                         "like ?") {}

    // At the start of a batch: the table's last row now, and what is known forgotten if another wrote since.
    sqlite3_int64 begin() {
        sqlite3_int64 lastRowNow = 0;
        if (lastRow_.step())
            lastRowNow = sqlite3_column_int64(lastRow_.get(), 0);
        lastRow_.reset();
        if (lastRowNow != ownLastRow_) {
            known_.clear();
            knownJobs_.clear();
            loaded_ = false;
            newestBefore_.clear();
            if (newest_.step() && sqlite3_column_type(newest_.get(), 0) != SQLITE_NULL)
                newestBefore_ = reinterpret_cast<const char*>(sqlite3_column_text(newest_.get(), 0));
            newest_.reset();
        }
        return lastRowNow;
    }
    // After a batch committed: the table's last row is the pass's own.
    void committed(sqlite3_int64 lastRow) { ownLastRow_ = lastRow; }
    void reset() {
        storedUids_.reset();
        printings_.reset();
    }

    void remember(uint64_t key) {
        known_.insert(key);
        knownJobs_.insert(keys::jobPart(key));
    }
    bool known(uint64_t key) const { return known_.count(key) > 0; }
    // Room for the keys a pass of so many jobs may write.
    void expect(size_t jobs) {
        known_.reserve(known_.size() + jobs);
        knownJobs_.reserve(knownJobs_.size() + jobs);
    }

    // Looks at the days a job finished at local, and created since, may be stored on (a job held for days before it
    // printed, or printed again, was stored from its first day on).
    void around(int64_t since, int64_t local) {
        if (newestBefore_.empty())
            return;
        const keys::Stamp from = keys::dayOf(since, -1);
        if (keys::view(from) <= newestBefore_)
            lookAt(from, keys::dayOf(local, 2));
    }

    // The rows of a job's printings stored from the day before since on: its own UID, and those of its later
    // printings (a row whose UID shares the job's first digits and is the key of a printing at its own date). A
    // reprint's report may come after a later printing of the job was recorded, beyond the days looked at: its rows
    // are looked for whatever their date.
    std::vector<Stored> printingsOf(const keys::Uid& job, int64_t since, bool again,
                                    const QHash<uint64_t, int>& firstReports) {
        std::vector<Stored> rows;
        if (!again && !knownJobs_.count(keys::jobPart(job.key)))
            return rows;
        const keys::Stamp from = keys::dayOf(since, -1);
        sqlite3_stmt* st = printings_.get();
        const std::string like = std::string(job.text.data(), keys::kJobDigits) + '%';
        sqlite3_bind_text(st, 1, from.data(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, like.data(), int(like.size()), SQLITE_TRANSIENT);
        while (printings_.step()) {
            Stored r;
            if (!keys::uidKey(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), r.key))
                continue;
            if (const unsigned char* at = sqlite3_column_text(st, 1))
                r.at.assign(reinterpret_cast<const char*>(at), size_t(sqlite3_column_bytes(st, 1)));
            const keys::RowKind kind = keys::kindOf(job, r.key, r.at);
            if (kind == keys::RowKind::Other)
                continue;
            // A date that is no date text sorts before every other, as its text would.
            if (!keys::secondsOfStamp(r.at, r.printing.at))
                r.printing.at = INT64_MIN;
            r.printing.pages = sqlite3_column_int64(st, 2);
            r.printing.counted = sqlite3_column_type(st, 2) != SQLITE_NULL;
            if (kind == keys::RowKind::Report)
                r.printing.report = keys::reportDigits(r.key);
            else if (kind == keys::RowKind::Job)
                r.printing.report = firstReports.value(r.key, -1);
            rows.push_back(std::move(r));
        }
        printings_.reset();
        return rows;
    }

    // The key of a later printing of the job ending at stamp: the first of its keys that no other row holds; one
    // taken from a report carries its number. False when every one is held: no key is ever given twice.
    bool freeKey(const keys::Uid& job, std::string_view stamp, int sequence, const std::vector<Stored>& rows,
                 keys::Uid& out) {
        for (int salt = 0; salt < keys::kSalts; ++salt) {
            out = sequence > 0 ? keys::reportPrintingUid(job, stamp, salt, sequence)
                               : keys::recordPrintingUid(job, stamp, salt);
            if (out.key != job.key && !known(out.key) &&
                std::none_of(rows.begin(), rows.end(), [&](const Stored& r) { return r.key == out.key; }))
                return true;
        }
        return false;
    }

private:
    void load(const keys::Stamp& from, const keys::Stamp& to) {
        sqlite3_stmt* st = storedUids_.get();
        sqlite3_bind_text(st, 1, from.data(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, to.data(), int(to.size()), SQLITE_STATIC);
        while (storedUids_.step()) {
            uint64_t k = 0;
            if (keys::uidKey(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), k))
                remember(k);
        }
        storedUids_.reset();
    }
    void lookAt(const keys::Stamp& from, const keys::Stamp& to) {
        if (!loaded_) {
            load(from, to);
            loadedFrom_ = from;
            loadedTo_ = to;
            loaded_ = true;
            return;
        }
        if (from < loadedFrom_) {
            load(from, loadedFrom_);
            loadedFrom_ = from;
        }
        if (to > loadedTo_) {
            load(loadedTo_, to);
            loadedTo_ = to;
        }
    }

    Statement storedUids_, lastRow_, newest_, printings_;
    std::unordered_set<uint64_t> known_;
    // The first digits of those keys: where a job's printings may be stored (its own row may have been deleted).
    std::unordered_set<uint64_t> knownJobs_;
    std::string newestBefore_; // empty: no stored row at all
    keys::Stamp loadedFrom_{}, loadedTo_{};
    bool loaded_ = false;
    sqlite3_int64 ownLastRow_ = -1;
};

// What the log is told of a later printing of a job: its pages, why, and the window the charge rests on.
JobRecorder::Pass::Printing printingOf(const CupsJob& job, int64_t pages, const Charge& charge,
                                       const std::vector<CupsCountLoss>& losses) {
    JobRecorder::Pass::Printing p;
    p.job = job.id;
    p.queue = job.queue.left(kNameChars);
    p.at = job.finished();
    p.pages = pages;
    p.why = charge.why;
    if (charge.window >= 0 && size_t(charge.window) < losses.size())
        p.window = losses[size_t(charge.window)];
    return p;
}

// The charge's facts of a job handed over as one printing.
PrintingFacts factsOf(const CupsJob& job, int64_t local) {
    PrintingFacts p;
    p.at = local;
    p.count = job.impressions;
    p.state = job.state;
    p.reprint = job.again;
    // A count is a report's where the printing carries its report's number: a reported printing may also be one
    // the reading took from the job's record.
    p.reported = job.reported && job.reportSequence > 0;
    p.sequence = p.reported ? job.reportSequence : 0;
    p.stopsSeen = job.stopsSeen < 0 ? INT_MAX : job.stopsSeen;
    return p;
}

} // namespace

int ColorCode(const CupsJob& job, const CupsQueue* queue) {
    Words w;
    return colorCode(job, queue, w);
}

int PaperCode(const CupsJob& job, const CupsQueue* queue) {
    Words w;
    return paperCode(job, queue, w);
}

int SourceCode(const CupsJob& job, const CupsQueue* queue) {
    Words w;
    return sourceCode(job, queue, w);
}

int64_t ResolutionValue(const CupsJob& job, const CupsQueue* queue) {
    if (job.xDpi > 0 && job.yDpi > 0)
        return int64_t(job.xDpi) * job.yDpi;
    if (queue && queue->xDpi > 0 && queue->yDpi > 0)
        return int64_t(queue->xDpi) * queue->yDpi;
    return 0;
}

JobRecorder::JobRecorder(db::Connection& plog, Clock* clock)
    : plog_(plog), ownClock_(clock ? nullptr : std::make_unique<RealClock>()), clock_(clock ? *clock : *ownClock_) {}

JobRecorder::~JobRecorder() = default;

void JobRecorder::loadPrinters(const QString& machineKey, bool settingsToo) {
    const QHash<QString, Printer> before = settingsToo ? QHash<QString, Printer>() : printers_;
    targets_.clear();
    printers_.clear();
    {
        // The first row of a printer (its lowest POrder) gives the spelling and whether it is monitored.
        db::Recordset rs = plog_.query(QStringLiteral("Select PrinterName, Monitored from PrintCost where PrinterName "
                                                      "is not null order by POrder, pkid"));
        for (; !rs.eof(); rs.moveNext()) {
            const QString name = rs.getText(0).trimmed();
            const QString k = key(name);
            if (k.isEmpty() || printers_.contains(k))
                continue;
            Printer p;
            p.name = name.left(kNameChars);
            p.monitored = rs.isNull(1) || rs.getDouble(1) != 0;
            printers_.insert(k, p);
        }
    }
    {
        db::Recordset rs =
            plog_.query(QStringLiteral("Select PrinterName, BytesPerPage from BPPA where BytesPerPage is not null"));
        QSet<QString> seen;
        for (; !rs.eof(); rs.moveNext()) {
            const QString k = key(rs.getText(0));
            auto it = printers_.find(k);
            if (it != printers_.end() && !seen.contains(k) && !before.contains(k)) {
                it->bytesPerPage = rs.getDouble(1);
                seen.insert(k);
            }
        }
    }
    for (auto it = printers_.begin(); it != printers_.end(); ++it)
        if (before.contains(it.key()))
            it->bytesPerPage = before.value(it.key()).bytesPerPage;
    if (!settingsToo)
        return;
    // This server's switch; a server without its settings row approximates, as a new row would.
    db::Command c(plog_, QStringLiteral("Select BPPASwitch from StartUp where MName = ?"));
    c.bind(0, machineKey);
    db::Recordset rs = c.query();
    approximate_ = rs.eof() || rs.isNull(0) || rs.getDouble(0) == 1;
}

void JobRecorder::setQueues(const std::vector<CupsQueue>& queues) {
    targets_.clear();
    queues_.clear();
    for (const CupsQueue& q : queues)
        queues_.insert(key(q.name), q);
}

const JobRecorder::Printer* JobRecorder::printerOf(const QString& queue) const {
    auto it = printers_.constFind(key(queue));
    return it == printers_.constEnd() ? nullptr : &*it;
}

const JobRecorder::Target& JobRecorder::targetOf(const QString& queue) {
    auto it = targets_.constFind(queue);
    if (it == targets_.constEnd()) {
        Target t;
        t.printer = printerOf(queue);
        if (t.printer)
            t.printerName = t.printer->name.toUtf8();
        const auto q = queues_.constFind(key(queue));
        if (q != queues_.constEnd())
            t.queue = &*q;
        it = targets_.insert(queue, t);
    }
    return *it;
}

JobRecorder::Pass JobRecorder::record(std::span<const CupsJob> jobs, int64_t mark, bool stopAtUnknown,
                                      const std::function<void(int64_t)>& committed, int batchJobs) {
    BatchLimits limits;
    limits.jobs = batchJobs;
    limits.holdMs = INT64_MAX;
    return record(jobs, mark, stopAtUnknown, committed, limits);
}

int64_t JobRecorder::markLimit() {
    return clock_.now().toSecsSinceEpoch();
}

JobRecorder::Pass JobRecorder::record(std::span<const CupsJob> jobs, int64_t mark, bool stopAtUnknown,
                                      const std::function<void(int64_t)>& committed, const BatchLimits& limits,
                                      int64_t upTo) {
    Pass pass;
    // A job dated ahead of this machine's clock, by however little, is recorded all the same, but it does not move
    // the mark: the jobs that finish after it, by the print server's clock, may still be dated before it. The
    // UIDs keep the early job single when it is read again. A mark beyond the clock (left by a run that let such a
    // job move it) hides every job since, so it counts as no mark at all: the whole history is looked at again.
    const int64_t now = markLimit();
    if (mark > now)
        mark = 0;
    pass.mark = mark;
    const int64_t latest = std::min(now, upTo);
    auto markAfter = [&](const CupsJob& job, int64_t current) {
        if (job.finished() <= latest)
            return std::max(current, job.finished());
        // Only a job well ahead says that the print server's clock ran ahead; a few seconds are no news.
        if (job.finished() > now + kAheadSeconds && pass.ahead.size() < kAheadListed)
            pass.ahead.push_back({job.id, job.queue.left(kNameChars), job.finished()});
        return current;
    };
    // Jobs below the mark that may have been handed over before are passed by; a fresh one is recorded wherever
    // its time lies (a print server whose clock was set back).
    auto below = [&](const CupsJob& job) { return !job.fresh && job.finished() < mark; };
    auto i = jobs.begin();
    while (i != jobs.end() && below(*i))
        ++i;
    pass.handled = size_t(i - jobs.begin());
    if (i == jobs.end())
        return pass;
    sqlite3* db = plog_.handle();
    Statement insert(db, "Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                         "PagesPrinted, Color, PType, PSource, Res) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    RowLookup lookup(db);
    Memo words;
    Utf8 user, doc;
    // The windows on the clock the rows are dated by.
    std::vector<CupsCountLoss> losses = losses_;
    for (CupsCountLoss& w : losses) {
        w.from = keys::localSeconds(w.from);
        w.to = keys::localSeconds(w.to);
    }
    std::vector<StoredPrinting> stored;
    // When the counts of the printings this pass handles were read (CupsJob::stopsSeen), by job key and time: the
    // earlier printings a reading hands over with a later one tell which stops came before their rows. (Rows written
    // without a count are known by approximated_.)
    std::map<std::pair<uint64_t, int64_t>, int> countsRead;
    // Only a job handed over as a printing of its own (printed again, or from a report) may meet rows this pass
    // writes of it: the others' counts need no keeping.
    std::vector<int> several;
    for (auto j = i; j != jobs.end(); ++j)
        if (j->again || j->reported)
            several.push_back(j->id);
    std::sort(several.begin(), several.end());
    several.erase(std::unique(several.begin(), several.end()), several.end());
    lookup.expect(size_t(jobs.end() - i));

    // The pages of a completed job that says nothing of them.
    auto approximation = [&](const CupsJob& job, const Printer& printer) -> int64_t {
        return approximate_ ? ApproximatePages(0, double(job.kOctets) * 1024.0, printer.bytesPerPage, true) *
                                  std::max(1, job.copies)
                            : 1;
    };
    // Writes one row; false when the database refused it by itself.
    auto insertRow = [&](const CupsJob& job, const Target& target, const keys::Uid& uid, const keys::Stamp& at,
                         int64_t local, int64_t pages) {
        const CupsQueue* queue = target.queue;
        const std::string_view u = user(job.user, kNameChars);
        const std::string_view d = doc(job.name, kDocChars);
        sqlite3_stmt* st = insert.get();
        sqlite3_bind_text(st, 1, uid.text.data(), int(uid.text.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, at.data(), int(at.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, u.data(), int(u.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, target.printerName.constData(), int(target.printerName.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 5, local);
        sqlite3_bind_text(st, 6, d.data(), int(d.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 7, pages);
        sqlite3_bind_int64(st, 8, colorCode(job, queue, words));
        sqlite3_bind_int64(st, 9, paperCode(job, queue, words));
        sqlite3_bind_int64(st, 10, sourceCode(job, queue, words));
        sqlite3_bind_int64(st, 11, ResolutionValue(job, queue));
        const bool written = insertJob(insert, db, pass, job);
        sqlite3_reset(st);
        return written;
    };

    bool stopped = false;
    while (i != jobs.end() && !stopped) {
        int written = 0, skipped = 0, handled = 0;
        int64_t batchMark = pass.mark;
        std::vector<Pass::Printing> again; // of this batch, told once it committed
        try {
            db::Transaction tx(plog_);
            const qint64 start = clock_.elapsedMs();
            sqlite3_int64 lastInserted = lookup.begin();
            while (i != jobs.end()) {
                const CupsJob& job = *i;
                if (below(job)) {
                    ++i;
                    continue;
                }
                const Target& target = targetOf(job.queue);
                const Printer* printer = target.printer;
                if (!printer && stopAtUnknown) {
                    pass.unknownQueue = job.queue.left(kNameChars);
                    stopped = true;
                    break;
                }
                // Cancelled and aborted jobs count only the pages they printed.
                const bool completed = job.state == IPP_JSTATE_COMPLETED;
                if (!printer || !printer->monitored || !(job.impressions > 0 || completed)) {
                    ++skipped;
                    batchMark = markAfter(job, batchMark);
                } else if (!job.userKnown) {
                    pass.withheldJob = job.id;
                    stopped = true;
                    break;
                } else {
                    const keys::Uid uid = keys::jobUid(job);
                    const int64_t local = keys::localSeconds(job.finished());
                    const int64_t since = job.created > 0 ? std::min(local, keys::localSeconds(job.created)) : local;
                    lookup.around(since, local);
                    const keys::Stamp at = keys::stampOf(local);
                    // A job none of whose rows is stored (new, or deleted on the maintenance screen) is recorded
                    // whole under its own key; else this is another printing of it, or the same one read again.
                    const std::vector<Stored> rows = lookup.printingsOf(uid, since, job.again, firstReports_);
                    stored.clear();
                    for (const Stored& r : rows) {
                        stored.push_back(r.printing);
                        if (const auto read = countsRead.find({uid.key, r.printing.at}); read != countsRead.end())
                            stored.back().stopsSeen = read->second;
                        stored.back().approximated = approximated_.contains(r.key);
                    }
                    const PrintingFacts facts = factsOf(job, local);
                    const Charge charge =
                        ChargePrinting(facts, stored, losses, job.impressions > 0 ? 0 : approximation(job, *printer));
                    if (job.stopsSeen >= 0 && std::binary_search(several.begin(), several.end(), job.id)) {
                        int& read = countsRead.try_emplace({uid.key, local}, job.stopsSeen).first->second;
                        read = std::max(read, job.stopsSeen);
                    }
                    bool write = charge.pages > 0 && (!rows.empty() || !lookup.known(uid.key));
                    keys::Uid rowUid = uid;
                    if (write && !rows.empty() && !lookup.freeKey(uid, keys::view(at), facts.sequence, rows, rowUid)) {
                        // As many printings of the job in that second as it has keys: passed over, and said.
                        write = false;
                        pass.refused.push_back({job.id, job.queue.left(kNameChars), job.finished(),
                                                QStringLiteral("every key a printing of it in that second may take is "
                                                               "held by another row")});
                    }
                    if (!write) {
                        ++skipped;
                        // A completed printing charged nothing is said, with why.
                        if (completed && (charge.why == ChargeWhy::CountedLater || charge.why == ChargeWhy::NotGrown))
                            again.push_back(printingOf(job, 0, charge, losses_));
                    } else if (insertRow(job, target, rowUid, at, local, charge.pages)) {
                        lastInserted = sqlite3_last_insert_rowid(db);
                        lookup.remember(rowUid.key);
                        ++written;
                        // (A key used again after its row was deleted holds a count now.)
                        if (job.impressions <= 0)
                            pass.approximatedForgotten |= !rememberApproximated(rowUid.key);
                        else
                            approximated_.remove(rowUid.key);
                        if (!rows.empty())
                            again.push_back(printingOf(job, charge.pages, charge, losses_));
                        else if (facts.sequence > 0)
                            // The batch's next printings see it.
                            pass.firstReportsForgotten |= !rememberFirstReport(uid.key, facts.sequence);
                    } else {
                        ++skipped;
                    }
                    batchMark = markAfter(job, batchMark);
                }
                ++i;
                if (++handled >= limits.jobs || clock_.elapsedMs() - start >= limits.holdMs)
                    break;
            }
            tx.commit();
            lookup.committed(lastInserted);
            pass.handled = size_t(i - jobs.begin());
        } catch (const db::Error& e) {
            insert.reset();
            lookup.reset();
            if (plog_.inTransaction())
                plog_.rollback();
            if (!db::isLocked(e))
                throw;
            pass.busy = true;
            return pass;
        }
        pass.written += written;
        pass.skipped += skipped;
        pass.printings.insert(pass.printings.end(), again.begin(), again.end());
        if (batchMark != pass.mark) {
            pass.mark = batchMark;
            if (committed)
                committed(pass.mark);
        }
    }
    return pass;
}

void JobRecorder::setCountLosses(std::vector<CupsCountLoss> losses) {
    losses_ = std::move(losses);
}

bool JobRecorder::rememberApproximated(uint64_t rowKey) {
    // Bounded as the first reports are: what it forgets only costs a later printing the approximation.
    const bool kept = approximated_.size() < kFirstReportsKept;
    if (!kept)
        approximated_.clear();
    approximated_.insert(rowKey);
    return kept;
}

bool JobRecorder::rememberFirstReport(uint64_t jobKey, int sequence) {
    // Bounded: what it forgets only costs a second printing in one second on such a printer its row.
    const bool kept = firstReports_.size() < kFirstReportsKept;
    if (!kept)
        firstReports_.clear();
    firstReports_.insert(jobKey, sequence % keys::kReportDigitsRange);
    return kept;
}

} // namespace tv::monitor
