/*
 * Shows an icon beside a wrapping text in a small tool window and, on loading, places it over the
 * middle of the main window. The window hints ask for a title bar without a close button, so the
 * code that showed the window has to take it away.
 */
#include "windows/frmWaiting.h"

#include "core/Trace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace tv {

TV_REGISTER_FORM(frmWaiting);

frmWaiting::frmWaiting() : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Form(this) {
    setObjectName(QStringLiteral("frmWaiting"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    setFixedSize(twipsToPixels(4800), twipsToPixels(1440));

    Image1 = control(new QLabel(this), "Image1", ControlKind::Picture);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignCenter);

    lblInfo = control(new QLabel(this), "lblInfo");
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setText(QStringLiteral("Waiting Information"));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignCenter);

    auto* row = new QHBoxLayout(this);
    row->addWidget(Image1);
    // The stretch of 1 gives the spare width to the text; the icon keeps its own.
    row->addWidget(lblInfo, 1);
}

void frmWaiting::formLoad() {
    Trace t(QStringLiteral("-Wait"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        // Centred on the main window, wherever it stands. Client areas are compared: a window's frame is not
        // known before it is first shown.
        Form* main = Forms::mainForm();
        // Without a main form the window keeps its present position.
        if (!main)
            return;
        const QRect m = main->widget()->window()->geometry();
        // A main window at left 100 and 800 wide puts a 320 wide box at 100 + 400 - 160 = 340.
        setGeometry(m.left() + m.width() / 2 - width() / 2, m.top() + m.height() / 2 - height() / 2, width(), height());
    });
}

} // namespace tv
