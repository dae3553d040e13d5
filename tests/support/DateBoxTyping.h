#pragma once
// Dates typed into a screen's date box as an operator types them: the box entered by a click in the middle of one
// of its parts or by Tab, the date typed from that part on with "-", "." or "/" between the parts, then Tab or
// Shift+Tab. The screens with date boxes run the same table over theirs.
#include <QPoint>
#include <functional>

class QDateTimeEdit;
class QWidget;

namespace tv {

// A date box and the controls Shift+Tab (before) and Tab (after) reach from it; Tab from before enters it.
struct DateBoxUnderTest {
    QDateTimeEdit* box;
    QWidget* before;
    QWidget* after;
    // Puts the screen back as each case starts (the other box of a range); may be empty.
    std::function<void()> reset;
};

// The middle of the text of the box's part of the index given (0 the first shown), in its line edit.
QPoint PartMiddle(QDateTimeEdit* box, int part);
// A press and release of the left button there.
void ClickPart(QDateTimeEdit* box, int part);

// The table, run on the box from 12/17/2026 (parts of two digits, so a click lands between them). Each way in (a
// click on each part, Tab from before) takes each typing of the sixth and the seventh of 2025 in the box's order
// of parts ("6-7-2025", "6.7.2025", "06/07/2025"), from the part entered on, and each way out: the box holds the
// parts typed and the others it had, and the focus has gone to after or before. Reports through gtest.
void CheckTypedDates(const DateBoxUnderTest& b);

} // namespace tv
