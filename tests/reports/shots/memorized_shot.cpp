// Pictures of the memorized reports as the console shows them: tab 3 with the first run's two reports, the
// memorize pop-up over the main window, and the default date range dialog, in English and in German, saved to
// the folder given. With --generate it also runs the first default report through the engine and exports the
// report window to PDF. Run it under a display (xvfb-run) and look at the pictures.
#include "support/ShotSupport.h"
#include "core/MemorizedReportStore.h"
#include "core/PublicDec.h"
#include "reports/engine/kit/ReportViewer.h"
#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmGenerateReports.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "startup/frmMainMenu.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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
    ShotProgram shot(argc, argv, "memorized_shot [--generate] OUTPUT-FOLDER");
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
