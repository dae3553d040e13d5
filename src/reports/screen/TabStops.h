#pragma once
// Tab stops as the report windows keep them: of a group of options only the selected one is a stop (the first
// enabled one when none is selected); hidden and disabled controls are none.
#include <vector>

class QWidget;

namespace tv {

bool IsTabStop(QWidget* w);

// The stop after (or before) `from` in `order`, wrapping round; `from` may be a part of a listed control. From a
// control outside the list the search starts at the list's end (forward) or start (backward). Null when no
// listed control is a stop.
QWidget* NextTabStop(const std::vector<QWidget*>& order, QWidget* from, bool next);
// Moves the focus there as Tab or Shift+Tab would; false when there is no stop.
bool FocusNextTabStop(const std::vector<QWidget*>& order, QWidget* from, bool next);

} // namespace tv
