// Runs the schema upgrade on the plog.mdb of a folder and ends the process at once (as a crash or a power cut
// would) after statement k of the steps to 5.4 and 5.5, counted together from 1. Exit code 3: ended there;
// 0: the upgrade finished before statement k; 1: it reported something on the way.
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "support/ScriptedPrompts.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "database/modUpgrades.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: upgrade_crash DB-FOLDER K\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const int k = std::atoi(argv[2]);

    using namespace tv;
    auto p = std::make_unique<Platform>();
    p->programFolder = folder;
    p->settings =
        std::make_unique<FileSettingsStore>(folder + QStringLiteral("machine/"), folder + QStringLiteral("user/"));
    p->clock = std::make_unique<VirtualClock>();
    auto prompts = std::make_unique<ScriptedPrompts>();
    prompts->failOnUnexpected = false;
    ScriptedPrompts* shown = prompts.get();
    p->prompts = std::move(prompts);
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
    installPlatform(std::move(p));

    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    DBFolder = folder;
    OpenDatabase();

    int counted = 0;
    UpgradeStatementHook = [&](const QString& version) {
        if ((version == QLatin1String("5.4") || version == QLatin1String("5.5")) && ++counted == k) {
            std::fflush(nullptr);
            ::_exit(3);
        }
    };
    RunDatabaseUpgrades();
    for (const QString& t : shown->messageTexts())
        std::fprintf(stderr, "shown: %s\n", qPrintable(t));
    return shown->records().empty() ? 0 : 1;
}
