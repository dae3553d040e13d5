/*
 * Runs a CUPS scheduler of its own inside one folder and drives it with the command line tools and
 * with IPP requests. start() writes the backends and the configuration, launches cupsd and waits
 * until it answers; the calls that add queues, print or subscribe need that first. The child
 * processes get their environment from environment(), which points them at this scheduler instead
 * of the machine's. Failures are told by the return value, with the reason in why where there is
 * one.
 */
#include "support/PrivateCups.h"
#include "platform/CupsTransport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cups/cups.h>
#include <unistd.h>

namespace tv {

namespace {

// False if the file cannot be opened, a write falls short or the permissions cannot be set. Empty
// permissions mean that the file keeps those it was created with.
bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions perms = {}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return perms == QFile::Permissions() || f.setPermissions(perms);
}

// Reports N pages for each copy (argument 4), as a printer's backend does on its error channel; "totalN" reports
// the printer's page total for the job instead, as CUPS's ipp backend does for a printer that counts impressions.
const char kPageBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct pagetest "Unknown" "Test pages"'; exit 0; fi
n=${DEVICE_URI##*:}; n=${n#/}; [ -n "$n" ] || n=1
if [ -n "$6" ]; then cat "$6" >/dev/null; else cat >/dev/null; fi
case $n in total*) echo "PAGE: total ${n#total}" >&2; exit 0;; esac
i=1; while [ $i -le $n ]; do echo "PAGE: $i ${4:-1}" >&2; i=$((i+1)); done
exit 0
)";

// Takes the job and succeeds without a PAGE line. It still reads the data to its end, from the
// file in argument 6 or from standard input, so that the sender does not hit a closed pipe.
// Without arguments it lists itself as a device, as CUPS expects of a backend.
const char kNoCountBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct nocount "Unknown" "No page count"'; exit 0; fi
if [ -n "$6" ]; then cat "$6" >/dev/null; else cat >/dev/null; fi
exit 0
)";

// The sbin folders are tried second because an ordinary user's PATH often leaves them out, and
// cupsd and lpadmin usually live there. Empty when the program is in neither place.
QString findProgram(const QString& name) {
    QString p = QStandardPaths::findExecutable(name);
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return p;
}

} // namespace

// The folder must end with a slash, since names are appended directly: "/tmp/x/" gives
// "/tmp/x/conf". Nothing is started yet.
PrivateCups::PrivateCups(QString folder) : folder_(std::move(folder)) {}

PrivateCups::~PrivateCups() {
    stop();
}

// CUPS_SERVER is what sends lp, lpadmin and lpstat to this scheduler. LD_PRELOAD is dropped so
// that a library preloaded into the test is not loaded into the children.
QProcessEnvironment PrivateCups::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server());
    env.remove(QStringLiteral("LD_PRELOAD"));
    return env;
}

// Both output channels are merged, so output holds either the answer or the tool's complaint,
// trimmed; waitIdle relies on the trimming. A non-zero exit gives false but keeps the text. The
// limits are 5 seconds to start and 10 to finish, after which the program is killed.
bool PrivateCups::run(const QString& program, const QStringList& args, const QByteArray& input, QString& output) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(findProgram(program), args);
    if (!p.waitForStarted(5000)) {
        output = program + QStringLiteral(" could not be started");
        return false;
    }
    p.write(input);
    // lp reads the document from standard input until it ends, so it would wait for more data if
    // the channel stayed open.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        output = program + QStringLiteral(" did not finish");
        return false;
    }
    output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Also serves a second start in the same folder: existing folders are accepted, the files are
