// The console's entry point: the real platform services (tests install fakes), then the start-up sequence
// and the main window's event loop.
#include "database/screen/RegisterDatabase.h"
#include "reports/screen/RegisterReports.h"
#include "reports/screen/RegisterReportScreen.h"
#include "groups/screen/Groups.h"
#include "platform/Http.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/LinuxServiceManager.h"
#include "platform/Platform.h"
#include "printers/screen/RegisterPrinters.h"
#include "startup/Startup.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QDir>
#include "platform/VersionMark.h"

TV_STAMP_VERSION();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));

    auto p = std::make_unique<tv::Platform>();
    // The program folder is the executable's: the templates, spoolward and Languages/ sit beside it.
    p->programFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    auto settings = std::make_unique<tv::FileSettingsStore>(tv::FileSettingsStore::defaultMachineDir(),
                                                            tv::FileSettingsStore::defaultUserDir());
    p->services = std::make_unique<tv::LinuxServiceManager>(*settings, tv::LinuxServiceManager::defaultRunDir());
    p->settings = std::move(settings);
    p->clock = std::make_unique<tv::RealClock>();
    p->prompts = std::make_unique<tv::QtPrompts>();
    p->programEnd = std::make_unique<tv::QtProgramEnd>();
    p->eventLog = std::make_unique<tv::SyslogEventLog>(QStringLiteral("Tallyvane"), tv::FallbackLogFile());
    p->spooler = std::make_unique<tv::CupsPrinterSpooler>();
    p->http = std::make_unique<tv::QtHttpClient>();
    p->shell = std::make_unique<tv::DesktopShell>();
    p->systemInfo = std::make_unique<tv::LinuxSystemInfo>();
    p->accounts = std::make_unique<tv::LinuxAccountDirectory>();
    p->mounts = std::make_unique<tv::LinuxMountTable>();
    tv::installPlatform(std::move(p));

    tv::RegisterWindows();
    tv::RegisterGroups();
    tv::RegisterReports();
    tv::RegisterReportScreen();
    tv::RegisterDatabase();
    tv::RegisterPrinters();

    tv::Main();
    // The program lives on in the main window; closing it ends the loop.
    return app.exec();
}
