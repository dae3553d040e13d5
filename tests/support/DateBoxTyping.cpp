#include "DateBoxTyping.h"

#include "ScriptedPrompts.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>

namespace tv {

namespace {

QLineEdit* editOf(QDateTimeEdit* box) {
    return box->findChild<QLineEdit*>();
}

// Where the part of the index given lies in the text: its first character and the one after it. The box's formats
// are numeric, so a part is a run of digits.
std::pair<qsizetype, qsizetype> partSpan(const QString& text, int part) {
    int seen = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isDigit() || (i > 0 && text.at(i - 1).isDigit()))
            continue;
        qsizetype end = i;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        if (++seen == part)
            return {i, end};
    }
    return {-1, -1};
}

QString name(QWidget* w) {
    return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
             : QStringLiteral("<none>");
}

// The widget with the focus, or where none has it because no window is active (a message closed without a window
// manager to give the activation back), the one the window gives the keys to.
QWidget* focusIn(QWidget* window) {
    QWidget* w = QApplication::focusWidget();
    return w ? w : window->window()->focusWidget();
}

// Where the character at the index given begins in the edit, measured from the caret where it stands, so the
// edit's margins and scrolling count as drawn.
int textX(QLineEdit* edit, qsizetype at) {
    const QString text = edit->text();
    const QFontMetrics fm(edit->font());
    const int caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    return caret + fm.horizontalAdvance(text.left(at)) - fm.horizontalAdvance(text.left(edit->cursorPosition()));
}

// A year the box reads: all digits, four of them or one or two (read in 1950 to 2049).
bool readableYear(const QString& typed) {
    for (const QChar c : typed)
        if (!c.isDigit())
            return false;
    return typed.size() == 1 || typed.size() == 2 || typed.size() == 4;
}

// The year as the box reads one typed with one or two digits: 1950 to 2049.
int yearTyped(const QString& digits) {
    const int value = digits.toInt();
    return digits.size() > 2 ? value : value < 50 ? 2000 + value : 1900 + value;
}

// A press on the part, the mouse dragged with the button held over the next parts to the end of the text, and the
// release there.
void dragFromPart(QDateTimeEdit* box, int part) {
    QLineEdit* edit = editOf(box);
    const QPoint from = PartMiddle(box, part);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint end(edit->width() - 2, from.y());
    for (const QPoint at : {PartMiddle(box, std::min(part + 1, 2)), end}) {
        QMouseEvent move(QEvent::MouseMove, at, edit->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
    }
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, end);
}

// A press at the end of the text, on the last part, dragged with the button held back to the first part and
// released there.
void dragFromEnd(QDateTimeEdit* box) {
    QLineEdit* edit = editOf(box);
    const QPoint from(textX(edit, edit->text().size()) - 1, edit->height() / 2);
    const auto [start, end] = partSpan(edit->text(), 2);
    const int caret = edit->cursorPositionAt(from);
    ASSERT_TRUE(caret > start && caret <= end) << "caret " << caret << " in " << edit->text().toStdString();
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = PartMiddle(box, 0);
    for (const QPoint at : {PartMiddle(box, 1), to}) {
        QMouseEvent move(QEvent::MouseMove, at, edit->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &move);
    }
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, to);
}

// The calendar opened from the keyboard: F4, or Down with Alt held.
void openCalendar(QWidget* keys, bool f4) {
    if (f4)
        QTest::keyClick(keys, Qt::Key_F4);
    else
        QTest::keyClick(keys, Qt::Key_Down, Qt::AltModifier);
}

// A click on the box's drop-down arrow, which opens the calendar.
void clickArrow(QDateTimeEdit* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

// A click on the part as the window system gives it while the calendar is open: to the calendar, which holds the
// mouse, at the place on the screen of the part. Closed, the click goes to the text.
void clickPartOverCalendar(QDateTimeEdit* box, int part) {
    QWidget* calendar = CalendarOf(box);
    if (!calendar->isVisible()) {
        ClickPart(box, part);
        return;
    }
    const QPoint global = editOf(box)->mapToGlobal(PartMiddle(box, part));
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->mapFromGlobal(global));
}

// The offscreen platform leaves the closed pop-up the active window; a desktop gives the box's window back. What the
// activation sets going is done before the next key, as a desktop's event loop does it.
void calendarGone(QDateTimeEdit* box) {
    QCoreApplication::processEvents();
    if (!QApplication::activeWindow() || !QApplication::activeWindow()->isVisible())
        QApplication::setActiveWindow(box->window());
    QCoreApplication::processEvents();
}

