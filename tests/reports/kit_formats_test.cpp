// Number formats and the general form of report values; the report font.
#include "reports/kit/ReportFormats.h"
#include "reports/kit/ReportRenderer.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace tv {
namespace {

// A date value; with the time left out it is midnight, which the general form treats specially.
ReportValue dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ReportValue::ofDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

TEST(KitFormatsTest, NumberFormatsAndTheGeneralForm) {
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    // fromUnits takes ten-thousandths, so 26750 is 2.675 and rounds to 2.68, while 15000 under a
    // whole-number format is 1.5 and gives 2. The value -40 is -0.004, which rounds to zero and
    // loses its sign. An empty format selects the general form: a date at midnight shows no time,
    // a time on the zero date shows no date, and the zero date at midnight shows 12:00:00 AM.
    // Nulls give an empty text, and texts pass through a number format unchanged.
    const struct {
        ReportValue value;
        const char* format;
        QLocale locale;
        const char* expected;
    } cases[] = {
        {ReportValue::ofMoney(db::Money::fromDouble(1234.5)), "#,##0.00", us, "1,234.50"},
        {ReportValue::ofInt(12345), "#,##0", us, "12,345"},
        {ReportValue::ofInt(12345), "#,##0.00", us, "12,345.00"},
        {ReportValue::ofReal(2.675), "#,##0.00", us, "2.68"}, // the double is 2.67499…; its ten-thousandths are exact
        {ReportValue::ofMoney(db::Money::fromUnits(26750)), "#,##0.00", us, "2.68"},
        {ReportValue::ofMoney(db::Money::fromUnits(-26750)), "#,##0.00", us, "-2.68"}, // half away from zero
        {ReportValue::ofMoney(db::Money::fromUnits(-12345678900)), "#,##0.00", us, "-1,234,567.89"},
        {ReportValue::ofMoney(db::Money::fromUnits(-40)), "#,##0.00", us, "0.00"},
        {ReportValue::ofMoney(db::Money::fromUnits(12345)), "#,##0", us, "1"},
        {ReportValue::ofMoney(db::Money::fromUnits(15000)), "#,##0", us, "2"},
        {ReportValue::nullOf(ReportValueType::Money), "#,##0.00", us, ""},
        {ReportValue::nullOf(ReportValueType::Text), "", us, ""},
        {ReportValue::ofText(QStringLiteral("Report, final")), "#,##0", us, "Report, final"},
        {ReportValue::ofInt(1234567), "", us, "1234567"},
        {ReportValue::ofMoney(db::Money::fromUnits(25000)), "", us, "2.5"},
        {ReportValue::ofReal(0.1 + 0.2), "", us, "0.3"},
        {dt(2004, 9, 12, 15, 7, 9), "", us, "9/12/2004 3:07:09 PM"},
        {dt(1899, 12, 30, 15, 7, 9), "", us, "3:07:09 PM"},
        {dt(1899, 12, 30), "", us, "12:00:00 AM"},
        {dt(2004, 9, 12), "", us, "9/12/2004"},
        {ReportValue::ofMoney(db::Money::fromDouble(1234.5)), "#,##0.00", de, "1.234,50"},
        {ReportValue::ofReal(2.5), "", de, "2,5"},
        {dt(2004, 9, 12, 15, 7, 9), "", de, "12.09.2004 15:07:09"},
    };
    for (const auto& c : cases) {
        // The locale is part of the trace because the same values are tried in both American and
        // German form.
        SCOPED_TRACE(std::string(c.expected) + " " + c.locale.name().toStdString());
        EXPECT_EQ(FormatReportValue(c.value, QString::fromUtf8(c.format), c.locale), QString::fromUtf8(c.expected));
    }
}

TEST(KitFontsTest, ArialIsDrawnWithLiberationSans) {
    // Has to run before the lookups below, which rely on the substitution for Arial.
    InstallReportFonts();
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    const QFont f = ReportQFont(ReportFont{});
    // The pixel size equals the size in twips, 8.25 × 20 = 165, so text is measured in the same
    // unit as the bands and controls.
    EXPECT_EQ(f.pixelSize(), 165); // 8.25 pt in twips
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Liberation Sans"));
}

} // namespace
} // namespace tv
