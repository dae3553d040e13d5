/*
 * Builds a frameless splash window filled by one picture and centres it when it loads.
 */
#include "startup/frmSplash.h"
#include "windows/StartupPictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace tv {

TV_REGISTER_FORM(frmSplash);

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), Form(this) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Tallyvane"));
    resize(twipsToPixels(6900), twipsToPixels(3900));
    Image1 = control(new QLabel(this), "Image1", ControlKind::Picture);
    Image1->setScaledContents(true);
    Image1->setPixmap(SplashPicture(size()));
}

void frmSplash::formLoad() {
    // The picture fills the window.
    Image1->setGeometry(0, 0, width(), height());
    // The available area leaves out taskbars, so the window is centred in the space that remains.
    // Without a primary screen it is not moved.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace tv
