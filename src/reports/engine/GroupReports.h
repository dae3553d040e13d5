#pragma once
// The single-printer reports of the report screen's first tab: for one printer and range, the jobs of every
// member of the ticked groups are copied into TempGRTable, priced, and shown as a full detail, a group and user
// summary or a group summary. After each report the main connection is opened anew.
#include "platform/Db.h"
#include "reports/engine/GroupReportDesigns.h"
#include "reports/engine/ReportRequest.h"
#include "reports/engine/ReportRun.h"
#include "reports/engine/ReportWindow.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tv {

// The windows a group report touches besides those of every report; an empty callback does nothing.
struct GroupReportUi : ReportUi {
    // frmWaiting's top-left corner put on the main window's (before a full detail is shown).
    std::function<void()> moveWaitingToMainWindow;

    void moveWaiting() const {
        if (moveWaitingToMainWindow)
            moveWaitingToMainWindow();
    }
};

// What a group report needs of the console besides the request.
struct GroupReportContext {
    GroupReportUi ui;
    // The main connection as it is now: each report replaces it, so it is asked for again at every report.
    std::function<std::shared_ptr<db::Connection>()> mainConnection;
    // Closes the main connection and opens a new one (OpenDatabase).
    std::function<void()> reopenMainConnection;
    // The folder of plog.mdb, ending in "/": the report reads the work table through a connection of its own.
    QString databaseFolder;
    // The screen the report window is sized for.
    ScreenTwips screen;
};

// One run of the group reports: the request and the context (both kept by reference).
struct GroupReportRun {
    GroupReportRun(const ReportRequest& request, const GroupReportContext& context)
        : request(request), context(context) {}
    GroupReportRun(ReportRequest&&, const GroupReportContext&) = delete;
    GroupReportRun(const ReportRequest&, GroupReportContext&&) = delete;

    const ReportRequest& request;
    const GroupReportContext& context;
};

// Replaces TempGRTable's rows by the jobs of the printer with begin <= time stamp < end, one row for each
// selected group whose members include the job's user, priced at 0.05 until pricing. Stops at its first
// failure ("FGR:34") and returns false; the chunks copied before it stay.
bool FillTempGRTable(db::Connection& connection, const QDateTime& begin, const QDateTime& end, const QString& printer);
// The same with the jobs of several names of one printer (as trimmed and as stored), one after the other.
bool FillTempGRTable(db::Connection& connection, const QDateTime& begin, const QDateTime& end,
                     const QStringList& printers);

// The title of the kind's report: the memorized report's name on the third tab, else the kind's message with
// the printer and the first tab's dates; its lines are broken by a lone CR.
QString GroupReportTitle(GroupReportKind kind, const ReportRequest& request);

// Fills, prices and counts, then shows the kind's report modally or says that there was no data. Errors are
// reported with the kind's tag and the main window enabled; the procedure goes on to its end, except after a
// failed fill, which empties the work table and ends the run with neither a report nor "no data". The jobs are
// those of the printer as given and, where the request names it as stored with blanks, of that name as well.
void ShowGroupReport(GroupReportKind kind, const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                     const QDateTime& end);
void ShowFullDetailReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                          const QDateTime& end);
void ShowGroupAndUserSummaryReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                                   const QDateTime& end);
void ShowGroupSummaryReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                            const QDateTime& end);

// What the release of a group report does: the main window enabled, the report's connection closed, the data
// environment released, the main connection opened anew; each step runs whatever the one before did.
void TerminateGroupReport(const GroupReportContext& context);

// The whole procedure: SelectedGroups refilled from the ticked groups ("<Special> Everyone" rebuilt first), a
// second's pause, then each report kind that is set. False when another report is running (nothing is done).
bool RunGroupReport(const ReportRequest& request, const GroupReportContext& context);

} // namespace tv
