/*
 * Decides whether a report request may start and what it runs. The two check functions return the
 * first failing rule as a message number, RequestMessageText gives its text, RequestedOutputKinds
 * lists the kinds to produce, and the default engine calls turn the screen's choices into a
 * request for the report engine.
 */
#include "reports/screen/ReportRequests.h"

#include "reports/screen/ConsoleReports.h"

#include <algorithm>

namespace tv {

namespace {

bool anyChecked(const std::vector<ReportListItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const ReportListItem& i) { return i.checked; });
}

} // namespace

QString RequestMessageText(int message) {
    switch (message) {
    case NoPrintersRegistered:
        return QStringLiteral("There are no printers registered with Tallyvane.");
    case NoPrinterChecked:
        return QStringLiteral("You must check at least one Printer.");
    case NoGroupChecked:
        return QStringLiteral("You must check at least one group.");
    default:
        return QString();
    }
}

int CustomRequestMessage(const ReportChoices& choices) {
    // Tested first, because an empty list also has nothing checked and would otherwise ask for a
    // tick that nobody can set.
    if (choices.lvPrinters.empty())
        return NoPrintersRegistered;
    if (!anyChecked(choices.lvPrinters))
        return NoPrinterChecked;
    // Index 1 is the group list of the multiple-printer tab, index 0 that of the single-printer
    // tab.
    if (!anyChecked(choices.lvGroups[1]))
        return NoGroupChecked;
    return RequestOk;
}

int GroupRequestMessage(const ReportChoices& choices, int printerEntries) {
    if (!anyChecked(choices.lvGroups[0]))
        return NoGroupChecked;
    if (printerEntries <= 0)
        return NoPrintersRegistered;
    return RequestOk;
}

std::vector<int> RequestedOutputKinds(const std::array<bool, 3>& optGenType) {
    std::vector<int> kinds;
    // {false, false, false} gives the view alone; {false, true, false} gives CSV alone.
    if (optGenType[0] || std::none_of(optGenType.begin(), optGenType.end(), [](bool b) { return b; }))
        kinds.push_back(CustomReportView);
    if (optGenType[1])
        kinds.push_back(CustomReportCsv);
    if (optGenType[2])
        kinds.push_back(CustomReportXml);
    return kinds;
}

ReportEngineCalls DefaultReportEngineCalls() {
    ReportEngineCalls calls;
    calls.customReport = [](int kind, const ReportChoices& choices) {
        GenerateCustomReport(kind, CustomReportRequest(choices));
    };
    calls.groupReport = [](const ReportChoices& choices) { GenerateGroupReport(GroupReportRequest(choices)); };
    return calls;
}

} // namespace tv
