// Stores the print records of an event log as jobs in plog.mdb's per-printer tables.
//
//   pushjobs [--db-folder DIR] [--machine NAME] [--whole] --file LOG.evt
//   pushjobs [--db-folder DIR] [--machine NAME] [--whole] --server [HOST[:PORT]]
//
// --file reads a saved event-log file; --server reads a print server's completed jobs ("" or no HOST: this
// machine). Without --whole a server's reading goes on from where the last one stopped (LastTimeWritten).
// A printer whose table would be one of the console's own, or named like a memorized report's ("mmr..."), is
// refused: its jobs are counted apart from those of printers the printer list does not know.
// DIR defaults to the console's database folder (DBPath of the machine settings); NAME to this machine's name.
// Exits 1 when anything was reported (a log that cannot be opened, a damaged one, a database error), so a
// script does not take a failed collection for a finished one; the counts are printed either way.
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "database/PushDatatoSQL.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <cstdio>
#include <cstdlib>

using namespace tv;

namespace {

// The collector reports only problems.
int gReported = 0;

class ConsolePrompts : public NoDialogPrompts {
public:
    Answer message(const QString& text, Buttons, Icon, const QString& title) override {
        ++gReported;
        std::fprintf(stderr, "%s: %s\n", qPrintable(title),
                     qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        return Answer::Ok;
    }
};

class ExitProgramEnd : public ProgramEnd {
public:
    void end(int code) override { std::exit(code == 0 ? 1 : code); }
};

int usage() {
    std::fprintf(stderr, "usage: pushjobs [--db-folder DIR] [--machine NAME] [--whole] (--file LOG.evt | --server "
                         "[HOST[:PORT]])\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder, machine, source;
    bool live = false, whole = false, sourceGiven = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--db-folder"))
            folder = value();
        else if (a == QLatin1String("--machine"))
            machine = value();
        else if (a == QLatin1String("--whole"))
            whole = true;
        else if (a == QLatin1String("--file")) {
            source = value();
            sourceGiven = !source.isEmpty();
        } else if (a == QLatin1String("--server")) {
            live = sourceGiven = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                source = args[++i];
        } else
            return usage();
    }
    if (!sourceGiven)
        return usage();

    auto p = std::make_unique<Platform>();
    p->programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    p->settings = std::make_unique<FileSettingsStore>(FileSettingsStore::defaultMachineDir(),
                                                      FileSettingsStore::defaultUserDir());
    p->clock = std::make_unique<RealClock>();
    p->prompts = std::make_unique<ConsolePrompts>();
    p->programEnd = std::make_unique<ExitProgramEnd>();
    p->eventLog = std::make_unique<SyslogEventLog>(QStringLiteral("Tallyvane"), FallbackLogFile());
    installPlatform(std::move(p));

    if (folder.isEmpty()) {
        RegValue v;
        if (settingsStore().queryValue(RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DBPath"), v) == 0)
            folder = v.text;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "pushjobs: no database folder (give --db-folder)\n");
        return 2;
    }
    folder = DatabaseFolder(folder);
    if (machine.isEmpty())
        machine = QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0);

    db::Connection plog;
    try {
        plog.open(folder + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "pushjobs: %s\n", qPrintable(e.description));
        return 1;
    }
    MachineName = machine;
    PushDatatoSQL::Settings settings{MachineKey(), false};
    try {
        db::Command c(plog, QStringLiteral("Select BPPASwitch from StartUp where MName = ?"));
        c.bind(0, MachineKey());
        db::Recordset rs = c.query();
        settings.approximatePages = !rs.eof() && !rs.isNull(0) && rs.getDouble(0) == 1;
    } catch (const db::Error&) {
        // No settings row here: a job without a page count counts as one page.
    }
    PushDatatoSQL collector(plog, settings);
    collector.PipeDatatoSQL(live, source, whole);
    const auto& n = collector.counts();
    std::printf("records read %lld, jobs stored %lld, already stored %lld, printers not known %lld, printers "
                "refused %lld\n",
                (long long)n.read, (long long)n.stored, (long long)n.duplicates, (long long)n.skipped,
                (long long)n.refused);
    return gReported > 0 || UnhandledErrorCount > 0 ? 1 : 0;
}
