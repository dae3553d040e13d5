#pragma once
// The pictures of the printer screens, drawn so the program needs no image files.
#include <QIcon>
#include <QPixmap>

namespace tv::printerpictures {

// A printer with a green tick (monitored) or a red bar (not monitored).
QPixmap Monitoring(bool monitored, int side = 32);
// A printed sheet in greys (mode 2, black and white only) or in colours (mode 3).
QPixmap ColorMode(int mode, int side = 32);
// The picture buttons: an arrow up or down, and the exit of a pop-up.
QIcon MoveArrow(bool up);
QIcon ExitPopUp();
// The printer screen's buttons that open or close every printer.
QIcon ExpandCollapse(bool expand);

} // namespace tv::printerpictures
