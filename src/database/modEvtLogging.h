#pragma once
// Time helpers of the print-record collector: the time zone's bias and the calendar date of a count of seconds.
#include <QDate>
#include <cstdint>

namespace tv {

// Minutes to add to local time to get UTC, at the given moment (seconds since 1970 UTC): the offset that held
// then, so a record of the other daylight-saving period is not an hour off.
int32_t GetTimeZoneBias(int64_t utcSeconds);
// The bias now.
int32_t GetTimeZoneBias();

// The calendar date of a count of seconds since 1970-01-01 00:00 (no time of day).
QDate EventTimeToDate(int64_t seconds);

} // namespace tv
