#pragma once

namespace tv {

// Registers what the report engine offers the layers below it: closing every open report window when the main
// window unloads or the service is asked to stop; and the view of the multiple-printer report. main and the
// tests call it once.
void RegisterReports();

} // namespace tv
