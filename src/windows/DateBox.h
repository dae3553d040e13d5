#pragma once
// The console's date box: a date shown in the machine's short format and picked from a drop-down calendar or
// typed. A press on its text selects the part under the mouse (day, month or year), so the digits typed next
// replace it, as after Tab; a drag after the press changes nothing of that. A typed "/", "-" or "." steps to the
// next part (DateSeparatorKeys.h), so a date typed whole ("12/20/2026", "6-7-2025") stays in it, from whichever
// part the typing began; Tab and Shift+Tab leave it for the screen's next control at once rather than stepping
// through its parts. A year typed with one or two digits is read in the century window (TwoDigitYearWindowStart) as
// the box is left; a text that cannot be read as a date (a year of three digits or of more than four, a part typed
// past the last one) is refused with a message rather than put back without a sign or taken as another date, and
// Escape gives it up for the date the box had. F4 and Alt+Down open the calendar, Escape closes it with the date as
// it was, and a click on the text while it is open closes it and selects the part clicked. A time of day that the
// program puts into it is kept.
#include <QDateTimeEdit>
#include <QPointer>

namespace tv {

// The first year of the hundred years a year typed with one or two digits falls in: 25 is 2025, 50 is 1950.
int TwoDigitYearWindowStart();

class DateBox : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The date the text holds, a short year read in the window; an invalid date when the text cannot be read as one.
    QDate typedDate() const;
    // Takes the date the text holds; false when the text cannot be read as a date.
    bool takeTypedDate();
    // Selects the year, and what was typed past it where it is the last part.
    void selectYear();
    // Tells that the text typed cannot be read. With the focus kept, the box holds the text again afterwards with
    // its year selected, for the operator to mend; otherwise it has gone back to its date.
    void refuse(const QString& typed, bool keepFocus);
    // Takes the date typed, or refuses it keeping the focus; whether it was taken.
    bool takeOrRefuse();
    void selectPartAt(const QPoint& inEdit);
    void openCalendar();

    QPointer<QWidget> popup_; // the calendar's window
    QDateTime opened_;        // the date when the calendar opened, for Escape to go back to
    QDateTime kept_;          // the date it showed as the focus came, or took with Enter: where a refusal goes back
    Section pressedWhileInactive_ = NoSection; // the part a press selected before its window was active
};

} // namespace tv
