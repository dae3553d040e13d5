/*
 * Turns a snapshot of the screen's controls into the engine's request and passes it to the engine.
 * One helper fills what both kinds of report share; each kind then adds its own printers and
 * groups from its own tab's list.
 */
#include "reports/screen/ReportChoices.h"

#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/GroupReports.h"

#include <algorithm>

namespace tv {

void ReportChoices::GetReportDateRange(QDateTime& start, QDateTime& end) const {
    // Tabs 1 to 3 become indexes 0 to 2; the clamp keeps other values inside the arrays, so 0
    // reads tab 1's pickers.
    const size_t i = size_t(std::clamp(tbsReportTypes, 1, 3) - 1);
    const ReportRange r = ReportRangeFromDates(dtpStartDate[i], dtpEndDate[i]);
    start = r.start;
    end = r.end;
}

namespace {

QStringList tickedKeys(const std::vector<ReportListItem>& items) {
    QStringList keys;
    for (const ReportListItem& item : items)
        if (item.checked)
            keys << item.key;
    return keys;
}

// What both kinds of report read: the range, the pricing selection, the columns and totals, the orientation and
// the memorized report's name when the request comes from its tab.
ReportRequest commonRequest(const ReportChoices& c) {
    ReportRequest r;
    c.GetReportDateRange(r.range.start, r.range.end);
    r.pricingSelection = c.PricingSelection;
    r.columns = {c.cbCost, c.cbDocName, c.cbDate, c.cbTime, c.cbPgsPrinted, c.cbUserName};
    r.totals = {c.cbUserTotals, c.cbPrinterTotals, c.cbGroupTotals, c.cbCostTotals, c.cbPageTotals};
    r.landscape = c.optLandscape;
    // On other tabs the name stays empty even if a memorized report is highlighted.
    if (c.tbsReportTypes == 3)
        r.memorizedReportName = c.memorizedReportName;
    return r;
}

} // namespace

ReportRequest CustomReportRequest(const ReportChoices& c) {
    ReportRequest r = commonRequest(c);
    for (const ReportListItem& item : c.lvPrinters)
        if (item.checked)
            r.printers << item.key;
    // Two of three ticked gives false, three of three true; an empty list also gives true.
    r.allPrinters = r.printers.size() == qsizetype(c.lvPrinters.size());
    r.groups = tickedKeys(c.lvGroups[1]);
    return r;
}

ReportRequest GroupReportRequest(const ReportChoices& c) {
    ReportRequest r = commonRequest(c);
    r.printer = c.cbPrinterSelection;
    r.groups = tickedKeys(c.lvGroups[0]);
    r.groupReports = c.optGroupReportType;
    r.titleFirstDay = c.dtpStartDate[0].date();
    // The title shows the picked day itself, while the range ends at the midnight after it: 31
    // March here, 1 April there.
    r.titleLastDay = c.dtpEndDate[0].date();
    return r;
}

bool RunCustomReport(db::Connection& connection, int kind, const ReportChoices& choices, const ReportUi& ui) {
    // The ReportRequest argument selects the engine's overload, so this does not call itself.
    return RunCustomReport(connection, kind, CustomReportRequest(choices), ui);
}

bool RunGroupReport(const ReportChoices& choices, const GroupReportContext& context) {
    return RunGroupReport(GroupReportRequest(choices), context);
}

} // namespace tv
