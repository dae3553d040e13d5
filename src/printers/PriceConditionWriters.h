#pragma once
// What the printer and condition screens write: the retrieval requests to the monitoring service (Services in
// stat.mdb) and the changes of a printer's conditions (PrintCost in plog.mdb). Each change is one transaction
// with its values bound; a failure throws db::Error and leaves every row as it was.
#include "platform/Db.h"

#include <QString>
#include <cstdint>

namespace tv {

// Services.RefreshPrinters bit: look for new printers now.
inline constexpr int32_t RetrieveNowBit = 4;

// "Update Services set RefreshPrinters=" and the value, on every row of Services (each server's).
void WriteRefreshPrinters(db::Connection& stat, int32_t value);
// The request to look for printers now: the flags with RetrieveNowBit set, written as above. The caller's copy
// of the flags does not change.
void SendRetrievalRequest(db::Connection& stat, int32_t flags);

// One printer's conditions as the condition editor lists them: the rows that have a row in each of the three
// lookup tables, in process order. One parameter, the printer's name as stored. Columns: "Printer Name",
// "Monitored", "Process Order", "Source", "Standard Size", "Color/B&W", "Resolution", "Price Per Page", "pkid".
QString ListedConditionsQuery();

// Monitored on every row of the printer (-1 monitored, 0 not).
void WriteMonitored(db::Connection& c, const QString& printer, bool monitored);

// A new condition of an existing printer: the catch-all (-9, -9, -9, resolution 0, price 0.05) after the
// highest POrder of all the printer's rows, listed or not, with the printer's monitoring and colour mode.
struct NewCondition {
    QString printer; // as stored
    bool monitored = false;
    int64_t clrsAvail = 0;
};
// Inserts it and returns its pkid.
int64_t AddPriceCondition(db::Connection& c, const NewCondition& condition);
// The insert statement's text (for an error report).
QString AddPriceConditionStatement();

enum class RemoveOutcome {
    Removed,  // deleted, the printer's rows renumbered 1..n
    TooFew,   // fewer than two listed conditions: nothing deleted
    NotFound, // no such row of the printer (removed meanwhile): nothing changed
};
// Deletes the condition and renumbers all the printer's remaining rows 1..n in their order (POrder, pkid).
RemoveOutcome RemovePriceCondition(db::Connection& c, const QString& printer, int64_t pkid);

// Swaps the process order of two conditions of the printer. The printer's rows are first numbered 1..n in their
// order, so rows that share a POrder (or have none) still change places. False when either row is not the
// printer's (nothing changed).
bool SwapProcessOrder(db::Connection& c, const QString& printer, int64_t pkid, int64_t otherPkid);

// The code columns a lookup list sets.
enum class ConditionCode { Tray, Size, Color }; // PTray, PSize, PColor
QString CodeColumn(ConditionCode code);

// One value of one condition; false when the row is not there (removed meanwhile).
bool WriteConditionCode(db::Connection& c, int64_t pkid, ConditionCode column, int64_t code);
bool WriteConditionResolution(db::Connection& c, int64_t pkid, int32_t resolution);
bool WriteConditionPrice(db::Connection& c, int64_t pkid, db::Money price);

// The printer's colour mode (ClrsAvail) on all its rows; black-and-white only (2) also sets every row's colour
// condition to any (-9).
void WriteColorMode(db::Connection& c, const QString& printer, int64_t mode);

} // namespace tv
