/*
 * Derives the 15-digit hex keys that tell jobs and their printings apart, and converts between
 * seconds and the local date text that goes into them. A job's key comes from its uuid or, failing
 * that, from a digest of its printer, id and creation time. A printing's key keeps the job's
 * leading digits and adds digits of a digest over job, stamp and salt. Since nothing random
 * enters, kindOf can classify a stored row by building the candidate keys again and comparing.
 * Changing a seed or the stamp's format would therefore make existing rows unrecognizable.
 */
#include "RowKeys.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <cstdio>
#include <cstring>

namespace tv::monitor {

namespace keys {

namespace {

constexpr int64_t kDay = 86400;

// Days since 1970-01-01 to a calendar date (proleptic Gregorian), and back.
void civil(int64_t days, int& y, int& m, int& d) {
    // Years are counted from 1 March, so a leap day falls at the end and month lengths follow one
    // formula. Day 0 gives z 719468, era 4, yoe 369, doy 306 and mp 10, which is 1 January; months
    // 1 and 2 then add the year back, giving 1970.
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

int64_t daysOf(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Rounds down for negative a too, with b positive: second -1 belongs to day -1, leaving 86399
// seconds within that day rather than a negative time.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The job's first 9 digits, then the digest's first `digits` and the tail's digits (hex, most significant first).
Uid printingUid(const Uid& job, const QByteArray& seed, int digits, uint64_t tail) {
    const QByteArray hex = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().toUpper();
    Uid u;
    for (size_t k = 0; k < 15; ++k) {
        if (k < size_t(kJobDigits))
            u.text[k] = job.text[k];
        else if (k < size_t(kJobDigits + digits))
            u.text[k] = hex[qsizetype(k - kJobDigits)];
        else
            u.text[k] = "0123456789ABCDEF"[(tail >> (4 * (14 - k))) & 0xf];
        // The key packs the same 15 digits into 60 bits, so comparing keys equals comparing texts.
        // This needs the job's text to be hex digits.
        u.key = u.key << 4 | uint64_t(hexValue(char16_t(u.text[k])));
    }
    return u;
}

QByteArray seedOf(const Uid& job, std::string_view stamp, int salt) {
    // All 15 job digits enter the digest though the printing's key keeps only the first 9, so jobs
    // that share those 9 still get different digests. The salt yields another key for the same job
    // and second.
    return QByteArray(job.text.data(), qsizetype(job.text.size())) + ' ' +
           QByteArray(stamp.data(), qsizetype(stamp.size())) + ' ' + QByteArray::number(salt);
}

Uid jobUidOfText(const QString& jobUid) {
    Uid job;
    // Short text is filled with zeros on the right and long text cut. The key stays unset, as
    // printingUid and seedOf read only the text.
    const QByteArray text = jobUid.toLatin1().leftJustified(15, '0', true);
    for (size_t k = 0; k < 15; ++k)
        job.text[k] = text[qsizetype(k)];
    return job;
}

} // namespace

Stamp stampOf(int64_t localSeconds) {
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

// Midnight at the start of the day, moved by whole days: 90000 seconds with moveDays -1 gives
// 1970-01-01 00:00:00.
Stamp dayOf(int64_t localSeconds, int moveDays) {
    return stampOf((floorDiv(localSeconds, kDay) + moveDays) * kDay);
}

// Reads the digits at fixed places and ignores the separators and whatever follows the seconds;
// localSeconds is left untouched on failure. "1970-01-02 00:00:10" gives 86410.
bool secondsOfStamp(std::string_view text, int64_t& localSeconds) {
    if (text.size() < size_t(kStampChars))
        return false;
    auto number = [&](size_t at, size_t width, int& out) {
        out = 0;
        for (size_t k = at; k < at + width; ++k) {
            if (text[k] < '0' || text[k] > '9')
                return false;
            out = out * 10 + (text[k] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
        !number(17, 2, s) || mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    localSeconds = daysOf(y, mo, d) * kDay + h * 3600 + mi * 60 + s;
    return true;
}

// The zone's offset changes at most every quarter of an hour; asking the zone for each job costs more than the
// rest of its row.
int64_t localSeconds(int64_t utc) {
    // Kept per thread, so no lock is needed. The starting value is no possible bucket, so the
    // first call asks the zone.
    static thread_local int64_t cachedBucket = INT64_MIN;
    static thread_local int cachedOffset = 0;
    const int64_t bucket = floorDiv(utc, 900);
    if (bucket != cachedBucket) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(utc).offsetFromUtc();
        cachedBucket = bucket;
    }
    return utc + cachedOffset;
}

Uid jobUid(const CupsJob& job) {
    Uid u;
    int n = 0;
    QStringView uuid = QStringView(job.uuid).trimmed();
    // The prefix must go before the digits are gathered, since the d in "uuid" would count as a
    // hex digit.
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
    // A uuid with fewer than 15 hex digits has already shifted some into the key; they are dropped
    // here and the text is overwritten.
    u.key = 0;
    for (size_t k = 0; k < 15; ++k) {
        u.text[k] = hex[qsizetype(k)];
        u.key = u.key << 4 | uint64_t(hexValue(char16_t(hex[qsizetype(k)])));
    }
    return u;
}

Uid recordPrintingUid(const Uid& job, std::string_view stamp, int salt) {
    return printingUid(job, seedOf(job, stamp, salt), 15 - kJobDigits, 0);
}

// The digest is of another seed than a record printing's, so that the two kinds of key are told apart.
Uid reportPrintingUid(const Uid& job, std::string_view stamp, int salt, int sequence) {
    return printingUid(job, seedOf(job, stamp, salt) + " r", 3,
                       uint64_t(unsigned(sequence) % unsigned(kReportDigitsRange)));
}

// Accepts either letter case, giving the same key. The key is meaningful only when true is
// returned.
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

// A record printing's key is checked first: its 6 digest digits make a false match all but impossible, where a
// report printing's 3 would take a record printing's row for a report's one time in some five hundred.
RowKind kindOf(const Uid& job, uint64_t rowKey, std::string_view stamp) {
    if (rowKey == job.key)
        return RowKind::Job;
    for (int salt = 0; salt < kSalts; ++salt)
        if (recordPrintingUid(job, stamp, salt).key == rowKey)
            return RowKind::Record;
    // The report's number is not known here, so it is taken from the row's own last digits; only
    // the job's digits and the 3 digest digits are really tested.
    for (int salt = 0; salt < kSalts; ++salt)
        if (reportPrintingUid(job, stamp, salt, reportDigits(rowKey)).key == rowKey)
            return RowKind::Report;
    return RowKind::Other;
}

} // namespace keys

QString JobUid(const CupsJob& job) {
    const keys::Uid u = keys::jobUid(job);
    return QString::fromLatin1(u.text.data(), qsizetype(u.text.size()));
}

QString PrintingUid(const QString& jobUid, int64_t localSeconds, int salt) {
    // The digest takes the stamp's text, not the seconds, so that kindOf can repeat it from a
    // row's date text.
    const keys::Stamp at = keys::stampOf(localSeconds);
    const keys::Uid u = keys::recordPrintingUid(keys::jobUidOfText(jobUid), keys::view(at), salt);
    return QString::fromLatin1(u.text.data(), qsizetype(u.text.size()));
}

QString ReportPrintingUid(const QString& jobUid, int64_t localSeconds, int sequence, int salt) {
    const keys::Stamp at = keys::stampOf(localSeconds);
    const keys::Uid u = keys::reportPrintingUid(keys::jobUidOfText(jobUid), keys::view(at), salt, sequence);
    return QString::fromLatin1(u.text.data(), qsizetype(u.text.size()));
}

LocalStamp LocalStampOf(int64_t utc) {
    LocalStamp s;
    s.seconds = keys::localSeconds(utc);
    const keys::Stamp text = keys::stampOf(s.seconds);
    s.text = QString::fromLatin1(text.data(), qsizetype(text.size()));
    return s;
}

} // namespace tv::monitor
