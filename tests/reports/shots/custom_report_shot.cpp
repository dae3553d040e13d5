// Runs the multiple-printer report as the report screen will: a generated database (groups, printers, users and
// a few days of jobs), the choices of the tab, GenerateCustomReport with the console's windows. Each report is
// shown in the report window, a picture of the window is saved, it is exported to PDF through the window, and
// the window is closed, as an operator would. Portrait with every box ticked, landscape with only the group
// totals, in English and in German. Run it under a display (xvfb-run) and look at the pictures and the PDFs.
//   custom_report_shot OUTPUT-FOLDER
#include "support/Fakes.h"
#include "support/JobGenerator.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/RegisterReports.h"
#include "reports/engine/kit/ReportViewer.h"
#include "windows/Forms.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

QString g_out;
QString g_name;

// The report window is looked at, exported and closed once it is on the screen.
void showAndKeep(ReportViewer& v) {
    QTimer::singleShot(800, &v, [&v] {
        const QString png = g_out + QLatin1Char('/') + g_name + QStringLiteral(".png");
        const QString pdf = g_out + QLatin1Char('/') + g_name + QStringLiteral(".pdf");
        v.grab().save(png);
        const bool exported = v.exportPdf(pdf);
        std::printf("%s: window %dx%d \"%s\", %d pages; %s %s\n", qPrintable(g_name), v.width(), v.height(),
                    qPrintable(v.windowTitle()), v.pageCount(), qPrintable(pdf), exported ? "written" : "FAILED");
        v.reject();
    });
    v.exec();
}

ReportChoices onlyGroupTotals(ReportChoices ch) {
    ch.cbUserTotals = ch.cbPrinterTotals = ch.cbCost = ch.cbDocName = ch.cbDate = ch.cbTime = ch.cbPgsPrinted =
        ch.cbUserName = false;
    ch.cbGroupTotals = ch.cbPageTotals = ch.cbCostTotals = true;
    ch.optLandscape = true;
    return ch;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: custom_report_shot OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(folder + QStringLiteral("machine/"), folder + QStringLiteral("user/"));
    p->clock = std::make_unique<RealClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterReports();
    SetShowReportFunction(showAndKeep);

    DBFolder = folder;
    const QString plog = folder + QStringLiteral("plog.mdb");
    JobGenerator::createDatabase(plog);
    GeneratedJobs data;
    {
        JobGeneratorOptions o;
        o.seed = 7;
        o.jobs = 18;
        o.printers = 2;
        o.users = 4;
        o.groups = 2;
        o.days = 3;
        o.firstDay = QDate(2026, 3, 2);
        o.secondGroupShare = 0.3;
        const std::unique_ptr<db::Connection> c = JobGenerator::open(plog);
        data = JobGenerator(o).fill(*c);
    }
    MainConnection = JobGenerator::open(plog);

    for (const char* language : {"English", "German"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;
        QLocale::setDefault(LanguageName == QLatin1String("German") ? QLocale(QLocale::German, QLocale::Germany)
                                                                    : QLocale(QLocale::English, QLocale::UnitedStates));
        ReportChoices ch = EverythingTicked(data);
        ch.cbUserTotals = ch.cbPrinterTotals = ch.cbGroupTotals = ch.cbCostTotals = ch.cbPageTotals = ch.cbCost =
            ch.cbDocName = ch.cbDate = ch.cbTime = ch.cbPgsPrinted = ch.cbUserName = true;
        ch.PricingSelection = 0;
        struct Run {
            const char* name;
            ReportChoices choices;
        } runs[] = {{"portrait-all", ch}, {"landscape-group-totals", onlyGroupTotals(ch)}};
        for (Run& r : runs) {
            g_name = QStringLiteral("%1-%2").arg(QLatin1String(language), QLatin1String(r.name));
            // The report screen's frame: the waiting window with message 242.
            frmWaiting& w = Forms::get<frmWaiting>();
            w.lblInfo->setText(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")));
            w.show();
            GenerateCustomReport(CustomReportView, r.choices);
            Forms::unload<frmWaiting>();
        }
    }
    MainConnection.reset();
    return 0;
}
