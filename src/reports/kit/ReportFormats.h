#pragma once
// How report values become text: the number formats of the designs and the general form of a value that has
// none, in the locale's conventions.
#include "reports/kit/ReportData.h"

#include <QLocale>
#include <QString>

namespace tv {

// "#,##0", "#,##0.00" and the like: the locale's grouping when the format has ",", as many decimals as it has
// "0"s after ".", halves rounded away from zero on the exact ten-thousandths (2.675 gives 2.68). An empty
// format, and a format on a value that is not a number, give the general form: a date-time as FormatShortDate
// and the long time without zone, a value on 1899-12-30 as its time alone, a midnight as its date alone,
// numbers plain (no grouping), Null empty.
QString FormatReportValue(const ReportValue& value, const QString& format, const QLocale& locale = QLocale());

// The locale's long time format without its time-zone part ("h:mm:ss AP" in en_US).
QString LongTimeFormat(const QLocale& locale);

} // namespace tv
