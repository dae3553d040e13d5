// Pictures of the first-start welcome, for looking at them under a display (xvfb-run): the whole screen after the
// report screen's welcome set-up with jobs recorded (frmPopUpWelcome) and without (frmPopUpUnWelcome), each pop-up
// on its own, and the instruction pop-up filled by a caller, in the languages given (English and German when none
// is), and the whole screen again after a flag of the pop-up switched the language. Saves the pictures to the folder
// given and prints where each window stands.
#include "support/JobGenerator.h"
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "reports/screen/RegisterReports.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/StartupHooks.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpInstr.h"
#include "startup/frmPopUpWelcome.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QScreen>
#include <cstdio>

using namespace tv;

namespace {

QString g_out;

void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

void save(const QPixmap& p, const QString& name) {
    const QString file = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    p.save(file);
    std::printf("%s: %dx%d\n", qPrintable(file), p.width(), p.height());
}

void where(const char* what, const QWidget& w) {
    std::printf("  %s at %d,%d px (%d,%d twips), frame %dx%d\n", what, w.x(), w.y(), pixelsToTwips(w.x()),
                pixelsToTwips(w.y()), w.frameGeometry().width(), w.frameGeometry().height());
}

void unloadAll() {
    const auto forms = Forms::loadedForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        (*it)->widget()->hide();
        Forms::unload(**it);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The console with its report screen, then the start-up's welcome.
bool welcome(const QString& language, bool withJobs) {
    TestEnv env;
    env.checkPromptsUsed = false;
    platform().prompts = std::make_unique<QtPrompts>();
    if (!env.installDatabases())
        return false;
    DBFolder = env.dbFolder();
    MachineName = QStringLiteral("PRINTSRV");
    env.openMainConnection();
    if (withJobs) {
        JobGeneratorOptions o;
        o.jobs = 500;
        o.printers = 4;
        o.users = 8;
        o.groups = 3;
        o.firstDay = platform().clock->now().date().addDays(-20);
        o.days = 21;
        JobGenerator(o).fill(*MainConnection);
    }
    MainConnection->execute(
        QStringLiteral("Insert or ignore into CustomGroups (GroupName) values ('<Special> Everyone')"));
    LanguageName = language;
    TranslationActive = language != QLatin1String("English");
    if (TranslationActive && !LoadTranslation(language))
        return false;

    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.show();
    main.activateWindow();
    settle();
    Forms::get<frmGenerateReports>();
    settle();
    InitialWelcomeSetupHook();
    settle();
    const QString kind = withJobs ? QStringLiteral("welcome") : QStringLiteral("unwelcome");
    save(QGuiApplication::primaryScreen()->grabWindow(0),
         language + QLatin1Char('-') + kind + QStringLiteral("-screen"));
    where("main window", main);
    WelcomePopUp& popUp = withJobs ? static_cast<WelcomePopUp&>(Forms::get<frmPopUpWelcome>())
                                   : static_cast<WelcomePopUp&>(Forms::get<frmPopUpUnWelcome>());
    where("pop-up", popUp);
    save(popUp.grab(), language + QLatin1Char('-') + kind);
    save(Forms::get<frmGenerateReports>().grab(), language + QLatin1Char('-') + kind + QStringLiteral("-reports"));
    // A flag of the pop-up switches the windows on the screen at once: to German, or from German back to English.
    const bool toGerman = language != QLatin1String("German");
    popUp.imgFlags_Click(toGerman ? 2 : 0);
    settle();
    save(QGuiApplication::primaryScreen()->grabWindow(0),
         language + QLatin1Char('-') + kind +
             (toGerman ? QStringLiteral("-flag-German") : QStringLiteral("-flag-English")));
    unloadAll();
    MainConnection.reset();
    return true;
}

// The instruction pop-up as a screen fills it: two of four steps done.
void instructions(const QString& language) {
    TestEnv env;
    env.checkPromptsUsed = false;
    LanguageName = language;
    TranslationActive = language != QLatin1String("English");
    if (TranslationActive)
        LoadTranslation(language);
    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.show();
    frmPopUpInstr& p = Forms::get<frmPopUpInstr>();
    p.InitializePopUp(QStringLiteral("Printer Management"), QStringLiteral("Setting up your printers"),
                      QStringLiteral("These steps give every printer its prices."),
                      QStringLiteral("We have completed the first two steps for you."), 2,
                      {QString(), QStringLiteral("The printers were retrieved from the print server."),
                       QStringLiteral("Each printer got the default price per page."),
                       QStringLiteral("Select a printer and press Edit Pricing Conditions to give it its own prices."),
                       QStringLiteral("Generate a report to see what each printer costs.")},
                      QStringLiteral("You can also merge printers && delete the ones you no longer use."),
                      QStringLiteral("Show this screen next time Printer Management is launched."),
                      QStringLiteral("Update StartUp set PMPopUp=0 where MName='PRINTSRV'"));
    p.show();
    p.move(0, 0);
    settle();
    save(p.grab(), language + QStringLiteral("-instructions"));
    p.cboxShowAgain->setChecked(true);
    unloadAll();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: welcome_shots OUTPUT-FOLDER [LANGUAGE...]\n");
        return 2;
    }
    g_out = args.takeFirst();
    QDir().mkpath(g_out);
    if (args.isEmpty())
        args = {QStringLiteral("English"), QStringLiteral("German")};
    RegisterWindows();
    RegisterReports();
    RegisterReportScreen();
    for (const QString& language : args) {
        if (!welcome(language, true) || !welcome(language, false))
            return 1;
        instructions(language);
    }
    return 0;
}
