/*
 * Checks and stores the compression schedule, and deletes print jobs by date range. Typed text
 * becomes values through CheckFrequency and ParseTimeText, NextCompression combines such values
 * into a moment, and WriteSchedule stores the result in the server's Services row. For a deletion,
 * WholeDays makes the range that CountJobs and DeleteJobs both take, and DeleteProgress carries
 * the running figures between batches. No state is kept between calls; the connections belong to
 * the caller.
 */
#include "database/Maintenance.h"

#include "core/Numbers.h"
#include "core/ReusableCode.h"

#include <QLocale>
#include <algorithm>
#include <QRegularExpression>
#include <cmath>

namespace tv::maintenance {

namespace {

// The leading number's extent: [sign] digits [. digits] [e|E [sign] digits], blanks skipped. With commas, a
// comma between digits is skipped too (the numeric test), never by the value.
struct NumberScan {
    QString digits; // the number without blanks (and without commas)
    qsizetype end = 0;
    bool any = false; // at least one digit
};

// With commas allowed, "1,500" gives the digits 1500 and an end of 5. In "1," no digit follows the
// comma, so the scan ends at 1 and the text is not numeric as a whole.
NumberScan scanNumber(const QString& s, bool commas) {
    NumberScan r;
    qsizetype i = 0;
    auto blanks = [&] {
        while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
            ++i;
    };
    auto digitsRun = [&] {
        bool got = false;
        for (;;) {
            blanks();
            // isDigit also accepts digits of other scripts, so the limit of 128 keeps the scan to
            // 0 to 9.
            if (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
                r.digits += s[i++];
                got = true;
            } else if (commas && got && i + 1 < s.size() && s[i] == QLatin1Char(',') && s[i + 1].isDigit()) {
                ++i;
            } else {
                return got;
            }
        }
    };
    blanks();
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        r.digits += s[i++];
    r.any = digitsRun();
    blanks();
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        r.digits += s[i++];
        // digitsRun stands first so that it always runs; the other way round, "1.5" would stop
        // before the 5. "12." still counts as a number, while "." alone does not.
        r.any = digitsRun() || r.any;
    }
    blanks();
    if (r.any && i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        const qsizetype mark = i;
        const QString before = r.digits;
        r.digits += QLatin1Char('e');
        ++i;
        blanks();
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
            r.digits += s[i++];
        // An "e" without digits after it is not part of the number. For "5e" the scan goes back to
        // the mark, so the end is 1 and IsNumericText says no.
        if (!digitsRun()) {
            i = mark;
            r.digits = before;
        }
    }
    r.end = i;
    return r;
}

} // namespace

bool IsNumericText(const QString& text) {
    const NumberScan n = scanNumber(text, true);
    return n.any && n.end == text.size();
}

std::optional<double> CheckFrequency(const QString& text) {
    if (!IsNumericText(text))
        return std::nullopt;
    const double v = LeadingNumber(text, NumberReading::Plain);
    // Both limits are allowed: 0 and 2000 pass, 2000.5 does not.
    if (v < 0 || v > 2000)
        return std::nullopt;
    return v;
}

// A leading date is checked and cut off, and what remains must be a time. The date itself is not
// returned.
std::optional<QTime> ParseTimeText(const QString& text) {
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    QDate date;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?=\\s|$)"));
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})(?=\\s|$)"));
    static const QRegularExpression eu(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})(?=\\s|$)"));
    auto year = [](const QString& y) {
        // Two-digit years from 30 on belong to the 1900s: "29" gives 2029, and "30" gives 2000 +
        // 30 - 100 = 1930.
        return y.size() == 2 ? 2000 + y.toInt() - (y.toInt() >= 30 ? 100 : 0) : y.toInt();
    };
    QRegularExpressionMatch m;
    // The separator decides the order of the parts: "1/2/2024" is January 2, "1.2.2024" is
    // February 1. m keeps the last attempt, so it tells afterwards whether a date was found.
    if ((m = iso.match(s)).hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if ((m = us.match(s)).hasMatch())
        date = QDate(year(m.captured(3)), m.captured(1).toInt(), m.captured(2).toInt());
    else if ((m = eu.match(s)).hasMatch())
        date = QDate(year(m.captured(3)), m.captured(2).toInt(), m.captured(1).toInt());
    if (m.hasMatch()) {
        // An impossible date such as 2024-02-30 rejects the whole text, even if a good time
        // follows.
        if (!date.isValid())
            return std::nullopt;
        s = s.mid(m.capturedLength()).trimmed();
        if (s.isEmpty())
            return QTime(0, 0);
    }
    // A time: h[:mm[:ss]] with AM or PM, or h:mm[:ss] on the 24-hour clock. A bare number is not a time.
    static const QRegularExpression time(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp])?([Mm])?$"));
    m = time.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const bool hasMinutes = !m.captured(2).isEmpty();
    const QString ap = m.captured(4).toUpper();
    // An M without A or P says nothing about the half of the day, so "7 M" is refused, while "7 P"
    // is enough.
    if (!m.captured(5).isEmpty() && ap.isEmpty())
        return std::nullopt;
    if (!hasMinutes && ap.isEmpty())
        return std::nullopt;
    int h = m.captured(1).toInt();
    // A part that was not typed is an empty capture, which toInt reads as 0, so "3 PM" becomes
    // 15:00:00.
    const int mi = m.captured(2).toInt();
    const int se = m.captured(3).toInt();
    if (!ap.isEmpty()) {
        if (h > 12)
            return std::nullopt;
        // 12 is the exception on the 12-hour clock: 12 PM stays 12 and 12 AM becomes 0.
        if (ap == QLatin1String("P") && h < 12)
            h += 12;
        else if (ap == QLatin1String("A") && h == 12)
            h = 0;
    }
    if (h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    return QTime(h, mi, se);
}

