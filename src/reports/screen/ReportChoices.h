#pragma once
// The report screen's controls as a plain snapshot that the screen fills when Generate is pressed (tests fill it
// by hand), and the engine's request made from it. Names follow the controls they come from.
#include "platform/Db.h"
#include "reports/engine/ReportRequest.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

namespace tv {

// An item of a list view with check boxes, in list order.
struct ReportListItem {
    QString text; // lvPrinters: the printer name as listed (without its trailing blanks)
    // lvGroups: the group's name as stored in Relation, prefix included; lvPrinters: the printer's name as stored
    // in PrintCost, blanks kept.
    QString key;
    bool checked = false;
};

struct ReportChoices {
    // Selected tab of tbsReportTypes: 1 single printer, 2 multiple printers, 3 memorized reports.
    int tbsReportTypes = 2;

    // optPricingSelection: index of the option that is set (0 All, 1 Color, 2 Paper Tray, 3 Paper Kind,
    // 4 Resolution, 5 None); 0 when none is.
    int PricingSelection = 0;

    std::vector<ReportListItem> lvPrinters;
    // lvGroups(0) on the single-printer tab, lvGroups(1) on the multiple-printer tab.
    std::array<std::vector<ReportListItem>, 2> lvGroups;

    // Date pickers by tab: index 0 tab 1, 1 tab 2, 2 tab 3.
    std::array<QDateTime, 3> dtpStartDate, dtpEndDate;

    // Check boxes of the multiple-printer tab (ticked or not).
    bool cbUserTotals = false, cbPrinterTotals = false, cbGroupTotals = false, cbCostTotals = false,
         cbPageTotals = false, cbCost = false, cbDocName = false, cbDate = false, cbTime = false, cbPgsPrinted = false,
         cbUserName = false;

    // optLandscape(0): landscape chosen (the screen keeps the three tabs' options in step).
    bool optLandscape = false;

    // lbMemorizedReports: the highlighted memorized report's name.
    QString memorizedReportName;

    // The single-printer tab (the group reports); its groups are lvGroups[0], its dates index 0 of the pickers.
    // cbPrinterSelection: the chosen printer by its name as stored in PrintCost (its item's data; blanks kept).
    QString cbPrinterSelection;
    // optGroupReportType(0..2): 0 full detail, 1 group and user summary, 2 group summary. Each is tested on its
    // own; none set runs no report.
    std::array<bool, 3> optGroupReportType{};

    // The report's range from the selected tab's pickers: start 00:00 of the start picker's day, end 00:00 of the
    // day after the end picker's (excluded); a time of day on either is dropped.
    void GetReportDateRange(QDateTime& start, QDateTime& end) const;
};

// The multiple-printer report's request: the ticked printers and the ticked groups of lvGroups(1).
ReportRequest CustomReportRequest(const ReportChoices& choices);
// The single-printer reports' request: cbPrinterSelection, the ticked groups of lvGroups(0) and the kinds set.
ReportRequest GroupReportRequest(const ReportChoices& choices);

struct ReportUi;
struct GroupReportContext;
// The engine's runs on the request made from the controls.
bool RunCustomReport(db::Connection& connection, int kind, const ReportChoices& choices, const ReportUi& ui);
bool RunGroupReport(const ReportChoices& choices, const GroupReportContext& context);

} // namespace tv
