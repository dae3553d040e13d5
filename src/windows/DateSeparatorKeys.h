#pragma once
// Typing a date into a date box. "/", "-" and "." are each taken as the separator the box shows, so a date typed
// as "6-7-2025" or "6.7.2025" fills the month, the day and the year as "6/7/2025" does, whatever the display
// format. A part typed full moves on to the next by itself; a separator typed right after it is then taken as
// said, rather than as a step past the next part. At the last part a separator has nothing to step to and is passed
// over; but where a part is typed after it, the typing held more parts than were left. Begun after the first part,
// it was a date typed whole, and is read again from the first part, as the same keys after a click there ("3/4/26"
// after a click on the year of "M/d/yyyy" is 3/4/2026). Begun on the first part, the box holds the text as typed,
// as it does a digit its last part has no room for, so that it can refuse the date rather than keep another one.
// Everything else (other keys, Tab, the display) stays the box's own.

class QDateTimeEdit;
class QString;

namespace tv {

// Gives the box that handling of typed separators, for as long as it lives.
void UseDateSeparatorKeys(QDateTimeEdit* box);

// The character a display format shows between its part at the index given and the next, or an empty string when
// no part follows ("M/d/yyyy", 0: "/"; "dd. MM. yyyy", 1: "."; "M/d/yyyy", 2: "").
QString SeparatorAfterPart(const QString& displayFormat, int part);

} // namespace tv
