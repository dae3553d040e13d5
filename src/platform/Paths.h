#pragma once
// Where the console keeps things: its settings key, the form of the database folder, the registration key of a
// service, and the file operations that every user of the database folder shares.
#include <QString>

namespace tv {

// The product's settings key, under both roots of the settings store.
inline const QString kSettingsKey = QStringLiteral("Software\\Tallyvane\\Settings");

// The key under the machine root that holds a service's registration (its `Application` and `Arguments`).
QString ServiceParametersKey(const QString& serviceName);

// The database folder as the code keeps it: "" (no folder) stays "", any other path ends in "/", so a file's
// path is the folder followed by its name.
QString DatabaseFolder(const QString& path);

// The name when the folder holds a file of that name as the file system finds it (case counts where it counts
// for the file system, so what is found is what opens); "" when there is none (or no folder).
QString FileNameInFolder(const QString& folder, const QString& name);
// Whether the folder holds a file of that name, found as above.
bool FolderHoldsFile(const QString& folder, const QString& name);

// Copies a database template to a new file target, made as any new file is (0666 less the umask), whatever the
// template's permissions. False when it could not be copied; an existing target is never overwritten, and a
// copy that fails half-way is removed.
bool CopyDatabaseTemplate(const QString& templatePath, const QString& target);

} // namespace tv
