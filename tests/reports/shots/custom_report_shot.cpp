// Runs the multiple-printer report as the report screen will: a generated database (groups, printers, users and
// a few days of jobs), the choices of the tab, GenerateCustomReport with the console's windows. Each report is
// shown in the report window, a picture of the window is saved, it is exported to PDF through the window, and
// the window is closed, as an operator would. Portrait with every box ticked, landscape with only the group
// totals, in English and in German; the first printer is stored with a trailing blank in PrintCost and in its jobs. Run
// it under a display (xvfb-run) and look at the pictures and the PDFs.
//   custom_report_shot OUTPUT-FOLDER
#include "support/ShotSupport.h"
#include "reports/screen/ConsoleReports.h"
#include "core/PublicDec.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/screen/RegisterReports.h"
#include "reports/viewer/ReportViewer.h"
#include "windows/Forms.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

ReportRequest onlyGroupTotals(ReportRequest r) {
    r.columns = {};
    r.totals = {};
    r.totals.group = r.totals.pages = r.totals.cost = true;
    r.landscape = true;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "custom_report_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();
    installPlatform(shot.basePlatform(std::make_unique<RealClock>()));
    RegisterWindows();
    RegisterReports();

    // The report window is looked at, exported and closed once it is on the screen.
    QString name;
    SetShowReportFunction([&](ReportViewer& v) {
        QTimer::singleShot(800, &v, [&] {
            shot.saveReport(v, name);
            v.reject();
        });
        v.exec();
    });

    DBFolder = folder;
    const QString plog = folder + QStringLiteral("plog.mdb");
    JobGeneratorOptions o = ShotProgram::smallSite();
    o.secondGroupShare = 0.3;
    const GeneratedJobs data = ShotProgram::generateSite(plog, o);
    MainConnection = JobGenerator::open(plog);
    // The first printer stored with a trailing blank as another program may store it, in PrintCost and in its
    // jobs; the report finds them by the name as stored.
    const QString printer = data.printers.first(), stored = printer + QStringLiteral(" ");
    db::Command(*MainConnection, QStringLiteral("UPDATE PrintCost SET PrinterName = ? WHERE PrinterName = ?"))
        .bind(0, stored)
        .bind(1, printer)
        .execute();
    db::Command blanks(*MainConnection, QStringLiteral("UPDATE PrintJobs SET PrinterUsed = ? WHERE PrinterUsed = ?"));
    blanks.bind(0, stored).bind(1, printer).execute();
    std::printf("printer \"%s\": its %lld jobs stored as \"%s\"\n", qPrintable(printer),
                static_cast<long long>(blanks.rowsAffected()), qPrintable(stored));

    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language, true))
            return ShotProgram::kFailedExit;
        ReportRequest ch = EverythingTicked(data);
        ch.printers.replace(ch.printers.indexOf(printer), stored); // by its name as stored, as the list gives it
        TickEveryColumnAndTotal(ch);
        ch.pricingSelection = 0;
        struct Run {
            const char* name;
            ReportRequest choices;
        } runs[] = {{"portrait-all", ch}, {"landscape-group-totals", onlyGroupTotals(ch)}};
        for (Run& r : runs) {
            name = QStringLiteral("%1-%2").arg(language, QLatin1String(r.name));
            ShotProgram::showReportWaiting();
            GenerateCustomReport(CustomReportView, r.choices);
            Forms::unload<frmWaiting>();
        }
    }
    return shot.finish();
}
