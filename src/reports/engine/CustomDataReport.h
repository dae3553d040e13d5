#pragma once
// The view of the multiple-printer report: after the jobs have been gathered, priced and written back, the
// numbered (group, printer, user) rows are built, the report's data connection is opened, the design takes the
// operator's columns, title and orientation, and the report is shown; or the no-data message. Then the work
// tables are emptied (ClearCustomReportTables, the end the export shares).
#include "reports/engine/CustomReportGathering.h"

namespace tv {

// Numbers each (group, printer, user) of TempCRTable1 in that order into TempCRTable2: those the write-back noted
// when given, else read from TempCRTable1 in short chunks. Throws on a failure.
void NumberCustomReportRows(db::Connection& c, const CustomReportCombinations* known = nullptr);

// The view path of GenerateCustomReport, from the tag "FGR:22.250" to its end; set as CustomReportOutput.view.
void ShowCustomDataReport(CustomReportRun& run);

// The ending of a run without rows, the view's and the export's: the waiting window goes, message 238 says there
// was no data, and the main window is enabled and given the focus.
void SayThereWasNoData(const ReportUi& ui);

} // namespace tv
