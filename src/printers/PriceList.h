#pragma once
// A printer's ordered price conditions (the rows of PrintCost) and the one rule by which every report prices a
// job: the first condition of the job's printer that the job meets gives its price per page.
#include "platform/Db.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tv {

// The price of a page that no condition prices.
inline db::Money DefaultPricePerPage() {
    return db::Money::fromUnits(500); // 0.05
}

// In a condition, -9 accepts any code and a resolution threshold of 0 any resolution.
inline constexpr int64_t AnyCode = -9;
inline constexpr int64_t AnyResolution = 0;

// A printer's colour mode (ClrsAvail), the same on all its rows.
inline constexpr int64_t ColorModeNotSetUp = 0;
inline constexpr int64_t ColorModeBlackAndWhite = 2;
inline constexpr int64_t ColorModeColorAndBlackAndWhite = 3;

// One PrintCost row; a Null column is an empty value.
struct PriceCondition {
    int64_t pkid = 0;
    QString printerName;               // as stored, blanks included
    std::optional<int64_t> order;      // POrder
    std::optional<int64_t> color;      // PColor
    std::optional<int64_t> size;       // PSize (paper kind)
    std::optional<int64_t> tray;       // PTray (paper source)
    std::optional<int64_t> resolution; // PResolution, horizontal times vertical dots
    std::optional<db::Money> price;    // PricePerPage
    std::optional<int64_t> clrsAvail;
    std::optional<int64_t> monitored;
};

// What a condition tests of a job: Color, PType, PSource and Res; Null is an empty value.
struct JobCodes {
    std::optional<int64_t> color, type, source, res;
};

// Whether the job meets the condition: each code is "any" or equal, and the job's resolution is strictly above
// the threshold unless it is "any". A Null on either side fails a test, except that "any" accepts a Null job
// value. A condition without a price prices nothing.
bool ConditionMatches(const PriceCondition& condition, const JobCodes& job);

// A name as the console compares printer names: leading and trailing blanks removed (blanks only, not tabs).
QString TrimBlanks(const QString& s);

// Pages times price, exactly.
inline db::Money JobCost(int64_t pages, db::Money pricePerPage) {
    return pricePerPage * pages;
}

// Every condition of PrintCost, read once per run, by printer.
class PriceList {
public:
    using Conditions = std::vector<PriceCondition>;

    // "Select * from PrintCost order by PrinterName, POrder" (pkid breaks ties). Throws db::Error.
    static PriceList load(db::Connection& connection);

    // Appends a condition after those already held (the list's order is the order of trial).
    void add(PriceCondition condition);

    bool isEmpty() const { return rows_.empty(); }
    // Every row in the order read.
    const Conditions& rows() const { return rows_; }

    // A printer's conditions in the order of trial; nullptr when it has none. The name is compared without
    // surrounding blanks and with its case (as the jobs' printer names are).
    const Conditions* conditionsOf(const QString& printer) const;

    // The first condition that the job meets, or nullptr.
    static const PriceCondition* firstMatch(const Conditions* conditions, const JobCodes& job);
    const PriceCondition* match(const QString& printer, const JobCodes& job) const {
        return firstMatch(conditionsOf(printer), job);
    }
    // The job's price per page: the first matching condition's, else the fallback (the price it has).
    db::Money price(const QString& printer, const JobCodes& job, db::Money fallback = DefaultPricePerPage()) const {
        const PriceCondition* c = match(printer, job);
        return c ? *c->price : fallback;
    }

private:
    Conditions rows_;
    QHash<QString, Conditions> byPrinter_;
};

} // namespace tv
