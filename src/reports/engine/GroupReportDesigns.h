#pragma once
// The three group report designs, what each reads from TempGRTable into its data tree, and what their
// initialisation writes into the window caption and the labels.
#include "reports/kit/DataReport.h"
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportDesign.h"

#include <QString>

namespace tv {

// optGroupReportType's index.
enum class GroupReportKind : int { FullDetail = 0, GroupAndUserSummary = 1, GroupSummary = 2 };

// Group → user → job, with totals per user and per group.
ReportDesign drFullReportWithCost();
// One line per member of each group, with the group's total.
ReportDesign drGroupsAndUsersWithCost();
// One line per group; the headings stand in the page header.
ReportDesign drGroupSummariesWithCost();
ReportDesign GroupReportDesign(GroupReportKind kind);

// Groups that have jobs in TempGRTable.
QString GroupReportCountQuery();
// Command 7's query for the kind. The full detail reads the distinct job rows ordered by group, user and time;
// the summaries read one row per group and user with its pages and its cost (exact in ten-thousandths), so
// they never load the jobs themselves.
QString GroupReportQuery(GroupReportKind kind);
// The data tree of the kind's query: the group level (GroupInfo, key GroupSelected), the user level
// (UserGrouping, key PrintUser), each with TotalPages and TotalCost; the group's totals add up its users' lines.
ReportDataSpec GroupReportDataSpec(GroupReportKind kind);

// Where the kind's title goes: the section and the label.
struct GroupReportTitleLabel {
    QString section;
    QString control;
};
GroupReportTitleLabel TitleLabelOf(GroupReportKind kind);

// The initialisation of the three designs: the caption "Tallyvane - " and message 329, and each heading, total
// label and page label of the design in the loaded language.
void InitializeGroupReport(DataReport& report);

// Landscape for the full detail: orientation 2, the page and cost columns 4000 twips to the right, the page
// label 2000, the title, the document names and the rules 4000 wider.
void ApplyFullDetailLandscape(DataReport& report);

} // namespace tv
