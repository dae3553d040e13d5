#pragma once
// Small procedures every screen uses: waits that keep the windows alive, date formats, a retried command, a
// wait for a table to settle, list and folder helpers, and the program's end. The helpers that show a window
// are in windows/ReusableCode.h.
#include "platform/Db.h"
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace tv {

// Waits at least the given seconds (elapsed time) while window events keep being processed; 0 or less returns
// at once without processing events.
void Pause(float seconds);

// The system folder of the platform without a trailing separator, or "".
QString GetWindowsDir();

// Runs the command until it succeeds while its input table is not yet visible to the database (for up to 20
// seconds, a tenth of a second between tries; then it gives up without a report); any other failure is reported
// once and ends the tries.
void ExecuteWithRetry(db::Command& command);

// Waits until two counts of the table's rows half a second apart agree (an empty table returns at once).
// Gives up after 60 seconds, reports it, and returns false.
bool WaitForStableCount(const QString& table, db::Connection& connection);

// The list uses elements 1 to n (element 0 is unused): every element equal to text (case counts) is dropped, the
// rest move up, and the list shrinks by one element (further occurrences leave empty elements at the end). A
// text that is not in the list leaves it unchanged.
void RemoveFromArray(const QString& text, QStringList& list);

// "MM/dd/yyyy" whatever the locale's separators; the time is dropped.
QString FormatSQLDate(const QDate& date);
inline QString FormatSQLDate(const QDateTime& dt) {
    return FormatSQLDate(dt.date());
}

// The locale's short date format with a four-digit year (9/12/2004 where the locale's own gives 9/12/04), always
// numeric.
QString ShortDateFormat(const QLocale& locale);
// The date in the locale's short date format, with a four-digit year.
QString FormatShortDate(const QDate& date);
inline QString FormatShortDate(const QDateTime& dt) {
    return FormatShortDate(dt.date());
}

// Closes both connections, unloads the main window and ends the program.
void CloseAndEnd();

} // namespace tv
