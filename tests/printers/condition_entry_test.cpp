// What a typed resolution or price becomes: the tables of cases of the condition grid.
#include "printers/ConditionEntry.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Checks how text typed into the condition grid becomes a resolution or a price.
// CheckResolutionEntry sorts the text into a formula, an accepted figure, a question or an invalid
// entry, while CheckPriceEntry gives an amount or nothing; both take the locale that decides what
// comma and point mean. A question also carries a root, the number LowResolutionQuestion puts into
// its message. The tests share no state.
TEST(ConditionEntry, Resolutions) {
    using K = ResolutionVerdict;
    // A missing factor counts as 0, so x300 gives 0. In 2,5x2 the first factor counts as 2, not
    // 2.5 or 25, which gives 4. Halves go to the even neighbour: 2.5x1 is 2 and 3.5x1 is 4.
    // 100000x100000 does not fit int32_t and is invalid.
    const struct {
        const char* typed;
        K::Kind kind;
        std::optional<int32_t> value;
        // The rounded square root: 1500 gives 38.73, so 39. It is compared for questions only; in
        // rows of other kinds the 0 asserts nothing.
        int32_t root;
    } cases[] = {
        {"300x300", K::Formula, 90000, 0},
        {"300X300", K::Formula, 90000, 0},
        {"300*300", K::Formula, 90000, 0},
        {" 300 x 300 ", K::Formula, 90000, 0},
        {"2*3*4", K::Formula, 6, 0},
        {"x300", K::Formula, 0, 0},
        {"300x", K::Formula, 0, 0},
        {"2,5x2", K::Formula, 4, 0},
        {"2.5x1", K::Formula, 2, 0},
        {"3.5x1", K::Formula, 4, 0},
        {"10x10", K::Formula, 100, 0},
        {"100000x100000", K::Invalid, {}, 0},
        {"abc", K::Invalid, {}, 0},
        {"-5", K::Invalid, {}, 0},
        {"2147483648", K::Invalid, {}, 0},
        {"", K::Invalid, {}, 0},
        {"1500", K::Question, 1500, 39},
        {"1999", K::Question, 1999, 45},
        {"0", K::Question, 0, 0},
        {"2000", K::Accept, 2000, 0},
        {"90000", K::Accept, 90000, 0},
        {"1999.5", K::Question, 2000, 45},
        {"2147483647", K::Accept, 2147483647, 0},
    };
    for (const auto& c : cases) {
        // The limit of 2000 applies before rounding: 1999.5 is still asked about, although the
        // value kept is 2000.
        const ResolutionVerdict v = CheckResolutionEntry(QString::fromUtf8(c.typed), QLocale::c());
        EXPECT_EQ(v.kind, c.kind) << c.typed;
        if (c.kind != K::Invalid) {
            EXPECT_EQ(v.value, c.value) << c.typed;
        }
        if (c.kind == K::Question) {
            EXPECT_EQ(v.root, c.root) << c.typed;
        }
    }
}

// Whether a text is a number, and what Yes keeps, follow the operator's notation; the question reads it as Val
// does. "2,5" is 2.5 in German (kept as 2) and 25 where the comma groups digits (kept as 25); both ask about 2.
TEST(ConditionEntry, ResolutionInTheOperatorsNotation) {
    for (const auto& [locale, kept] : {std::pair{QLocale(QLocale::German, QLocale::Germany), 2}, {QLocale::c(), 25}}) {
        const ResolutionVerdict v = CheckResolutionEntry(QStringLiteral("2,5"), locale);
        EXPECT_EQ(v.kind, ResolutionVerdict::Question);
        // The root of 2 is 1.41, so 1. Reading 2.5 would give 1.58, so 2, and reading 25 would
        // give 5.
        EXPECT_EQ(v.root, 1);
        EXPECT_EQ(v.value, kept);
    }
}