// A window of its own that takes the activation while it is shown, as a message box does, and leaves none active
// when it closes: nothing but the console gives the activation back.
void showMessageWindow() {
    QWidget message;
    message.setObjectName(QStringLiteral("message"));
    message.show();
    message.activateWindow();
    QCoreApplication::processEvents();
    message.hide();
    QCoreApplication::processEvents();
}

// The messages shown since the records were last cleared.
QStringList messages(const ScriptedPrompts& prompts) {
    QStringList texts;
    for (const PromptRecord& r : prompts.records())
        if (r.kind == PromptKind::Message)
            texts << r.text;
    return texts;
}

} // namespace

QPoint PartMiddle(QDateTimeEdit* box, int part) {
    QLineEdit* edit = editOf(box);
    if (!edit)
        return {};
    const QString text = edit->text();
    const auto [start, end] = partSpan(text, part);
    if (start < 0)
        return {};
    return QPoint((textX(edit, start) + textX(edit, end)) / 2, edit->height() / 2);
}

void ClickPart(QDateTimeEdit* box, int part) {
    QLineEdit* edit = editOf(box);
    ASSERT_NE(edit, nullptr);
    const QPoint at = PartMiddle(box, part);
    const auto [start, end] = partSpan(edit->text(), part);
    ASSERT_GE(start, 0) << "no part " << part << " in " << edit->text().toStdString();
    // The point lies on the part's text.
    const int caret = edit->cursorPositionAt(at);
    ASSERT_TRUE(caret >= start && caret <= end) << "caret " << caret << " in " << edit->text().toStdString();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
}

QWidget* CalendarOf(QDateTimeEdit* box) {
    return box->calendarWidget()->window();
}

