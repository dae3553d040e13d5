// Amounts typed by the operator, read exactly.
#include "platform/Db.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Parses each text in its locale and checks two results: the amount in units of a ten-thousandth,
// and the whole number nearest to it. Ties go to the even neighbour: "0.00015" is 1.5 units and
// gives 2, "0.00025" is 2.5 and also gives 2, while "0.000250001" lies past the tie and gives 3.
// Rows without units must be refused.
TEST(MoneyParse, ReadsExactlyToFourDecimalsHalfToEven) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        const char* text;
        // Refers to c or de above, which outlive the table.
        const QLocale& locale;
        std::optional<int64_t> units;
        int64_t whole;
    } cases[] = {
        {"0.05", c, 500, 0},
        {" 0.0825 ", c, 825, 0},
        {"0,05", de, 500, 0},
        {"0.05", de, 500, 0}, // the point is always a decimal separator
        {"0.00005", c, 0, 0},
        {"0.00015", c, 2, 0},
        {"0.000151", c, 2, 0},
        {"0.00025", c, 2, 0},
        {"0.000250001", c, 3, 0},
        {"-1.5", c, -15000, -2},
        {"2.5", c, 25000, 2},
        {"3.5", c, 35000, 4},
        {"12", c, 120000, 12},
        {".5", c, 5000, 0},
        {"5.", c, 50000, 5},
        {"2147483647.5", c, 21474836475000, 2147483648},
        {"922337203685477.5807", c, INT64_MAX, 922337203685478},
        {"922337203685477.5808", c, {}, 0},
        {"9999999999999999999999", c, {}, 0},
        {"abc", c, {}, 0},
        {"", c, {}, 0},
        {".", c, {}, 0},
        {"1.2.3", c, {}, 0},
        {"1,000.5", c, {}, 0},
        {"1.000,5", de, {}, 0},
        {"1e3", c, {}, 0},
    };
    for (const auto& k : cases) {
        int64_t whole = 0;
        const auto m = db::Money::parse(QString::fromUtf8(k.text), k.locale, &whole);
        // Fatal, so that neither optional is read below while empty.
        ASSERT_EQ(m.has_value(), k.units.has_value()) << k.text;
        if (m) {
            EXPECT_EQ(m->units(), *k.units) << k.text;
            EXPECT_EQ(whole, k.whole) << k.text;
        }
    }
}

} // namespace
} // namespace tv
