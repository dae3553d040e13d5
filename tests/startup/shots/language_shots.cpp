// Pictures of windows whose texts name a button, in each language given (English and German when none is): the
// merge pop-up over the printer screen, the database location screen, the report screen's tabs and the welcome
// pop-up, at the main window's designed size. Each round starts in English with the group screen's pick-list
// pop-up kept loaded, as the group screen leaves it, and changes the language through the language window, as an
// operator does.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/language_shots OUTPUT-FOLDER [LANGUAGE...]
#include "support/ShotSupport.h"
#include "support/TestEnv.h"
#include "support/TestRows.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "database/screen/RegisterDatabase.h"
#include "groups/screen/Groups.h"
#include "windows/frmAddCheckedGroup.h"
#include "printers/screen/RegisterPrinters.h"
#include "printers/screen/frmPrinterManagement.h"
#include "reports/screen/RegisterReports.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmLanguages.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpWelcome.h"
#include "windows/Windows.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cstdio>

using namespace tv;

namespace {

const QStringList kLanguages = {"English", "Spanish", "German", "French", "Italian", "Portuguese"};

void addPrinter(const QString& name) {
    WriteCondition(*MainConnection, name, 1);
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "language_shots OUTPUT-FOLDER [LANGUAGE...]");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    RegisterWindows();
    RegisterGroups();
    RegisterReports();
    RegisterReportScreen();
    RegisterDatabase();
    RegisterPrinters();
    for (const QString& language : shot.languages()) {
        if (!kLanguages.contains(language))
            return ShotProgram::kUsageExit;
        TestEnv env;
        env.checkPromptsUsed = false;
        env.prompts().failOnUnexpected = false;
        if (!env.installDatabases())
            return ShotProgram::kFailedExit;
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
        OpenDatabase();
        for (const char* p : {"Laser 2", "Plotter", "Reception"})
            addPrinter(QLatin1String(p));
        if (!ShotProgram::useLanguage(QStringLiteral("English")))
            return ShotProgram::kFailedExit;
        TranslationActive = false;

        // The pick list loaded in English over the main window, then the language chosen in the language window.
        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.move(20, 20);
        main.show();
        ShotProgram::settle(200);
        Forms::get<frmAddCheckedGroup>();
        main.mnuLanguage->trigger();
        Forms::get<frmLanguages>().optLanguage[size_t(kLanguages.indexOf(language))]->click();
        ShotProgram::settle(200);
        shot.saveAndTell(main, language + QStringLiteral("-languages"));

        // The merge pop-up as Merge shows it.
        main.mnuPrinterManagement->trigger();
        ShotProgram::settle(300);
        frmPrinterManagement& printers = Forms::get<frmPrinterManagement>();
        env.modals().expect<frmAddCheckedGroup>([&](frmAddCheckedGroup& f) {
            f.show();
            ShotProgram::settle(300);
            shot.saveAndTell(f, language + QStringLiteral("-merge"));
            QGuiApplication::primaryScreen()
                ->grabWindow(0)
                .copy(main.frameGeometry())
                .save(shot.file(language + QStringLiteral("-merge-screen.png")));
            std::printf("  button \"%s\", instructions \"%s\"\n", qPrintable(f.cbSubmit->text()),
                        qPrintable(f.lblInstructions->text()));
            f.cmdExitPopUp_Click();
        });
        printers.SetRow(1);
        printers.cmdMigratePrinter_Click();

        main.mnuDSAccess->trigger();
        ShotProgram::settle(300);
        shot.saveAndTell(main, language + QStringLiteral("-location"));

        // The report screen, whose texts make up most of the window part, on each of its tabs.
        main.mnuReports->trigger();
        ShotProgram::settle(300);
        for (int tab = 1; tab <= 3; ++tab) {
            Forms::get<frmGenerateReports>().SelectTab(tab);
            ShotProgram::settle(200);
            shot.saveAndTell(main, language + QStringLiteral("-reports%1").arg(tab));
        }

        frmPopUpWelcome& welcome = Forms::get<frmPopUpWelcome>();
        welcome.show();
        ShotProgram::settle(300);
        shot.saveAndTell(welcome, language + QStringLiteral("-welcome"));

        ShotProgram::closeForms();
        MainConnection.reset();
        StatConnection.reset();
        ShotProgram::useLanguage(QStringLiteral("English"));
        TranslationActive = false;
    }
    return shot.finish();
}
