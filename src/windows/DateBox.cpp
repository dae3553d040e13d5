#include "windows/DateBox.h"

#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "windows/DateSeparatorKeys.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <utility>
#include <vector>

namespace tv {

namespace {

// The runs of digits in the text, as (first character, length): the box's formats are numeric, so each is a part.
std::vector<std::pair<qsizetype, qsizetype>> digitRuns(const QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!text.at(i).isDigit()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        runs.emplace_back(i, end - i);
        i = end;
    }
    return runs;
}

// The text with each run of digits as one '#': "12/17/2026" and "6/7/25" are both "#/#/#".
QString shapeOf(const QString& text) {
    QString shape;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isDigit())
            shape += text.at(i);
        else if (i == 0 || !text.at(i - 1).isDigit())
            shape += QLatin1Char('#');
    }
    return shape;
}

} // namespace

int TwoDigitYearWindowStart() {
    // Qt's locale names no century window for a short year, so the common one applies: 1950 to 2049.
    return 1950;
}

DateBox::DateBox(QWidget* parent) : QDateTimeEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(ShortDateFormat(QLocale()));
    kept_ = dateTime();
    lineEdit()->installEventFilter(this);
    // Installed after the box's own filter, so it sees a press on the text before the box takes it.
    UseDateSeparatorKeys(this);
    // The calendar is a pop-up window of the box's own; a press anywhere while it is open reaches it first.
    if (QCalendarWidget* calendar = calendarWidget()) {
        popup_ = calendar->window();
        popup_->installEventFilter(this);
    }
}

QDate DateBox::typedDate() const {
    const QString text = lineEdit()->text();
    // The parts stand between the separators the box shows: a part typed past the last one is no date.
    if (shapeOf(text) != shapeOf(textFromDateTime(dateTime())))
        return {};
    QString checked = text;
    int pos = lineEdit()->cursorPosition();
    if (validate(checked, pos) == QValidator::Acceptable)
        return dateTimeFromText(checked).date();
    // The box reads a year of four digits only, and would put its date back at the first step away.
    const auto runs = digitRuns(text);
    if (int(runs.size()) != sectionCount())
        return {};
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < sectionCount(); ++i) {
        const auto [start, length] = runs[size_t(i)];
        const int value = text.mid(start, length).toInt();
        switch (sectionAt(i)) {
        case YearSection:
            if (length <= 2) {
                const int first = TwoDigitYearWindowStart();
                year = first / 100 * 100 + value;
                if (year < first)
                    year += 100;
            } else if (length == 4) {
                year = value;
            } else {
                return {};
            }
            break;
        case MonthSection:
            month = value;
            break;
        case DaySection:
            day = value;
            break;
        default:
            return {};
        }
    }
    const QDate typed(year, month, day);
    if (!typed.isValid() || typed < minimumDate() || typed > maximumDate())
        return {};
    return typed;
}

bool DateBox::takeTypedDate() {
    const QDate typed = typedDate();
    if (!typed.isValid())
        return false;
    if (typed != date())
        setDate(typed);
    return true;
}

bool DateBox::takeOrRefuse() {
    const QString typed = lineEdit()->text();
    if (takeTypedDate())
        return true;
    refuse(typed, true);
    return false;
}

