#include "reports/engine/RegisterReports.h"

#include "core/Hooks.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/kit/ReportViewer.h"

namespace tv {

void RegisterReports() {
    UnloadReportWindows = UnloadAllReportViewers;
    CustomReportOutput.view = ShowCustomDataReport;
}

} // namespace tv
