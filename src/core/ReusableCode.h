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

// Waits until two counts of the table's rows half a second apart agree (an empty table returns at once).
// Gives up after 60 seconds, reports it, and returns false.
bool WaitForStableCount(const QString& table, db::Connection& connection);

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
