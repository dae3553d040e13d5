/*
 * Paints the pictures as shapes on a 16-unit square, which drawIcon and drawPixmap scale to the
 * wanted pixels. The helpers for people, globe, computer and printer work in those units, and
 * ListPicture combines them and keeps the finished icons, while the trash can and copy mode
 * pictures are drawn anew on every call. Later shapes cover earlier ones, so the order of calls
 * decides what stands in front. Helpers may leave their pen and brush set, so code that draws
 * after one sets its own.
 */
#include "windows/GroupPictures.h"
#include "windows/StartupPictures.h"
#include "windows/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <functional>

namespace tv::groups {

namespace {

const QColor kOutline(60, 64, 72);
const QColor kSkin(245, 205, 170);

// Draws on a 16-unit square at 16 and 32 pixels, so the lists stay sharp on a dense screen.
QIcon drawIcon(const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // The callback serves both sizes, at scale 1 and 2, so it must draw the same thing each time.
    for (int px : {16, 32})
        icon.addPixmap(PaintedPixmap(px, px, [&](QPainter& p) {
            p.scale(px / 16.0, px / 16.0);
            paint(p);
        }));
    return icon;
}

// A picture of any size drawn on a 16-unit square.
QPixmap drawPixmap(int side, const std::function<void(QPainter&)>& paint) {
    return PaintedPixmap(side, side, [&](QPainter& p) {
        p.scale(side / 16.0, side / 16.0);
        paint(p);
    });
}

// Head and shoulders centred on x, the head's centre at y.
void person(QPainter& p, double x, double y, double s, const QColor& shirt) {
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(shirt);
    // The shoulders are 7.2 * s wide and their curve peaks at y + 3.3 * s, which leaves a gap of
    // 1.3 * s below the head. The pen width does not follow s, so small and large figures have
    // equally thick outlines.
    QPainterPath body;
    body.moveTo(x - 3.6 * s, y + 6.6 * s);
    body.cubicTo(x - 3.6 * s, y + 2.2 * s, x + 3.6 * s, y + 2.2 * s, x + 3.6 * s, y + 6.6 * s);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kSkin);
    p.drawEllipse(QPointF(x, y), 2.0 * s, 2.0 * s);
}

void globe(QPainter& p) {
    p.setPen(QPen(QColor(30, 80, 150), 0.8));
    p.setBrush(QColor(90, 160, 230));
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setBrush(QColor(70, 170, 90));
    // Two continents.
    QPainterPath land;
    land.moveTo(4, 5);
    land.cubicTo(6, 3, 8, 4.5, 7.5, 6.5);
    land.cubicTo(7, 8.5, 5, 8, 4.2, 9.5);
    land.cubicTo(3, 8, 3, 6, 4, 5);
    land.moveTo(9.5, 8.5);
    land.cubicTo(11.5, 7.5, 13.5, 8.5, 12.5, 11);
    land.cubicTo(11.5, 13, 9.5, 12.5, 9.5, 11);
    land.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(land);
    p.setPen(QPen(QColor(30, 80, 150), 0.6));
    // Without a brush the meridian ellipse leaves the land visible inside it; a fill would paint
    // over the continents.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
}

void computer(QPainter& p) {
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(QColor(200, 204, 210));
    p.drawRoundedRect(QRectF(1.5, 2, 13, 9.5), 1, 1);
    p.setBrush(QColor(60, 130, 200));
    p.drawRect(QRectF(3, 3.5, 10, 6.5));
    p.setBrush(QColor(170, 176, 186));
    p.drawRect(QRectF(6.5, 11.5, 3, 1.8));
    p.drawRoundedRect(QRectF(3.5, 13.3, 9, 1.7), 0.6, 0.6);
}

void printer(QPainter& p) {
    // The 32-pixel toolbar picture is squeezed into the 16 units, so it comes out at its full 32
    // pixels in the larger icon and at half that in the smaller.
    p.drawPixmap(QRectF(0, 0, 16, 16), icons::printers().pixmap(32, 32), QRectF(0, 0, 32, 32));
}

} // namespace

