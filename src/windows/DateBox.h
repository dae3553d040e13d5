#pragma once
// The console's date box: a date shown in the machine's short format and picked from a drop-down calendar or
// typed. A press on its text selects the part under the mouse (day, month or year), so the digits typed next
// replace it, as after Tab; a typed "/", "-" or "." steps to the next part (DateSeparatorKeys.h), so a date typed
// whole ("12/20/2026", "6-7-2025") stays in it; Tab and Shift+Tab leave it for the screen's next control at once
// rather than stepping through its parts. A time of day that the program puts into it is kept.
#include <QDateTimeEdit>

namespace tv {

class DateBox : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace tv
