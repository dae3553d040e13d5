/*
 * Points the lower layers' hooks at the report engine, so they can close viewers and show or
 * export a report through them.
 */
#include "reports/engine/RegisterReports.h"

#include "core/Hooks.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/engine/kit/ReportViewer.h"
#include "startup/frmMainMenu.h"

namespace tv {

void RegisterReports() {
    UnloadReportWindows = UnloadAllReportViewers;
    CustomReportOutput.view = ShowCustomDataReport;
    // The main menu form is looked up at each export, not at registration.
    CustomReportOutput.exportFile = [](CustomReportRun& run) {
        ExportCustomReport(run, Forms::get<frmMainMenu>().dlgSavePrint);
    };
}

} // namespace tv