void DateBox::refuse(const QString& typed, bool keepFocus) {
    const int first = TwoDigitYearWindowStart();
    const QString text =
        Translate(897, QStringLiteral("%1 cannot be read as a date. Type the year with four digits, or with one or two "
                                      "for a year from %2 to %3. The date stays %4."))
            .arg(typed, QString::number(first), QString::number(first + 99), textFromDateTime(kept_));
    QPointer<DateBox> self(this);
    prompts().message(text, Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
    if (!self)
        return;
    // The message had the activation. Where nothing gives it back (no window manager), the box's window asks for it,
    // as the console does after its other modal work: the screens' focus rules and the passing of the focus into a
    // child window follow the focus events of an active window.
    if (!QApplication::activeWindow() && window()->isVisible())
        window()->activateWindow();
    // The parts read while typing went into the date already; the date is the one the message names.
    setDateTime(kept_);
    if (!keepFocus || !isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    lineEdit()->setText(typed);
    selectYear();
}

void DateBox::selectYear() {
    const QString text = lineEdit()->text();
    const auto runs = digitRuns(text);
    for (int i = 0; i < sectionCount() && int(runs.size()) >= sectionCount(); ++i)
        if (sectionAt(i) == YearSection) {
            const auto [start, length] = runs[size_t(i)];
            // What was typed past a last part goes with it, to be typed again in its place.
            const qsizetype end = i == sectionCount() - 1 ? text.size() : start + length;
            lineEdit()->setCursorPosition(int(start));
            lineEdit()->setSelection(int(start), int(end - start));
            return;
        }
    lineEdit()->selectAll();
}

void DateBox::selectPartAt(const QPoint& inEdit) {
    // The caret goes under the mouse, which makes that part the current one; selecting it lets typed digits
    // replace it, as after Tab. Left to the box, the caret would stay inside the part, where the first digit is
    // refused and the separator after it steps on: a date nobody typed.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    lineEdit()->setCursorPosition(lineEdit()->cursorPositionAt(inEdit));
    setSelectedSection(currentSection());
    // A window that is not active gets the activation after the press (no window manager gave it before), and a
    // box's first focus then selects its first part: the part pressed is selected again then.
    pressedWhileInactive_ = isActiveWindow() ? NoSection : currentSection();
}

void DateBox::openCalendar() {
    if (!isEnabled() || isReadOnly())
        return;
    // The box opens its calendar only on a press on its arrow; the keys give it that press.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QPoint arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mousePressEvent(&press);
    // Opened from the keys, the calendar takes them: a pop-up on a desktop gets no focus of its own.
    if (popup_ && popup_->isVisible())
        calendarWidget()->setFocus(Qt::PopupFocusReason);
}

bool DateBox::event(QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // The date it had is the one it shows as the focus comes, whatever brought it (a menu closing, the
        // window's activation); not a date partly typed before another window or the calendar took the focus.
        if (lineEdit()->text() == textFromDateTime(dateTime()))
            kept_ = dateTime();
        const Section pressed = std::exchange(pressedWhileInactive_, NoSection);
        if (reason == Qt::ActiveWindowFocusReason && pressed != NoSection) {
            const bool done = QDateTimeEdit::event(e);
            setSelectedSection(pressed);
            return done;
        }
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::FocusOut)
        pressedWhileInactive_ = NoSection;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        // Tab and Shift+Tab leave the box for the screen's next control at once. Only they do: a typed separator or
        // an arrow key steps through the date's parts by the same call, and stays in the box.
        const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
            e->accept();
            if (takeOrRefuse())
                QWidget::focusNextPrevChild(k->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (!takeOrRefuse()) {
                e->accept();
                return true;
            }
            const bool done = QDateTimeEdit::event(e);
            kept_ = dateTime();
            return done;
        }
        // Escape gives up a text that cannot be read (a refused one), for the date the box had.
        if (k->key() == Qt::Key_Escape && mods == Qt::NoModifier && !typedDate().isValid()) {
            e->accept();
            setDateTime(kept_);
            selectYear();
            return true;
        }
        // The keys that open a drop-down.
        if ((k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            (k->key() == Qt::Key_Down && mods == Qt::AltModifier)) {
            e->accept();
            if (takeOrRefuse())
                openCalendar();
            return true;
        }
    }
    return QDateTimeEdit::event(e);
}

void DateBox::focusOutEvent(QFocusEvent* e) {
    const QString typed = lineEdit()->text();
    const bool read = takeTypedDate();
    QDateTimeEdit::focusOutEvent(e);
    if (read)
        return;
    // Another window came up (a message, the calendar, another program): the box keeps what was typed, to go on
    // with when it is back.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
        if (lineEdit()->text() != typed)
            lineEdit()->setText(typed);
        return;
    }
    // Left otherwise (a click elsewhere): the box has its date back at once, and says so once the click is done.
    setDateTime(kept_);
    QTimer::singleShot(0, this, [self = QPointer<DateBox>(this), typed] {
        try {
            if (self)
                self->refuse(typed, false);
        } catch (...) { // catch-all: a timer handler Qt calls
            // Nothing may unwind through the event loop; the box has its date.
        }
    });
}

bool DateBox::eventFilter(QObject* watched, QEvent* e) {
    const bool leftPress = (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) &&
                           (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton);
    if (watched == lineEdit() && leftPress && isEnabled() && !isReadOnly()) {
        // A press selects the part under it. A drag after it is passed over: a selection across the parts leaves the
        // box refusing every key.
        if (e->type() == QEvent::MouseButtonPress) {
            try {
                selectPartAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            } catch (...) { // catch-all: an event filter Qt calls
                // Nothing may unwind through the event loop; the press then only focuses the box.
            }
        }
        return true;
    }
    if (watched == popup_ && e->type() == QEvent::Show)
        opened_ = dateTime();
    // The calendar's keys move the box's date as they go. Escape, which the day view passes on to the calendar's
    // window, puts back the date the calendar opened on.
    if (watched == popup_ && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->matches(QKeySequence::Cancel)) {
        try {
            setDateTime(opened_);
            popup_->close();
        } catch (...) { // catch-all: an event filter Qt calls
            // Nothing may unwind through the event loop; the calendar is closed.
        }
        return true;
    }
    if (watched == popup_ && e->type() == QEvent::MouseButtonPress && popup_->isVisible()) {
        // A press on the text while the calendar is open closes it and selects the part pressed, as on a closed box.
        const QPoint inEdit = lineEdit()->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        if (lineEdit()->rect().contains(inEdit) && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            try {
                popup_->close();
                selectPartAt(inEdit);
            } catch (...) { // catch-all: an event filter Qt calls
                // Nothing may unwind through the event loop; the calendar is closed.
            }
            return true;
        }
    }
    return QDateTimeEdit::eventFilter(watched, e);
}

} // namespace tv
