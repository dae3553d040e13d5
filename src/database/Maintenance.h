#pragma once
// The work behind "Database Maintenance": the compression schedule that the monitoring service follows (read,
// checked, written in this server's Services row) and the deletion of the print jobs of a range of whole days.
// The window (frmCompactAndDelete) reads its controls into values and calls these.
#include "platform/Db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

namespace tv::maintenance {

// Whether the whole text is a number (thousands commas between digits allowed: "1,500" is numeric).
bool IsNumericText(const QString& text);
// The frequency check: numeric and from 0 to 2000. The value is the leading number ("1,500" counts as 1).
std::optional<double> CheckFrequency(const QString& text);
// The time check: a text that reads as a time ("3:00", "16:25", "7:00:00 PM", "3 PM"), as a date and time, or as
// a date alone (midnight). nullopt otherwise ("25:00", a word).
std::optional<QTime> ParseTimeText(const QString& text);
// "h:mm:ss AP" with AM and PM in every language, as the texts around it ask for.
QString LongTimeText(const QTime& t);
// The short date followed by the long time.
QString GeneralDateText(const QDateTime& dt);
// "MMM dd, yyyy" in the language's month names.
QString DeleteQuestionDate(const QDate& d);

// The next compression: the day at 00:00, plus whole days of the frequency (a fraction is cut, as the service
// counts), plus the time of day.
QDateTime NextCompression(const QDate& today, double frequency, const QTime& at);
// Minute boundaries between now and then; negative for a moment in the past.
qint64 MinuteBoundaries(const QDateTime& now, const QDateTime& then);

struct Schedule {
    QVariant compress, ctime, cfreq, cbu; // as stored; an invalid QVariant is Null
};
// This server's row; nullopt when it has none.
std::optional<Schedule> ReadSchedule(db::Connection& stat, const QString& machineKey);

struct ScheduleWrite {
    QDateTime next;
    QTime time;
    double frequency = 1;
    bool backup = true;
};
// Writes the schedule into this server's row, inserting the row first when it is missing (with the handshake
// values a new row gets). Throws db::Error when it cannot be written.
void WriteSchedule(db::Connection& stat, const QString& machineKey, const ScheduleWrite& s);

// The jobs deleted for the range from the first day at 00:00 up to, not including, 00:00 of the day after the last.
struct DayRange {
    QDateTime start, end;
};
DayRange WholeDays(const QDate& from, const QDate& to);

struct DeleteProgress {
    qint64 deleted = 0;
    qint64 total = 0;
};
// Deletes the range's jobs in batches of at most batchSize rows, each its own transaction, so the monitoring
// service, which writes PrintJobs all the while and waits 5 s at most for the lock, never waits long. The jobs
// are counted first; progress is called after each batch. A failure throws with the progress so far in done.
qint64 CountJobs(db::Connection& plog, const DayRange& range);
void DeleteJobs(db::Connection& plog, const DayRange& range, qint64 batchSize, DeleteProgress& done,
                const std::function<void(const DeleteProgress&)>& progress);
inline constexpr qint64 kDeleteBatch = 20000;

} // namespace tv::maintenance
