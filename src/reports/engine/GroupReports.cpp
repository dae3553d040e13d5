#include "reports/engine/GroupReports.h"

#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "printers/PriceList.h"
#include "reports/engine/EveryoneGroup.h"
#include "reports/engine/JobPricing.h"
#include "reports/kit/deSQL.h"

namespace tv {

namespace {

QString showTag(GroupReportKind kind) {
    switch (kind) {
    case GroupReportKind::FullDetail:
        return QStringLiteral("FGR:18");
    case GroupReportKind::GroupAndUserSummary:
        return QStringLiteral("FGR:16");
    case GroupReportKind::GroupSummary:
        break;
    }
    return QStringLiteral("FGR:17");
}

QString trimTrailingBlanks(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString plogPath(const GroupReportContext& cx) {
    return cx.databaseFolder + QStringLiteral("plog.mdb");
}

std::shared_ptr<db::Connection> currentMainConnection(const GroupReportContext& cx) {
    return cx.mainConnection ? cx.mainConnection() : nullptr;
}

void reopenMain(const GroupReportContext& cx) {
    if (cx.reopenMainConnection)
        cx.reopenMainConnection();
}

} // namespace

namespace {

// The jobs of the printer in the range, one row for each selected group of the job's user, a job's groups found
// through the members table by one seek (see FillReportMembers); CROSS JOIN keeps PrintJobs, read through
// PJ_Printer_Date, outside.
QString fillChunkStatement() {
    return QStringLiteral(
        "Insert into TempGRTable (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
        "GroupSelected, PricePerPage, OtherInfo, Color, PType, PSource, Res) SELECT PrintJobs.UID, "
        "PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, PrintJobs.PTimeStamp, "
        "PrintJobs.DocName, PrintJobs.PagesPrinted, m.GroupName AS GroupSelected, 0.05 AS PricePerPage, "
        "'Unknown' AS OtherInfo, PrintJobs.Color, PrintJobs.PType, PrintJobs.PSource, PrintJobs.Res"
        " FROM PrintJobs CROSS JOIN temp.tv_report_members AS m ON m.UserName = PrintJobs.PrintUser"
        " WHERE PrintJobs.PDateTimeStamp < ? AND PrintJobs.PDateTimeStamp >= ? AND PrintJobs.PrinterUsed = ?"
        " ORDER BY PrintJobs.PrinterUsed, PrintJobs.PDateTimeStamp, PrintJobs.rowid, m.Seq");
}

void emptyTempGRTable(db::Connection& c) {
    EmptyWorkTable(c, QStringLiteral("TempGRTable"), QStringLiteral("rowid"));
}

// The fill in chunks of consecutive stamps of each printer's jobs.
void fillInChunks(db::Connection& c, const QDateTime& begin, const QDateTime& end, const QStringList& printers) {
    FillReportMembers(c);
    db::Command fill(c, fillChunkStatement());
    ChunkPacer pace;
    for (const QString& printer : printers)
        RunInStampChunks(c, fill, printer, begin, end, pace);
}

} // namespace

bool FillTempGRTable(db::Connection& connection, const QDateTime& begin, const QDateTime& end, const QString& printer) {
    return FillTempGRTable(connection, begin, end, QStringList{printer});
}

bool FillTempGRTable(db::Connection& connection, const QDateTime& begin, const QDateTime& end,
                     const QStringList& printers) {
    Trace t(QStringLiteral("FGR:34"));
    if (!t.run([&] { emptyTempGRTable(connection); }))
        return false;
    return t.run([&] { fillInChunks(connection, begin, end, printers); });
}

QString GroupReportTitle(GroupReportKind kind, const ReportRequest& rq) {
    const QString cr(QChar(13));
    const QString dates = QStringLiteral("(") + FormatShortDate(rq.titleFirstDay) + QStringLiteral(" - ") +
                          FormatShortDate(rq.titleLastDay) + QStringLiteral(")");
    if (rq.memorizedReportName)
        return QStringLiteral("'") + TrimBlanks(*rq.memorizedReportName) + QStringLiteral("' ") +
               Translate(329, QStringLiteral("Report")) + cr + dates + cr;
    const QString printer = trimTrailingBlanks(rq.printer);
    switch (kind) {
    case GroupReportKind::FullDetail:
        return Translate(330, QStringLiteral("Full Detail Report of Groups & Users for Printer")) + cr +
               QStringLiteral(" '") + printer + QStringLiteral("'") + cr + dates;
    case GroupReportKind::GroupAndUserSummary:
        return Translate(332, QStringLiteral("Group and User Summary Report")) + cr + dates + cr + QStringLiteral("'") +
               printer + QStringLiteral("'");
    case GroupReportKind::GroupSummary:
        break;
    }
    return Translate(331, QStringLiteral("Group Summary Report")) + QStringLiteral(" '") + printer +
           QStringLiteral("'") + cr + dates;
}

void TerminateGroupReport(const GroupReportContext& cx) {
    // Each step runs whatever failed before it: a connection already closed or an environment already released
    // must not keep the main window disabled or the main connection closed.
    try {
        cx.ui.enableMain();
    } catch (const std::exception&) {
    }
    try {
        if (!ReportDataEnvironment)
            throw db::noObjectError();
        ReportDataEnvironment->conSQL.close();
    } catch (const std::exception&) {
        // Passed over: the connection is gone either way.
    }
    ReportDataEnvironment.reset();
    try {
        reopenMain(cx);
    } catch (const std::exception&) {
        // OpenDatabase reports its own failures.
    }
}

void ShowGroupReport(GroupReportKind kind, const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                     const QDateTime& end) {
    const GroupReportContext& cx = run.context;
    ReportTrace t(showTag(kind), cx.ui);
    t.reportMissingTables();
    auto env = std::make_shared<deSQL>();
    ReportDataEnvironment = env;
    // The connection test: a failure here is passed over; the open below reports it.
    try {
        env->OpenConSQL(plogPath(cx));
        env->conSQL.close();
    } catch (const std::exception&) {
    }

    // The chunks committed before a failed fill hold part of the jobs only: neither a report nor "no data" is built
    // on them. The error has been shown; the work table is emptied and the run goes to its end.
    bool filled = false;
    // The printer's jobs by its name and as stored in PrintCost: NOCASE does not pass over blanks, so a name
    // stored with them finds its jobs either way.
    QStringList printers{printer};
    if (run.request.printer != printer && TrimBlanks(run.request.printer) == printer)
        printers << run.request.printer;
    {
        // Held for the copy and the pricing only: the report's end replaces the main connection.
        const std::shared_ptr<db::Connection> main = currentMainConnection(cx);
        t.run([&] { filled = FillTempGRTable(db::require(main), begin, end, printers); });
        if (filled) {
            t.run([&] { ApplyPrintCostPrices(db::require(main), QStringLiteral("TempGRTable")); });
        } else {
            try {
                emptyTempGRTable(db::require(main));
            } catch (const std::exception&) {
                // Passed over: the failure has been shown once, and the next fill empties the table first.
            }
        }
    }
    if (!filled) {
        cx.ui.enableMain();
        env.reset();
        ReportDataEnvironment.reset();
        t.run([&] { reopenMain(cx); });
        return;
    }

    deSQL::Command& command = env->Commands(QStringLiteral("GroupInfo_Grouping"));
    command.CommandText = GroupReportQuery(kind);
    t.run([&] {
        if (!env->conSQL.isOpen())
            env->OpenConSQL(plogPath(cx));
    });
    command.ActiveConnection = &env->conSQL;
    int64_t groups = 0;
    t.run([&] {
        db::Recordset rs = env->conSQL.query(GroupReportCountQuery());
        groups = rs.getInt64(0);
        rs.close();
    });

    if (groups < 1) {
        cx.ui.unloadWaiting();
        t.run([&] {
            prompts().message(Translate(238, QStringLiteral("There was no data for the given printer(s) on the "
                                                            "specified date range for user(s) selected.")),
                              Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
        });
        cx.ui.enableMain();
        cx.ui.focusMain();
        env.reset();
        ReportDataEnvironment.reset();
        t.run([&] { reopenMain(cx); });
        return;
    }

    {
        // Its release runs the termination, which closes the report's connection and reopens the main one.
        DataReport report(GroupReportDesign(kind), InitializeGroupReport, [cx] { TerminateGroupReport(cx); });
        t.run([&] {
            const GroupReportTitleLabel title = TitleLabelOf(kind);
            report.Sections(title.section).Controls(title.control).Caption = GroupReportTitle(kind, run.request);
        });
        if (kind == GroupReportKind::FullDetail) {
            if (run.request.landscape)
                t.run([&] { ApplyFullDetailLandscape(report); });
            t.run([&] { cx.ui.moveWaiting(); });
        }
        t.run([&] { SizeReportWindow(report, cx.screen); });
        // The tree holds values only, so nothing of the report's connection outlives the report.
        t.run([&] {
            report.setData(std::make_shared<const ReportData>(env->Fill(command, GroupReportDataSpec(kind))));
            report.Show();
        });
        cx.ui.unloadWaiting();
        cx.ui.enableMain();
        env.reset();
    }
}

void ShowFullDetailReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                          const QDateTime& end) {
    ShowGroupReport(GroupReportKind::FullDetail, run, printer, begin, end);
}

void ShowGroupAndUserSummaryReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                                   const QDateTime& end) {
    ShowGroupReport(GroupReportKind::GroupAndUserSummary, run, printer, begin, end);
}

void ShowGroupSummaryReport(const GroupReportRun& run, const QString& printer, const QDateTime& begin,
                            const QDateTime& end) {
    ShowGroupReport(GroupReportKind::GroupSummary, run, printer, begin, end);
}

bool RunGroupReport(const ReportRequest& request, const GroupReportContext& context) {
    ReportRunGuard guard;
    if (!guard)
        return false;
    Trace t(QStringLiteral("FGR:19"));
    ReportRange range;
    t.run([&] { range = request.range; });
    const QString printer = TrimBlanks(request.printer);

    {
        const std::shared_ptr<db::Connection> main = currentMainConnection(context);
        t.run([&] { db::require(main).execute(QStringLiteral("delete from SelectedGroups")); });
        // The key is bound as it stands: a name ending in a quote is stored whole. A failing insert is reported
        // and the next group inserted.
        std::unique_ptr<db::Command> insert;
        for (const QString& group : request.groups) {
            if (TrimBlanks(group) == EveryoneGroupName)
                t.run([&] { RebuildEveryoneGroup(db::require(main)); });
            t.run([&] {
                if (!insert)
                    insert = std::make_unique<db::Command>(db::require(main),
                                                           QStringLiteral("Insert into SelectedGroups values (?)"));
                insert->bind(0, group);
                insert->execute();
            });
        }
    }

    Pause(1);

    const GroupReportRun run(request, context);
    if (request.groupReports[0])
        ShowFullDetailReport(run, printer, range.start, range.end);
    if (request.groupReports[1])
        ShowGroupAndUserSummaryReport(run, printer, range.start, range.end);
    if (request.groupReports[2])
        ShowGroupSummaryReport(run, printer, range.start, range.end);
    return true;
}

} // namespace tv
