#include "database/modEvtLogging.h"

#include "platform/Platform.h"

#include <QDateTime>

namespace tv {

int32_t GetTimeZoneBias(int64_t utcSeconds) {
    return -QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc() / 60;
}

int32_t GetTimeZoneBias() {
    return GetTimeZoneBias(platform().clock->now().toSecsSinceEpoch());
}

QDate EventTimeToDate(int64_t seconds) {
    // Whole days from 1 January 1970; a negative count is before it.
    int64_t days = seconds / 86400;
    if (seconds < 0 && seconds % 86400 != 0)
        --days;
    return QDate(1970, 1, 1).addDays(days);
}

} // namespace tv
