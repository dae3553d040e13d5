// The exit buttons' reshaping for version code 5: a pure function of the twips.
#include "core/PublicDec.h"
#include "windows/Forms.h"
#include "windows/XPButtonAdjust.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace tv;

namespace {

TEST(XPButtonAdjust, ShrinksTowardsTheLowerRightCorner) {
    const struct {
        TwipsRect in, out;
    } cases[] = {
        {{0, 0, 400, 300}, {76, 21, 324, 279}},           // moved right 76 and down 21
        {{4820, 1650, 400, 375}, {4896, 1676, 324, 349}}, // the one-line pop-up's
        {{4560, 3840, 400, 375}, {4636, 3866, 324, 349}}, // the pick list's
        {{100, 100, 50, 50}, {110, 104, 40, 46}},         // 9.5 → 10 and 46.5 → 46: halves go to the even side
    };
    for (const auto& c : cases)
        EXPECT_EQ(XPButtonAdjust(c.in, 0.19, 0.81, 0.07, 0.93), c.out) << c.in.left << "," << c.in.top;
    // The default factors change nothing.
    EXPECT_EQ(XPButtonAdjust({10, 20, 400, 300}, 0, 1, 0, 1), (TwipsRect{10, 20, 400, 300}));
}

TEST(XPButtonAdjust, RunsOnlyForVersionCodeFive) {
    QPushButton b;
    b.setGeometry(10, 20, 30, 25);
    OSVersionCode = 0;
    XPButtonLeftFactor = 0.19, XPButtonWidthFactor = 0.81, XPButtonTopFactor = 0.07, XPButtonHeightFactor = 0.93;
    AdjustXPButton(b);
    EXPECT_EQ(b.geometry(), QRect(10, 20, 30, 25));
    OSVersionCode = 5;
    AdjustXPButton(b);
    EXPECT_EQ(b.geometry(), QRect(16, 22, 24, 23));
    ResetPublicDec();
}

} // namespace