QString LongTimeText(const QTime& t) {
    return QLocale::c().toString(t, QStringLiteral("h:mm:ss AP"));
}

QString GeneralDateText(const QDateTime& dt) {
    return FormatShortDate(dt.date()) + QLatin1Char(' ') + LongTimeText(dt.time());
}

QString DeleteQuestionDate(const QDate& d) {
    return QLocale().toString(d, QStringLiteral("MMM dd, yyyy"));
}

QDateTime NextCompression(const QDate& today, double frequency, const QTime& at) {
    // With 2.5 days and 03:00, March 10 leads to March 12 at 03:00. A frequency below 1 gives
    // today, possibly at a time already past.
    const qint64 days = qint64(std::trunc(frequency));
    return QDateTime(today.addDays(days), at);
}

qint64 MinuteBoundaries(const QDateTime& now, const QDateTime& then) {
    // Whole minutes since the epoch in local time, so a daylight-saving change counts as the clock shows it.
    auto minutes = [](const QDateTime& dt) {
        const QDate d = dt.date();
        const QTime t = dt.time();
        // Seconds are dropped on each side before subtracting, so 10:00:59 to 10:01:00 counts 1
        // and 10:00:00 to 10:00:59 counts 0.
        return d.toJulianDay() * 1440 + t.hour() * 60 + t.minute();
    };
    return minutes(then) - minutes(now);
}

std::optional<Schedule> ReadSchedule(db::Connection& stat, const QString& machineKey) {
    db::Command c(stat, QStringLiteral("Select Compress, CTime, CFreq, CBu from Services where MName = ?"));
    c.bind(0, machineKey);
    db::Recordset rs = c.query();
    if (rs.eof())
        return std::nullopt;
    // Values are taken by position, so the column order in the query must match the field order of
    // Schedule.
    return Schedule{rs.value(0), rs.value(1), rs.value(2), rs.value(3)};
}

void WriteSchedule(db::Connection& stat, const QString& machineKey, const ScheduleWrite& s) {
    const QString update =
        QStringLiteral("Update Services set Compress = ?, CTime = ?, CFreq = ?, CBu = ? where MName = ?");
    auto run = [&] {
        db::Command c(stat, update);
        // The column takes a date and time, so the time of day is stored on a fixed day, the zero
        // day of OLE Automation dates.
        c.bind(0, s.next).bind(1, QDateTime(QDate(1899, 12, 30), s.time)).bind(2, s.frequency);
        c.bind(3, s.backup ? 1 : 0).bind(4, machineKey);
        c.execute();
        return c.rowsAffected();
    };
    if (run() > 0)
        return;
    // No row for this server (the service has not run here yet): the one a new connection inserts.
    db::Command insert(stat, QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, "
                                            "StopAck) Values (?, 1, 0, 0, 0)"));
    // The insert sets only the name and the handshake columns; the second run of the update fills
    // in the schedule.
    insert.bind(0, machineKey);
    insert.execute();
    if (run() == 0)
        throw db::Error(db::E_FAIL, QStringLiteral("The compression schedule was not stored: Services has no row "
                                                   "for %1.")
                                        .arg(machineKey));
}

// May 3 to May 5 gives May 3 00:00 up to May 6 00:00, so a job in the last second of May 5 is
// included. The same day twice gives that one day.
DayRange WholeDays(const QDate& from, const QDate& to) {
    // The start of the next day, not 24 hours on: a daylight-saving day has 23 or 25.
    return {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
}

// The condition must stay the same as in DeleteJobs, or the total would not fit the rows deleted.
// A count yields one row even for an empty range, so there is no test for the end.
qint64 CountJobs(db::Connection& plog, const DayRange& range) {
    db::Command c(plog, QStringLiteral("Select count(*) from PrintJobs where PDateTimeStamp >= ? and "
                                       "PDateTimeStamp < ?"));
    c.bind(0, range.start).bind(1, range.end);
    db::Recordset rs = c.query();
    return rs.getInt64(0);
}

void DeleteJobs(db::Connection& plog, const DayRange& range, qint64 batchSize, DeleteProgress& done,
                const std::function<void(const DeleteProgress&)>& progress) {
    // The limit sits in a subquery because SQLite accepts it directly on a delete only when built
    // with that option.
    db::Command c(plog, QStringLiteral("Delete from PrintJobs where rowid in (select rowid from PrintJobs where "
                                       "PDateTimeStamp >= ? and PDateTimeStamp < ? limit ?)"));
    // A batch of 0 would delete nothing and end the loop at once, and SQLite takes a negative
    // limit as no limit, so at least 1 is used.
    c.bind(0, range.start).bind(1, range.end).bind(2, int64_t(std::max<qint64>(1, batchSize)));
    for (;;) {
        c.execute();
        const int n = c.rowsAffected();
        // The loop ends on a batch that finds nothing: 45000 jobs in batches of 20000 take four
        // runs, the last one empty, and three progress calls.
        if (n <= 0)
            return;
        // The count is added to what the caller passed in, so done has to start with deleted at 0
        // for a new deletion.
        done.deleted += n;
        if (done.deleted > done.total)
            done.total = done.deleted; // jobs of the range written meanwhile
        if (progress)
            progress(done);
    }
}

} // namespace tv::maintenance
