/*
 * Builds the toolbar's icons from drawing code. Each public function passes a painting lambda to
 * draw, which runs it once for each pixel size on a painter scaled to 24 units, so coordinates and
 * pen widths are in those units. The printer and the drum come from the shared StartupPictures
 * routines, with details added on top.
 */
#include "windows/ToolbarIcons.h"
#include "windows/StartupPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace tv::icons {

namespace {

// Draws on a 24-unit square at several pixel sizes, so the icon stays sharp on every screen.
QIcon draw(const std::function<void(QPainter&)>& paint) {
    // The lambda runs four times, so it has to draw the same picture each time. Dividing by 24.0
    // keeps the fraction: 16 pixels give a scale of 0.667, 48 give 2.
    QIcon icon;
    for (int px : {16, 24, 32, 48})
        icon.addPixmap(PaintedPixmap(px, px, [&](QPainter& p) {
            p.scale(px / 24.0, px / 24.0);
            paint(p);
        }));
    return icon;
}

const QColor outline(60, 64, 72);

} // namespace

QIcon reports() {
    return draw([](QPainter& p) {
        QPainterPath page;
        page.moveTo(4.5, 2.5);
        page.lineTo(15, 2.5);
        page.lineTo(19.5, 7);
        page.lineTo(19.5, 21.5);
        page.lineTo(4.5, 21.5);
        page.closeSubpath();
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setBrush(QColor(220, 224, 230));
        p.drawPolygon(QPolygonF({QPointF(15, 2.5), QPointF(15, 7), QPointF(19.5, 7)}));
        p.setPen(Qt::NoPen);
        const struct {
            double x, h;
            QColor c;
        } bars[] = {{7, 5, QColor(52, 120, 206)}, {10.5, 9, QColor(46, 160, 80)}, {14, 7, QColor(230, 140, 30)}};
        // The bars share a foot at 19 and grow upwards: the one of height 9 starts at 10. The base
        // line follows at 19.2.
        for (const auto& b : bars) {
            p.setBrush(b.c);
            p.drawRect(QRectF(b.x, 19 - b.h, 2.6, b.h));
        }
        p.setPen(QPen(outline, 0.8));
        p.drawLine(QPointF(6.5, 19.2), QPointF(17.5, 19.2));
    });
}

QIcon printers() {
    return draw([](QPainter& p) {
        DrawPrinter(p, 1, [](QPainter& q, const QRectF& sheet) {
            // Printed lines.
            q.setPen(QPen(QColor(52, 120, 206), 0.9));
            const qreal left = sheet.left() + 2;
            q.drawLine(QPointF(left, sheet.top() + 2.5), QPointF(left + 7, sheet.top() + 2.5));
            q.drawLine(QPointF(left, sheet.top() + 4.7), QPointF(left + 5, sheet.top() + 4.7));
        });
    });
}

QIcon groups() {
    return draw([](QPainter& p) {
        // The point x, y is the centre of the head and s the scale. The shoulders' curve peaks 4.5
        // s below that point, clear of the head's radius of 2.8 s.
        auto person = [&p](double x, double y, double s, const QColor& c) {
            p.setPen(QPen(outline, 0.9));
            p.setBrush(c);
            QPainterPath body;
            body.moveTo(x - 5 * s, y + 9 * s);
            body.cubicTo(x - 5 * s, y + 3 * s, x + 5 * s, y + 3 * s, x + 5 * s, y + 9 * s);
            body.closeSubpath();
            p.drawPath(body);
            p.setBrush(QColor(245, 205, 170));
            p.drawEllipse(QPointF(x, y), 2.8 * s, 2.8 * s);
        };
        person(15.5, 6.5, 0.95, QColor(46, 160, 80));
        // The nearer person is larger and lower, and comes second to overlap the other.
        person(8.5, 9.5, 1.05, QColor(52, 120, 206));
    });
}

QIcon database() {
    return draw([](QPainter& p) {
        // A lid of 5.0 / 17 on a height of 17 makes the ellipse 5 units high. The arrow tips stop
        // at 4.2 and 19.8, just outside the drum's sides at 5 and 19.
        DrawDatabaseDrum(p, QRectF(5, 3.5, 14, 17), QColor(230, 170, 60), QPen(outline, 1), {0.5}, 5.0 / 17);
        // Two arrows pressing the drum together.
        p.setPen(QPen(QColor(200, 40, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(1.5, 12), QPointF(4, 12));
        p.drawPolyline(QPolygonF({QPointF(2.8, 10.5), QPointF(4.2, 12), QPointF(2.8, 13.5)}));
        p.drawLine(QPointF(22.5, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(21.2, 10.5), QPointF(19.8, 12), QPointF(21.2, 13.5)}));
    });
}

} // namespace tv::icons
