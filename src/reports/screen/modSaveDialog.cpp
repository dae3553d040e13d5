/*
 * Runs the save dialog of the data export until it yields a usable path, the user gives up or an
 * error ends it. The starting folder comes from the settings store, with the home folder as the
 * fallback that each run looks up afresh. After a valid choice the user may make its folder the
 * new default, which the next run then opens at. Folder strings carry a final "/" throughout,
 * since they are compared as plain text.
 */
#include "reports/screen/modSaveDialog.h"

#include "core/HandleError.h"
#include "core/Translator.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "windows/CommonDialog.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

QString FirstDriveRoot;

// Keeps everything up to and including the last backslash, so "A\B\C" becomes "A\B\Options". With
// no backslash lastIndexOf gives -1 and the result is plain "Options".
QString ExportOptionsKey() {
    // The product's key with its last part replaced.
    return kSettingsKey.left(kSettingsKey.lastIndexOf(QLatin1Char('\\')) + 1) + QStringLiteral("Options");
}

QString DefaultExportFileName(const QDateTime& now) {
    const QTime t = now.time();
    // Hours 0 and 12 both leave remainder 0 and must read 12: 00:05 gives "12-05-am", 12:05 gives
    // "12-05-pm", and 15:07 gives "03-07-pm".
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("TV5_DataExport_%1_%2-%3-%4")
        .arg(now.date().toString(QStringLiteral("yyyy-MM-dd")))
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

bool ShowExportSaveDialog(CommonDialog& dialog, const QString& fileKind) {
    try {
        // Has to come before GetDefaultExportFolder, which returns this value when no folder is
        // saved.
        FirstDriveRoot = GetFirstExistingDrive();
        // Makes a cancelled dialog arrive as a db::Error numbered cdlCancel. The handler below
        // lets that one pass without a report and returns false.
        dialog.CancelError = true;
        dialog.FileName = DefaultExportFileName(clock().now());
        if (fileKind == QLatin1String("csv")) {
            dialog.Filter = QStringLiteral("Comma Separated Values (*.csv)|*.csv");
            dialog.DefaultExt = QStringLiteral("csv");
        } else if (fileKind == QLatin1String("xml")) {
            dialog.Filter = QStringLiteral("Extensible Markup Language (*.xml)|*.xml");
            dialog.DefaultExt = QStringLiteral("xml");
        }
        dialog.DialogTitle = Translate(402, QStringLiteral("Tallyvane Data Export"));
        dialog.InitDir = GetDefaultExportFolder();
        for (;;) {
            dialog.ShowSave();
            if (IsValidExportPath(dialog.FileName))
                break;
            const Answer again = prompts().message(
                Translate(397, QStringLiteral("Either the directory does not exist or the file name has invalid "
                                              "characters in it.")) +
                    QStringLiteral("\r\n\r\n") + Translate(398, QStringLiteral("Would you like to try to save again?")),
                Buttons::YesNo, Icon::None, Translate(399, QStringLiteral("Invalid Path or Name")));
            if (again != Answer::Yes)
                return false;
            // A retry starts over at the fallback folder with an empty name. InitDir is also what
            // the offer after the loop compares with, so from here on the comparison is against
            // FirstDriveRoot.
            dialog.InitDir = FirstDriveRoot;
            dialog.FileName = QString();
        }
        OfferDefaultExportFolder(dialog.InitDir, dialog.FileName);
        return true;
    } catch (const db::Error& e) {
        if (e.number != cdlCancel)
            HandleError(QStringLiteral("MSD:01"), e);
    } catch (const std::exception& e) {
        HandleError(QStringLiteral("MSD:01"), errInfo(e));
    }
    return false;
}

QString GetDefaultExportFolder() {
    RegValue v;
    // A failed read, a value of another type and an empty text all lead to the fallback.
    if (settingsStore().queryValue(RegRoot::CurrentUser, ExportOptionsKey(), DefaultSaveLocationValue, v) == REG_OK &&
        v.type == RegType::String && !v.text.isEmpty()) {
        // Saved with its final "/"; one typed into the settings file without it still names the folder.
        return v.text.endsWith(QLatin1Char('/')) ? v.text : v.text + QLatin1Char('/');
    }
    return FirstDriveRoot;
}

void OfferDefaultExportFolder(const QString& initialFolder, const QString& filePath) {
    // The final "/" is kept so that the text can equal the initial folder: "/home/a/x.csv" gives
    // "/home/a/".
    const QString chosen = filePath.left(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Folder names are case-sensitive here: only the very same folder is no change.
    if (chosen == initialFolder)
        return;
    const Answer keep = prompts().message(
        Translate(400, QStringLiteral("Would you like to change Tallyvane's default Data Export location to: ")) +
            QStringLiteral("\r\n\r\n") + chosen,
        Buttons::YesNo, Icon::None, Translate(401, QStringLiteral("Change Default Data Export Location")));
    if (keep != Answer::Yes)
        return;
    RegValue v;
    v.type = RegType::String;
    v.text = chosen;
    // A failed save is reported but not passed back, so the export still goes ahead with the
    // chosen path.
    const long rc = settingsStore().setValue(RegRoot::CurrentUser, ExportOptionsKey(), DefaultSaveLocationValue, v);
    if (rc != REG_OK)
        HandleError(QStringLiteral("MSD:03"),
                    ErrInfo{int32_t(rc), QStringLiteral("The default export folder could not be saved."), 0});
}

QString GetFirstExistingDrive() {
    const QString home = QDir::homePath();
    if (home.isEmpty() || !QFileInfo(home).isDir())
        return QStringLiteral("/");
    return home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
}

bool IsValidExportPath(const QString& path) {
    const qsizetype p = path.lastIndexOf(QLatin1Char('/'));
    // Refuses a path without a slash and one that ends in it: in "/tmp/" the last slash is at 4,
    // which is also size - 1, so no file name is left.
    if (p < 0 || p >= path.size() - 1)
        return false;
    const QString name = path.mid(p + 1);
    const QString folder = path.left(p + 1);
    // Only the folder has to exist; whether the file does is not checked here.
    if (!QFileInfo(folder).isDir())
        return false;
    // Refused although Linux allows most of them: the files travel to other systems.
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name)
        if (refused.contains(c))
            return false;
    return true;
}

} // namespace tv
