#pragma once
// The save dialog of the data export and its default folder. The chosen path stays in the dialog's FileName,
// where the export reads it.
#include <QDateTime>
#include <QString>

namespace tv {

class CommonDialog;

// The folder the dialog falls back on (the user's home folder, ending in "/"), found at every ShowExportSaveDialog.
extern QString FirstDriveRoot;

// The settings key under the user root that holds "Default Save Location".
QString ExportOptionsKey();
inline const QString DefaultSaveLocationValue = QStringLiteral("Default Save Location");

// "TV5_DataExport_2004-09-12_03-07-pm" for 15:07 on 12 September 2004.
QString DefaultExportFileName(const QDateTime& now);

// Asks for the export file ("csv" or "xml"). True when a valid path was chosen; false on cancel, on No after
// an invalid path, and after an unexpected error (reported with "MSD:01").
bool ShowExportSaveDialog(CommonDialog& dialog, const QString& fileKind);
// The saved default folder, else FirstDriveRoot.
QString GetDefaultExportFolder();
// Offers to keep the chosen file's folder as the default when it is not the folder the dialog opened at.
void OfferDefaultExportFolder(const QString& initialFolder, const QString& filePath);
// The user's home folder ending in "/"; "/" when there is none.
QString GetFirstExistingDrive();
// An existing folder and a file name without any of / \ : * ? " < > |.
bool IsValidExportPath(const QString& path);

} // namespace tv
