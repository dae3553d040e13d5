#pragma once
// For operating-system version code 5 the start-up sets four factors, and the pop-ups shrink their exit button by
// them towards its lower right corner when they load. The start-up reads the code as 0 (no version code applies),
// so the buttons keep their design size.
#include <QRect>

class QWidget;

namespace tv {

// A button's place and size in twips.
struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Left grows by width × leftFactor, the width becomes width × widthFactor, the top grows by height × topFactor
// and the height becomes height × heightFactor, each product taken to the nearest whole twip (a half to the even
// neighbour), always with the size before the change.
TwipsRect XPButtonAdjust(const TwipsRect& button, double leftFactor, double widthFactor, double topFactor,
                         double heightFactor);

// Applies the adjustment to a button with the start-up's factors when OSVersionCode is 5; otherwise nothing.
void AdjustXPButton(QWidget& button);

} // namespace tv
