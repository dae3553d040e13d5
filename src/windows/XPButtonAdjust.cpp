/*
 * Moves and shrinks a button by factors of its own size, working in twips and converting from and
 * to pixels around the sum.
 */
#include "windows/XPButtonAdjust.h"
#include "core/PublicDec.h"
#include "windows/Forms.h"

#include <QWidget>
#include <cmath>

namespace tv {

namespace {

// Nearest whole number, a half to the even neighbour (the default rounding mode).
int roundHalfEven(double v) {
    return int(std::nearbyint(v));
}

} // namespace

TwipsRect XPButtonAdjust(const TwipsRect& button, double leftFactor, double widthFactor, double topFactor,
                         double heightFactor) {
    TwipsRect r = button;
    // With left 100, width 400 and factors 0.25 and 0.75, left becomes 200 and width 300, so the
    // right edge stays at 500.
    r.left += roundHalfEven(button.width * leftFactor);
    r.width = roundHalfEven(button.width * widthFactor);
    r.top += roundHalfEven(button.height * topFactor);
    r.height = roundHalfEven(button.height * heightFactor);
    return r;
}

void AdjustXPButton(QWidget& button) {
    if (OSVersionCode != 5)
        return;
    // The present geometry is the starting point, so a second call on the same button applies the
    // factors again.
    const QRect g = button.geometry();
    const TwipsRect r = XPButtonAdjust(
        {pixelsToTwips(g.left()), pixelsToTwips(g.top()), pixelsToTwips(g.width()), pixelsToTwips(g.height())},
        XPButtonLeftFactor, XPButtonWidthFactor, XPButtonTopFactor, XPButtonHeightFactor);
    button.setGeometry(twipsToPixels(r.left), twipsToPixels(r.top), twipsToPixels(r.width), twipsToPixels(r.height));
}

} // namespace tv
