// Shows what a multiple-printer report says when a lookup table of the job database is missing (ColorKinds, then
// PaperKinds and PaperSources together), and when the rows of a shown report have gone from the database before
// its page is painted (the report window, then the box over it), in English and in German, with the console's
// message boxes; saves a picture of every box. Run it under a display (xvfb-run) and look at the pictures.
//   report_failure_shot OUTPUT-FOLDER
#include "support/ShotSupport.h"
#include "reports/screen/ConsoleReports.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/screen/RegisterReports.h"
#include "reports/viewer/ReportViewer.h"
#include "windows/Forms.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QMessageBox>
#include <cstdio>

using namespace tv;

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "report_failure_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();
    installPlatform(shot.basePlatform());
    RegisterWindows();
    RegisterReports();

    DBFolder = folder;
    const QString plog = folder + QStringLiteral("plog.mdb");
    const GeneratedJobs data = ShotProgram::generateSite(plog, ShotProgram::smallSite());
    MainConnection = JobGenerator::open(plog);

    QString name;
    shot.watchMessageBoxes([&](QMessageBox& box) {
        shot.saveAndTell(box, name);
        std::printf("  %s\n", qPrintable(box.text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        box.accept();
    });

    const struct {
        const char* picture;
        QStringList dropped;
    } cases[] = {{"missing-colorkinds", {QStringLiteral("ColorKinds")}},
                 {"missing-two", {QStringLiteral("PaperKinds"), QStringLiteral("PaperSources")}}};
    for (const QString& L : shot.languages()) {
        if (!ShotProgram::useLanguage(L, true))
            return ShotProgram::kFailedExit;
        for (const auto& k : cases) {
            name = L + QLatin1Char('-') + QString::fromLatin1(k.picture);
            MainConnection->execute(QStringLiteral("SAVEPOINT shot"));
            for (const QString& t : k.dropped)
                MainConnection->execute(QStringLiteral("DROP TABLE ") + t);
            ShotProgram::showReportWaiting();
            GenerateCustomReport(CustomReportView, EverythingTicked(data));
            Forms::unload<frmWaiting>();
            MainConnection->execute(QStringLiteral("ROLLBACK TO shot"));
            MainConnection->execute(QStringLiteral("RELEASE shot"));
        }

        // The work tables emptied behind the open window, as a second console's report would: page 1 cannot be read.
        name = L + QStringLiteral("-unreadable-page");
        const ShowReportFunction saved = SetShowReportFunction([&](ReportViewer& v) {
            MainConnection->execute(QStringLiteral("DELETE FROM TempCRTable1"));
            v.show();
            ShotProgram::processEvents(10);
            v.grab(); // the page painted as on the screen, which tells of the failure once it is done
            ShotProgram::settle(1500);
            shot.saveAndTell(v, name + QStringLiteral("-window"));
            v.close();
        });
        ReportRequest jobs = EverythingTicked(data);
        TickEveryColumnAndTotal(jobs);
        ShotProgram::showReportWaiting();
        GenerateCustomReport(CustomReportView, jobs);
        Forms::unload<frmWaiting>();
        SetShowReportFunction(saved);
    }
    return shot.finish();
}
