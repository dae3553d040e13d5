#pragma once
// The size of a report's window before it is shown, shared by the custom and the group reports.
#include "reports/kit/DataReport.h"

namespace tv {

// A screen's size in twips (logical pixels × 15).
struct ScreenTwips {
    double width = 0;
    double height = 0;
};

// The primary screen's size; a zero size when there is no screen.
ScreenTwips PrimaryScreenTwips();

// Height 0.9 × the screen's (a half goes to the even neighbour); width 13320 on a screen wider than 14000 twips,
// else the report's own. The window's position is left as it is.
void SizeReportWindow(DataReport& report, ScreenTwips screen);

} // namespace tv
