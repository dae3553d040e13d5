#pragma once
// The report engine bound to the console: its windows, its main connection and folder, the main window's save
// dialog. The report screen calls these entries with the request it builds from its controls.
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/GroupReports.h"

namespace tv {

class CommonDialog;

// The console's windows: the waiting window's label and the main window.
ReportUi ConsoleReportUi();

// The console's group report context: its windows, MainConnection and OpenDatabase, DBFolder, the primary screen.
GroupReportContext ConsoleGroupReportContext();

// The multiple-printer report on the main connection with the console's windows.
void GenerateCustomReport(int kind, const ReportRequest& request);

// The single-printer reports, called by the report screen's first tab and for memorized reports of type 1.
void GenerateGroupReport(const ReportRequest& request);

// The export step of the multiple-printer report, after gathering: the row count, the save dialog, the file
// (kind 1 CSV, any other kind XML) and the common end.
void ExportCustomReport(CustomReportRun& run, CommonDialog& dialog);

} // namespace tv
