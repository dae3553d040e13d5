#pragma once
// The pictures of the start-up windows, drawn rather than shipped as files.
#include <QPixmap>
#include <functional>

class QPainter;

namespace tv {

// A transparent pixmap of w × h painted, antialiased, by paint.
QPixmap PaintedPixmap(int w, int h, const std::function<void(QPainter&)>& paint);

QPixmap SplashPicture(const QSize& size);
QPixmap CoffeeCupPicture(int side);
// The two choices of the first-run dialog: a new database, and one that is already there.
QPixmap CreateDatabasePicture(int side);
QPixmap JoinDatabasePicture(int side);

} // namespace tv
