/*
 * Paints the report screen's pictures with QPainter at whatever pixel size the caller asks for.
 * Apart from the Generate icon, a picture is drawn in coordinates of a 32 by 32 square, which
 * drawPixmap scales to the wanted side; sheet and labelledSheet are the shared parts. Later shapes
 * cover earlier ones, so the order of the drawing calls matters.
 */
#include "reports/screen/ReportScreenPictures.h"

#include "windows/StartupPictures.h"
#include "windows/ToolbarIcons.h"

#include <QFont>
#include <QPainter>
#include <functional>

namespace tv {

namespace {

const QColor kOutline(60, 64, 72);

// Drawn on a 32-unit square.
QPixmap drawPixmap(int side, const std::function<void(QPainter&)>& paint) {
    return PaintedPixmap(side, side, [&](QPainter& p) {
        // A side of 40 scales by 1.25, pen widths and text included.
        p.scale(side / 32.0, side / 32.0);
        paint(p);
    });
}

void sheet(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 140, 170), 1.0));
    // The upright sheet, from 2 to 30, gets six lines at 6 to 23.5; the one on its side, from 7 to
    // 26, gets four.
    for (qreal y = r.top() + 4; y < r.bottom() - 3; y += 3.5)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void labelledSheet(QPainter& p, const QString& text, const QColor& band) {
    sheet(p, QRectF(6, 2, 20, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(QRectF(2, 17, 28, 11));
    QFont f;
    f.setBold(true);
    // A pixel size is scaled with the drawing; a point size would also follow the device's
    // resolution.
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 17, 28, 11), Qt::AlignCenter, text);
}

} // namespace

QPixmap OrientationPicture(bool landscape, int side) {
    return drawPixmap(side,
                      [landscape](QPainter& p) { sheet(p, landscape ? QRectF(2, 7, 28, 19) : QRectF(7, 2, 19, 28)); });
}

QPixmap OutputPicture(int kind, int side) {
    return drawPixmap(side, [kind](QPainter& p) {
        switch (kind) {
        case 0: { // a report looked at through a magnifier
            sheet(p, QRectF(3, 2, 20, 26));
            // The handle comes before the lens, whose ring then covers its upper end.
            p.setPen(QPen(kOutline, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(23, 23), QPointF(29, 29));
            p.setPen(QPen(kOutline, 1.6));
            p.setBrush(QColor(190, 220, 250, 200));
            p.drawEllipse(QPointF(18, 18), 6, 6);
            break;
        }
        case 1:
            labelledSheet(p, QStringLiteral("CSV"), QColor(40, 140, 70));
            break;
        case 2:
            labelledSheet(p, QStringLiteral("XML"), QColor(200, 100, 30));
            break;
        default:
            break;
        }
    });
}

QIcon GenerateReportIcon() {
    return icons::reports();
}

QPixmap CalendarPicture(int side) {
    return drawPixmap(side, [](QPainter& p) {
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3, 5, 26, 24), 2, 2);
        p.setBrush(QColor(200, 50, 50));
        p.drawRect(QRectF(3, 5, 26, 6));
        p.setPen(QPen(kOutline, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 3), QPointF(9, 8));
        p.drawLine(QPointF(23, 3), QPointF(23, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 140, 170));
        // Four columns by three rows: the last cell ends at 25.9 across and 26.6 down, inside the
        // page's 29.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawRect(QRectF(6 + c * 5.5, 14 + r * 4.8, 3.4, 3));
    });
}

} // namespace tv
