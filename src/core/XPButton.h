#pragma once
// The exit button of a pop-up reshaped by the four button factors of version code 5: moved right and down and
// shrunk, its lower right corner kept in place. Boxes in twips.
#include <QRect>

namespace tv {

// Left grows by R(width x left factor), then the width becomes R(width x width factor); the same for top and
// height. Each shift uses the size from before its scaling; R rounds a half to the even neighbour.
QRect XPButtonBox(const QRect& box, double leftFactor, double widthFactor, double topFactor, double heightFactor);

} // namespace tv
