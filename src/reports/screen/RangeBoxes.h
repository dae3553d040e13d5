#pragma once
// The relative-range controls that the memorize pop-up and the default date range dialog share: seven date
// types, and the start and end day counts that only the custom type uses. The day counts stay digits, at most
// 10000, and the end never above the start.
#include <QString>
#include <array>

class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QRadioButton;

namespace tv {

struct RangeBoxTags {
    const char* option;     // a click on a date type
    const char* startEdit;  // a change of the start's text
    const char* endEdit;    // a change of the end's text
    const char* startLeave; // the start losing the focus
    const char* endLeave;   // the end losing the focus
    int leaveMessage;       // the message number of the order check on leaving
};

struct RangeBoxes {
    std::array<QRadioButton*, 7> OptSEDate{};
    QLabel* LblStart = nullptr;
    QLineEdit* txtStartDate = nullptr;
    QLabel* lblEnd = nullptr;
    QLineEdit* txtEndDate = nullptr;
    RangeBoxTags tags{};

    // The selected type, -1 when none is.
    int selectedType() const;
    // Selects the type (its option rule runs) and writes the two counts.
    void showRange(int type, int startDaysAgo, int endDaysAgo);

    void optionClick();
    void startChanged();
    void endChanged();
    void startLeft();
    void endLeft();
    // For the window's event filter on the two boxes: a box losing the focus to another control runs its leave
    // rule; a message box of the rules themselves, or another window, takes no focus from it.
    void focusEvent(QObject* watched, QEvent* e);
    // The end above the start: the message and the end set to the start. True when it was.
    bool orderOnClose(int message);
    // The counts as stored: digits only (0 otherwise), at most 10000, the end not above the start.
    int startDays() const;
    int endDays() const;

    // The order check's text, under whichever number the caller shows it.
    static QString OrderMessageText();
    static QString NumbersOnlyText();

private:
    void leave(QLineEdit* box, const char* tag);
};

} // namespace tv