// written anew and the spool and state are kept.
bool PrivateCups::start(QString& why) {
    const QString cupsd = findProgram(QStringLiteral("cupsd"));
    if (cupsd.isEmpty()) {
        why = QStringLiteral("cupsd is not installed");
        return false;
    }
    for (const char* tool : {"lp", "lpadmin", "lpstat"})
        if (findProgram(QString::fromLatin1(tool)).isEmpty()) {
            why = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return false;
        }
    QDir dir;
    for (const char* sub : {"conf", "spool/tmp", "cache", "state", "log", "bin/backend"})
        dir.mkpath(folder_ + QLatin1String(sub));
    // The scheduler's helper programs, with the test's backends in place of the machine's.
    const QString lib = QStringLiteral("/usr/lib/cups");
    // On a second start the links exist already and QFile::link fails, which changes nothing, so
    // the result is not looked at.
    for (const QString& entry : QDir(lib).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry != QLatin1String("backend"))
            QFile::link(lib + QLatin1Char('/') + entry, folder_ + QStringLiteral("bin/") + entry);
    // A backend only its owner may run is run as that owner (root when the test is root).
    const QFile::Permissions exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!writeFile(folder_ + QStringLiteral("bin/backend/pagetest"), kPageBackend, exec) ||
        !writeFile(folder_ + QStringLiteral("bin/backend/nocount"), kNoCountBackend, exec)) {
        why = QStringLiteral("the test backends could not be written");
        return false;
    }
    const QByteArray f = folder_.toUtf8();
    QByteArray files = "ServerRoot " + f + "conf\nRequestRoot " + f + "spool\nTempDir " + f + "spool/tmp\nCacheDir " +
                       f + "cache\nStateDir " + f + "state\nServerBin " + f + "bin\nAccessLog " + f +
                       "log/access_log\nErrorLog " + f + "log/error_log\nPageLog " + f + "log/page_log\n";
    if (::getuid() == 0)
        files += "SystemGroup root\n";
    // MaxJobs 0 lifts the limit on the number of jobs, and PreserveJobHistory keeps finished jobs
    // known to the scheduler.
    const QByteArray conf = "Listen " + server().toUtf8() +
                            "\nLogLevel info\nBrowsing No\nWebInterface No\nMaxJobs 0\nPreserveJobHistory Yes\n"
                            // What a kill loses is what changed in the last 2 seconds, not 30.
                            "DirtyCleanInterval 2\n"
                            "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
    if (!writeFile(folder_ + QStringLiteral("conf/cups-files.conf"), files) ||
        !writeFile(folder_ + QStringLiteral("conf/cupsd.conf"), conf)) {
        why = QStringLiteral("the scheduler's configuration could not be written");
        return false;
    }
    cupsd_.setProcessEnvironment(environment());
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground, so cupsd_ is the scheduler itself. Its state and
    // process id are needed by the loop below, stop() and killAndStart().
    cupsd_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), folder_ + QStringLiteral("conf/cupsd.conf"),
                         QStringLiteral("-s"), folder_ + QStringLiteral("conf/cups-files.conf")});
    if (!cupsd_.waitForStarted(5000)) {
        why = QStringLiteral("cupsd could not be started");
        return false;
    }
    QElapsedTimer t;
    t.start();
    QString out;
    while (t.elapsed() < 8000) {
        // A scheduler that rejects its configuration is reported at once, with the last 400 bytes
        // of its error log, instead of after the full 8 seconds.
        if (cupsd_.state() != QProcess::Running) {
            QFile log(folder_ + QStringLiteral("log/error_log"));
            log.open(QIODevice::ReadOnly);
            why = QStringLiteral("cupsd ended at once: ") + QString::fromLocal8Bit(cupsd_.readAll()).trimmed() +
                  QLatin1Char(' ') + QString::fromLocal8Bit(log.readAll().right(400));
            return false;
        }
        // The socket file can exist before requests are answered, so lpstat has to confirm it as
        // well.
        if (QFileInfo::exists(server()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, {}, out) &&
            out.contains(QLatin1String("is running")))
            return true;
        QThread::msleep(50);
    }
    why = QStringLiteral("cupsd did not answer within 8 seconds");
    stop();
    return false;
}

// Asks cupsd to end and gives it 5 seconds to save its state before killing it. Calling it again,
// or before start(), does nothing.
void PrivateCups::stop() {
    if (cupsd_.state() == QProcess::NotRunning)
        return;
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(5000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(3000);
    }
}

