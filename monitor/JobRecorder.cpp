#include "JobRecorder.h"
#include "printers/PageCounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cups/ipp.h>
#include <sqlite3.h>
#include <string>
#include <unordered_set>

namespace tv::monitor {

namespace {

constexpr int kNameChars = 50; // PrintCost.PrinterName, PrintJobs.PrinterUsed and PrintUser
constexpr int kDocChars = 150;
constexpr int64_t kDay = 86400;

QString key(const QString& name) {
    return name.left(kNameChars).trimmed().toLower();
}

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
void civil(int64_t days, int& y, int& m, int& d) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The date text "yyyy-MM-dd HH:mm:ss" of local seconds, in 19 characters (years 0 to 9999).
constexpr int kStampChars = 19;
using Stamp = std::array<char, kStampChars>;

Stamp stampChars(int64_t localSeconds) {
    const int64_t days = floorDiv(localSeconds, kDay);
    const int64_t s = localSeconds - days * kDay;
    int y, m, d;
    civil(days, y, m, d);
    Stamp out;
    auto put = [&](int at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            out[size_t(at + k)] = char('0' + value % 10);
    };
    if (y < 0 || y > 9999) {
        // Outside what the text can hold: as the formatted text would read, cut to its width.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, int(s / 3600), int(s / 60 % 60),
                      int(s % 60));
        std::memcpy(out.data(), buf, out.size());
        return out;
    }
    put(0, y, 4);
    out[4] = '-';
    put(5, m, 2);
    out[7] = '-';
    put(8, d, 2);
    out[10] = ' ';
    put(11, int(s / 3600), 2);
    out[13] = ':';
    put(14, int(s / 60 % 60), 2);
    out[16] = ':';
    put(17, int(s % 60), 2);
    return out;
}

// Midnight of the local day that holds localSeconds, moved by whole days.
Stamp dayChars(int64_t localSeconds, int moveDays) {
    return stampChars((floorDiv(localSeconds, kDay) + moveDays) * kDay);
}

// Local seconds of a UTC instant. The zone's offset changes at most every quarter of an hour; asking the zone for
// each job costs more than the rest of its row.
int64_t localSeconds(int64_t utc) {
    static thread_local int64_t cachedBucket = INT64_MIN;
    static thread_local int cachedOffset = 0;
    const int64_t bucket = floorDiv(utc, 900);
    if (bucket != cachedBucket) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc();
        cachedBucket = bucket;
    }
    return utc + cachedOffset;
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

// The UID's 15 characters and the number they spell (15 hex digits fit in 60 bits).
struct Uid {
    std::array<char, 15> text;
    uint64_t key = 0;
};

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

Uid uidOf(const CupsJob& job) {
    Uid u;
    int n = 0;
    QStringView uuid = QStringView(job.uuid).trimmed();
    if (uuid.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
        uuid = uuid.mid(9);
    for (QChar c : uuid) {
        const int v = hexValue(c.unicode());
        if (v < 0)
            continue;
        u.text[size_t(n)] = "0123456789ABCDEF"[v];
        u.key = u.key << 4 | uint64_t(v);
        if (++n == 15)
            return u;
    }
    const QByteArray seed =
        job.printerUri.toUtf8() + ' ' + QByteArray::number(job.id) + ' ' + QByteArray::number(qint64(job.created));
    const QByteArray hex = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().toUpper().left(15);
    u.key = 0;
    for (size_t k = 0; k < 15; ++k) {
        u.text[k] = hex[qsizetype(k)];
        u.key = u.key << 4 | uint64_t(hexValue(char16_t(hex[qsizetype(k)])));
    }
    return u;
}

// The key of a job's later printing (PrintingUid): the job's first 9 digits, then 6 of a digest.
constexpr int kJobDigits = 9;
constexpr int kPrintingSalts = 8;

Uid printingUidOf(const Uid& job, std::string_view stamp, int salt) {
    const QByteArray seed = QByteArray(job.text.data(), qsizetype(job.text.size())) + ' ' +
                            QByteArray(stamp.data(), qsizetype(stamp.size())) + ' ' + QByteArray::number(salt);
    const QByteArray hex = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().toUpper();
    Uid u;
    u.key = 0;
    for (size_t k = 0; k < 15; ++k) {
        u.text[k] = k < kJobDigits ? job.text[k] : hex[qsizetype(k - kJobDigits)];
        u.key = u.key << 4 | uint64_t(hexValue(char16_t(u.text[k])));
    }
    return u;
}

// The number of a stored UID; false when it is not 15 hex digits (no job's UID then).
bool uidKey(const unsigned char* text, int bytes, uint64_t& key) {
    if (!text || bytes != 15)
        return false;
    key = 0;
    for (int k = 0; k < 15; ++k) {
        const int v = hexValue(char16_t(text[k]));
        if (v < 0)
            return false;
        key = key << 4 | uint64_t(v);
    }
    return true;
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

} // namespace

QString JobUid(const CupsJob& job) {
    const Uid u = uidOf(job);
    return QString::fromLatin1(u.text.data(), qsizetype(u.text.size()));
}

QString PrintingUid(const QString& jobUid, int64_t localSeconds, int salt) {
    Uid job;
    const QByteArray text = jobUid.toLatin1().leftJustified(15, '0', true);
    for (size_t k = 0; k < 15; ++k)
        job.text[k] = text[qsizetype(k)];
    const Stamp at = stampChars(localSeconds);
    const Uid u = printingUidOf(job, std::string_view(at.data(), at.size()), salt);
    return QString::fromLatin1(u.text.data(), qsizetype(u.text.size()));
}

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

LocalStamp LocalStampOf(int64_t utc) {
    LocalStamp s;
    s.seconds = localSeconds(utc);
    const Stamp text = stampChars(s.seconds);
    s.text = QString::fromLatin1(text.data(), qsizetype(text.size()));
    return s;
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
    Statement storedUids(db, "Select UID from PrintJobs where PDateTimeStamp >= ? and PDateTimeStamp < ?");
    Statement lastRow(db, "Select max(rowid) from PrintJobs");
    Statement newest(db, "Select max(PDateTimeStamp) from PrintJobs");
    Statement printings(db, "Select UID, PDateTimeStamp, PagesPrinted from PrintJobs where PDateTimeStamp >= ? "
                            "and UID like ?");
    Memo words;
    Utf8 user, doc;

    // The rows of a job's printings stored from `from` on: its own UID, and those of its later printings (a row
    // whose UID shares the job's first digits and is the key of a printing at its own date).
    struct Stored {
        uint64_t key = 0;
        std::string at; // PDateTimeStamp
        int64_t pages = 0;
        bool counted = true; // a row of another writer may say nothing of its pages
    };
    auto printingsOf = [&](const Uid& job, const Stamp& from) {
        std::vector<Stored> rows;
        sqlite3_stmt* st = printings.get();
        const std::string like = std::string(job.text.data(), kJobDigits) + '%';
        sqlite3_bind_text(st, 1, from.data(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, like.data(), int(like.size()), SQLITE_TRANSIENT);
        while (printings.step()) {
            Stored r;
            if (!uidKey(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), r.key))
                continue;
            if (const unsigned char* at = sqlite3_column_text(st, 1))
                r.at.assign(reinterpret_cast<const char*>(at), size_t(sqlite3_column_bytes(st, 1)));
            r.pages = sqlite3_column_int64(st, 2);
            r.counted = sqlite3_column_type(st, 2) != SQLITE_NULL;
            bool ours = r.key == job.key;
            for (int salt = 0; !ours && salt < kPrintingSalts; ++salt)
                ours = printingUidOf(job, r.at, salt).key == r.key;
            if (ours)
                rows.push_back(r);
        }
        printings.reset();
        return rows;
    };
    // The pages a job counts: what it printed, else (nothing said) an approximation for a job that completed.
    auto pagesOf = [&](const CupsJob& job, const Printer& printer) -> int64_t {
        if (job.impressions > 0)
            return job.impressions;
        return approximate_ ? ApproximatePages(0, double(job.kOctets) * 1024.0, printer.bytesPerPage, true) *
                                  std::max(1, job.copies)
                            : 1;
    };

    // A job is the same job when its UID is stored on its own day or the day before (a change of the zone moves
    // its local time), looked for among the days after as well. What this pass knows of the table: the UIDs it
    // wrote, those stored on the days it has looked at, and the newest day stored before it began writing; a row
    // that someone else adds between two batches makes it start over.
    std::unordered_set<uint64_t> known;
    // The first digits of those keys: where a job's printings may be stored (its own row may have been deleted).
    std::unordered_set<uint64_t> knownJobs;
    auto remember = [&](uint64_t key) {
        known.insert(key);
        knownJobs.insert(key >> (4 * (15 - kJobDigits)));
    };
    std::string newestBefore; // empty: no stored row at all
    Stamp loadedFrom{}, loadedTo{};
    bool loaded = false;
    sqlite3_int64 ownLastRow = -1;
    auto load = [&](const Stamp& from, const Stamp& to) {
        sqlite3_stmt* st = storedUids.get();
        sqlite3_bind_text(st, 1, from.data(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, to.data(), int(to.size()), SQLITE_STATIC);
        while (storedUids.step()) {
            uint64_t k = 0;
            if (uidKey(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), k))
                remember(k);
        }
        storedUids.reset();
    };
    auto lookAt = [&](const Stamp& from, const Stamp& to) {
        if (!loaded) {
            load(from, to);
            loadedFrom = from;
            loadedTo = to;
            loaded = true;
            return;
        }
        if (from < loadedFrom) {
            load(from, loadedFrom);
            loadedFrom = from;
        }
        if (to > loadedTo) {
            load(loadedTo, to);
            loadedTo = to;
        }
    };

    bool stopped = false;
    while (i != jobs.end() && !stopped) {
        int written = 0, skipped = 0, handled = 0;
        int64_t batchMark = pass.mark;
        std::vector<Pass::Printing> again; // of this batch, told once it committed
        try {
            db::Transaction tx(plog_);
            const qint64 start = clock_.elapsedMs();
            sqlite3_int64 lastRowNow = 0;
            if (lastRow.step())
                lastRowNow = sqlite3_column_int64(lastRow.get(), 0);
            lastRow.reset();
            if (lastRowNow != ownLastRow) {
                known.clear();
                knownJobs.clear();
                loaded = false;
                newestBefore.clear();
                if (newest.step() && sqlite3_column_type(newest.get(), 0) != SQLITE_NULL)
                    newestBefore = reinterpret_cast<const char*>(sqlite3_column_text(newest.get(), 0));
                newest.reset();
            }
            sqlite3_int64 lastInserted = lastRowNow;
            sqlite3_stmt* st = nullptr;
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
                const bool printed = job.impressions > 0 || job.state == IPP_JSTATE_COMPLETED;
                if (!printer || !printer->monitored || !printed) {
                    ++skipped;
                    batchMark = markAfter(job, batchMark);
                } else if (!job.userKnown) {
                    pass.withheldJob = job.id;
                    stopped = true;
                    break;
                } else {
                    const Uid uid = uidOf(job);
                    const int64_t local = localSeconds(job.finished());
                    // A job held for days before it printed, or printed again, was stored from its first day on.
                    const int64_t since = job.created > 0 ? std::min(local, localSeconds(job.created)) : local;
                    if (!newestBefore.empty()) {
                        const Stamp from = dayChars(since, -1);
                        if (std::string_view(from.data(), from.size()) <= newestBefore)
                            lookAt(from, dayChars(local, 2));
                    }
                    const Stamp at = stampChars(local);
                    const std::string_view atText(at.data(), at.size());
                    Uid rowUid = uid;
                    int64_t pages = 0;
                    bool write = true, later = false, byRule = false;
                    // Stored before, it may be (a row with the job's first digits is stored): the same printing
                    // read again, or another printing of the job. A printing counts what the job printed since the
                    // ones stored (impressions keep counting across printings, so a reprint in the same second is
                    // told apart too); one that said nothing of its pages is another printing when none is stored
                    // at its time, and is approximated as the first was. A job none of whose rows is stored (new,
                    // or deleted on the maintenance screen) is recorded whole.
                    // A reprint's report may come after a later printing of the job was recorded, beyond the
                    // days looked at: its rows are looked for whatever their date.
                    std::vector<Stored> rows;
                    if (job.again || knownJobs.count(uid.key >> (4 * (15 - kJobDigits))))
                        rows = printingsOf(uid, dayChars(since, -1));
                    if (rows.empty()) {
                        write = !known.count(uid.key);
                        pages = pagesOf(job, *printer);
                    } else {
                        int64_t stored = 0;
                        bool sameTime = false, uncounted = false;
                        for (const Stored& r : rows) {
                            stored += r.pages;
                            sameTime = sameTime || r.at == atText;
                            uncounted = uncounted || (r.at == atText && !r.counted);
                        }
                        if (job.impressions > 0 && !uncounted) {
                            pages = job.impressions - stored;
                            write = pages > 0;
                            // A reported printing whose count did not grow past the rows. A print server killed
                            // loses what it counted in its last half minute (it saves a job's count that much
                            // later), and goes on from there: after a kill, the printing added what the count holds
                            // past the rows stored before that and since. A printer that reports its page total
                            // sets the count to what this printing printed, no more than the first did.
                            if (!write && job.again && !sameTime) {
                                const Stored* firstRow = &rows.front();
                                for (const Stored& r : rows)
                                    if (r.at < firstRow->at)
                                        firstRow = &r;
                                // A subscription found gone may mean a kill, or not: only a count below the rows
                                // shows that it went back.
                                auto before = [&](int64_t utc) {
                                    const Stamp at = stampChars(localSeconds(utc));
                                    return utc > 0 && firstRow->at < std::string_view(at.data(), at.size());
                                };
                                // One cancelled before the server started again, whose count did not grow,
                                // shows no page: it stays uncharged (one completed then was counted, and its
                                // count read since may have gone back).
                                const bool killed = before(job.killedAt) && (job.finished() >= job.killedAt ||
                                                                             job.state == IPP_JSTATE_COMPLETED),
                                           lostSince = before(job.lostAt);
                                const bool killedSince = killed || (lostSince && job.impressions < stored);
                                const int64_t since = killed ? job.killedAt : job.lostAt;
                                const Stamp from = stampChars(localSeconds(since)),
                                            cut = stampChars(localSeconds(since - kUnsavedSeconds));
                                const std::string_view fromText(from.data(), from.size()),
                                    cutText(cut.data(), cut.size());
                                // A printing that ended before every row stored was counted with them (a
                                // count only grows from one printing to the next).
                                if (atText < firstRow->at)
                                    pages = 0;
                                else if (killedSince) {
                                    int64_t base = 0;
                                    for (const Stored& r : rows)
                                        if (&r == firstRow || r.at <= cutText || r.at >= fromText)
                                            base += r.pages;
                                    pages = std::max<int64_t>(0, job.impressions - base);
                                } else if (lostSince)
                                    pages = 0;
                                else if (job.impressions <= firstRow->pages && job.state == IPP_JSTATE_COMPLETED)
                                    pages = job.impressions;
                                else
                                    pages = 0;
                                write = pages > 0;
                                // A completed printing charged nothing is said, with why.
                                byRule = write || job.state == IPP_JSTATE_COMPLETED;
                                if (!write && byRule)
                                    again.push_back({job.id, job.queue.left(kNameChars), job.finished(), 0, true});
                            }
                        } else {
                            pages = pagesOf(job, *printer);
                            write = !sameTime && job.state == IPP_JSTATE_COMPLETED;
                        }
                        // The key of this printing: the first of its keys no other printing of the job holds.
                        for (int salt = 0; write; ++salt) {
                            rowUid = printingUidOf(uid, atText, salt);
                            if (salt + 1 == kPrintingSalts ||
                                (rowUid.key != uid.key && !known.count(rowUid.key) &&
                                 std::none_of(rows.begin(), rows.end(),
                                              [&](const Stored& r) { return r.key == rowUid.key; })))
                                break;
                        }
                        later = true;
                    }
                    if (!write) {
                        ++skipped;
                        batchMark = markAfter(job, batchMark);
                    } else {
                        const CupsQueue* queue = target.queue;
                        const std::string_view u = user(job.user, kNameChars);
                        const std::string_view d = doc(job.name, kDocChars);
                        if (!st)
                            st = insert.get();
                        sqlite3_bind_text(st, 1, rowUid.text.data(), int(rowUid.text.size()), SQLITE_STATIC);
                        sqlite3_bind_text(st, 2, at.data(), int(at.size()), SQLITE_STATIC);
                        sqlite3_bind_text(st, 3, u.data(), int(u.size()), SQLITE_STATIC);
                        sqlite3_bind_text(st, 4, target.printerName.constData(), int(target.printerName.size()),
                                          SQLITE_STATIC);
                        sqlite3_bind_int64(st, 5, local);
                        sqlite3_bind_text(st, 6, d.data(), int(d.size()), SQLITE_STATIC);
                        sqlite3_bind_int64(st, 7, pages);
                        sqlite3_bind_int64(st, 8, colorCode(job, queue, words));
                        sqlite3_bind_int64(st, 9, paperCode(job, queue, words));
                        sqlite3_bind_int64(st, 10, sourceCode(job, queue, words));
                        sqlite3_bind_int64(st, 11, ResolutionValue(job, queue));
                        if (insertJob(insert, db, pass, job)) {
                            lastInserted = sqlite3_last_insert_rowid(db);
                            remember(rowUid.key);
                            ++written;
                            if (later)
                                again.push_back({job.id, job.queue.left(kNameChars), job.finished(), pages, byRule});
                        } else {
                            ++skipped;
                        }
                        sqlite3_reset(st);
                        batchMark = markAfter(job, batchMark);
                    }
                }
                ++i;
                if (++handled >= limits.jobs || clock_.elapsedMs() - start >= limits.holdMs)
                    break;
            }
            tx.commit();
            ownLastRow = lastInserted;
            pass.handled = size_t(i - jobs.begin());
        } catch (const db::Error& e) {
            insert.reset();
            storedUids.reset();
            printings.reset();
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

} // namespace tv::monitor
