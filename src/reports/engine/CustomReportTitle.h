#pragma once
// The custom report's title (with the long-title rule), landscape, and the heading of the additional-information
// column, applied to its design after the column choices.
#include "reports/engine/ReportRequest.h"
#include "reports/engine/ReportRun.h"
#include "reports/kit/ReportDesign.h"

#include <QString>

namespace tv {

// The title: for a memorized report its name and "Report" on the first line and the range on the
// second, ending in a line break; else "Custom Report" with the range, then the printers. Dates in the short
// date format; the last day is the one before the range's exclusive end. Lines break with CR alone.
QString CustomReportTitleText(const ReportRequest& request, const ReportRange& range, const QString& printerCaption);

// The title set on lblTitle under the current tag, then (under "FGR:22.580") the long-title rule, landscape when
// chosen, and the additional-information heading for the pricing selection.
void ApplyCustomReportTitle(ReportDesign& design, const QString& title, const ReportRequest& request,
                            int pricingSelection, ReportTrace& trace);

} // namespace tv
