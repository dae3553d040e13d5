#pragma once
// This server's StartUp row copied into the shared settings variables, and the printer-retrieval flags of
// the Services table.
#include "platform/Db.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

namespace tv {

// Loads SyncGroupsAtStartUp ... BackgroundColor from this server's StartUp row and RefreshPrintersFlags. A
// value that cannot be read is reported and its variable keeps its previous value.
void LoadStartUpSettings();

// Write one setting to the server's StartUp row (machineKey as MachineKey() gives it). They throw db::Error.
// GroupSync: whether the groups are synchronised at start-up.
void SaveGroupSyncSetting(db::Connection& connection, const QString& machineKey, bool on);
// BKColor: the windows' background colour (red in the low byte).
void SaveBackgroundColor(db::Connection& connection, const QString& machineKey, int32_t colour);
// SDateType, and for type 6 also SDateNum and EDateNum, of the row whose MName is the first 99 characters of
// the machine's name (bound, not spliced).
void SaveDefaultDateRange(db::Connection& connection, const QString& machineName, int type, int startDaysAgo,
                          int endDaysAgo);

// The first Services row's RefreshPrinters: 13 without rows, 9 (after writing 13 to every row) for Null,
// 39 after a reported error.
int32_t GetRefreshPrinters();

// The report of a StartUp table that lacks some of the settings' columns.
QString MissingStartUpColumnsText(const QStringList& columns);

// Conversions of a stored value, as assigning it to a typed variable does. They throw db::Error: 94 for
// Null, 13 for a text that is no number, 6 when the rounded number does not fit.
double RoundHalfEven(double v);
bool ValueToBoolean(const QVariant& v); // "1"/"0", "True"/"False", any number: 0 False, else True
int16_t ValueToInt16(const QVariant& v);
int32_t ValueToInt32(const QVariant& v);

} // namespace tv
