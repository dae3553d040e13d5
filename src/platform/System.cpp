#include "platform/System.h"
#include "platform/SettingsStore.h"
#include "platform/VersionMark.h"

#include <cctype>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cups/cups.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

namespace tv {

// --- system log ---------------------------------------------------------------------------------------------

namespace {
constexpr qint64 kFallbackLimit = 1024 * 1024;
}

SyslogEventLog::SyslogEventLog(const QString& ident, QString fallbackFile, Facility facility, bool alsoToStderr,
                               QString socketPath)
    : ident_(ident.toUtf8()), fallbackFile_(std::move(fallbackFile)), socketPath_(std::move(socketPath)) {
    ::openlog(ident_.constData(), LOG_PID | (alsoToStderr ? LOG_PERROR : 0),
              facility == Facility::Daemon ? LOG_DAEMON : LOG_USER);
}

SyslogEventLog::~SyslogEventLog() {
    ::closelog();
}

void SyslogEventLog::write(EventType type, const QString& text) {
    int priority = LOG_INFO;
    const char* level = "info";
    if (type == EventType::Error) {
        priority = LOG_ERR;
        level = "error";
    } else if (type == EventType::Warning) {
        priority = LOG_WARNING;
        level = "warning";
    }
    if (fallbackFile_.isEmpty() || ::access(QFile::encodeName(socketPath_).constData(), F_OK) == 0) {
        ::syslog(priority, "%s", text.toUtf8().constData());
        return;
    }
    // No system log to take the line: the file does, one whole line per write, so two programs can share it.
    QDir().mkpath(QFileInfo(fallbackFile_).absolutePath());
    if (QFileInfo(fallbackFile_).size() > kFallbackLimit) {
        QFile::remove(fallbackFile_ + QStringLiteral(".1"));
        QFile::rename(fallbackFile_, fallbackFile_ + QStringLiteral(".1"));
    }
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toUtf8() +
                            ident_ + '[' + QByteArray::number(qint64(::getpid())) + "] " + level + ": " +
                            text.toUtf8().replace('\n', ' ') + '\n';
    const int fd =
        ::open(QFile::encodeName(fallbackFile_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

QString FallbackLogFile() {
    return FileSettingsStore::defaultUserDir() + QStringLiteral("tallyvane.log");
}

// --- printers -----------------------------------------------------------------------------------------------

bool CupsPrinterSpooler::enumPrinters(QStringList& names) {
    names.clear();
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No destinations with an error set means the server could not be asked; none without one, or with "not found"
    // (a scheduler that has no queues says "No destinations added."), is an empty list.
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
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
