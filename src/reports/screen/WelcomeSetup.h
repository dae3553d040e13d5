#pragma once
// What the first-run welcome reads of the database: when the latest job was recorded.
#include "platform/Db.h"

#include <QDateTime>
#include <optional>

namespace tv {

// The time stamp of the latest recorded job, none when no job is recorded. The stored date-time itself, never a
// text in the regional form read back (which swaps day and month under some locales). Throws db::Error: a missing
// PrintJobs table as 0x80040E37, a time stamp that is not a stored date-time as a type mismatch (13).
std::optional<QDateTime> LatestJobTime(db::Connection& c);

} // namespace tv
