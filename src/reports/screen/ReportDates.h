#pragma once
// Relative date ranges: a date type with two day counts, turned into a start and an end date for a given day.
#include <QDate>

namespace tv {

// Date types: 0 today, 1 yesterday, 2 this week, 3 last week, 4 this month, 5 last month, 6 custom (start and end
// in days before today). Weeks begin on Sunday whatever the locale says.
enum RelativeDateType : int {
    DateToday = 0,
    DateYesterday = 1,
    DateThisWeek = 2,
    DateLastWeek = 3,
    DateThisMonth = 4,
    DateLastMonth = 5,
    DateCustomDaysAgo = 6
};

struct DateRange {
    QDate start, end;
    bool operator==(const DateRange&) const = default;
};

// The zero date that both ends take for a type outside 0 to 6.
inline QDate ZeroDate() {
    return QDate(1899, 12, 30);
}

// The range of the type on the given day; the day counts are used by type 6 only.
DateRange DateRangeForType(int type, int startDaysAgo, int endDaysAgo, const QDate& today);

} // namespace tv
