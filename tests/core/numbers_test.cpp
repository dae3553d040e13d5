// Reading and rounding numbers as the console does.
#include "core/Numbers.h"

#include <gtest/gtest.h>
#include <cmath>

namespace tv {
namespace {

// The range check applies to the rounded value, not to the input: 2147483647.4 rounds down to the
// largest int32 and is returned, while 2147483647.5 is a tie that goes to the even 2147483648 and
// is refused. At the other end -2147483648.5 is a tie as well, but its even neighbour still fits.
TEST(Numbers, RoundToInt32GoesHalfToEvenAndRefusesWhatDoesNotFit) {
    const struct {
        double v;
        std::optional<int32_t> r;
    } cases[] = {{2.5, 2},
                 {3.5, 4},
                 {-2.5, -2},
                 {-3.5, -4},
                 {2.4999, 2},
                 {2.5001, 3},
                 {0, 0},
                 {2147483647.4, 2147483647},
                 {2147483647.5, {}},
                 {-2147483648.5, -2147483648},
                 {-2147483649.0, {}},
                 {NAN, {}},
                 {INFINITY, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt32(c.v), c.r) << c.v;
}

TEST(Numbers, LeadingNumberReadsTheNumberAtTheStartInBothReadings) {
    constexpr double inf = INFINITY;
    // One text, its value in the Val reading and in the Plain reading; the rows from "1D3" on are where the two
    // readings part.
    const struct {
        const char* text;
        // Both readings skip spaces between digits, end the number at a comma and drop an exponent
        // that has no digits. They part in three ways: Val alone takes D as an exponent letter,
        // Val alone reads on across a line feed ("5\n6" is 56 against 5), and a value too large
        // for a double is infinity in Val but 0 in Plain.
        double val, plain;
    } cases[] = {
        {"300", 300, 300},   {" 3 0 0 x", 300, 300}, {"2,5", 2, 2},         {"2.5x1", 2.5, 2.5}, {"x300", 0, 0},
        {"", 0, 0},          {"-5", -5, -5},         {"- 5", -5, -5},       {"+7", 7, 7},        {".5", 0.5, 0.5},
        {"1.2.3", 1.2, 1.2}, {"1e3", 1000, 1000},    {"1 E 3", 1000, 1000}, {"1e", 1, 1},        {"1e-2", 0.01, 0.01},
        {"\t42", 42, 42},    {"abc", 0, 0},          {"-", 0, 0},           {"3*4", 3, 3},       {"1D3", 1000, 1},
        {"1d-2", 0.01, 1},   {"\n5", 5, 0},          {"5\n6", 56, 5},       {"\t\n42", 42, 0},   {"1e999", inf, 0},
        {"-1e999", -inf, 0}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(LeadingNumber(text, NumberReading::Val), c.val) << c.text;
        EXPECT_EQ(Val(text), c.val) << c.text;
        EXPECT_EQ(LeadingNumber(text, NumberReading::Plain), c.plain) << c.text;
    }
}

TEST(Numbers, IsNumericFollowsTheLocale) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        const char* text;
        const QLocale& locale;
        std::optional<double> v;
    } cases[] = {{"1500", c, 1500},
                 {" 1500 ", c, 1500},
                 {"-5", c, -5},
                 {"+5", c, 5},
                 {"2.5", c, 2.5},
                 {"1,000", c, 1000},
                 {"1e3", c, 1000},
                 {"abc", c, {}},
                 {"", c, {}},
                 {"1.2.3", c, {}},
                 {"300x300", c, {}},
                 {"1e", c, {}},
                 {",5", c, {}},
                 {"2,5", de, 2.5},
                 {"2.000", de, 2000},
                 {"0,05", de, 0.05},
                 {"2147483648", c, 2147483648.0},
                 {"1e999", c, {}}};
    for (const auto& k : cases) {
        EXPECT_EQ(NumericValue(QString::fromUtf8(k.text), k.locale), k.v) << k.text;
        EXPECT_EQ(IsNumeric(QString::fromUtf8(k.text), k.locale), k.v.has_value()) << k.text;
    }
    // "2,5" is 2.5 in German, and the tie goes to the even 2. The other text is numeric, as the
    // table shows, but exceeds int32.
    EXPECT_EQ(TextToInt32(QStringLiteral("2,5"), de), 2);
    EXPECT_EQ(TextToInt32(QStringLiteral("2147483648"), c), std::nullopt);
}

} // namespace
} // namespace tv
