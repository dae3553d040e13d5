// Pictures of the memorized reports as the console shows them: tab 3 with the first run's two reports, the
// memorize pop-up over the main window, and the default date range dialog, in English and in German, saved to
// the folder given. With --generate it also runs the first default report through the engine and exports the
// report window to PDF. Run it under a display (xvfb-run) and look at the pictures.
#include "support/JobGenerator.h"
#include "support/TestEnv.h"
#include "core/MemorizedReportStore.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "reports/engine/RegisterReports.h"
#include "reports/engine/kit/ReportViewer.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmGenerateReports.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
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
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool generate = args.removeAll(QStringLiteral("--generate")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: memorized_shot [--generate] OUTPUT-FOLDER\n");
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
        o.printers = 4;
        o.users = 12;
        o.groups = 5;
        o.firstDay = platform().clock->now().date().addDays(-20);
        o.days = 21;
        JobGenerator(o).fill(*MainConnection);
        seed(QStringLiteral("Last 2 Days - Printer Utilization"), {7, 11, 56, 57, 61, 99});
        seed(QStringLiteral("Last 2 Days - Who Uses Which Printers"), {3, 56, 57, 61, 99});
        DefaultDateType = 6;
        DefaultStartDaysAgo = 7;
        DefaultEndDaysAgo = 1;

        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (TranslationActive && !LoadTranslation(LanguageName))
            return 1;

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.show();
        main.activateWindow();
        settle();
        frmGenerateReports& s = Forms::get<frmGenerateReports>();
        s.SelectTab(3);
        s.lbMemorizedReports->setCurrentRow(0);
        settle();
        const QString lang = QLatin1String(language);
        main.grab().save(out + QStringLiteral("/%1-tab3.png").arg(lang));

        // The pop-up as Memorize shows it, over the main window: the whole screen.
        frmPopUpDateSettings& pop = Forms::get<frmPopUpDateSettings>();
        pop.txtMemRepName->setText(QStringLiteral("Weekly - Cost per User"));
        pop.show();
        pop.activateWindow();
        settle();
        QApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/%1-popup-screen.png").arg(lang));
        pop.grab().save(out + QStringLiteral("/%1-popup.png").arg(lang));
        const QRect m = main.frameGeometry(), p = pop.frameGeometry();
        std::printf("%s pop-up: main %d,%d %dx%d centre %d,%d; pop-up %d,%d %dx%d centre %d,%d\n", language, m.x(),
                    m.y(), m.width(), m.height(), m.center().x(), m.center().y(), p.x(), p.y(), p.width(), p.height(),
                    p.center().x(), p.center().y());
        Forms::unload(pop);

        main.mnuStartEndDate->trigger();
        settle();
        main.grab().save(out + QStringLiteral("/%1-datesettings.png").arg(lang));

        if (generate && lang == QLatin1String("English")) {
            main.mnuReports->trigger();
            settle();
            frmGenerateReports& g = Forms::get<frmGenerateReports>();
            g.SelectTab(3);
            g.lbMemorizedReports->setCurrentRow(0);
            auto* boxes = new QTimer(&app);
            QObject::connect(boxes, &QTimer::timeout, [out] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    std::printf("  message: %s\n", qPrintable(box->text()));
                    box->accept();
                } else if (auto* v = qobject_cast<ReportViewer*>(modal)) {
                    v->grab().save(out + QStringLiteral("/memorized-view.png"));
                    const bool pdf = v->exportPdf(out + QStringLiteral("/memorized-view.pdf"));
                    std::printf("  report window \"%s\", %d pages, PDF %s\n", qPrintable(v->windowTitle()),
                                v->pageCount(), pdf ? "written" : "FAILED");
                    v->reject();
                }
            });
            boxes->start(200);
            g.cmdGenerateMemReport->click();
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
