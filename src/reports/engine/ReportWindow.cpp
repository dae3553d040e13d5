#include "reports/engine/ReportWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tv {

ScreenTwips PrimaryScreenTwips() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return {};
    const QSize size = s->size();
    return {size.width() * 15.0, size.height() * 15.0};
}

void SizeReportWindow(DataReport& report, ScreenTwips screen) {
    // nearbyint rounds in the default mode, to nearest with a half to the even neighbour.
    report.Height = std::nearbyint(0.9 * screen.height);
    if (screen.width > 14000)
        report.Width = 13320;
}

} // namespace tv
