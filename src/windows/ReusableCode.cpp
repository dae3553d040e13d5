#include "windows/ReusableCode.h"

#include "platform/Platform.h"

namespace tv {

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    Q_UNUSED(owner); // the prompts place their dialogs over the active window
    QString start = startFolder;
    if (start.size() > 1 && (start.endsWith(QLatin1Char('/')) || start.endsWith(QLatin1Char('\\'))))
        start.chop(1);
    const auto chosen = prompts().folder(title, start);
    return chosen ? *chosen : QString();
}

} // namespace tv
