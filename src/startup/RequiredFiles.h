#pragma once
// The check, early in the start-up, that the components the console needs are there and recent enough: the
// files of the program folder and the libraries whose versions matter. Missing or outdated ones are listed and
// the operator chooses between going on and ending the program. Its texts are English only: it runs before the
// language is loaded.
#include <QString>
#include <functional>
#include <vector>

namespace tv {

inline const QString kFileNotFound = QStringLiteral("File Not Found");

struct RequiredFile {
    QString FileName;
    // "$(ProgramFolder)" for a file or folder of the program folder, "$(Libraries)" for a library in use.
    QString Folder;
    // Only the first two numbers count; "" asks for presence only.
    QString MinVersion;
    // The database library: its findings get the data-access message.
    bool DataAccess = false;
    // A library's version as loaded (libraries only).
    std::function<QString()> LibraryVersion;
    // A folder rather than a file.
    bool IsFolder = false;
    // Filled by the check: the version, "File Not Found", or "" when it could not be read.
    QString InstalledVersion;
};

std::vector<RequiredFile> InitRequiredFiles();
QString GetInstalledVersion(const RequiredFile& file);

// Returns true to go on; false after the operator declined and the program was ended.
bool CheckRequiredFiles();
bool CheckRequiredFiles(std::vector<RequiredFile> files);

} // namespace tv
