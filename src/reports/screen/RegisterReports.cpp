/*
 * Fills the hooks through which other layers close report windows, show a report and export one.
 */
#include "reports/screen/RegisterReports.h"

#include "core/Hooks.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/screen/ConsoleReports.h"
#include "reports/viewer/ReportViewer.h"
#include "startup/frmMainMenu.h"

namespace tv {

void RegisterReports() {
    UnloadReportWindows = UnloadAllReportViewers;
    RegisterReportViewer();
    CustomReportOutput.view = ShowCustomDataReport;
    // The main menu's dialog is looked up at each export, not at registration.
    CustomReportOutput.exportFile = [](CustomReportRun& run) {
        ExportCustomReport(run, Forms::get<frmMainMenu>().dlgSavePrint);
    };
}

} // namespace tv
