#include "JobRecorder.h"
#include "printers/PageCounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cups/ipp.h>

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

QString stampText(int64_t localSeconds) {
    const int64_t days = floorDiv(localSeconds, kDay);
    const int64_t s = localSeconds - days * kDay;
    int y, m, d;
    civil(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, int(s / 3600), int(s / 60 % 60),
                  int(s % 60));
    return QString::fromLatin1(buf);
}

// The text of midnight of the local day that holds localSeconds, moved by whole days.
QString dayText(int64_t localSeconds, int moveDays) {
    return stampText((floorDiv(localSeconds, kDay) + moveDays) * kDay);
}

bool oneOf(const QString& v, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (v.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int colorOf(const QString& mode, const CupsQueue* queue) {
    if (oneOf(mode, {"monochrome", "process-monochrome", "auto-monochrome", "bi-level", "process-bi-level"}))
        return 1;
    if (oneOf(mode, {"color", "highlight"}))
        return 2;
    if (oneOf(mode, {"auto"}))
        return queue && queue->colorSupported ? 2 : 1;
    return 0;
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

} // namespace

QString JobUid(const CupsJob& job) {
    QString hex;
    QString uuid = job.uuid.trimmed();
    if (uuid.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
        uuid = uuid.mid(9);
    for (QChar c : uuid)
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex += c.toUpper();
    if (hex.size() >= 15)
        return hex.left(15);
    const QByteArray seed =
        job.printerUri.toUtf8() + ' ' + QByteArray::number(job.id) + ' ' + QByteArray::number(qint64(job.created));
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().toUpper().left(15));
}

int ColorCode(const CupsJob& job, const CupsQueue* queue) {
    if (!job.colorMode.isEmpty())
        return colorOf(job.colorMode, queue);
    if (!job.colorModel.isEmpty()) {
        if (oneOf(job.colorModel, {"Gray", "KGray", "Mono", "Black"}))
            return 1;
        if (oneOf(job.colorModel, {"RGB", "CMY", "CMYK", "Color"}))
            return 2;
        return 0;
    }
    return queue ? colorOf(queue->colorModeDefault, queue) : 0;
}

int PaperCode(const CupsJob& job, const CupsQueue* queue) {
    const int named = paperOfName(job.media);
    if (named >= 0)
        return named;
    if (job.mediaWidth > 0 && job.mediaLength > 0)
        return paperOfSize(job.mediaWidth, job.mediaLength);
    return queue ? std::max(0, paperOfName(queue->mediaDefault)) : 0;
}

int SourceCode(const CupsJob& job, const CupsQueue* queue) {
    QString source = job.mediaSource.trimmed();
    if (source.isEmpty() && queue)
        source = queue->mediaSourceDefault.trimmed();
    // A job that names no tray is printed from the printer's own choice.
    return source.isEmpty() ? 7 : sourceOf(source);
}

int64_t ResolutionValue(const CupsJob& job, const CupsQueue* queue) {
    if (job.xDpi > 0 && job.yDpi > 0)
        return int64_t(job.xDpi) * job.yDpi;
    if (queue && queue->xDpi > 0 && queue->yDpi > 0)
        return int64_t(queue->xDpi) * queue->yDpi;
    return 0;
}

LocalStamp LocalStampOf(int64_t utc) {
    // The zone's offset changes at most every quarter of an hour; asking the zone for each job costs more than
    // the rest of its row.
    static thread_local int64_t cachedBucket = INT64_MIN;
    static thread_local int cachedOffset = 0;
    const int64_t bucket = floorDiv(utc, 900);
    if (bucket != cachedBucket) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc();
        cachedBucket = bucket;
    }
    LocalStamp s;
    s.seconds = utc + cachedOffset;
    s.text = stampText(s.seconds);
    return s;
}

void JobRecorder::loadPrinters(const QString& machineKey, bool settingsToo) {
    const QHash<QString, Printer> before = settingsToo ? QHash<QString, Printer>() : printers_;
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
    queues_.clear();
    for (const CupsQueue& q : queues)
        queues_.insert(key(q.name), q);
}

const JobRecorder::Printer* JobRecorder::printerOf(const QString& queue) const {
    auto it = printers_.constFind(key(queue));
    return it == printers_.constEnd() ? nullptr : &*it;
}

bool JobRecorder::knowsPrinter(const QString& queue) const {
    return printerOf(queue) != nullptr;
}

JobRecorder::Pass JobRecorder::record(const std::vector<CupsJob>& jobs, int64_t mark, bool stopAtUnknown,
                                      const std::function<void(int64_t)>& committed, int batchSize) {
    Pass pass;
    pass.mark = mark;
    auto i =
        std::lower_bound(jobs.begin(), jobs.end(), mark, [](const CupsJob& j, int64_t m) { return j.finished() < m; });
    db::Command known(plog_);
    db::Command insert(plog_, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                             "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) values "
                                             "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bool stopped = false;
    while (i != jobs.end() && !stopped) {
        const auto end = jobs.end() - i > batchSize ? i + batchSize : jobs.end();
        int written = 0, skipped = 0;
        int64_t batchMark = pass.mark;
        try {
            db::Transaction tx(plog_);
            // The jobs already stored near this batch's days: a job is the same job when its UID is found on
            // its own day or the day before (a change of the zone moves its local time).
            QSet<QString> stored;
            known.setText(QStringLiteral("Select UID from PrintJobs where PDateTimeStamp >= ? and PDateTimeStamp < ?"));
            known.bind(0, dayText(LocalStampOf(i->finished()).seconds, -1));
            known.bind(1, dayText(LocalStampOf((end - 1)->finished()).seconds, 2));
            for (db::Recordset rs = known.query(); !rs.eof(); rs.moveNext())
                stored.insert(rs.getText(0).toUpper());
            for (; i != end; ++i) {
                const CupsJob& job = *i;
                const Printer* printer = printerOf(job.queue);
                if (!printer && stopAtUnknown) {
                    pass.unknownQueue = job.queue.left(kNameChars);
                    stopped = true;
                    break;
                }
                // Cancelled and aborted jobs count only the pages they printed.
                const bool printed = job.impressions > 0 || job.state == IPP_JSTATE_COMPLETED;
                if (!printer || !printer->monitored || !printed) {
                    ++skipped;
                    batchMark = job.finished();
                    continue;
                }
                if (!job.userKnown) {
                    pass.withheldJob = job.id;
                    stopped = true;
                    break;
                }
                const QString uid = JobUid(job);
                if (stored.contains(uid)) {
                    ++skipped;
                    batchMark = job.finished();
                    continue;
                }
                int64_t pages = job.impressions;
                if (pages <= 0)
                    pages = approximate_
                                ? ApproximatePages(0, double(job.kOctets) * 1024.0, printer->bytesPerPage, true) *
                                      std::max(1, job.copies)
                                : 1;
                const CupsQueue* queue = nullptr;
                auto q = queues_.constFind(key(job.queue));
                if (q != queues_.constEnd())
                    queue = &*q;
                const LocalStamp at = LocalStampOf(job.finished());
                insert.bind(0, uid)
                    .bind(1, at.text)
                    .bind(2, job.user.left(kNameChars))
                    .bind(3, printer->name)
                    .bind(4, at.seconds)
                    .bind(5, job.name.left(kDocChars))
                    .bind(6, pages)
                    .bind(7, ColorCode(job, queue))
                    .bind(8, PaperCode(job, queue))
                    .bind(9, SourceCode(job, queue))
                    .bind(10, ResolutionValue(job, queue));
                insert.execute();
                stored.insert(uid);
                ++written;
                batchMark = job.finished();
            }
            tx.commit();
        } catch (const db::Error& e) {
            if (plog_.inTransaction())
                plog_.rollback();
            if (!db::isLocked(e))
                throw;
            pass.busy = true;
            return pass;
        }
        pass.written += written;
        pass.skipped += skipped;
        if (batchMark != pass.mark) {
            pass.mark = batchMark;
            if (committed)
                committed(pass.mark);
        }
    }
    return pass;
}

} // namespace tv::monitor