// SIGKILL leaves no time to save, so the new scheduler finds just what had reached the disk.
bool PrivateCups::killAndStart(QString& why) {
    if (cupsd_.state() == QProcess::NotRunning) {
        why = QStringLiteral("cupsd is not running");
        return false;
    }
    ::kill(pid_t(cupsd_.processId()), SIGKILL);
    // QProcess must see the end first, because it refuses to start while its state is still
    // running.
    cupsd_.waitForFinished(5000);
    // A killed process leaves its socket file behind. Without the removal, start() would take the
    // old file for the new scheduler's.
    QFile::remove(server());
    return start(why);
}

// After -p the option -E enables the queue and lets it accept jobs; before it, the meaning would
// be encryption. The raw model passes the data on unfiltered. The device "pagetest:/3" makes the
// backend report three pages.
bool PrivateCups::addQueue(const QString& name, const QString& deviceUri, QString& why) {
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri, QStringLiteral("-m"),
                QStringLiteral("raw")},
               {}, why);
}

// Returns the job's number, or 0 with lp's output in why.
int PrivateCups::print(const QString& queue, const QByteArray& data, const QString& user, const QStringList& options,
                       QString& why) {
    QStringList args = {QStringLiteral("-d"), queue, QStringLiteral("-U"), user};
    args += options;
    QString out;
    if (!run(QStringLiteral("lp"), args, data, out)) {
        why = out;
        return 0;
    }
    // The greedy \S+ runs to the last hyphen before the number, so "request id is Front-2-17"
    // gives 17 even though the queue name has a hyphen and a digit.
    static const QRegularExpression id(QStringLiteral("request id is \\S+-(\\d+)"));
    const QRegularExpressionMatch m = id.match(out);
    if (!m.hasMatch()) {
        why = out;
        return 0;
    }
    ++printed_;
    return m.captured(1).toInt();
}

// Restarts the same job under its old number, named as "queue-id", for example Front-17. It does
// not add to printed_.
bool PrivateCups::reprint(const QString& queue, int id, QString& why) {
    return run(QStringLiteral("lp"),
               {QStringLiteral("-i"), QStringLiteral("%1-%2").arg(queue).arg(id), QStringLiteral("-H"),
                QStringLiteral("restart")},
               {}, why);
}

bool PrivateCups::waitIdle(int ms) {
    QElapsedTimer t;
    t.start();
    QString out;
    while (t.elapsed() < ms) {
        // Empty output counts as idle only if lpstat succeeded, so a scheduler that does not
        // answer is not mistaken for an idle one.
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-o")}, {}, out) && out.isEmpty())
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool PrivateCups::cancelSubscription(int id, QString& why) {
    CupsTransport t(server(), CupsLimits());
    CupsExchange x;
    ipp_t* r = ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddInteger(r, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
    ipp_t* answer = t.ask(r, x);
    why = x.error;
    ippDelete(answer);
    return answer != nullptr;
}

// Returns the number of the new subscription, or 0 if there was no answer or it carried no number.
int PrivateCups::subscribe(const QByteArray& userData, bool jobEvents, QString& why) {
    CupsTransport t(server(), CupsLimits());
    CupsExchange x;
    ipp_t* r = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // From here the attributes belong to the subscription group, so the operation attributes have
    // to be complete before it.
    ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    ippAddString(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr,
                 jobEvents ? "job-completed" : "printer-state-changed");
    // A lease of 0 never runs out, so the subscription lasts until cancelSubscription() ends it.
    ippAddInteger(r, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 0);
    ippAddOctetString(r, IPP_TAG_SUBSCRIPTION, "notify-user-data", userData.constData(), int(userData.size()));
    ipp_t* answer = t.ask(r, x);
    why = x.error;
    int id = 0;
    if (answer)
        if (ipp_attribute_t* a = ippFindAttribute(answer, "notify-subscription-id", IPP_TAG_INTEGER))
            id = ippGetInteger(a, 0);
    ippDelete(answer);
    return id;
}

// One entry per line of the log; empty too when the file cannot be opened.
QStringList PrivateCups::pageLog() const {
    QFile log(folder_ + QStringLiteral("log/page_log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace tv
