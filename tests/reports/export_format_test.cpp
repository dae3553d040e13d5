// The export's own conversions of dates and money, against the locale's and the exact values.
#include "core/ReusableCode.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/kit/ReportFormats.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Runs ExportDateText over ten locales, 160 times of day and three dates, and compares its bytes
// with text QLocale builds from ShortDateFormat and LongTimeFormat. A second part feeds it stored
// strings to pin which form is accepted. The money test needs no locale: it compares exact text.
TEST(ExportFormat, DatesReadTheSameAsTheLocalesGeneralForm) {
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates),  QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),         QLocale(QLocale::Italian, QLocale::Italy),
        QLocale(QLocale::Spanish, QLocale::Spain),         QLocale(QLocale::Portuguese, QLocale::Brazil),
        QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Chinese, QLocale::China),         QLocale(QLocale::Bulgarian, QLocale::Bulgaria)};
    for (const QLocale& l : locales) {
        ExportDateText dates(l);
        // A step of 541 seconds (9:01) moves hours, minutes and seconds together, from 00:00:00 up
        // to 23:53:39.
        for (int s = 0; s < 86400; s += 541) {
            for (const QDate day : {QDate(2026, 3, 2), QDate(1899, 12, 30), QDate(1999, 12, 31)}) {
                const QTime t = QTime(0, 0).addSecs(s);
                QString expected;
                // 1899-12-30 stands for a time without a date, so this case comes before the
                // midnight one: at 00:00:00 that day still gives the time.
                if (day == QDate(1899, 12, 30))
                    expected = l.toString(t, LongTimeFormat(l));
                else if (s == 0)
                    expected = l.toString(day, ShortDateFormat(l));
                else
                    expected =
                        l.toString(day, ShortDateFormat(l)) + QLatin1Char(' ') + l.toString(t, LongTimeFormat(l));
                QByteArray got;
                dates.append(got, day, t);
                ASSERT_EQ(QString::fromUtf8(got), expected) << l.name().toStdString();
            }
        }
    }
    // Only the stored form is read as a date.
    ExportDateText dates(QLocale(QLocale::English, QLocale::UnitedStates));
    QByteArray got;
    EXPECT_TRUE(dates.append(got, "2004-09-12 15:07:00"));
    EXPECT_EQ(got, "9/12/2004 3:07:00 PM");
    // Each entry breaks one rule: a "T" separator, 30 February, hour 24, another field order, no
    // text.
    for (const char* bad : {"2004-09-12T15:07:00", "2004-02-30 10:00:00", "2004-09-12 24:00:00", "12.09.2004", ""})
        EXPECT_FALSE(dates.append(got, bad)) << bad;
}

// One unit is a ten-thousandth, so 825 gives "0.0825" and 10000 gives "1". INT64_MIN has no
// positive counterpart in int64_t, so simply negating it would overflow.
TEST(ExportFormat, MoneyIsExactWithoutTrailingZeros) {
    const struct {
        int64_t units;
        const char* text;
    } cases[] = {{500, "0.05"}, {10000, "1"},     {1250, "0.125"},           {825, "0.0825"},
                 {0, "0"},      {-15000, "-1.5"}, {123456789, "12345.6789"}, {INT64_MIN, "-922337203685477.5808"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExportMoneyText(db::Money::fromUnits(c.units)), QByteArray(c.text));
    // The second argument takes the place of the decimal point.
    EXPECT_EQ(ExportMoneyText(db::Money::fromUnits(500), ","), QByteArray("0,05"));
}

} // namespace
} // namespace tv
