#pragma once

namespace tv {

// Registers what the reports offer the layers below them: closing every open report window when the main
// window unloads or the service is asked to stop; the report window as the way a report is shown; and the view
// and the export of the multiple-printer report. main and the
// tests call it once.
void RegisterReports();

} // namespace tv
