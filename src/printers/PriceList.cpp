/*
 * Loads the price conditions and finds the one that prices a job. Each condition is held twice: in
 * one list in the order read, and in a list per printer keyed by the trimmed name. A lookup goes
 * from the printer's name to its list and tries the conditions from the front, so the order of
 * loading decides which price wins.
 */
#include "printers/PriceList.h"

namespace tv {

// For "  HP " b stops at 2 and e at 4, giving "HP"; a name of blanks alone gives an empty string.
QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

namespace {

// A code test: "any", or both values present and equal.
bool codeMatches(const std::optional<int64_t>& required, const std::optional<int64_t>& job) {
    if (!required)
        return false;
    return *required == AnyCode || (job && *job == *required);
}

std::optional<int64_t> optInt(const db::Recordset& rs, int i) {
    // A negative index is treated like a Null, so such a column leaves the field empty.
    if (i < 0 || rs.isNull(i))
        return std::nullopt;
    return rs.getInt64(i);
}

} // namespace

bool ConditionMatches(const PriceCondition& c, const JobCodes& job) {
    // PriceList::price dereferences the price of a match without a test and relies on this check.
    if (!c.price || !codeMatches(c.color, job.color) || !codeMatches(c.size, job.type) ||
        !codeMatches(c.tray, job.source) || !c.resolution)
        return false;
    // A threshold of 90000 refuses a job of exactly 90000 and accepts one of 360000.
    return *c.resolution == AnyResolution || (job.res && *job.res > *c.resolution);
}

PriceList PriceList::load(db::Connection& connection) {
    PriceList list;
    db::Recordset rs = connection.query(QStringLiteral("Select * from PrintCost order by PrinterName, POrder, pkid"));
    const int iPkid = rs.fieldIndex(QStringLiteral("pkid"));
    const int iName = rs.fieldIndex(QStringLiteral("PrinterName"));
    const int iOrder = rs.fieldIndex(QStringLiteral("POrder"));
    const int iColor = rs.fieldIndex(QStringLiteral("PColor"));
    const int iSize = rs.fieldIndex(QStringLiteral("PSize"));
    const int iTray = rs.fieldIndex(QStringLiteral("PTray"));
    const int iRes = rs.fieldIndex(QStringLiteral("PResolution"));
    const int iPrice = rs.fieldIndex(QStringLiteral("PricePerPage"));
    const int iClrs = rs.fieldIndex(QStringLiteral("ClrsAvail"));
    const int iMonitored = rs.fieldIndex(QStringLiteral("Monitored"));
    for (; !rs.eof(); rs.moveNext()) {
        PriceCondition c;
        c.pkid = optInt(rs, iPkid).value_or(0);
        if (iName >= 0 && !rs.isNull(iName))
            c.printerName = rs.getText(iName);
        c.order = optInt(rs, iOrder);
        c.color = optInt(rs, iColor);
        c.size = optInt(rs, iSize);
        c.tray = optInt(rs, iTray);
        c.resolution = optInt(rs, iRes);
        if (iPrice >= 0 && !rs.isNull(iPrice))
            c.price = db::Money::fromDouble(rs.getDouble(iPrice));
        c.clrsAvail = optInt(rs, iClrs);
        c.monitored = optInt(rs, iMonitored);
        list.add(std::move(c));
    }
    return list;
}

void PriceList::add(PriceCondition condition) {
    // Copied here first, because the move into rows_ below leaves the condition emptied.
    byPrinter_[TrimBlanks(condition.printerName)].push_back(condition);
    rows_.push_back(std::move(condition));
}

// The pointer leads into byPrinter_, and a later add may invalidate it.
const PriceList::Conditions* PriceList::conditionsOf(const QString& printer) const {
    if (byPrinter_.isEmpty())
        return nullptr;
    const auto it = byPrinter_.constFind(TrimBlanks(printer));
    return it == byPrinter_.constEnd() ? nullptr : &it.value();
}

// Takes the nullptr that conditionsOf gives for an unknown printer.
const PriceCondition* PriceList::firstMatch(const Conditions* conditions, const JobCodes& job) {
    if (!conditions)
        return nullptr;
    for (const PriceCondition& c : *conditions)
        if (ConditionMatches(c, job))
            return &c;
    return nullptr;
}

} // namespace tv
