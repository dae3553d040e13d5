#pragma once
// What the printer screen reads and writes: its grid of printers with their listed conditions, the collection
// flags of Services.RefreshPrinters as its controls set them, a printer added by hand, and merging a printer
// into another or deleting it with its jobs. Names are bound, never glued into statements.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

namespace tv {

// One listed condition of a printer, as the grid shows it.
struct GridCondition {
    QString source, size, color; // the lookup texts
    QVariant resolution;         // PResolution as stored (Null: invalid)
    QString price;               // "##.00"
    std::optional<int64_t> order;
    int64_t pkid = 0;
};

// One printer line: the rows that share a name (as the column compares it) and a Monitored value.
struct GridPrinter {
    QString name;                     // as stored, from the block's first row
    std::optional<int64_t> monitored; // Null: empty
    std::vector<GridCondition> conditions;
};

// The grid's one query: PrintCost joined to its three lookup tables, in name, process order and pkid order.
QString PrinterGridQuery();
// The grid's printers in name order, each with its conditions in process order. Throws db::Error.
std::vector<GridPrinter> ReadPrinterGrid(db::Connection& c);

// A price as "##.00": no leading zero, two decimals (0.05 ".05", 1.5 "1.50", 0 ".00").
QString PriceText(db::Money price);

// Names compared as a NOCASE column compares them (ASCII letters without case).
bool SameNameAsColumn(const QString& a, const QString& b);
// Names compared as the operator's names are: without surrounding blanks and in capitals.
bool SameOperatorName(const QString& a, const QString& b);

// The collection flags (Services.RefreshPrinters) as the screen's controls show and set them.
inline constexpr int32_t DailyRetrievalBits = 3; // 1 and 2, written together
inline constexpr int32_t CollectAutomatically = 8;
inline constexpr int32_t CollectAutomaticallyOld = 32; // read like 8, never written
inline constexpr int32_t CollectByHand = 64;
inline constexpr int32_t ModeBits = 120; // 8, 16, 32, 64

// The collection option selected when the screen loads: 0 (collect local printers) or 2 (add by hand).
int CollectionOptionOnLoad(int32_t flags);
// Whether the daily-retrieval box is ticked when the screen loads.
bool DailyRetrievalOnLoad(int32_t flags);
// The flags written when option 0, 1 or 2 is chosen: the daily bits kept, the mode set, a request dropped.
int32_t FlagsForCollectionOption(int32_t flags, int option);
// The flags written when the daily-retrieval box is ticked or cleared: the mode bits kept, a request dropped.
int32_t FlagsForDailyRetrieval(int32_t flags, bool ticked);

// The longest printer name the tables hold.
inline constexpr int MaxPrinterNameLength = 50;

// Whether a printer of that name (without surrounding blanks, in capitals) has any PrintCost row, listed or not.
bool PrinterNameKnown(db::Connection& c, const QString& name);
// A printer added by hand: one catch-all row, not monitored, colour mode not set up. The name is stored as given.
void AddPrinterByHand(db::Connection& c, const QString& name);

// The printers offered to merge into: the distinct names of PrintCost in ascending order, without the selected
// printer and the names that differ from it only in case or surrounding blanks.
QStringList MergeCandidates(db::Connection& c, const QString& selected);

enum class MergeOutcome {
    Done,
    SameName,   // the two names are one printer as the tables compare them: nothing changed
    TargetGone, // the chosen printer has no PrintCost row any more: nothing changed
};
// Moves every job of printer a to printer b and removes a's conditions and bytes-per-page rows, in one
// transaction. Throws db::Error (nothing changed then).
MergeOutcome MergePrinter(db::Connection& c, const QString& a, const QString& b);
// Deletes printer a's jobs, conditions and bytes-per-page rows in one transaction. Throws db::Error (nothing
// changed then).
void DeletePrinter(db::Connection& c, const QString& a);
// The statements on PrintJobs, for the query plans.
QString MergePrinterJobsStatement();
QString DeletePrinterJobsStatement();

} // namespace tv
