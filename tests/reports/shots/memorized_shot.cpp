// Pictures of the memorized reports as the console shows them: tab 3 with the first run's two reports, the
// memorize pop-up over the main window, the default date range dialog, and the boxes about a table of another kind
// under a report's table name, in English and in German (or the languages given), saved to the folder given. Tab 3
// is also shown after a second click on the chosen report (its range back in the pickers), and with a part of a
// picker selected by one click and typed over. With --generate it also runs the first default report through the
// engine and exports the report window to PDF. Run it under a display (xvfb-run) and look at the pictures.
#include "support/ShotSupport.h"
#include "core/MemorizedReportStore.h"
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/screen/MemorizedReports.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmGenerateReports.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "startup/frmMainMenu.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

void settle() {
    ShotProgram::processEvents(10);
}

void seed(const QString& name, const std::vector<int>& options) {
    db::Connection& c = *MainConnection;
    db::Command(c, QStringLiteral("Insert into MemorizedReports values (?, 6, 1, 0)")).bind(0, name).execute();
    MemorizedReportStore s(c, name);
    s.createTable();
    s.addReportTypeAndGroup(2, QStringLiteral("<Special> Everyone"));
    for (int code : options)
        s.addOption(code);
    for (db::Recordset rs = c.query(QStringLiteral("Select distinct PrinterName from PrintCost")); !rs.eof();
         rs.moveNext())
        s.addPrinter(rs.getText(0));
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "memorized_shot [--generate] OUTPUT-FOLDER [LANGUAGE...]");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const bool generate = shot.option(QStringLiteral("--generate"));
    return shot.reportScreenRounds(4, 1, [&](const QString& lang) {
        seed(QStringLiteral("Last 2 Days - Printer Utilization"), {7, 11, 56, 57, 61, 99});
        seed(QStringLiteral("Last 2 Days - Who Uses Which Printers"), {3, 56, 57, 61, 99});

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.show();
        main.activateWindow();
        settle();
        frmGenerateReports& s = Forms::get<frmGenerateReports>();
        s.SelectTab(3);
        s.lbMemorizedReports->setCurrentRow(0);
        settle();
        shot.save(main, lang + QStringLiteral("-tab3"));

        // The pickers moved away, then the same report clicked again: its range comes back.
        s.dtpStartDate[2]->setDate(QDate(2020, 2, 3));
        s.dtpEndDate[2]->setDate(QDate(2020, 2, 4));
        QListWidget* list = s.lbMemorizedReports;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        settle();
        shot.save(main, lang + QStringLiteral("-tab3-clickagain"));
        std::printf("%s second click: %s to %s\n", qPrintable(lang), qPrintable(s.dtpStartDate[2]->text()),
                    qPrintable(s.dtpEndDate[2]->text()));

        // One click inside the first part of the start picker selects it; a digit typed replaces it.
        auto* edit = s.dtpStartDate[2]->findChild<QLineEdit*>();
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) != 1)
            ++x;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
        settle();
        shot.save(main, lang + QStringLiteral("-picker-clicked"));
        std::printf("%s picker clicked: \"%s\" selected in \"%s\"\n", qPrintable(lang),
                    qPrintable(edit->selectedText()), qPrintable(edit->text()));
        QTest::keyClicks(s.dtpStartDate[2], QStringLiteral("2"));
        settle();
        shot.save(main, lang + QStringLiteral("-picker-typed"));
        std::printf("%s picker typed 2: \"%s\"\n", qPrintable(lang), qPrintable(edit->text()));

        // The pop-up as Memorize shows it, over the main window: the whole screen.
        frmPopUpDateSettings& pop = Forms::get<frmPopUpDateSettings>();
        pop.txtMemRepName->setText(QStringLiteral("Weekly - Cost per User"));
        pop.show();
        pop.activateWindow();
        settle();
        QApplication::primaryScreen()->grabWindow(0).save(shot.file(lang + QStringLiteral("-popup-screen.png")));
        shot.save(pop, lang + QStringLiteral("-popup"));
        const QRect m = main.frameGeometry(), p = pop.frameGeometry();
        std::printf("%s pop-up: main %d,%d %dx%d centre %d,%d; pop-up %d,%d %dx%d centre %d,%d\n", qPrintable(lang),
                    m.x(), m.y(), m.width(), m.height(), m.center().x(), m.center().y(), p.x(), p.y(), p.width(),
                    p.height(), p.center().x(), p.center().y());
        Forms::unload(pop);

        // A table of another kind under a report's table name: memorizing under that name is refused, and deleting
        // that report keeps the table. The boxes as the screen shows them.
        {
            MainConnection->execute(schema::PrinterJobTableDDL(QStringLiteral("mmrFront Desk")));
            MainConnection->execute(QStringLiteral("Insert into MemorizedReports values ('Front Desk', 6, 1, 0)"));
            s.PopulateMemorizedReports();
            int box = 0;
            QTimer* boxes = shot.watchMessageBoxes([&](QMessageBox& b) {
                shot.saveAndTell(b, lang + QStringLiteral("-other-table-%1").arg(++box));
                b.accept();
            });
            platform().prompts->message(Translate(922, MemorizedOtherTableText(922))
                                            .arg(QStringLiteral("Front Desk"), QStringLiteral("mmrFront Desk")),
                                        Buttons::Ok, Icon::Exclamation);
            s.lbMemorizedReports->setCurrentItem(
                s.lbMemorizedReports->findItems(QStringLiteral("Front Desk"), Qt::MatchExactly).value(0));
            s.cmdDeleteMemorizedReport->click();
            delete boxes;
        }

        main.mnuStartEndDate->trigger();
        settle();
        shot.save(main, lang + QStringLiteral("-datesettings"));

        if (generate && lang == QLatin1String("English")) {
            main.mnuReports->trigger();
            settle();
            frmGenerateReports& g = Forms::get<frmGenerateReports>();
            g.SelectTab(3);
            g.lbMemorizedReports->setCurrentRow(0);
            QTimer* boxes = shot.answerReportWindows(QStringLiteral("memorized-view"));
            g.cmdGenerateMemReport->click();
            delete boxes;
        }
    });
}