// A number written with the locale's group separators is that number: asked about or accepted as such.
TEST(ConditionEntry, ResolutionWithGroupSeparators) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        const char* typed;
        const QLocale& locale;
        ResolutionVerdict::Kind kind;
        int32_t value, root;
    } cases[] = {
        {"1,500", en, ResolutionVerdict::Question, 1500, 39},
        {"1.500", de, ResolutionVerdict::Question, 1500, 39},
        {"90,000", en, ResolutionVerdict::Accept, 90000, 0},
        {"90.000", de, ResolutionVerdict::Accept, 90000, 0},
    };
    for (const auto& c : cases) {
        const ResolutionVerdict v = CheckResolutionEntry(QString::fromUtf8(c.typed), c.locale);
        EXPECT_EQ(v.kind, c.kind) << c.typed;
        EXPECT_EQ(v.value, c.value) << c.typed;
        // The root must be 0 for accepted figures here. 39 belongs to the whole 1500, not to the 1
        // before the separator.
        EXPECT_EQ(v.root, c.root) << c.typed;
    }
}

TEST(ConditionEntry, Prices) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const struct {
        const char* typed;
        // The same text changes with the locale: 1.000 is one in English and a thousand in German.
        // Each group needs exactly three digits, so 1,00 and 1,0000 are refused.
        const QLocale& locale;
        // Ten-thousandths, so 0.05 is 500; empty means refused. Half a unit goes to the even
        // neighbour: 0.00005 is 0 and 0.00015 is 2. The upper limit applies to the rounded whole
        // amount: 2147483647.4 passes, but 2147483647.5 rounds to 2147483648 and is refused.
        std::optional<int64_t> units;
    } cases[] = {{"0.05", c, 500},
                 {"0,05", de, 500},
                 {"0.0825", c, 825},
                 {"0.00005", c, 0},
                 {"0.00015", c, 2},
                 {"abc", c, {}},
                 {"", c, {}},
                 {"2147483648", c, {}},
                 {"2147483647.5", c, {}},
                 {"2147483647.4", c, 21474836474000},
                 {"-0.05", c, -500},
                 {"0,05", c, {}},
                 // The locale's group separators in the whole part, as the locale writes them.
                 {"1,000", en, 10000000},
                 {"1,000.50", en, 10005000},
                 {" 12,345,678.9 ", en, 123456789000},
                 {"-1,000", en, -10000000},
                 {"1.000", de, 10000000},
                 {"1.000,5", de, 10005000},
                 {"1.5", de, 15000},
                 {"2,147,483,647", en, 21474836470000},
                 {"2,147,483,648", en, {}},
                 {"1,00", en, {}},
                 {"1,0000", en, {}},
                 {"01,000", en, {}},
                 {"1,000,", en, {}},
                 {",100", en, {}},
                 {"1,000.5.5", en, {}},
                 {"1.000", en, 10000},
                 {"1,000", de, 10000}};
    for (const auto& k : cases) {
        const auto p = CheckPriceEntry(QString::fromUtf8(k.typed), k.locale);
        // Stops the test on a mismatch, because the comparison below dereferences units, which is
        // empty for a text that should be refused.
        ASSERT_EQ(p.has_value(), k.units.has_value()) << k.typed;
        if (p) {
            EXPECT_EQ(p->units(), *k.units) << k.typed;
        }
    }
}

TEST(ConditionEntry, MessagesInEnglish) {
    const QString q = LowResolutionQuestion(39);
    EXPECT_TRUE(q.startsWith(QStringLiteral("The value place in corresponds to a resolution of approximately 39 x 39 "
                                            "dots.\r\n\r\nThis value corresponds to the dpi resolution")));
    EXPECT_TRUE(q.endsWith(QStringLiteral("calculated for you.\r\n\r\nWould you like to keep your value?")));
    EXPECT_EQ(q.count(QStringLiteral("\r\n\r\n")), 5);
    EXPECT_EQ(InvalidResolutionText().count(QStringLiteral("\r\n\r\n")), 3);
    EXPECT_TRUE(InvalidResolutionText().endsWith(QStringLiteral("calculated for you.")));
    EXPECT_EQ(LowResolutionTitle(), QStringLiteral("Low Resolution Entry"));
    EXPECT_EQ(InvalidResolutionTitle(), QStringLiteral("Invalid Resolution Entry"));
}

} // namespace
} // namespace tv