QIcon ListPicture(int number) {
    // Indexed by the picture number itself, so slot 0 stays unused. The icon below is a reference
    // into this array: assigning it in the switch is what fills the cache. A higher
    // LastListPicture needs a case of its own, or its slot stays null.
    static std::array<QIcon, LastListPicture + 1> cache;
    if (number < FirstListPicture || number > LastListPicture)
        return QIcon();
    QIcon& icon = cache[size_t(number)];
    if (!icon.isNull())
        return icon;
    switch (number) {
    case 1: // a group of the domain: the world
        icon = drawIcon(globe);
        break;
    case 2: // a group of this machine
        icon = drawIcon([](QPainter& p) {
            computer(p);
            person(p, 11.5, 7.6, 0.8, QColor(46, 160, 80));
        });
        break;
    case 3: // a group made by hand: two people and a star
        icon = drawIcon([](QPainter& p) {
            person(p, 10.5, 5.2, 0.85, QColor(46, 160, 80));
            person(p, 6, 7.2, 1.0, QColor(230, 140, 30));
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten corners 36 degrees apart alternate between radius 2.8 for the tips and 1.2
                // for the notches. The -90 puts the first tip straight up, as y grows downwards: i
                // = 0 gives (12.5, 9.7).
                const double r = i % 2 ? 1.2 : 2.8, a = (i * 36 - 90) * M_PI / 180;
                star << QPointF(12.5 + r * std::cos(a), 12.5 + r * std::sin(a));
            }
            p.setPen(QPen(QColor(160, 110, 0), 0.5));
            p.setBrush(QColor(250, 200, 40));
            p.drawPolygon(star);
        });
        break;
    case 4: // one user
        icon = drawIcon([](QPainter& p) { person(p, 8, 5, 1.25, QColor(52, 120, 206)); });
        break;
    case 5: // everyone
        icon = drawIcon([](QPainter& p) {
            // The two at the sides come first, so that the larger one in the middle overlaps their
            // shoulders.
            person(p, 3.8, 6.2, 0.75, QColor(46, 160, 80));
            person(p, 12.2, 6.2, 0.75, QColor(230, 140, 30));
            person(p, 8, 7.6, 0.95, QColor(52, 120, 206));
        });
        break;
    case 6:
        icon = drawIcon(printer);
        break;
    case 7: // a printer crossed out
        icon = drawIcon([](QPainter& p) {
            printer(p);
            p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
            p.drawLine(QPointF(13, 3), QPointF(3, 13));
        });
        break;
    default:
        break;
    }
    return icon;
}

QPixmap TrashCanPicture(int side) {
    return drawPixmap(side, [](QPainter& p) {
        p.setPen(QPen(kOutline, 0.7));
        // The lid with its handle.
        p.setBrush(QColor(150, 158, 170));
        // The handle reaches down to y = 3.0 and the lid starts at 2.6, so drawing the lid second
        // hides the handle's lower edge.
        p.drawRoundedRect(QRectF(5.5, 1.2, 5, 1.8), 0.6, 0.6);
        p.drawRoundedRect(QRectF(2, 2.6, 12, 1.9), 0.6, 0.6);
        // The bin, narrowing to the bottom, with its ribs.
        QPainterPath bin;
        bin.moveTo(3, 4.8);
        bin.lineTo(13, 4.8);
        bin.lineTo(12, 15);
        bin.lineTo(4, 15);
        bin.closeSubpath();
        p.setBrush(QColor(190, 196, 204));
        p.drawPath(bin);
        p.setPen(QPen(QColor(110, 116, 126), 0.7));
        for (double x : {5.8, 8.0, 10.2})
            p.drawLine(QPointF(x, 6.3), QPointF(x + (x - 8) * 0.08, 13.6));
    });
}

QPixmap CopyModePicture(int mode, int side) {
    // Any mode other than 0 falls through to the ticked boxes; no value is refused.
    if (mode == 0)
        // A user carried by the pointer.
        return drawPixmap(side, [](QPainter& p) {
            person(p, 5.5, 3.6, 0.9, QColor(52, 120, 206));
            p.setPen(QPen(QColor(46, 160, 80), 1.2, Qt::DashLine, Qt::RoundCap));
            // The line ends inside the arrow, whose left edge is at x = 9; the arrow is drawn
            // afterwards and covers that end.
            p.drawLine(QPointF(6, 10.5), QPointF(9.5, 12));
            QPolygonF arrow({QPointF(9, 7.5), QPointF(9, 15.2), QPointF(10.9, 13.4), QPointF(12.2, 15.8),
                             QPointF(13.4, 15.2), QPointF(12.2, 12.8), QPointF(14.6, 12.6)});
            p.setPen(QPen(Qt::black, 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::white);
            p.drawPolygon(arrow);
        });
    // Ticked boxes.
    return drawPixmap(side, [](QPainter& p) {
        // Each y is the top of one row, and the tick and text line are offsets from it. The line
        // sits at y + 2.75, half the box's height of 5.5, so the second row's runs at 11.75.
        for (double y : {1.5, 9.0}) {
            p.setPen(QPen(kOutline, 0.8));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, y, 5.5, 5.5));
            p.setPen(QPen(QColor(46, 160, 80), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(2.6, y + 2.8), QPointF(4, y + 4.3), QPointF(6.6, y + 0.8)}));
            p.setPen(QPen(QColor(110, 116, 126), 1.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8.8, y + 2.75), QPointF(14.5, y + 2.75));
        }
    });
}

} // namespace tv::groups
