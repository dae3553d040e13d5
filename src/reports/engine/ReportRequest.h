#pragma once
// What a report is asked for. The report screen builds it from its controls when Generate is pressed (tests and
// tools build it by hand); the engine reads nothing else of the screen.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tv {

// A report's range: start <= PDateTimeStamp < end.
struct ReportRange {
    QDateTime start, end;
};

// 00:00 of the start date, and 00:00 of the calendar day after the end date (a time of day on either is
// dropped). Whole days, so a day with a daylight-saving change still ends at midnight.
ReportRange ReportRangeFromDates(const QDateTime& startDate, const QDateTime& endDate);

// The job columns the multiple-printer report shows.
struct ReportColumns {
    bool cost = false, docName = false, date = false, time = false, pagesPrinted = false, userName = false;
};

// The total lines the multiple-printer report shows.
struct ReportTotals {
    bool user = false, printer = false, group = false, cost = false, pages = false;
};

struct ReportRequest {
    // The multiple-printer report: its printers by their names as stored in PrintCost (blanks kept), in list order.
    QStringList printers;
    // Every listed printer is among them (the title then says so instead of naming them).
    bool allPrinters = false;
    // The single-printer reports: the printer by its name as stored in PrintCost (it may carry blanks).
    QString printer;
    // The groups whose members' jobs are reported, by their names as stored in Relation (prefix included), in
    // list order.
    QStringList groups;
    ReportRange range;
    // What the price conditions are read by: 0 All, 1 Color, 2 Paper Tray, 3 Paper Kind, 4 Resolution, 5 None.
    int pricingSelection = 0;
    ReportColumns columns;
    ReportTotals totals;
    bool landscape = false;
    // Set when the report runs as a memorized report: its name as listed (the title carries it).
    std::optional<QString> memorizedReportName;
    // The single-printer reports to show, in this order: full detail, group and user summary, group summary.
    std::array<bool, 3> groupReports{};
    // The days the single-printer reports' titles name: the first tab's pickers, for a memorized report as well.
    QDate titleFirstDay, titleLastDay;
};

} // namespace tv
