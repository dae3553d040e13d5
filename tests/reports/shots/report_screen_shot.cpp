// Pictures of the report screen as the console shows it at its default size: each tab in English and in German,
// with printers, groups and jobs from the fixture generator, saved to the folder given. Run it under a display
// (xvfb-run) and look at the pictures; the last two show tab 2 after 12/20/2026, then 6-7-2025, was typed into its
// start date and Tab pressed; then, in the language's locale, tab 2's pickers tried at their edges
// (ShotProgram::tryDateBoxes). With --generate it then presses Generate on tabs 1 and 2 through the engine's own entry
// points and reports what the engine left behind.
#include "support/ShotSupport.h"
#include "core/PublicDec.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmMainMenu.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

void settle() {
    ShotProgram::processEvents(5);
}

int64_t count(const QString& table) {
    db::Recordset rs = MainConnection->query(QStringLiteral("select count(*) from ") + table);
    return rs.getInt64(0);
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "report_screen_shot [--generate] OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const bool generate = shot.option(QStringLiteral("--generate"));
    return shot.reportScreenRounds(6, 0, [&](const QString& language) {
        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.show();
        main.activateWindow();
        settle();
        frmGenerateReports& s = Forms::get<frmGenerateReports>();
        s.GroupItems(0).setChecked(0, true);
        s.GroupItems(1).setChecked(1, true);
        s.cmdSelectAllPrinters->click();
        for (int tab = 1; tab <= 3; ++tab) {
            s.SelectTab(tab);
            settle();
            const QString file = shot.save(main, QStringLiteral("%1-tab%2").arg(language).arg(tab));
            std::printf("%s: main window %dx%d, screen %dx%d, strip %dx%d at %d,%d, page %dx%d\n", qPrintable(file),
                        main.width(), main.height(), s.width(), s.height(), s.tbsReportTypes->width(),
                        s.tbsReportTypes->height(), s.tbsReportTypes->x(), s.tbsReportTypes->y(),
                        s.fraReportTabs[tab]->width(), s.fraReportTabs[tab]->height());
        }

        // A date typed into tab 2's start picker after a click on its month, then Tab: the start shows the date
        // typed, the end (earlier) has followed it, and the focus is on the end picker.
        s.SelectTab(2);
        settle();
        DateBox* start = s.dtpStartDate[1];
        auto* edit = start->findChild<QLineEdit*>();
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        QTest::keyClicks(start, QStringLiteral("12/20/2026"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        const auto tell = [&](const QString& file) {
            std::printf("%s: start %s, end %s, focus on %s\n", qPrintable(file),
                        qPrintable(start->date().toString(Qt::ISODate)),
                        qPrintable(s.dtpEndDate[1]->date().toString(Qt::ISODate)),
                        QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                    : "nothing");
        };
        tell(shot.save(main, language + QStringLiteral("-typed-date")));
        // The same with dashes and a year before the one shown: the start keeps the year typed, the end stays.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        QTest::keyClicks(start, QStringLiteral("6-7-2025"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        tell(shot.save(main, language + QStringLiteral("-typed-date-dashes")));

        // In the language's locale (German: day first), the screen opened again from the menu: tab 2's pickers
        // tried at their edges.
        {
            const QLocale saved;
            ShotProgram::useLanguage(language, true);
            Forms::unload<frmGenerateReports>();
            main.mnuReports->trigger();
            settle();
            frmGenerateReports& again = Forms::get<frmGenerateReports>();
            again.SelectTab(2);
            settle();
            QTimer* boxes = shot.answerBoxesWithDefault();
            shot.tryDateBoxes(main, again.dtpStartDate[1], again.dtpEndDate[1], language + QStringLiteral("-tab2"));
            delete boxes;
            QLocale::setDefault(saved);
        }

        if (generate && LanguageName == QLatin1String("English")) {
            // The operator's own presses; message boxes are answered as they come.
            QTimer* boxes = shot.answerReportWindows(QStringLiteral("tab2-view"));
            s.SelectTab(2);
            s.cmdGenerateCustomReports->click();
            std::printf("tab 2 view: TempCRTable1 %lld rows, SelectedGroups %lld rows\n",
                        static_cast<long long>(count(QStringLiteral("TempCRTable1"))),
                        static_cast<long long>(count(QStringLiteral("SelectedGroups"))));
            s.optGenType[1]->setChecked(true);
            s.cmdGenerateCustomReports->click();
            std::printf("tab 2 CSV: export entry %s; TempCRTable1 %lld rows\n",
                        CustomReportOutput.exportFile ? "set" : "not set",
                        static_cast<long long>(count(QStringLiteral("TempCRTable1"))));
            s.optGenType[0]->setChecked(true);
            s.SelectTab(1);
            s.cmdGenGroupReport->click();
            std::printf("tab 1: group report entry %s; TempGRTable %lld rows\n",
                        ReportScreenEngine().groupReport ? "set" : "not set",
                        static_cast<long long>(count(QStringLiteral("TempGRTable"))));
            delete boxes;
        }
    });
}
