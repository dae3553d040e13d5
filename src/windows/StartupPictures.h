#pragma once
// The pictures of the start-up windows, drawn rather than shipped as files.
#include <QPixmap>
#include <functional>
#include <initializer_list>

class QColor;
class QPainter;
class QPen;
class QPushButton;
class QRectF;
class QWidget;

namespace tv {

// A transparent pixmap of w × h painted, antialiased, by paint.
QPixmap PaintedPixmap(int w, int h, const std::function<void(QPainter&)>& paint);

// A printer with a sheet coming out, on a 24-unit square with outlines of the given width; marks draws what is
// printed on the sheet, whose rectangle it is given.
void DrawPrinter(QPainter& p, qreal outlineWidth, const std::function<void(QPainter&, const QRectF& sheet)>& marks);
// A database drum filling r: an upright cylinder whose lid takes the fraction lid of its height, with bands at the
// given fractions of its height.
void DrawDatabaseDrum(QPainter& p, const QRectF& r, const QColor& body, const QPen& outline,
                      std::initializer_list<qreal> bands, qreal lid = 0.22);

QPixmap SplashPicture(const QSize& size);
QPixmap CoffeeCupPicture(int side);
// The two choices of the first-run dialog: a new database, and one that is already there.
QPixmap CreateDatabasePicture(int side);
QPixmap JoinDatabasePicture(int side);

// The pop-ups' exit picture (an open door with an arrow leaving it) and the tick of a step that is done.
QPixmap ExitPicture(int side);
QPixmap TickPicture(int side);
// The flag of language i (0 English, 1 Spanish, 2 German, 3 French, 4 Italian, 5 Portuguese) on a 30 by 20
// field: the language window and the welcome pop-ups show the same flags.
QPixmap FlagPicture(int index);
// The picture button that closes or abandons a pop-up, with its tool tip "Exit Pop-Up".
QPushButton* NewExitButton(QWidget* parent);

} // namespace tv
