// Pictures of the report screen as the console shows it at its default size: each tab in English and in German,
// with printers, groups and jobs from the fixture generator, saved to the folder given. Run it under a display
// (xvfb-run) and look at the pictures. With --generate it then presses Generate on tabs 1 and 2 through the
// engine's own entry points and reports what the engine left behind.
#include "support/JobGenerator.h"
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/RegisterReports.h"
#include "reports/engine/kit/ReportViewer.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

int64_t count(const QString& table) {
    db::Recordset rs = MainConnection->query(QStringLiteral("select count(*) from ") + table);
    return rs.getInt64(0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool generate = args.removeAll(QStringLiteral("--generate")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: report_screen_shot [--generate] OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = args[0];
    QDir().mkpath(out);
    RegisterWindows();
    RegisterReports();
    RegisterReportScreen();

    for (const char* language : {"English", "German"}) {
        TestEnv env;
        env.checkPromptsUsed = false;
        platform().prompts = std::make_unique<QtPrompts>();
        if (!env.installDatabases())
            return 1;
        DBFolder = env.dbFolder();
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        JobGeneratorOptions o;
        o.jobs = 2000;
        o.printers = 6;
        o.users = 12;
        o.groups = 5;
        o.firstDay = platform().clock->now().date().addDays(-20);
        o.days = 21;
        JobGenerator(o).fill(*MainConnection);
        DefaultDateType = 6;
        DefaultStartDaysAgo = 7;
        DefaultEndDaysAgo = 0;

        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (TranslationActive && !LoadTranslation(LanguageName))
            return 1;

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
            const QString file = out + QStringLiteral("/%1-tab%2.png").arg(QLatin1String(language)).arg(tab);
            main.grab().save(file);
            std::printf("%s: main window %dx%d, screen %dx%d, strip %dx%d at %d,%d, page %dx%d\n", qPrintable(file),
                        main.width(), main.height(), s.width(), s.height(), s.tbsReportTypes->width(),
                        s.tbsReportTypes->height(), s.tbsReportTypes->x(), s.tbsReportTypes->y(),
                        s.fraReportTabs[tab]->width(), s.fraReportTabs[tab]->height());
        }

        if (generate && LanguageName == QLatin1String("English")) {
            // The operator's own presses; message boxes are answered as they come.
            auto* boxes = new QTimer(&app);
            QObject::connect(boxes, &QTimer::timeout, [out] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    std::printf("  message: %s\n", qPrintable(box->text()));
                    box->accept();
                } else if (auto* d = qobject_cast<QFileDialog*>(modal)) {
                    // The export's save dialog: cancelled, which writes nothing.
                    std::printf("  save dialog \"%s\" cancelled\n", qPrintable(d->windowTitle()));
                    QMetaObject::invokeMethod(d, "reject");
                } else if (auto* v = qobject_cast<ReportViewer*>(modal)) {
                    // The report as the operator sees it, and on paper.
                    v->grab().save(out + QStringLiteral("/tab2-view.png"));
                    const bool pdf = v->exportPdf(out + QStringLiteral("/tab2-view.pdf"));
                    std::printf("  report window \"%s\", %d pages, PDF %s\n", qPrintable(v->windowTitle()),
                                v->pageCount(), pdf ? "written" : "FAILED");
                    v->reject();
                }
            });
            boxes->start(200);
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
                        frmGenerateReports::Engine.groupReport ? "set" : "not set",
                        static_cast<long long>(count(QStringLiteral("TempGRTable"))));
            delete boxes;
        }

        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainConnection.reset();
    }
    return 0;
}
