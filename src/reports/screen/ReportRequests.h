#pragma once
// The report requests of the screen's first two tabs without their widgets: the checks that stop a request
// with a message, the output kinds a request asks for, and the engine calls behind the requests.
#include "reports/screen/ReportChoices.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace tv {

// The messages that stop a request.
enum ReportRequestMessage : int {
    RequestOk = 0,
    NoPrintersRegistered = 221, // "There are no printers registered with Tallyvane."
    NoPrinterChecked = 225,     // "You must check at least one Printer."
    NoGroupChecked = 226        // "You must check at least one group."
};
// The message's English text; "" for RequestOk.
QString RequestMessageText(int message);

// The multiple-printer tab: its printers before its groups.
int CustomRequestMessage(const ReportChoices& choices);
// The single-printer tab: its groups before its printer list (the number of printers it offers).
int GroupRequestMessage(const ReportChoices& choices, int printerEntries);

// The output kinds that the options of optGenType ask for, in the order they are tested: view when the view
// option or no option is selected, then CSV, then XML. One kind while one option is selected.
std::vector<int> RequestedOutputKinds(const std::array<bool, 3>& optGenType);

// The report engine as the screen calls it. An empty entry does nothing.
struct ReportEngineCalls {
    // The multiple-printer report with its output kind (0 view, 1 CSV, 2 XML).
    std::function<void(int kind, const ReportChoices&)> customReport;
    // The single-printer group report.
    std::function<void(const ReportChoices&)> groupReport;
};
// The engine's own entry points.
ReportEngineCalls DefaultReportEngineCalls();

} // namespace tv
