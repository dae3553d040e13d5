/*
 * Paints the start-up pictures with QPainter at run time. The square pictures go through
 * PaintedPixmap, which makes a clear, antialiased pixmap and hands its painter to a callback; the
 * splash picture and the flags cover an opaque pixmap of their own. DrawDatabaseDrum and
 * DrawPrinter draw with the caller's painter and leave their last pen and brush set on it, so a
 * caller sets its own before drawing on. Shapes are layered by drawing order: what comes later
 * hides what lies under it, so the steps cannot be swapped freely.
 */
#include "windows/StartupPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tv {

// The shape is worked out from h, the full height of the lid's ellipse. With r at top 3.5, height
// 17 and lid 5/17, h is 5: the straight sides run from 6 to 18, and the lid and the rounded bottom
// each take 2.5 units beyond them.
void DrawDatabaseDrum(QPainter& p, const QRectF& r, const QColor& body, const QPen& outline,
                      std::initializer_list<qreal> bands, qreal lid) {
    const qreal h = r.height() * lid;
    QPainterPath side;
    side.moveTo(r.left(), r.top() + h / 2);
    side.lineTo(r.left(), r.bottom() - h / 2);
    // From the left edge (180 degrees) a positive sweep runs counter-clockwise through the lowest
    // point to the right edge. Path angles are in whole degrees; the drawArc calls below take
    // sixteenths of a degree, hence the factor 16.
    side.arcTo(QRectF(r.left(), r.bottom() - h, r.width(), h), 180, 180);
    side.lineTo(r.right(), r.top() + h / 2);
    side.closeSubpath();
    p.setPen(outline);
    p.setBrush(body);
    p.drawPath(side);
    p.setBrush(body.lighter(130));
    // The lid must follow the side: closing that path drew a straight line across the drum at the
    // lid's middle, and the filled ellipse hides it.
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), h));
    p.setBrush(Qt::NoBrush);
    // A fraction places the ends of a band; its middle hangs h / 2 lower, parallel to the bottom
    // edge. With the numbers above, 0.5 puts the ends at 12 and the lowest point at 14.5.
    for (qreal f : bands)
        p.drawArc(QRectF(r.left(), r.top() + r.height() * f - h / 2, r.width(), h), 180 * 16, 180 * 16);
}

void DrawPrinter(QPainter& p, qreal outlineWidth, const std::function<void(QPainter&, const QRectF& sheet)>& marks) {
    p.setPen(QPen(QColor(60, 64, 72), outlineWidth));
    // Paper going in at the top.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 2.5, 10, 6));
    // The body.
    p.setBrush(QColor(150, 158, 170));
    p.drawRoundedRect(QRectF(2.5, 8, 19, 9), 2, 2);
    // The sheet coming out, and what is printed on it.
    const QRectF sheet(6.5, 14, 11, 7.5);
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    // The callback may change pen and brush, as the ready light sets both again, but a transform
    // it left behind would move the light.
    marks(p, sheet);
    // The ready light.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 190, 90));
    p.drawEllipse(QPointF(18.5, 11), 1.2, 1.2);
}

QPixmap PaintedPixmap(int w, int h, const std::function<void(QPainter&)>& paint) {
    QPixmap pm(w, h);
    // A new pixmap has undefined contents, so it is cleared before anything is painted; parts that
    // paint leaves alone stay see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pm;
}

// Apart from the gradient and the width of the text, the layout hangs on the height alone. At 500
// by 300 the text starts at 216 and is 500 - 240 = 260 wide, which leaves 24 on the right. A
// picture no wider than 0.8 of its height has no room for text.
QPixmap SplashPicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(24, 62, 110));
    g.setColorAt(1, QColor(52, 120, 170));
    // The gradient is opaque and covers the whole pixmap, so no fill is needed before it.
    p.fillRect(pm.rect(), g);

    // A stack of sheets, each with a tally mark, on the left.
    const int h = size.height();
    // Each sheet lies 0.05 of the height further right and down and partly covers the one before.
    // At a height of 300 their left edges are 36, 51 and 66, and the last ends at 174, clear of
    // the text at 216.
    for (int i = 0; i < 3; ++i) {
        QRectF sheet(h * 0.12 + i * h * 0.05, h * 0.22 + i * h * 0.05, h * 0.36, h * 0.48);
        p.setPen(QPen(QColor(200, 210, 220), 1));
        p.setBrush(QColor(250, 250, 245));
        p.drawRect(sheet);
        p.setPen(QPen(QColor(52, 120, 170), 2));
        // Four upright strokes at 0.2, 0.35, 0.5 and 0.65 of the sheet's width; the slanting line
        // after the loop crosses them all and makes the tally five.
        for (int l = 0; l < 4; ++l)
            p.drawLine(QPointF(sheet.left() + sheet.width() * (0.2 + 0.15 * l), sheet.top() + sheet.height() * 0.3),
                       QPointF(sheet.left() + sheet.width() * (0.2 + 0.15 * l), sheet.top() + sheet.height() * 0.7));
        p.drawLine(QPointF(sheet.left() + sheet.width() * 0.12, sheet.top() + sheet.height() * 0.62),
                   QPointF(sheet.left() + sheet.width() * 0.78, sheet.top() + sheet.height() * 0.38));
    }

    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPointSizeF(h * 0.11);
    title.setBold(true);
    p.setFont(title);
    const QRectF text(h * 0.72, h * 0.25, size.width() - h * 0.8, h * 0.25);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tallyvane 5"));
    // This copies the title's font, already set on the painter, so bold has to be switched off
    // again. The loading line below uses the same smaller font.
    QFont sub = p.font();
    sub.setPointSizeF(h * 0.045);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(text.left(), text.bottom(), text.width(), h * 0.12), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Print accounting administration"));
    p.drawText(QRectF(text.left(), h * 0.8, text.width(), h * 0.1), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    return pm;
}

