/*
 * Paints the small pictures of the printer screens in code, each described on a 24-unit square
 * that is scaled to the pixels wanted. Monitoring and ColorMode paint one pixmap at the side
 * length they are given, while the three icon functions hand their drawing to icon(), which runs
 * it once per size. Nothing is kept between calls, so a caller that needs a picture often paints
 * it again each time.
 */
#include "printers/screen/PrinterPictures.h"

#include "windows/StartupPictures.h"
#include "windows/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace tv::printerpictures {

namespace {

const QColor kOutline(60, 64, 72);

// Draws on a 24-unit square at several pixel sizes.
QIcon icon(const std::function<void(QPainter&)>& paint) {
    // The same drawing runs three times, so it must not carry state from one run to the next. At
    // 16 pixels the scale is 2/3, and a pen of width 1 shrinks with it.
    QIcon i;
    for (int px : {16, 24, 32})
        i.addPixmap(PaintedPixmap(px, px, [&](QPainter& p) {
            p.scale(px / 24.0, px / 24.0);
            paint(p);
        }));
    return i;
}

} // namespace

QPixmap Monitoring(bool monitored, int side) {
    const QPixmap printer = icons::printers().pixmap(side, side);
    return PaintedPixmap(side, side, [&](QPainter& p) {
        // The printer picture is already in pixels, so it goes down before the scale is set. After
        // it, a 32-pixel picture would be enlarged by 32/24 and run off the edge.
        p.drawPixmap(0, 0, printer);
        p.scale(side / 24.0, side / 24.0);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(monitored ? QColor(40, 160, 70) : QColor(205, 40, 40));
        // The disc spans 11.5 to 23.5, and half the white pen takes it to 24, just inside the
        // square.
        p.drawEllipse(QPointF(17.5, 17.5), 6, 6);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (monitored)
            p.drawPolyline(QPolygonF({QPointF(14.5, 17.7), QPointF(16.8, 20), QPointF(20.7, 15.2)}));
        else
            p.drawLine(QPointF(14.5, 17.5), QPointF(20.5, 17.5));
    });
}

QPixmap ColorMode(int mode, int side) {
    return PaintedPixmap(side, side, [&](QPainter& p) {
        p.scale(side / 24.0, side / 24.0);
        p.setPen(QPen(kOutline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 15, 19));
        // A mode other than 3 gets the greys. The bars start at 5.5, 10.7 and 15.9, and the last
        // ends at 19.7, above the sheet's lower edge at 21.5.
        const QColor colours[3] = {mode == 3 ? QColor(0, 170, 230) : QColor(30, 30, 30),
                                   mode == 3 ? QColor(225, 0, 130) : QColor(110, 110, 110),
                                   mode == 3 ? QColor(250, 210, 0) : QColor(180, 180, 180)};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(colours[i]);
            p.drawRect(QRectF(7, 5.5 + i * 5.2, 10, 3.8));
        }
    });
}

QIcon MoveArrow(bool up) {
    return icon([up](QPainter& p) {
        QPainterPath arrow;
        if (up) {
            arrow.moveTo(12, 3);
            arrow.lineTo(21, 13);
            arrow.lineTo(15.5, 13);
            arrow.lineTo(15.5, 21);
            arrow.lineTo(8.5, 21);
            arrow.lineTo(8.5, 13);
            arrow.lineTo(3, 13);
        } else {
            // The up arrow mirrored, each y replaced by 24 - y, so a change to one shape needs the
            // same change in the other.
            arrow.moveTo(12, 21);
            arrow.lineTo(21, 11);
            arrow.lineTo(15.5, 11);
            arrow.lineTo(15.5, 3);
            arrow.lineTo(8.5, 3);
            arrow.lineTo(8.5, 11);
            arrow.lineTo(3, 11);
        }
        // Draws the edge from the last corner back to the tip; the fill would close by itself, the
        // outline would not.
        arrow.closeSubpath();
        p.setPen(QPen(QColor(30, 80, 150), 1));
        p.setBrush(QColor(70, 130, 210));
        p.drawPath(arrow);
    });
}

QIcon ExpandCollapse(bool expand) {
    return icon([expand](QPainter& p) {
        // Two stacked tree boxes with a plus (open every printer) or a minus (close them).
        for (int y : {3, 13}) {
            p.setPen(QPen(kOutline, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, y + 0.5, 8, 8));
            p.setPen(QPen(QColor(30, 80, 150), 1.5));
            p.drawLine(QPointF(5.5, y + 4.5), QPointF(9.5, y + 4.5));
            if (expand)
                p.drawLine(QPointF(7.5, y + 2.5), QPointF(7.5, y + 6.5));
            p.setPen(QPen(QColor(120, 120, 120), 2));
            p.drawLine(QPointF(14, y + 4.5), QPointF(21, y + 4.5));
        }
    });
}

QIcon ExitPopUp() {
    return icon([](QPainter& p) {
        // A door standing open with an arrow leaving through it.
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(3.5, 2.5, 11, 19));
        p.setBrush(QColor(150, 100, 60));
        p.drawPolygon(QPolygonF({QPointF(3.5, 2.5), QPointF(10, 5), QPointF(10, 23.5), QPointF(3.5, 21.5)}));
        // Drawn last, so that the arrow lies over the frame it starts in at 12.5 and leaves at
        // 14.5.
        p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12.5, 12), QPointF(21.5, 12));
        p.drawPolyline(QPolygonF({QPointF(18, 8.5), QPointF(21.5, 12), QPointF(18, 15.5)}));
    });
}

} // namespace tv::printerpictures
