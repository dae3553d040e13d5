// spoolward: the monitoring service. The service manager starts it detached; it runs until SIGTERM and logs
// what it does to the system log.
#include "Monitor.h"

#include <QStringList>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include "platform/VersionMark.h"

TV_STAMP_VERSION();

namespace {

// The handler's one link to the monitor. A volatile sig_atomic_t is a type a signal handler may
// write while the main program reads it; the stop lambda given to Monitor in main does the
// reading.
volatile std::sig_atomic_t g_stop = 0;

// Sets the flag and does nothing else, because logging, allocating or closing files is not allowed
// inside a signal handler. The stop itself happens when the monitor next asks the lambda.
void onSignal(int) {
    g_stop = 1;
}

const char kUsage[] =
    "usage: spoolward --db-folder DIR [options]\n"
    "  --db-folder DIR       the folder of plog.mdb and stat.mdb\n"
    "  --machine NAME        the server's name in the Services table (default: this host's short name)\n"
    "  --printers-file FILE  printer names, one a line, in place of the print spooler (no jobs are then\n"
    "                        recorded)\n"
    "  --ready-file FILE     written with the pid once the service is up\n"
    "  --poll SECONDS        time between two looks at the Services row (default 1)\n"
    "  --start-delay SECONDS time spent initializing and again starting (default 1)\n"
    "  --ack-delay SECONDS   time before a stop request, or a start request while the databases are\n"
    "                        released, is answered (default 0)\n"
    "  --retry-delay SECONDS time before a failed compression is tried again (default 60)\n"
    "  --jobs-every SECONDS  time between two readings of the print server's finished jobs (default 10)\n"
    "  --silent              never answer stop or start requests\n";

QString hostShortName() {
    char buf[256] = {};
    // One byte less than the buffer is offered, so the zero at the end survives even when a long
    // name is cut off.
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return QStringLiteral("localhost");
    QString name = QString::fromLocal8Bit(buf);
    const int dot = name.indexOf(QLatin1Char('.'));
    // "alpha.lan" gives "alpha" (dot is 5). A name without a dot (-1) or with one in front (0) is
    // kept whole, so that cutting cannot leave an empty name.
    return dot > 0 ? name.left(dot) : name;
}

int usageError(const char* what, const QString& arg) {
    std::fprintf(stderr, "spoolward: %s: %s\n%s", what, qPrintable(arg), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using tv::monitor::Monitor;
    tv::monitor::Options o;
    o.machine = hostShortName();
    const QStringList args = [&] {
        QStringList l;
        for (int i = 1; i < argc; ++i)
            l << QString::fromLocal8Bit(argv[i]);
        return l;
    }();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--silent")) {
            o.silent = true;
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Past this point each option takes a value. An unknown word standing last also ends here,
        // hence the wording that covers both cases.
        if (i + 1 >= args.size())
            return usageError("missing value or unknown option", a);
        // The next argument is taken as it stands, even when it looks like an option: "--machine
        // --silent" names the machine "--silent" and leaves silent off.
        const QString v = args[++i];
        // Refuses text that is no number and values below 0 or above 86400 (one day), and then
        // leaves out at its default. 0 passes, so the two intervals that must not be zero, --poll
        // and --jobs-every, test for that themselves after the call.
        auto seconds = [&](double& out) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok || d < 0 || d > 86400)
                return false;
            out = d;
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--db-folder"))
            o.dbFolder = v;
        else if (a == QLatin1String("--machine"))
            o.machine = v;
        else if (a == QLatin1String("--printers-file"))
            o.printersFile = v;
        else if (a == QLatin1String("--ready-file"))
            o.readyFile = v;
        else if (a == QLatin1String("--poll"))
            ok = seconds(o.poll) && o.poll > 0;
        else if (a == QLatin1String("--start-delay"))
            ok = seconds(o.startDelay);
        else if (a == QLatin1String("--ack-delay"))
            ok = seconds(o.ackDelay);
        else if (a == QLatin1String("--retry-delay"))
            ok = seconds(o.retryDelay);
        else if (a == QLatin1String("--jobs-every"))
            ok = seconds(o.jobInterval) && o.jobInterval > 0;
        else
            return usageError("unknown option", a);
        if (!ok)
            return usageError("not a number of seconds", a + QLatin1Char(' ') + v);
    }
    if (o.machine.trimmed().isEmpty())
        return usageError("empty machine name", o.machine);

    // The braces zero sa_flags, so SA_RESTART is off: a sleep or blocking wait that a signal hits
    // returns early with EINTR instead of running to its end, and the stop flag can be seen
    // sooner.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);
    // Writing to a connection the other side has closed then fails with EPIPE, where the default
    // action would end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The system log, or the console's fallback file where the machine has none.
    tv::SyslogEventLog systemLog(QStringLiteral("spoolward"), tv::FallbackLogFile(),
                                 tv::SyslogEventLog::Facility::Daemon, ::isatty(2));
    // Holds systemLog by reference, so systemLog has to be declared before the monitor and outlive
    // it. A level that is neither Error nor Warning is written as Information.
    auto log = [&systemLog](Monitor::Level level, const QString& text) {
        systemLog.write(level == Monitor::Level::Error     ? tv::EventType::Error
                        : level == Monitor::Level::Warning ? tv::EventType::Warning
                                                           : tv::EventType::Information,
                        text);
    };

    // The print server the environment names (CUPS_SERVER, else this machine's scheduler). A printers file
    // stands in for the whole print server: nothing is then read from one.
    tv::CupsServer server;
    std::unique_ptr<tv::PrinterSpooler> spooler;
    if (!o.printersFile.isEmpty())
        spooler = std::make_unique<tv::monitor::FilePrinterSpooler>(o.printersFile);
    else
        spooler = std::make_unique<tv::monitor::CupsQueueSpooler>(server);

    // The monitor is declared last and so destroyed first, while the spooler, server and log it
    // was given still exist. With a printers file the server pointer is null, which is how the
    // monitor is told that there are no jobs to read.
    Monitor m(
        o, *spooler, log, [] { return g_stop != 0; }, o.printersFile.isEmpty() ? &server : nullptr);
    return m.run();
}
