#include "DateBoxTyping.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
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
    return w ? w->objectName() : QStringLiteral("<none>");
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
    // Measured from the caret where it stands, so the edit's margins and scrolling count as drawn.
    const QFontMetrics fm(edit->font());
    const int caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int caretAdvance = fm.horizontalAdvance(text.left(edit->cursorPosition()));
    const auto x = [&](qsizetype at) { return caret + fm.horizontalAdvance(text.left(at)) - caretAdvance; };
    return QPoint((x(start) + x(end)) / 2, edit->height() / 2);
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

void CheckTypedDates(const DateBoxUnderTest& b) {
    const QDate from(2026, 12, 17);
    const struct {
        QStringList parts; // in the box's order of parts
        char separator;
    } typings[] = {
        {{"6", "7", "2025"}, '-'},
        {{"6", "7", "2025"}, '.'},
        {{"06", "07", "2025"}, '/'},
    };
    const int tab = -1; // the way in by Tab, which selects the first part
    for (const int entered : {0, 1, 2, tab}) {
        for (const auto& t : typings) {
            for (const bool forward : {true, false}) {
                const int first = entered == tab ? 0 : entered;
                const QString typed = t.parts.mid(first).join(QLatin1Char(t.separator));
                SCOPED_TRACE(testing::Message()
                             << name(b.box).toStdString() << ", "
                             << (entered == tab ? std::string("Tab") : "a click on part " + std::to_string(entered))
                             << ", \"" << typed.toStdString() << "\", " << (forward ? "Tab" : "Shift+Tab"));
                // What the box holds afterwards: the parts typed, where the box shows them, and the rest as it was.
                int year = from.year(), month = from.month(), day = from.day();
                for (int i = first; i < 3; ++i) {
                    const int value = t.parts.at(i).toInt();
                    switch (b.box->sectionAt(i)) {
                    case QDateTimeEdit::YearSection:
                        year = value;
                        break;
                    case QDateTimeEdit::MonthSection:
                        month = value;
                        break;
                    case QDateTimeEdit::DaySection:
                        day = value;
                        break;
                    default:
                        FAIL() << "the box shows no date: " << b.box->displayFormat().toStdString();
                    }
                }
                const QDate want(year, month, day);

                if (b.reset)
                    b.reset();
                b.box->setDate(from);
                if (entered == tab) {
                    b.before->setFocus();
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                } else {
                    b.after->setFocus(); // each click comes from outside the box
                    ClickPart(b.box, entered);
                }
                if (!b.box->hasFocus()) {
                    ADD_FAILURE() << "not entered: focus on " << name(QApplication::focusWidget()).toStdString();
                    continue;
                }
                for (const QChar ch : typed)
                    QTest::keyClick(b.box, ch.toLatin1());
                EXPECT_TRUE(b.box->hasFocus()) << "focus on " << name(QApplication::focusWidget()).toStdString();
                const QString shown = editOf(b.box)->text();
                if (forward)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                EXPECT_EQ(name(QApplication::focusWidget()).toStdString(),
                          name(forward ? b.after : b.before).toStdString());
                EXPECT_EQ(b.box->date().toString(Qt::ISODate).toStdString(), want.toString(Qt::ISODate).toStdString())
                    << "shown after typing: " << shown.toStdString();
            }
        }
    }
}

} // namespace tv
