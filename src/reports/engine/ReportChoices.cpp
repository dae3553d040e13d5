/*
 * Turns the selected tab's two date pickers into a range of whole days.
 */
#include "reports/engine/ReportChoices.h"

#include <algorithm>

namespace tv {

ReportRange ReportRangeFromDates(const QDateTime& startDate, const QDateTime& endDate) {
    return {QDateTime(startDate.date(), QTime(0, 0)), QDateTime(endDate.date().addDays(1), QTime(0, 0))};
}

ReportRange ReportChoices::range() const {
    // Tabs count from 1: tab 3 reads index 2, and 0 is clamped to index 0.
    const size_t i = size_t(std::clamp(tbsReportTypes, 1, 3) - 1);
    return ReportRangeFromDates(dtpStartDate[i], dtpEndDate[i]);
}

} // namespace tv
