#pragma once
// The printers that still lack a colour mode, and the colour-mode set-up's own write. The set-up writes
// ClrsAvail alone: unlike the condition editor's choice it leaves every colour condition (PColor) as it is.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tv {

// The distinct printer names whose rows carry no colour mode (ClrsAvail neither 2 nor 3, Null included), as
// stored: the stored name is the key of the update, trimmed only where it is shown.
QString PrintersWithoutColorModeQuery();
QStringList PrintersWithoutColorMode(db::Connection& c);

// ClrsAvail (2 or 3) on every row of the printer, by its stored name; the number of rows written (0 when the
// printer is gone).
int64_t WriteClrsAvail(db::Connection& c, const QString& printer, int64_t mode);

} // namespace tv
