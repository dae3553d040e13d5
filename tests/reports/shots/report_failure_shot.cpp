// Shows what a multiple-printer report says when a lookup table of the job database is missing (ColorKinds, then
// PaperKinds and PaperSources together), in English and in German, with the console's message boxes over the
// waiting window; saves a picture of every box. Run it under a display (xvfb-run) and look at the pictures.
//   report_failure_shot OUTPUT-FOLDER
#include "support/ShotSupport.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/RegisterReports.h"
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
    }
    return shot.finish();
}