QPixmap CoffeeCupPicture(int side) {
    return PaintedPixmap(side, side, [side](QPainter& p) {
        const qreal s = side;
        p.setPen(QPen(QColor(90, 60, 40), s * 0.05));
        p.setBrush(QColor(245, 240, 230));
        // Cup, handle, saucer and steam.
        QPainterPath cup;
        cup.moveTo(s * 0.18, s * 0.38);
        cup.lineTo(s * 0.70, s * 0.38);
        cup.lineTo(s * 0.64, s * 0.80);
        cup.lineTo(s * 0.24, s * 0.80);
        cup.closeSubpath();
        p.drawPath(cup);
        p.setBrush(Qt::NoBrush);
        // The sweep from -90 to +90 degrees is the right half of the ellipse, so the handle opens
        // towards the cup.
        p.drawArc(QRectF(s * 0.60, s * 0.45, s * 0.24, s * 0.22), -90 * 16, 180 * 16);
        p.setBrush(QColor(220, 210, 195));
        // Drawn after the cup so that the saucer hides the cup's bottom edge at 0.80.
        p.drawEllipse(QRectF(s * 0.08, s * 0.78, s * 0.76, s * 0.12));
        p.setPen(QPen(QColor(150, 150, 150), s * 0.03));
        for (qreal x : {0.32, 0.44, 0.56}) {
            QPainterPath steam;
            steam.moveTo(s * x, s * 0.32);
            steam.cubicTo(s * (x - 0.06), s * 0.24, s * (x + 0.06), s * 0.18, s * x, s * 0.08);
            p.drawPath(steam);
        }
    });
}

QPixmap CreateDatabasePicture(int side) {
    return PaintedPixmap(side, side, [side](QPainter& p) {
        const QColor body(80, 150, 210);
        // The outline stays 1.5 pixels at any size, while the drum and the width of the plus grow
        // with side. The plus is centred at 0.78, 0.74 and drawn last, over the drum's lower right
        // corner.
        DrawDatabaseDrum(p, QRectF(side * 0.12, side * 0.1, side * 0.6, side * 0.78), body, QPen(body.darker(160), 1.5),
                         {0.40, 0.65});
        // A plus sign: a new database.
        p.setPen(QPen(QColor(30, 140, 60), side * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(side * 0.78, side * 0.58), QPointF(side * 0.78, side * 0.9));
        p.drawLine(QPointF(side * 0.62, side * 0.74), QPointF(side * 0.94, side * 0.74));
    });
}

QPixmap JoinDatabasePicture(int side) {
    return PaintedPixmap(side, side, [side](QPainter& p) {
        const QColor body(80, 150, 210);
        DrawDatabaseDrum(p, QRectF(side * 0.4, side * 0.1, side * 0.5, side * 0.7), body, QPen(body.darker(160), 1.5),
                         {0.40, 0.65});
        // An arrow into the database: joining one that is there.
        p.setPen(QPen(QColor(200, 120, 20), side * 0.08, Qt::SolidLine, Qt::RoundCap));
        // The tip at 0.5 lies inside the drum, whose left edge is at 0.4, so the arrow must be
        // drawn after it to be seen going in.
        p.drawLine(QPointF(side * 0.06, side * 0.6), QPointF(side * 0.5, side * 0.6));
        p.drawLine(QPointF(side * 0.5, side * 0.6), QPointF(side * 0.38, side * 0.48));
        p.drawLine(QPointF(side * 0.5, side * 0.6), QPointF(side * 0.38, side * 0.72));
    });
}

namespace {

// A picture of any size drawn on a 16-unit square.
QPixmap pixmap16(int side, const std::function<void(QPainter&)>& paint) {
    // Scaling the painter scales pen widths too: at side 32 the factor is 2 and a 0.8 pen draws
    // 1.6 pixels. Capturing by reference is enough, as PaintedPixmap calls the lambda before it
    // returns.
    return PaintedPixmap(side, side, [&](QPainter& p) {
        p.scale(side / 16.0, side / 16.0);
        paint(p);
    });
}

} // namespace

QPixmap ExitPicture(int side) {
    // An open door with an arrow leaving through it.
    return pixmap16(side, [](QPainter& p) {
        p.setPen(QPen(QColor(60, 64, 72), 0.8));
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(2, 1.5, 8, 13));
        p.setBrush(QColor(200, 150, 90));
        // The door leaf shares the frame's left edge as its hinge, and its free edge sits 1.5
        // units lower, which makes it look swung open.
        p.drawPolygon(QPolygonF({QPointF(2, 1.5), QPointF(6.5, 3), QPointF(6.5, 16), QPointF(2, 14.5)}));
        p.setPen(QPen(QColor(200, 40, 40), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
        p.drawPolyline(QPolygonF({QPointF(12, 5.5), QPointF(14.5, 8), QPointF(12, 10.5)}));
    });
}

QPixmap TickPicture(int side) {
    // A green tick in a round badge: a step that is done.
    return pixmap16(side, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 110, 40), 0.8));
        p.setBrush(QColor(225, 245, 225));
        p.drawEllipse(QRectF(0.8, 0.8, 14.4, 14.4));
        p.setPen(QPen(QColor(30, 150, 50), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.2, 8.3), QPointF(7, 11), QPointF(12, 5)}));
    });
}

