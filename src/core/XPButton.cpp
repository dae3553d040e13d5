/*
 * Shifts and scales a box by rounded fractions of its original size.
 */
#include "core/XPButton.h"
#include "core/StartUpSettings.h"

namespace tv {

QRect XPButtonBox(const QRect& box, double leftFactor, double widthFactor, double topFactor, double heightFactor) {
    const auto r = [](double v) { return int(RoundHalfEven(v)); };
    // Width 101 with both factors 0.5 moves right by 50 and becomes 50.
    return QRect(box.left() + r(box.width() * leftFactor), box.top() + r(box.height() * topFactor),
                 r(box.width() * widthFactor), r(box.height() * heightFactor));
}

} // namespace tv
