#include "windows/QtPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>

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
    // Started detached, the opener would count as a success even when it finds no browser; its exit status is
    // the answer. The address is one argument; no shell reads it.
    auto* p = new QProcess(QCoreApplication::instance());
    p->setProgram(opener_);
    p->setArguments({url.toString(QUrl::FullyEncoded)});
    // No pipes: a browser that the opener leaves running must not write into one that is gone.
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QEventLoop wait;
    QTimer timer;
    timer.setSingleShot(true);
    bool done = false;
    QObject::connect(p, &QProcess::finished, &wait, [&] {
        done = true;
        wait.quit();
    });
    QObject::connect(p, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            done = true;
            wait.quit();
        }
    });
    QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    p->start();
    timer.start(waitMs_);
    // The windows keep painting; the operator's input waits, so the command cannot start twice meanwhile.
    if (!done)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        // Still running: it shows the page. It goes when it ends (or, with the console, only the opener goes).
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        return true;
    }
    const bool opened =
        p->error() != QProcess::FailedToStart && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    p->deleteLater();
    return opened;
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
