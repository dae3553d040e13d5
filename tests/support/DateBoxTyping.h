#pragma once
// Dates typed into a screen's date box as an operator types them: the box entered by a click in the middle of one
// of its parts, by a press there and a drag to the end of the text or a press at the end and a drag back, by Tab, or
// by a click on a part while the calendar is open (opened with F4, Alt+Down or a click on the arrow); the date typed
// from that part on, or whole, with "-", "." or "/" between the parts, the year with four, two or one digits; then
// Tab, Shift+Tab, Enter or a click elsewhere. The screens with date boxes run the same table over theirs.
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
    // A control a click takes the focus to without doing anything (the other box of a range).
    QWidget* elsewhere;
    // Puts the screen back as each case starts (the other box of a range); may be empty.
    std::function<void()> reset;
};

// The middle of the text of the box's part of the index given (0 the first shown), in its line edit.
QPoint PartMiddle(QDateTimeEdit* box, int part);
// A press and release of the left button there.
void ClickPart(QDateTimeEdit* box, int part);
// The box's calendar window, made if it was not yet.
QWidget* CalendarOf(QDateTimeEdit* box);

// The table, run on the box from 12/17/2026 (parts of two digits, so a click lands between them). Each way in
// takes each typing of the sixth and the seventh of 2025, 2005 or 1950 in the box's order of parts ("6-7-2025",
// "6.7.2025", "06/07/2025", "6-7-25", "6.7.5", "06/07/50") from the part entered on, and of the third and the fourth
// of 2026 typed whole ("3/4/26", "3-4-2026", "03.04.26") whatever the part entered, and each way out: the box holds
// the parts typed and the others it had, and the focus has gone where the way out takes it. A year of three or five
// digits, or a part typed past the year, cannot be read: the box says so in one message and keeps the focus and the
// text typed, with its year selected, so the year typed next is taken, and Escape gives the typing up for the date
// it had; both also where no window is active again after the message. Left by a click, it has its date back and
// says so. Then the calendar, opened with F4 and with Alt+Down, moved and closed with Escape, leaves the date as it
// was. Runs with the platform's scripted prompts; reports through gtest.
void CheckTypedDates(const DateBoxUnderTest& b);

} // namespace tv
