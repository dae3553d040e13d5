#pragma once
// The multiple-printer report's design: a page header with the title; per group, per printer of the group and
// per user on that printer a heading and a total line; one line per job; the page number at the foot. Its data
// is one ordered query of the priced work table, read into a tree of three levels (group, printer, user).
#include "reports/engine/ReportRun.h"
#include "reports/kit/DataReport.h"
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportDesign.h"
#include "reports/kit/ReportStream.h"

#include <QString>

namespace tv {

// The design as drawn: 13 bands and 41 controls in twips, captions in English.
ReportDesign drCustomDelfDesign();

// The text of the report's command (TTPrinters_Grouping): the jobs of TempCRTable1 with the number of their
// (group, printer, user) in TempCRTable2, in that number's order and by time within it.
QString CustomReportQuery();
// The same rows in parts, for reading them as pages are drawn (ReportStream.h).
ReportStreamQuery CustomReportStreamQuery();
// The tree the query is read into: groups (rsLast), printers (rsPrinterGroups) and users (rsUniqueIDGrouping)
// with their page and cost sums, and the fields the design's job line shows.
ReportDataSpec CustomReportDataSpec(const ReportDesign& design);

// The report object's initialisation: the window's caption and the labels in the language in use.
void drCustomDelf_Initialize(DataReport& report);
// Its termination: the main window enabled, the data connection closed (a failure passed over) and the data
// environment released. The main connection is not touched.
DataReport::Terminate drCustomDelf_Terminate(const ReportUi& ui);

} // namespace tv