void CheckTypedDates(const DateBoxUnderTest& b) {
    auto* prompts = dynamic_cast<ScriptedPrompts*>(platform().prompts.get());
    ASSERT_NE(prompts, nullptr) << "the table runs with scripted prompts";
    struct Unexpected {
        ScriptedPrompts* p;
        bool was;
        ~Unexpected() { p->failOnUnexpected = was; }
    } unexpected{prompts, prompts->failOnUnexpected};
    prompts->failOnUnexpected = false; // the table counts the messages itself
    QWidget* calendar = CalendarOf(b.box);
    QWidget* window = b.box->window();
    const auto focused = [window] { return focusIn(window); };
    // The box's window made the active one, and what that sets going done, as a desktop's event loop does it.
    const auto activate = [window] {
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    };

    const QDate from(2026, 12, 17);
    const struct {
        QStringList parts; // in the box's order of parts; the year's digits as typed
        char separator;
        bool whole; // typed whole, whatever the part entered; otherwise from the part entered on
    } typings[] = {
        {{"6", "7", "2025"}, '-', false}, {{"6", "7", "2025"}, '.', false}, {{"06", "07", "2025"}, '/', false},
        {{"6", "7", "25"}, '-', false},   {{"6", "7", "5"}, '.', false},    {{"06", "07", "50"}, '/', false},
        {{"3", "4", "26"}, '/', true},    {{"3", "4", "2026"}, '-', true},  {{"03", "04", "26"}, '.', true},
        {{"6", "7", "202"}, '-', false},  // cannot be read: a year of three digits
        {{"3", "4", "20265"}, '/', true}, // nor of five
        {{"3", "4", "26/5"}, '-', true},  // nor a part past the year
    };
    enum class In { Click, Drag, DragFromEnd, Tab, CalendarByF4, CalendarByAltDown, CalendarByMouse };
    const struct {
        In in;
        int part;
        const char* said;
    } ways[] = {
        {In::Click, 0, "a click on part 0"},
        {In::Click, 1, "a click on part 1"},
        {In::Click, 2, "a click on part 2"},
        {In::Tab, 0, "Tab"},
        {In::Drag, 0, "a drag from part 0"},
        {In::Drag, 1, "a drag from part 1"},
        {In::Drag, 2, "a drag from part 2"},
        {In::DragFromEnd, 2, "a drag from the end of the text"},
        {In::CalendarByF4, 0, "F4, then a click on part 0"},
        {In::CalendarByF4, 1, "F4, then a click on part 1"},
        {In::CalendarByAltDown, 2, "Alt+Down, then a click on part 2"},
        {In::CalendarByAltDown, 0, "Alt+Down, then a click on part 0"},
        {In::CalendarByMouse, 1, "a click on the arrow, then a click on part 1"},
        {In::CalendarByMouse, 2, "a click on the arrow, then a click on part 2"},
    };
    enum class Out { Tab, ShiftTab, Enter, Click };
    const struct {
        Out out;
        const char* said;
        QWidget* reaches;
    } outs[] = {{Out::Tab, "Tab", b.after},
                {Out::ShiftTab, "Shift+Tab", b.before},
                {Out::Enter, "Enter", b.box},
                {Out::Click, "a click elsewhere", b.elsewhere}};
    // After a refusal that kept the focus: the window active again as a window manager makes it, or with no window
    // manager to do it; then the year typed again, or the typing given up with Escape.
    const struct {
        bool activeAgain;
        bool escape;
        const char* said;
    } afters[] = {{true, false, "the window active again, the year typed again"},
                  {false, false, "no window manager, the year typed again"},
                  {true, true, "the window active again, Escape"},
                  {false, true, "no window manager, Escape"}};
    const auto leave = [&](Out out) {
        switch (out) {
        case Out::Tab:
            QTest::keyClick(focused(), Qt::Key_Tab);
            break;
        case Out::ShiftTab:
            QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Out::Enter:
            QTest::keyClick(focused(), Qt::Key_Return);
            break;
        case Out::Click: {
            QWidget* target = b.elsewhere->findChild<QLineEdit*>();
            if (!target)
                target = b.elsewhere;
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
            break;
        }
        }
        QCoreApplication::processEvents(); // what the box does once the click is done
    };
    const auto dateOf = [](QDateTimeEdit* box) { return box->date().toString(Qt::ISODate).toStdString(); };
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };

    for (const auto& way : ways) {
        for (const auto& t : typings) {
            const int first = t.whole ? 0 : way.part;
            const QString typed = t.parts.mid(first).join(QLatin1Char(t.separator));
            // What the box holds afterwards: the parts typed, where the box shows them, and the rest as it was.
            int year = from.year(), month = from.month(), day = from.day();
            bool readable = true;
            for (int i = first; i < 3; ++i) {
                const QString& part = t.parts.at(i);
                switch (b.box->sectionAt(i)) {
                case QDateTimeEdit::YearSection:
                    readable = readableYear(part);
                    year = readable ? yearTyped(part) : 0;
                    break;
                case QDateTimeEdit::MonthSection:
                    month = part.toInt();
                    break;
                case QDateTimeEdit::DaySection:
                    day = part.toInt();
                    break;
                default:
                    FAIL() << "the box shows no date: " << b.box->displayFormat().toStdString();
                }
            }
            for (const auto& o : outs) {
                const bool refused = !readable && o.out != Out::Click;
                for (size_t a = 0; a < (refused ? std::size(afters) : 1); ++a) {
                    SCOPED_TRACE(testing::Message()
                                 << name(b.box).toStdString() << ", " << way.said << ", \"" << typed.toStdString()
                                 << "\", " << o.said << (refused ? std::string(", ") + afters[a].said : ""));
                    if (QApplication::activeWindow() != window)
                        activate();
                    if (b.reset)
                        b.reset();
                    b.box->setDate(from);
                    prompts->clearRecords();
                    prompts->clearExpected();
                    // The message takes the activation from the box's window while it is open.
                    if (!readable)
                        prompts->expect(Answer::Ok, [](const PromptRecord&) { showMessageWindow(); });
                    switch (way.in) {
                    case In::Click:
                        b.after->setFocus(); // each click comes from outside the box
                        ClickPart(b.box, way.part);
                        break;
                    case In::Drag:
                        b.after->setFocus();
                        dragFromPart(b.box, way.part);
                        break;
                    case In::DragFromEnd:
                        b.after->setFocus();
                        dragFromEnd(b.box);
                        break;
                    case In::Tab:
                        b.before->setFocus();
                        QTest::keyClick(focused(), Qt::Key_Tab);
                        break;
                    case In::CalendarByF4:
                    case In::CalendarByAltDown:
                    case In::CalendarByMouse:
                        b.before->setFocus();
                        QTest::keyClick(focused(), Qt::Key_Tab);
                        if (way.in == In::CalendarByMouse)
                            clickArrow(b.box);
                        else
                            openCalendar(focused(), way.in == In::CalendarByF4);
                        EXPECT_TRUE(calendar->isVisible()) << "the calendar did not open";
                        clickPartOverCalendar(b.box, way.part);
                        EXPECT_FALSE(calendar->isVisible()) << "the calendar stayed open";
                        calendar->close();
                        calendarGone(b.box);
                        break;
                    }
                    if (!b.box->hasFocus()) {
                        ADD_FAILURE() << "not entered: focus on " << name(focused()).toStdString();
                        continue;
                    }
                    for (const QChar ch : typed)
                        QTest::keyClick(b.box, ch.toLatin1());
                    EXPECT_TRUE(b.box->hasFocus()) << "focus on " << name(focused()).toStdString();
                    const QString shown = editOf(b.box)->text();
                    leave(o.out);

                    if (!refused) {
                        // A date that cannot be read is taken nowhere: left by a click, the box has its date back.
                        const QDate want = readable ? QDate(year, month, day) : from;
                        EXPECT_EQ(name(focused()).toStdString(), name(o.reaches).toStdString());
                        EXPECT_EQ(dateOf(b.box), iso(want)) << "shown after typing: " << shown.toStdString()
                                                            << ", afterwards: " << editOf(b.box)->text().toStdString();
                        if (readable)
                            EXPECT_TRUE(messages(*prompts).isEmpty()) << messages(*prompts).join(u'|').toStdString();
                        else
                            EXPECT_EQ(messages(*prompts).size(), 1) << "the box went back to its date without a sign";
                        continue;
                    }
                    // Refused: one message naming what was typed, the focus and the text kept, the year selected.
                    const QStringList said = messages(*prompts);
                    EXPECT_EQ(said.size(), 1)
                        << "refused without a sign, shown after typing: " << shown.toStdString()
                        << ", afterwards: " << editOf(b.box)->text().toStdString() << ", box " << dateOf(b.box);
                    if (!said.isEmpty()) {
                        EXPECT_TRUE(said.first().contains(shown)) << said.first().toStdString();
                    }
                    if (afters[a].activeAgain)
                        activate();
                    EXPECT_EQ(name(focused()).toStdString(), name(b.box).toStdString());
                    EXPECT_EQ(editOf(b.box)->text().toStdString(), shown.toStdString());
                    EXPECT_EQ(dateOf(b.box), iso(from));
                    if (focused() != b.box)
                        continue;
                    if (afters[a].escape) {
                        // Given up: the date it had, and the focus still there.
                        QTest::keyClick(focused(), Qt::Key_Escape);
                        EXPECT_EQ(name(focused()).toStdString(), name(b.box).toStdString()) << "after Escape";
                        EXPECT_EQ(editOf(b.box)->text().toStdString(),
                                  from.toString(b.box->displayFormat()).toStdString())
                            << "after Escape";
                        EXPECT_EQ(dateOf(b.box), iso(from)) << "after Escape";
                        leave(o.out);
                        EXPECT_EQ(name(focused()).toStdString(), name(o.reaches).toStdString());
                        EXPECT_EQ(dateOf(b.box), iso(from));
                        EXPECT_EQ(messages(*prompts).size(), 1) << messages(*prompts).join(u'|').toStdString();
                        continue;
                    }
                    // The year typed again, in full, and the box left the same way: the date typed is taken.
                    QTest::keyClicks(focused(), QStringLiteral("2025"));
                    leave(o.out);
                    EXPECT_EQ(name(focused()).toStdString(), name(o.reaches).toStdString());
                    EXPECT_EQ(dateOf(b.box), iso(QDate(2025, month, day)))
                        << "shown after the year typed again: " << editOf(b.box)->text().toStdString();
                }
            }
        }
    }
    prompts->clearExpected();
    if (QApplication::activeWindow() != window)
        activate();

    // The calendar opened from the keyboard, moved on two days and closed with Escape: the date as it was.
    for (const bool f4 : {true, false}) {
        SCOPED_TRACE(testing::Message() << name(b.box).toStdString() << ", " << (f4 ? "F4" : "Alt+Down")
                                        << ", two days on in the calendar, Escape");
        if (b.reset)
            b.reset();
        b.box->setDate(from);
        b.before->setFocus();
        QTest::keyClick(focused(), Qt::Key_Tab);
        openCalendar(focused(), f4);
        EXPECT_TRUE(calendar->isVisible()) << "the calendar did not open";
        EXPECT_EQ(b.box->date().toString(Qt::ISODate).toStdString(), from.toString(Qt::ISODate).toStdString())
            << "the key changed the date";
        if (!calendar->isVisible()) {
            b.box->setDate(from);
            continue;
        }
        QWidget* keys = QApplication::focusWidget();
        EXPECT_NE(keys, nullptr) << "nothing has the keys while the calendar is open";
        if (!keys)
            keys = calendar;
        QTest::keyClick(keys, Qt::Key_Right);
        QTest::keyClick(keys, Qt::Key_Right);
        EXPECT_EQ(b.box->calendarWidget()->selectedDate().toString(Qt::ISODate).toStdString(),
                  from.addDays(2).toString(Qt::ISODate).toStdString());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : calendar, Qt::Key_Escape);
        EXPECT_FALSE(calendar->isVisible()) << "Escape left the calendar open";
        calendar->close();
        calendarGone(b.box);
        EXPECT_EQ(b.box->date().toString(Qt::ISODate).toStdString(), from.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(name(focused()).toStdString(), name(b.box).toStdString());
    }
}

} // namespace tv
