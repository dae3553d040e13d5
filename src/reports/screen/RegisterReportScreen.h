#pragma once
#include "reports/screen/ReportRequests.h"

namespace tv {

// Registers the report screen: the screen that "Generate Reports" opens, the start-up's choice of "None" as its
// additional information, the start-up's welcome, and the engine calls behind its Generate buttons (the engine's
// own; a test hands in calls of its own). main and the tests call it.
void RegisterReportScreen(ReportEngineCalls engine = DefaultReportEngineCalls());

// The engine calls the report screen was registered with (the engine's own until then).
const ReportEngineCalls& ReportScreenEngine();

} // namespace tv