// Nothing is connected here: the caller places the button and handles its click. A parent, when
// given, owns the button. The 32-pixel picture behind a 16-pixel icon leaves spare detail for
// high-density screens.
QPushButton* NewExitButton(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(QIcon(ExitPicture(32)));
    b->setIconSize(QSize(16, 16));
    b->setToolTip(QStringLiteral("Exit Pop-Up"));
    return b;
}

// An index outside 0 to 4, a negative one included, falls to the default flag, so there is always
// a picture.
QPixmap FlagPicture(int index) {
    const int w = 30, h = 20;
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shares the field out by weight: 1, 2, 1 on a height of 20 gives stripes from 0, 5 and 15.
    // The loop follows the weights and steps through the colours beside them, so there must be at
    // least as many colours as weights.
    auto bands = [&](std::initializer_list<QColor> colours, bool vertical, std::initializer_list<double> weights) {
        double total = 0;
        for (double x : weights)
            total += x;
        double at = 0;
        auto c = colours.begin();
        for (double x : weights) {
            // Thirds do not end on whole pixels, so each stripe runs half a pixel on, under the
            // next one, and no white shows at the seam; the last is clipped at the edge.
            const QRectF r = vertical ? QRectF(w * at / total, 0, w * x / total + 0.5, h)
                                      : QRectF(0, h * at / total, w, h * x / total + 0.5);
            p.fillRect(r, *c++);
            at += x;
        }
    };
    switch (index) {
    case 0: { // the Union Flag
        p.fillRect(pm.rect(), QColor(1, 33, 105));
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        p.setPen(QPen(QColor(200, 16, 46), 1.5));
        p.drawLine(0, 0, w, h);
        p.drawLine(0, h, w, 0);
        // The upright cross must come after the diagonals to cover their crossing. White is 7 wide
        // and red 4, which leaves a white rim of 1.5 on each side.
        p.fillRect(QRectF(0, h / 2.0 - 3.5, w, 7), Qt::white);
        p.fillRect(QRectF(w / 2.0 - 3.5, 0, 7, h), Qt::white);
        p.fillRect(QRectF(0, h / 2.0 - 2, w, 4), QColor(200, 16, 46));
        p.fillRect(QRectF(w / 2.0 - 2, 0, 4, h), QColor(200, 16, 46));
        break;
    }
    case 1:
        bands({QColor(170, 21, 27), QColor(241, 191, 0), QColor(170, 21, 27)}, false, {1, 2, 1});
        break;
    case 2:
        bands({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false, {1, 1, 1});
        break;
    case 3:
        bands({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true, {1, 1, 1});
        break;
    case 4:
        bands({QColor(0, 146, 70), Qt::white, QColor(206, 43, 55)}, true, {1, 1, 1});
        break;
    default: { // Brazil
        p.fillRect(pm.rect(), QColor(0, 156, 59));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 223, 0));
        p.drawPolygon(
            QPolygonF({QPointF(w / 2.0, 2), QPointF(w - 3, h / 2.0), QPointF(w / 2.0, h - 2), QPointF(3, h / 2.0)}));
        p.setBrush(QColor(0, 39, 118));
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), 4.5, 4.5);
        break;
    }
    }
    // The frame comes last, over the ends of the stripes, and sets off white areas from a white
    // background. The half-pixel offset puts the 1-pixel line exactly on the outermost row and
    // column.
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return pm;
}

} // namespace tv
