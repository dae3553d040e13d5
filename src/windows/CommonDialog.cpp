/*
 * Shows the colour and save dialogs through prompts(), taking the settings from the object's
 * fields and putting the choice back into Color or FileName. On cancel those fields stay
 * unchanged, and the call returns false or, with CancelError set, throws db::Error with cdlCancel.
 */
#include "windows/CommonDialog.h"

#include "platform/Db.h"
#include "platform/Platform.h"
#include "windows/Forms.h"

#include <QFileInfo>
#include <QStringList>

namespace tv {

namespace {
[[noreturn]] void cancelled() {
    throw db::Error(cdlCancel, QStringLiteral("Cancel was selected."));
}
} // namespace

bool CommonDialog::ShowColor() {
    const auto chosen = prompts().color(colorToRgb((Flags & cdlCCRGBInit) ? Color : QColor(Qt::black)));
    if (!chosen || *chosen < 0) {
        if (CancelError)
            cancelled();
        return false;
    }
    Color = colorFromRgb(*chosen);
    return true;
}

bool CommonDialog::ShowSave() {
    QString start = FileName;
    // Only a relative name is placed under InitDir: "C:/out" and "a.txt" give "C:/out/a.txt",
    // while a full path is kept.
    if (!InitDir.isEmpty() && QFileInfo(FileName).isRelative())
        start = InitDir + (InitDir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + FileName;
    auto chosen = (Flags & cdlOFNOverwritePrompt)
                      ? prompts().saveFileName(DialogTitle, start, qtFilter(Filter))
                      : prompts().saveFileNameNoOverwritePrompt(DialogTitle, start, qtFilter(Filter));
    if (!chosen || chosen->isEmpty()) {
        if (CancelError)
            cancelled();
        return false;
    }
    QString name = *chosen;
    // A name typed without an extension takes the default one (a path without a
    // name stays as it is, for the caller to refuse).
    if (!DefaultExt.isEmpty() && !QFileInfo(name).fileName().isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + DefaultExt;
    FileName = name;
    return true;
}

QString CommonDialog::qtFilter(const QString& filter) {
    if (filter.isEmpty())
        return QString();
    // Descriptions and patterns alternate: "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)". A last
    // part without a partner is dropped, and a description already ending in a bracket is used as
    // it stands.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        QString desc = parts[i].trimmed();
        if (!desc.endsWith(QLatin1Char(')')))
            desc += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << desc;
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace tv
