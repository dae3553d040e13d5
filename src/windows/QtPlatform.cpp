#include "windows/QtPlatform.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <functional>

#include <cstdio>
#include <unistd.h>

namespace tv {

// --- modal forms ----------------------------------------------------------------------------------------------

void QtModalDriver::showModal(QObject& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->exec();
}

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

bool DesktopShell::openUrl(const QUrl& url, std::function<void()> failedLater) {
    // Started detached, the opener would count as a success even when it finds no browser; its exit status is
    // the answer. The address is one argument; no shell reads it.
    auto* p = new QProcess(QCoreApplication::instance());
    p->setProgram(opener_);
    p->setArguments({url.toString(QUrl::FullyEncoded)});
    // No pipes: a browser that the opener leaves running must not write into one that is gone.
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    bool done = false;
    bool failed = false;
    QEventLoop wait;
    QObject::connect(p, &QProcess::finished, p, [&done, &failed, &wait](int code, QProcess::ExitStatus status) {
        done = true;
        failed = status != QProcess::NormalExit || code != 0;
        wait.quit();
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [&done, &failed, &wait](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        done = true;
        failed = true;
        wait.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
    p->start();
    timer.start(waitMs_);
    // The windows keep painting; the operator's input waits, so the command cannot start twice meanwhile.
    if (!done)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // What follows the wait no longer reaches its locals.
    QObject::disconnect(p, nullptr, p, nullptr);
    if (done) {
        p->deleteLater();
        return !failed;
    }
    // Still running: a browser in front, or an opener still looking for one. Its answer comes later.
    QObject::connect(p, &QProcess::finished, p, [p, failedLater](int code, QProcess::ExitStatus status) {
        p->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && failedLater) {
            try {
                failedLater();
            } catch (...) { // catch-all: a slot Qt calls when the opener ends
                // Nothing may unwind through the event loop; the page simply stays unopened.
            }
        }
    });
    return true;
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
