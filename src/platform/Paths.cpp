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
    if (!QFile::copy(templatePath, target))
        return false;
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                      QFile::ReadOther);
    return true;
}

} // namespace tv
