// Moves the database of a test folder to TARGET with jobs and settings, as the operator would on the Database
// Location screen, and ends the process at once (as a crash or a kill would) when the move passes its step K,
// counted from 1. Exit code 3: ended there; 0: the move finished before step K; 1: it showed a message.
// ROOT holds program/, settings/machine/ and settings/user/ as the test environment makes them.
#include "support/FakeServiceManager.h"
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/clsReg.h"
#include "database/LocationChange.h"
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmMigrateDatabase.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: move_crash ROOT TARGET K\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int k = std::atoi(argv[3]);

    using namespace tv;
    RegisterWindows();
    RegisterDatabase();
    TestEnv env; // the fakes; the folders are those of ROOT
    env.checkPromptsUsed = false;
    env.prompts().failOnUnexpected = false;
    platform().programFolder = root + QStringLiteral("program/");
    platform().settings = std::make_unique<FileSettingsStore>(root + QStringLiteral("settings/machine/"),
                                                              root + QStringLiteral("settings/user/"));
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    platform().services = std::move(services);
    env.spooler().printers = {QStringLiteral("Front Desk")};
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;

    clsReg reg;
    RegKey key = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Tallyvane\\Settings"), key);
    DBFolder = DatabaseFolder(reg.QueryRegStringValue(key, QStringLiteral("DBPath")));
    reg.CloseRegKey(key);
    OpenDatabase();
    Forms::get<frmMainMenu>();

    env.modals().answer<frmMigrateDatabase>([](frmMigrateDatabase& d) {
        d.cboxSettings->setChecked(true);
        d.cboxData->setChecked(true);
        d.cmdMigrate_Click();
    });
    int passed = 0;
    LocationChange::MoveStepHook = [&](const char* step) {
        if (++passed == k) {
            std::fprintf(stderr, "ended after %s\n", step);
            std::fflush(nullptr);
            QDir(env.root()).removeRecursively(); // the fakes' folder, which no destructor will remove now
            ::_exit(3);
        }
    };
    frmAccessSettings& screen = Forms::get<frmAccessSettings>();
    screen.fldAccessPath->setText(target);
    screen.cmdApply_Click();
    for (const QString& t : env.prompts().messageTexts())
        std::fprintf(stderr, "shown: %s\n", qPrintable(t));
    const int code = env.prompts().records().empty() ? 0 : 1;
    std::fflush(nullptr);
    QDir(env.root()).removeRecursively();
    // Nothing else is torn down: the process ends as the move left it.
    ::_exit(code);
}
