#pragma once
// The job listing that the report kit's tests and the showreport tool read: jobs grouped by printer and user,
// with the pages and the cost (price per page × pages) summed at both levels. Header only, so the tool uses it
// without the tests' support library.
#include "reports/kit/ReportData.h"

namespace tv {

// The columns and the two levels; the fields of a job line are the reader's to set.
inline ReportDataSpec JobListingSpec() {
    ReportDataSpec s;
    s.columns = {{QStringLiteral("PrinterUsed")},
                 {QStringLiteral("PrintUser")},
                 {QStringLiteral("DocName")},
                 {QStringLiteral("PDateTimeStamp"), ReportValueType::DateTime},
                 {QStringLiteral("PagesPrinted"), ReportValueType::Int},
                 {QStringLiteral("Cost"), ReportValueType::Money, QStringLiteral("PricePerPage"),
                  QStringLiteral("PagesPrinted")}};
    s.levels = {{QStringLiteral("Printer"),
                 {QStringLiteral("PrinterUsed")},
                 {},
                 {{QStringLiteral("PrinterPages"), QStringLiteral("PagesPrinted")},
                  {QStringLiteral("PrinterCost"), QStringLiteral("Cost")}}},
                {QStringLiteral("User"),
                 {QStringLiteral("PrintUser")},
                 {},
                 {{QStringLiteral("UserPages"), QStringLiteral("PagesPrinted")},
                  {QStringLiteral("UserCost"), QStringLiteral("Cost")}}}};
    return s;
}

} // namespace tv
