#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tv {

QString ServiceParametersKey(const QString& serviceName) {
    return QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + serviceName + QStringLiteral("\\Parameters");
}

QString DatabaseFolder(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString FileNameInFolder(const QString& folder, const QString& name) {
    // An empty folder would be the working directory's. The file system decides about case, as it does for the
    // open that follows: a name it does not find here would not open either.
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    return QFileInfo(DatabaseFolder(folder) + name).isFile() ? name : QString();
}

bool FolderHoldsFile(const QString& folder, const QString& name) {
    return !FileNameInFolder(folder, name).isEmpty();
}

bool CopyDatabaseTemplate(const QString& templatePath, const QString& target) {
    QFile from(templatePath);
    if (!from.open(QIODevice::ReadOnly))
        return false;
    // A new file takes the umask as every other file of the user does (a copy would take the template's mode).
    // Sharing the files with the service's account is the administrator's choice: a group and its umask.
    QFile to(target);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const qint64 n = from.read(buffer, sizeof buffer);
        if (n < 0 || (n > 0 && to.write(buffer, n) != n)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    ok = to.flush() && ok;
    to.close();
    if (!ok || to.error() != QFileDevice::NoError) {
        // Half a database would open as a broken one.
        to.remove();
        return false;
    }
    return true;
}

} // namespace tv
