#pragma once
// The common dialog the main window carries (`cdlViewer`, `dlgSavePrint`): its properties are set, the dialog
// shown, and the answer read back from them, so each dialog starts where it last ended.
#include <QColor>
#include <QString>
#include <cstdint>

namespace tv {

// The error a cancelled dialog raises when CancelError is set.
constexpr int32_t cdlCancel = 32755;
// Colour dialog flag: start on Color.
constexpr int cdlCCRGBInit = 1;
// Save dialog flag: ask before an existing file is chosen (without it the dialog does not ask).
constexpr int cdlOFNOverwritePrompt = 2;

class CommonDialog {
public:
    QColor Color = Qt::black;
    int Flags = 0;
    bool CancelError = false;
    QString DialogTitle;
    QString FileName;
    QString Filter; // "Description|pattern|Description|pattern"
    QString DefaultExt;
    QString InitDir;

    // Each returns true when the operator chose; a cancel throws db::Error(cdlCancel) when CancelError is set,
    // otherwise returns false and leaves the properties as they were.
    bool ShowColor();
    bool ShowSave();

    // The filter in the form the file dialog takes ("Description (pattern);;...").
    static QString qtFilter(const QString& filter);
};

} // namespace tv
