// Reading and rounding numbers as the console does.
#include "core/Numbers.h"

#include <gtest/gtest.h>
#include <cmath>

namespace tv {
namespace {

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

TEST(Numbers, ValReadsTheNumberAtTheStart) {
    const struct {
        const char* text;
        double v;
    } cases[] = {{"300", 300},   {" 3 0 0 x", 300}, {"2,5", 2},   {"2.5x1", 2.5}, {"x300", 0},
                 {"", 0},        {"-5", -5},        {"- 5", -5},  {"+7", 7},      {".5", 0.5},
                 {"1.2.3", 1.2}, {"1e3", 1000},     {"1D2", 100}, {"1e", 1},      {"1e-2", 0.01},
                 {"\t\n42", 42}, {"abc", 0},        {"-", 0},     {"3*4", 3}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.v) << c.text;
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
    EXPECT_EQ(TextToInt32(QStringLiteral("2,5"), de), 2);
    EXPECT_EQ(TextToInt32(QStringLiteral("2147483648"), c), std::nullopt);
}

} // namespace
} // namespace tv
