// Runs the three group reports as the console does (GenerateGroupReport) on a generated site: several groups,
// printers and users, about three pages of full detail for the busiest printer. Each report window is saved as
// a picture and exported to PDF in the folder given, in English and in German, the full detail also in
// landscape (other languages when named after the folder). Run it under a display (xvfb-run) and look at the pictures
// and the PDF pages. "seed=N" and "jobs=N" after the folder generate another site; a page whose body ends with a
// group heading is named, to find the page foot to look at.
#include "support/FakeServiceManager.h"
#include "support/ShotSupport.h"
#include "reports/screen/ConsoleReports.h"
#include "reports/screen/ReportChoices.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "reports/engine/GroupReports.h"
#include "reports/viewer/ReportViewer.h"

#include <cstdio>
#include <optional>

using namespace tv;

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "group_report_shot OUTPUT-FOLDER [LANGUAGE...]");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();

    auto p = shot.basePlatform();
    p->services = std::make_unique<FakeServiceManager>();
    installPlatform(std::move(p));
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;

    JobGeneratorOptions o{.seed = 21,
                          .jobs = 100,
                          .printers = 3,
                          .users = 8,
                          .groups = 4,
                          .firstDay = QDate(2026, 3, 2),
                          .days = 7,
                          .secondGroupShare = 0.25,
                          .quotedNames = true};
    if (const std::optional<QString> seed = shot.takeSetting(QStringLiteral("seed")))
        o.seed = seed->toUInt();
    if (const std::optional<QString> jobs = shot.takeSetting(QStringLiteral("jobs")))
        o.jobs = jobs->toInt();
    const GeneratedJobs data = ShotProgram::generateSite(folder + QStringLiteral("plog.mdb"), o);
    ShotProgram::copyTemplate("tstat.mdb", folder + QStringLiteral("stat.mdb"));
    DBFolder = folder;
    OpenDatabase();

    // The printer with the most jobs, stored with a trailing blank as another program may store it: in PrintCost
    // and in every other job of it; the report lists the jobs under either name.
    QString printer;
    {
        db::Recordset rs = MainConnection->query(
            QStringLiteral("SELECT PrinterUsed, COUNT(*) FROM PrintJobs GROUP BY PrinterUsed ORDER BY 2 DESC"));
        printer = rs.getText(0);
        const int64_t jobs = rs.getInt64(1);
        rs.close();
        const QString stored = printer + QStringLiteral(" ");
        db::Command(*MainConnection, QStringLiteral("UPDATE PrintCost SET PrinterName = ? WHERE PrinterName = ?"))
            .bind(0, stored)
            .bind(1, printer)
            .execute();
        db::Command blanks(
            *MainConnection,
            QStringLiteral("UPDATE PrintJobs SET PrinterUsed = ? WHERE PrinterUsed = ? AND rowid % 2 = 0"));
        blanks.bind(0, stored).bind(1, printer).execute();
        std::printf("printer \"%s\": %lld jobs, %lld of them stored as \"%s\"\n", qPrintable(printer),
                    static_cast<long long>(jobs), static_cast<long long>(blanks.rowsAffected()), qPrintable(stored));
        printer = stored;
    }

    QString name;
    SetShowReportFunction([&](ReportViewer& v) {
        v.show();
        ShotProgram::processEvents(10);
        shot.saveReport(v, name);
        const ReportLayout& l = v.layout();
        for (int page = 1; page < l.pageCount(); ++page) {
            const ReportBand* last = nullptr;
            for (const ReportPlacement& pl : l.page(page))
                if (l.design().bands[pl.band].Kind != BandKind::PageFooter)
                    last = &l.design().bands[pl.band];
            if (last && last->Kind == BandKind::GroupHeader)
                std::printf("  page %d ends with the heading %s\n", page, qPrintable(last->Name));
        }
        v.close();
    });

    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;
        const char* kinds[] = {"full", "members", "groups"};
        for (int kind = 0; kind < 4; ++kind) {
            ReportChoices ch;
            ch.tbsReportTypes = 1;
            ch.cbPrinterSelection = printer; // the combo box item's name as stored
            for (const QString& g : data.groups)
                ch.lvGroups[0].push_back({g, g, g != QLatin1String("<Special> Everyone")});
            ch.dtpStartDate[0] = data.firstStamp;
            ch.dtpEndDate[0] = data.lastStamp;
            ch.optGroupReportType[size_t(kind % 3)] = true;
            ch.optLandscape = kind == 3;
            name = QStringLiteral("%1-%2%3").arg(language, QLatin1String(kinds[kind % 3]),
                                                 kind == 3 ? QStringLiteral("-landscape") : QString());
            GenerateGroupReport(GroupReportRequest(ch));
        }
    }
    return shot.finish();
}
