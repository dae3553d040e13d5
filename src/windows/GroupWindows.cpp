#include "windows/GroupWindows.h"
#include "windows/Forms.h"
#include "windows/GroupPictures.h"

#include <QAbstractButton>
#include <QPushButton>

namespace tv::groups {

float CentredPosition(float mainPosition, float mainSize, float size) {
    return mainPosition + mainSize / 2 - size / 2;
}

void CentreOnMainWindow(QDialog& popup) {
    Form* main = Forms::find(QStringLiteral("frmMainMenu"));
    if (!main)
        return;
    QWidget* m = main->widget()->window();
    const QRect outer = m->frameGeometry();
    // A window's frame is known only once it has been shown: until then the pop-up's frame is taken to be as
    // wide as the main window's.
    QSize own = popup.frameGeometry().size();
    if (own == popup.size())
        own += outer.size() - m->geometry().size();
    const auto tw = [](int px) { return float(pixelsToTwips(px)); };
    const float left = CentredPosition(tw(outer.left()), tw(outer.width()), tw(own.width()));
    const float top = CentredPosition(tw(outer.top()), tw(outer.height()), tw(own.height()));
    popup.move(twipsToPixels(left), twipsToPixels(top));
}

void UseDesignFont(QWidget& window) {
    QFont f = window.font();
    f.setPointSize(8);
    window.setFont(f);
}

void PaintButtonsOnWindowColour(QWidget& window) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        b->setBackgroundRole(QPalette::Window);
}

} // namespace tv::groups
