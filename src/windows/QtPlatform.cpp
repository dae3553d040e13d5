#include "windows/QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace tv {

// --- ending the program -------------------------------------------------------------------------------------

void QtProgramEnd::end(int code) {
    // Ends at once, as the console's End does: no window gets to run its close handling afterwards. Open
    // databases need nothing more: an unfinished transaction is rolled back from its journal at the next open,
    // and the lock files' locks go with the process.
    std::fflush(nullptr);
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    ::_exit(code);
}

// --- shell --------------------------------------------------------------------------------------------------

bool DesktopShell::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::startProgram(const QString& program, const QStringList& args, bool hidden) {
    // The program and its arguments go to the process as they are; no shell reads them.
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (hidden) {
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    return p.startDetached();
}

} // namespace tv
