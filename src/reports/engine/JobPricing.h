#pragma once
// Pricing of report jobs in the work tables, and the pieces of a priced custom-report row: its time of day and
// its additional information.
#include "platform/Db.h"

#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace tv {

// Prices the jobs of a work table ("TempGRTable" or "TempCRTable1") by their printers' conditions in PrintCost:
// every job that a condition matches gets that condition's price; the others keep theirs. The rows are written
// in one transaction. On a failure the rows priced before it are kept (committed), then the failure is
// reported with "FGR:33". Pauses half a second at the end, also after a failure.
void ApplyPrintCostPrices(db::Connection& connection, const QString& table);

// The time of day of a stored stamp ("yyyy-MM-dd HH:mm:ss"), whole seconds; invalid when the text is no date.
QTime TimeOfDayOfStamp(QStringView stamp);

// The resolution number of the additional information: the whole part of the square root of Res (300 for
// 90000); nullopt for a negative Res, which has none.
std::optional<int64_t> ResolutionNumber(int64_t res);

// What the additional information of a job is made of. A description is nullopt when it is Null (or not read,
// for a selection that does not use it).
struct OtherInfoInputs {
    int pricingSelection = 0; // 0 All, 1 Color, 2 Paper Tray, 3 Paper Kind, 4 Resolution, 5 None
    bool colorTrackingMissing = false;
    bool blackAndWhiteOnly = false;
    std::optional<QString> cDescription, sDescription, kDescription;
    std::optional<int64_t> res;
};

// The job's OtherInfo: a text, or a Null (invalid QVariant) where a missing description is copied whole
// (selections 1 to 3); nullopt when the text cannot be built (a Null that selections 0 and 4 need), and
// OtherInfo keeps what it had ("Unknown").
std::optional<QVariant> OtherInfoText(const OtherInfoInputs& in);

} // namespace tv
