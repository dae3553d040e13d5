// Shows the maintenance screen in the main window, its questions and messages, and the wait window during a
// deletion, in English and in German, and saves a picture of each to the folder given; then the screen after
// 6-7-2025 and 12-31-2025 were typed into the date boxes, each followed by Tab. Last, as an operator comes to it,
// in the language's locale (US English, German) and the main window at its own size: the screen opened from the
// menu with the mouse, a click on the first part of Delete From and 6-7-2025 typed; a click on the first part of To,
// the last day of 2025 typed in the locale's order and Tab; the question of the Delete button clicked; then the
// boxes tried at their edges (ShotProgram::tryDateBoxes). Run it under a display (xvfb-run -s "-screen 0
// 1280x1024x24", with xdotool for the display's own mouse and keys) and look at the pictures.
#include "support/DateBoxTyping.h"
#include "support/Fakes.h"
#include "support/ShotSupport.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmCompactAndDelete.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/DateBox.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>

using namespace tv;

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "maintenance_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root() + QStringLiteral("db/");
    QDir().mkpath(folder);
    ShotProgram::copyTemplate("tplog.mdb", folder + QStringLiteral("plog.mdb"));
    ShotProgram::copyTemplate("tstat.mdb", folder + QStringLiteral("stat.mdb"));

    auto clock = std::make_unique<VirtualClock>(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    VirtualClock* vclock = clock.get();
    auto p = shot.basePlatform(std::move(clock));
    p->spooler = std::make_unique<FakeSpooler>();
    p->services = ShotProgram::runningService();
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterDatabase();
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    DBFolder = folder;

    shot.answerBoxesWithDefault();

    const QLocale machineLocale;
    for (const QString& language : shot.languages()) {
        OpenDatabase();
        CreateDatabaseTables(*MainConnection, false);
        MainConnection->execute(QStringLiteral("Delete from PrintJobs"));
        for (int i = 0; i < 30; ++i)
            MainConnection->execute(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, "
                                                   "PrinterUsed, PagesPrinted) values ('%1', '2026-01-15 0%2:00:00', "
                                                   "'ann', 'Laser', 1)")
                                        .arg(i)
                                        .arg(i % 10));
        StatConnection->execute(QStringLiteral("Update Services set Compress = '2026-01-16 03:00:00', CTime = "
                                               "'1899-12-30 03:00:00', CFreq = 1, CBu = 1"));
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.resize(1024, 720);
        main.show();
        main.mnuCompactionOptions->trigger();
        ShotProgram::settle(400);
        shot.saveAndTell(main, language + QStringLiteral("-maintenance"));

        frmCompactAndDelete& f = Forms::get<frmCompactAndDelete>();
        // The wait window while the deletion runs, caught between two batches.
        f.deleteBatch = 10;
        bool caught = false;
        vclock->onProcessEvents = [&] {
            if (!caught && Forms::isLoaded<frmWaiting>() &&
                Forms::get<frmWaiting>().lblInfo->text().startsWith(QLatin1String("20"))) {
                caught = true;
                ShotProgram::settle(200);
                shot.saveAndTell(Forms::get<frmWaiting>(), language + QStringLiteral("-deleting"));
            }
        };
        f.cmdDeleteDatabases_Click();
        vclock->onProcessEvents = nullptr;

        f.txtCompressTime->setText(QStringLiteral("25:00"));
        f.txtCompressTime_Validate();
        f.txtCompressFrequency->setText(QStringLiteral("7"));
        f.cmdCompress_Click();
        ShotProgram::settle(300);
        shot.saveAndTell(main, language + QStringLiteral("-maintenance-after"));

        // Each box entered as Tab enters it, a date typed with dashes, then Tab: the boxes keep the years typed and
        // the focus has gone on to the Delete button.
        main.activateWindow();
        if (!QTest::qWaitForWindowActive(&main))
            return ShotProgram::kFailedExit;
        f.dtpDeleteFrom->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(f.dtpDeleteFrom, QStringLiteral("6-7-2025"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12-31-2025"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ShotProgram::settle(200);
        const QString typed = shot.save(main, language + QStringLiteral("-maintenance-typed-dates"));
        std::printf("%s: from %s, to %s, focus on %s\n", qPrintable(typed),
                    qPrintable(f.dtpDeleteFrom->date().toString(Qt::ISODate)),
                    qPrintable(f.dtpDeleteTo->date().toString(Qt::ISODate)),
                    QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");

        ShotProgram::closeForms();
        ShotProgram::settle(200);

        // As an operator comes to it: the locale's short dates, the main window as it opens, the menu and the
        // boxes used with the mouse and the keys.
        if (!ShotProgram::useLanguage(language, true))
            return ShotProgram::kFailedExit;
        OpenDatabase(); // closing the main window closed it
        frmMainMenu& own = Forms::get<frmMainMenu>();
        own.show();
        own.activateWindow();
        if (!QTest::qWaitForWindowActive(&own))
            return ShotProgram::kFailedExit;
        ShotProgram::settle(300);
        QMenuBar* bar = own.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(own.mnuManagement->menuAction()).center());
        ShotProgram::settle(300);
        if (!own.mnuManagement->isVisible())
            return ShotProgram::kFailedExit;
        QTest::mouseClick(own.mnuManagement, Qt::LeftButton, {},
                          own.mnuManagement->actionGeometry(own.mnuCompactionOptions).center());
        ShotProgram::settle(400);
        if (!Forms::isLoaded<frmCompactAndDelete>())
            return ShotProgram::kFailedExit;
        frmCompactAndDelete& g = Forms::get<frmCompactAndDelete>();
        const auto tell = [&](const QString& file) {
            std::printf("%s: main window %dx%d, format %s, from %s (%s), to %s (%s), focus on %s\n", qPrintable(file),
                        own.width(), own.height(), qPrintable(g.dtpDeleteFrom->displayFormat()),
                        qPrintable(g.dtpDeleteFrom->date().toString(Qt::ISODate)), qPrintable(g.dtpDeleteFrom->text()),
                        qPrintable(g.dtpDeleteTo->date().toString(Qt::ISODate)), qPrintable(g.dtpDeleteTo->text()),
                        QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                    : "nothing");
        };
        const auto clickAndType = [](DateBox* box, const QString& typed) {
            QTest::mouseClick(box->findChild<QLineEdit*>(), Qt::LeftButton, {}, PartMiddle(box, 0));
            QTest::keyClicks(QApplication::focusWidget(), typed);
        };
        clickAndType(g.dtpDeleteFrom, QStringLiteral("6-7-2025"));
        ShotProgram::settle(200);
        tell(shot.save(own, language + QStringLiteral("-maintenance-click-typed")));
        clickAndType(g.dtpDeleteTo,
                     language == QLatin1String("German") ? QStringLiteral("31-12-2025") : QStringLiteral("12-31-2025"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ShotProgram::settle(200);
        tell(shot.save(own, language + QStringLiteral("-maintenance-click-typed-range")));
        // The question names the range; it is saved as a box picture and answered with its default button.
        QTest::mouseClick(g.cmdDeleteDatabases, Qt::LeftButton);
        ShotProgram::settle(300);
        // The boxes at their edges: a short year, a drag, the calendar from the keys, a click over it.
        shot.tryDateBoxes(own, g.dtpDeleteFrom, g.dtpDeleteTo, language + QStringLiteral("-maintenance"));
        ShotProgram::closeForms();
        ShotProgram::settle(200);
        QLocale::setDefault(machineLocale);
    }
    return shot.finish();
}
