#include "platform/System.h"
#include "platform/VersionMark.h"

#include <cctype>

#include <QFileInfo>

#include <cups/cups.h>
#include <sqlite3.h>
#include <syslog.h>

namespace tv {

// --- system log ---------------------------------------------------------------------------------------------

SyslogEventLog::SyslogEventLog() {
    ::openlog("Tallyvane", LOG_PID, LOG_USER);
}

void SyslogEventLog::write(EventType type, const QString& text) {
    int priority = LOG_INFO;
    if (type == EventType::Error)
        priority = LOG_ERR;
    else if (type == EventType::Warning)
        priority = LOG_WARNING;
    ::syslog(priority, "%s", text.toUtf8().constData());
}

// --- printers -----------------------------------------------------------------------------------------------

bool CupsPrinterSpooler::enumPrinters(QStringList& names) {
    names.clear();
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No destinations with an error set means the server could not be asked; none without one is an empty list.
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        cupsFreeDests(n, dests);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance && *dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names << name;
    }
    cupsFreeDests(n, dests);
    return true;
}

// --- versions -----------------------------------------------------------------------------------------------

QString LinuxSystemInfo::dataAccessVersion() {
    return QString::fromLatin1(sqlite3_libversion());
}

QString LinuxSystemInfo::fileVersion(const QString& path) {
    // Only our own programs carry a version: the mark their build stamped into them.
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile() || !fi.isExecutable())
        return QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return QString();
    const uchar* data = f.map(0, f.size());
    if (!data)
        return QString();
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), f.size());
    const QByteArrayView prefix(TV_VERSION_MARK_PREFIX);
    // The prefix alone also stands in the programs that search for it; the mark is the one a number follows.
    for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1)) {
        const qsizetype from = at + prefix.size();
        qsizetype end = from;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.'))
            ++end;
        if (end > from)
            return QString::fromLatin1(bytes.sliced(from, end - from));
    }
    return QString();
}

} // namespace tv
