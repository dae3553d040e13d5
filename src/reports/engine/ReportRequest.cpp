/*
 * Widens two dates to whole days: 1 to 3 May ends at 4 May 00:00, exclusive.
 */
#include "reports/engine/ReportRequest.h"

namespace tv {

ReportRange ReportRangeFromDates(const QDateTime& startDate, const QDateTime& endDate) {
    return {QDateTime(startDate.date(), QTime(0, 0)), QDateTime(endDate.date().addDays(1), QTime(0, 0))};
}

} // namespace tv
