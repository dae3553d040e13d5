/*
 * Compares a fixed list of components with what is installed and lets the operator decide whether
 * to go on. InitRequiredFiles builds the list, GetInstalledVersion turns each entry into a version
 * text, and CheckRequiredFiles stores that text in its own copy of the list before judging it.
 * Findings collect into one text, so the operator gets a single question however many components
 * fail. Either everything fits or the operator answers Yes and the result is true, or the program
 * is asked to end and the result is false.
 */
#include "startup/RequiredFiles.h"
#include "platform/Platform.h"

#include <QFileInfo>
#include <QStringList>
#include <optional>

namespace tv {

namespace {

// These tokens are compared, not expanded: an entry marked with the libraries token is asked for
// its loaded version, and any other entry is looked up in the program folder.
const QString kProgramFolderToken = QStringLiteral("$(ProgramFolder)");
const QString kLibrariesToken = QStringLiteral("$(Libraries)");

// The first two numbers of a version, or nothing when it has fewer or they are not numbers.
std::optional<std::pair<long, long>> MajorMinor(const QString& version) {
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const long major = parts[0].toLong(&ok1);
    const long minor = parts[1].toLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    return std::make_pair(major, minor);
}

} // namespace

std::vector<RequiredFile> InitRequiredFiles() {
    // The entries are filled by position, in the order of the RequiredFile fields: name, folder,
    // minimum version, data-access flag, version function, folder flag, installed version. A field
    // added in the middle of the struct shifts the values here.
    std::vector<RequiredFile> files;
    // The monitoring service carries the console's build version.
    files.push_back(
        {QStringLiteral("spoolward"), kProgramFolderToken, QStringLiteral("5.7.0.0"), false, {}, false, {}});
    // The templates the first run copies, and the language files.
    files.push_back({QStringLiteral("tplog.mdb"), kProgramFolderToken, QString(), false, {}, false, {}});
    files.push_back({QStringLiteral("tstat.mdb"), kProgramFolderToken, QString(), false, {}, false, {}});
    // The sixth value marks this entry as a folder, so a plain file of the same name counts as
    // missing.
    files.push_back({QStringLiteral("Languages"), kProgramFolderToken, QString(), false, {}, true, {}});
    // The window toolkit, and the database library (iif() and the upsert the console's SQL uses need 3.32).
    files.push_back({QStringLiteral("libQt6Core.so.6"),
                     kLibrariesToken,
                     QStringLiteral("6.2.0"),
                     false,
                     [] { return QString::fromLatin1(qVersion()); },
                     false,
                     {}});
    // The fourth value is true for this entry alone, which is what selects the data-access
    // message. Without a systemInfo the version is empty, and the check then lists the library as
    // unknown.
    files.push_back({QStringLiteral("libsqlite3.so.0"),
                     kLibrariesToken,
                     QStringLiteral("3.32.0"),
                     true,
                     [] { return platform().systemInfo ? platform().systemInfo->dataAccessVersion() : QString(); },
                     false,
                     {}});
    return files;
}

QString GetInstalledVersion(const RequiredFile& file) {
    try {
        // A library is never reported as not found: without a version function, or with one that
        // returns nothing, the result is "", which the check treats as unreadable.
        if (file.Folder == kLibrariesToken)
            return file.LibraryVersion ? file.LibraryVersion() : QString();
        const QString path = platform().programFolder + file.FileName;
        const QFileInfo fi(path);
        if (file.IsFolder ? !fi.isDir() : !fi.isFile())
            return kFileNotFound;
        // "present" is only a filler for entries without a minimum version. The check skips those
        // before it parses any version, so the word never reaches MajorMinor.
        if (file.MinVersion.isEmpty())
            return QStringLiteral("present");
        return platform().systemInfo ? platform().systemInfo->fileVersion(path) : QString();
    } catch (const std::exception&) {
        return QString();
    }
}

bool CheckRequiredFiles() {
    return CheckRequiredFiles(InitRequiredFiles());
}

// The list is taken by value because the loop below writes InstalledVersion into it; the caller's
// entries stay unchanged.
bool CheckRequiredFiles(std::vector<RequiredFile> files) {
    for (RequiredFile& f : files)
        f.InstalledVersion = GetInstalledVersion(f);

    QString findings;
    bool problem = false, dataAccessProblem = false;
    for (const RequiredFile& f : files) {
        // This test must come before the one for an empty minimum version, otherwise a missing
        // template or language folder would be passed over.
        if (f.InstalledVersion == kFileNotFound) {
            problem = true;
            dataAccessProblem = dataAccessProblem || f.DataAccess;
            findings += QStringLiteral("\r\n") + QStringLiteral("Missing-->") + f.FileName;
            if (!f.MinVersion.isEmpty())
                findings += QStringLiteral(" (") + f.MinVersion + QStringLiteral(")");
            continue;
        }
        if (f.MinVersion.isEmpty())
            continue;
        // The numbers are compared as a pair, not as text or as a decimal. With 3.32 required, 3.9
        // is outdated because 9 is below 32, 3.40 passes, and 4.0 passes on the first number
        // alone.
        const auto required = MajorMinor(f.MinVersion);
        const auto installed = MajorMinor(f.InstalledVersion);
        // A version that cannot be read is no proof the component fits: it is listed, not passed over.
        const bool outdated = !installed || !required || installed->first < required->first ||
                              (installed->first == required->first && installed->second < required->second);
        if (!outdated)
            continue;
        problem = true;
        dataAccessProblem = dataAccessProblem || f.DataAccess;
        findings += QStringLiteral("\r\n") + QStringLiteral("Oudated Version-->") + f.FileName +
                    QStringLiteral(" Req=") + f.MinVersion + QStringLiteral(" Current=") +
                    (installed ? f.InstalledVersion : QStringLiteral("unknown"));
    }
    if (!problem)
        return true;

    QString message;
    // One data-access finding chooses this wording for the whole message; the findings of other
    // components are still listed below it.
    if (dataAccessProblem)
        message = QStringLiteral("Some of the outdated or missing files are MDAC components.") +
                  QStringLiteral("\r\n") +
                  QStringLiteral("These components are part of your operating system and should only be updated by "
                                 "running through the Tallyvane installation routine or installing MDAC separately.") +
                  QStringLiteral("\r\n") + QStringLiteral("Tallyvane 5.7 Requires MDAC 2.7 Refresh 1.") +
                  QStringLiteral("\r\n") +
                  QStringLiteral("Please either reinstall Tallyvane ensuring that nothing else is running and/or "
                                 "obtain MDAC 2.7 or higher directly from Microsoft(R)") +
                  QStringLiteral("\r\n\r\n") + QStringLiteral("Missing and/or Oudated File(s):") + findings;
    else
        message = QStringLiteral("Tallyvane has detected that your system is missing or has outdated files.") +
                  QStringLiteral("\r\n") +
                  QStringLiteral("Please reinstall Tallyvane 5.7 and ensure no other programs are running.") +
                  QStringLiteral("\r\n\r\n") + QStringLiteral("Missing and/or Oudated File(s):") + findings;

    const Answer a =
        prompts().message(message + QStringLiteral("\r\n\r\n") + QStringLiteral("Continue running Tallyvane anyway?"),
                          Buttons::YesNo, Icon::None, QStringLiteral("Missing or Outdated File(s)"));
    // Any answer other than Yes ends the program. The false result matters as well, because Main
    // must stop if control comes back from the end call.
    if (a == Answer::Yes)
        return true;
    platform().programEnd->end(0);
    return false;
}

} // namespace tv
