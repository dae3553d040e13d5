#include "windows/DateBox.h"

#include "core/ReusableCode.h"
#include "windows/DateSeparatorKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

namespace tv {

DateBox::DateBox(QWidget* parent) : QDateTimeEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(ShortDateFormat(QLocale()));
    lineEdit()->installEventFilter(this);
    // Installed after the box's own filter, so it sees a press on the text before the box takes it.
    UseDateSeparatorKeys(this);
}

bool DateBox::event(QEvent* e) {
    // Tab and Shift+Tab leave the box for the screen's next control at once. Only they do: a typed separator or an
    // arrow key steps through the date's parts by the same call, and stays in the box.
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
            const bool next = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
            e->accept();
            QWidget::focusNextPrevChild(next);
            return true;
        }
    }
    return QDateTimeEdit::event(e);
}

bool DateBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && isEnabled() && !isReadOnly()) {
        try {
            // The caret goes under the mouse, which makes that part the current one; selecting it lets typed
            // digits replace it, as after Tab. Left to the box, the caret would stay inside the part, where the
            // first digit is refused and the separator after it steps on: a date nobody typed. The press is
            // taken here, so no drag selects across the parts.
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            lineEdit()->setCursorPosition(
                lineEdit()->cursorPositionAt(static_cast<QMouseEvent*>(e)->position().toPoint()));
            setSelectedSection(currentSection());
        } catch (...) { // catch-all: an event filter Qt calls
            // Nothing may unwind through the event loop; the press then only focuses the box.
        }
        return true;
    }
    return QDateTimeEdit::eventFilter(watched, e);
}

} // namespace tv
