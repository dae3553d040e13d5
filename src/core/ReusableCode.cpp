#include "core/ReusableCode.h"

#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "platform/Platform.h"

#include <QLocale>
#include <cmath>
#include <stdexcept>

namespace tv {

void Pause(float seconds) {
    if (!(seconds > 0))
        return;
    Trace t(QStringLiteral("MRC:5"));
    t.run([&] {
        Clock& c = clock();
        const qint64 start = c.elapsedMs();
        const qint64 target = std::llround(double(seconds) * 1000.0);
        // Measured on the monotonic clock, so a pause across midnight ends on time; a clock that returns early
        // is asked again for the rest.
        for (qint64 done = 0; done < target;) {
            c.pause(double(target - done) / 1000.0);
            const qint64 now = c.elapsedMs() - start;
            if (now <= done)
                break; // a clock that does not move would never end the wait
            done = now;
        }
    });
}

QString GetWindowsDir() {
    QString dir;
    Trace t(QStringLiteral("MRC:0"));
    t.run([&] {
        if (auto* s = platform().systemInfo.get())
            dir = s->windowsDir();
        while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
            dir.chop(1);
    });
    return dir;
}

void ExecuteWithRetry(db::Command& command) {
    Clock& c = clock();
    const qint64 start = c.elapsedMs();
    while (c.elapsedMs() - start < 20000) {
        try {
            command.execute();
            return;
        } catch (const db::Error& e) {
            if (e.number != db::E_NOTABLE) {
                HandleError(QStringLiteral("MRC:2"), e);
                return;
            }
        } catch (const std::exception& e) {
            HandleError(QStringLiteral("MRC:2"), errInfo(e));
            return;
        }
        // The table is not visible yet: a short wait instead of spinning, and no other handler runs meanwhile.
        c.sleep(0.1);
    }
}

bool WaitForStableCount(const QString& table, db::Connection& connection) {
    Trace t(QStringLiteral("MRC:3"));
    // A failed count is reported once and ends the wait: repeating it would only repeat the report.
    return t.run([&] {
        db::Command cmd(connection, QStringLiteral("Select count(*) from ") + db::quoteIdentifier(table));
        auto count = [&] {
            db::Recordset rs = cmd.query();
            return rs.getInt64(0);
        };
        if (count() == 0)
            return;
        Clock& c = clock();
        const qint64 start = c.elapsedMs();
        for (;;) {
            const int64_t a = count();
            Pause(0.5f);
            const int64_t b = count();
            if (a == b)
                return;
            if (c.elapsedMs() - start >= 60000)
                throw std::runtime_error(QStringLiteral("The number of rows in %1 was still changing after 60 seconds.")
                                             .arg(table)
                                             .toStdString());
        }
    });
}

void RemoveFromArray(const QString& text, QStringList& list) {
    const qsizetype n = list.size() - 1;
    if (n < 1 || !list.mid(1).contains(text))
        return;
    QStringList out(n);
    qsizetype k = 1;
    for (qsizetype i = 1; i <= n; ++i)
        if (list[i] != text)
            out[k++] = list[i];
    list = std::move(out);
}

QString FormatSQLDate(const QDate& date) {
    return QString::asprintf("%02d/%02d/%04d", date.month(), date.day(), date.year());
}

QString ShortDateFormat(const QLocale& locale) {
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // A short date is numeric. The C locale (no LANG set) spells the month ("d MMM yyyy"), which is too wide for the
    // report columns and would be cut at its blanks; it gets the English default instead.
    if (f.contains(QStringLiteral("MMM")))
        f = QStringLiteral("M/d/yyyy");
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == QLatin1Char('y')) {
            qsizetype n = 0;
            while (i + n < f.size() && f[i + n] == QLatin1Char('y'))
                ++n;
            out += QStringLiteral("yyyy");
            i += n;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString FormatShortDate(const QDate& date) {
    const QLocale locale;
    return locale.toString(date, ShortDateFormat(locale));
}

void CloseAndEnd() {
    for (auto* conn : {&StatConnection, &MainConnection}) {
        if (*conn && (*conn)->isOpen())
            (*conn)->close();
        conn->reset();
    }
    if (UnloadMainWindowHook)
        UnloadMainWindowHook();
    if (auto* end = platform().programEnd.get())
        end->end(0);
}

} // namespace tv
