#pragma once
// Memorizing a report without its widgets: the checks before the name is asked for, the definition that a
// tab's choices make, the cleaning of the name, the day counts, and the one transaction that stores it all.
#include "core/HandleError.h"
#include "core/MemorizedReportStore.h"
#include "platform/Db.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tv {

// The choices of tab 1 or tab 2 that a definition records.
struct MemorizeChoices {
    int tab = 1; // 1 tab 1; any other value tab 2
    // Tab 1.
    QStringList groups1; // keys of the ticked entries of lvGroups(0), in list order
    int printerEntries = 0;
    QString printer;         // the text of cbPrinterSelection
    int groupReportType = 0; // the selected optGroupReportType, -1 none
    bool portrait1 = true;   // optPortrait(2)
    // Tab 2.
    QStringList groups2;  // keys of the ticked entries of lvGroups(1)
    QStringList printers; // texts of the ticked entries of lvPrinters
    // The check states (0, 1 ticked, 2 greyed) of cbUserName, cbCost, cbPgsPrinted, cbUserTotals,
    // cbPrinterTotals, cbGroupTotals, cbDocName, cbCostTotals, cbPageTotals, cbDate, cbTime: codes 3 to 13.
    std::array<int, 11> boxes{};
    int pricing = 0;       // the selected optPricingSelection, -1 none
    bool portrait2 = true; // optPortrait(0)
    int genType = 0;       // the selected optGenType, -1 none
};

// 226 no group ticked, 227 no printer to choose (tab 1), 225 no printer ticked (tab 2), 0 none.
int MemorizeRequestMessage(const MemorizeChoices& c);
QString MemorizeMessageText(int message);

// The rows of the tab's definition, in the order they are written.
MemorizedReportDefinition DefinitionFromChoices(const MemorizeChoices& c);

// The name as the memorize pop-up leaves it: single quotes removed (quotes alone become "_"), surrounding
// blanks removed, and the characters a table name cannot hold replaced.
QString CleanMemorizedName(const QString& text);

// The name box takes at most this many characters.
constexpr int MemorizedNameMaxLength = 45;
// Day counts above this are cut to it.
constexpr int MaxDaysAgo = 10000;

// Where a memorize stopped: its step's tag and the error; no failure when tag is empty. otherTable: the
// database holds a table under the report's table name that is not a definition (message 922).
struct MemorizeFailure {
    QString tag;
    ErrInfo error;
    bool otherTable = false;
};

// Stores a definition and its range in one transaction. With storedName (a report of that name exists) the
// row and the stored name are kept and the table is emptied (made anew when it is missing); otherwise a table
// left over under the name is dropped and made anew and the row is inserted. A table under the name that is
// not a definition is never touched: nothing is written. A failure leaves everything as it was.
std::optional<MemorizeFailure> WriteMemorizedReport(db::Connection& c, const QString& name,
                                                    const std::optional<QString>& storedName,
                                                    const MemorizedReportDefinition& definition,
                                                    const MemorizedReportRange& range);

// 922: a name whose table name a table of another kind holds (%1 the name, %2 the table). 923: a report deleted
// without that table (the same two).
QString MemorizedOtherTableText(int message);

// Why a stored definition cannot be run or edited: 0 it can, else the message number.
enum MemorizedLoadProblem : int { MemorizedLoadOk = 0, MemorizedTableMissing = 920, MemorizedNoType = 921 };
QString MemorizedLoadMessageText(int problem);

} // namespace tv
