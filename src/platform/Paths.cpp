#include "platform/Paths.h"

#include <QDir>
#include <QFile>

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
    // An empty folder would be the working directory's.
    const QDir d(folder);
    if (folder.isEmpty() || !d.exists())
        return QString();
    for (const QString& e : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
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
