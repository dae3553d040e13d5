/*
 * Turns a date type and two day counts into a start and an end date, counting in days from the day
 * it is given and never asking the clock.
 */
#include "reports/screen/ReportDates.h"

namespace tv {

DateRange DateRangeForType(int type, int startDaysAgo, int endDaysAgo, const QDate& today) {
    // Sunday 1 to Saturday 7 (Qt counts Monday as 1 and Sunday as 7).
    const int weekday = today.dayOfWeek() % 7 + 1;
    const int day = today.day();
    switch (type) {
    case DateToday:
        return {today, today};
    case DateYesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case DateThisWeek:
        return {today.addDays(1 - weekday), today};
    case DateLastWeek:
        // Wednesday the 15th has weekday 4: the range runs from the 5th to the 11th, Sunday to
        // Saturday.
        return {today.addDays(-weekday - 6), today.addDays(-weekday)};
    case DateThisMonth:
        return {today.addDays(1 - day), today};
    case DateLastMonth: {
        const QDate lastOfPrevious = today.addDays(-day);
        return {lastOfPrevious.addDays(1 - lastOfPrevious.day()), lastOfPrevious};
    }
    case DateCustomDaysAgo:
        return {today.addDays(-startDaysAgo), today.addDays(-endDaysAgo)};
    default:
        return {ZeroDate(), ZeroDate()};
    }
}

} // namespace tv
