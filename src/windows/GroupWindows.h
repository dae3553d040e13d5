#pragma once
// What the group screen and the two input pop-ups share: controls placed in twips on the 8-point text they were
// laid out for, the pop-ups' place over the main window and their exit button.
#include "windows/Forms.h"

#include <QDialog>

class QPushButton;

namespace tv::groups {

// Places a control at its position and size in twips, relative to its parent.
template <class W> W* PlaceTwips(W* w, int left, int top, int width, int height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
    return w;
}

// The position (left or top, in twips) that centres a window of the given outer size on the main window's
// outer frame.
float CentredPosition(float mainPosition, float mainSize, float size);

// Centres the pop-up on the main window's outer frame; stays where it is when there is no main window.
void CentreOnMainWindow(QDialog& popup);

// The 8-point text that the twips of these windows were laid out for.
void UseDesignFont(QWidget& window);

// Buttons, options and check boxes take the window colour behind them as the window does, not a button colour.
void PaintButtonsOnWindowColour(QWidget& window);

} // namespace tv::groups
