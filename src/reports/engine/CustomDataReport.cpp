#include "reports/engine/CustomDataReport.h"

#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportColumns.h"
#include "reports/engine/CustomReportTitle.h"
#include "reports/engine/ReportWindow.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/kit/ReportStream.h"
#include "reports/kit/deSQL.h"

#include <QScopeGuard>
#include <memory>
#include <optional>

namespace tv {

void NumberCustomReportRows(db::Connection& c, const CustomReportCombinations* known) {
    // The combinations are collected chunk by chunk into a table of this connection's own (temp) database, so no
    // statement holds plog.mdb for long, then numbered in one small insert. DISTINCT within a chunk and again
    // over the chunks keeps the collation and the Null rule of one DISTINCT over the whole table.
    c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS tv_report_numbering (GroupName COLLATE NOCASE, "
                             "PrinterUsed COLLATE NOCASE, PrintUser COLLATE NOCASE)"));
    const auto drop = qScopeGuard([&] {
        try {
            c.execute(QStringLiteral("DROP TABLE IF EXISTS temp.tv_report_numbering"));
        } catch (const db::Error&) {
            // Emptied again by the next run.
        }
    });
    c.execute(QStringLiteral("DELETE FROM temp.tv_report_numbering"));
    if (known) {
        // One deferred transaction of the temporary database: the shared one is not locked.
        c.execute(QStringLiteral("BEGIN"));
        const auto undo = qScopeGuard([&] {
            try {
                c.rollback();
            } catch (const db::Error&) {
                // Emptied again by the next run.
            }
        });
        InsertCustomReportCombinations(c, *known, QStringLiteral("temp.tv_report_numbering"));
        c.commit();
    }
    const auto [first, last] = known ? std::pair<int64_t, int64_t>{0, -1}
                                     : IntegerKeyRange(c, QStringLiteral("TempCRTable1"), QStringLiteral("UniqueID"));
    db::Command collect(c, QStringLiteral("INSERT INTO temp.tv_report_numbering SELECT DISTINCT GroupName, "
                                          "PrinterUsed, PrintUser FROM TempCRTable1 WHERE UniqueID >= ? AND UniqueID "
                                          "< ?"));
    ChunkPacer pace;
    for (int64_t from = first; from <= last;) {
        const int64_t to = from + pace.rows();
        collect.bind(0, from).bind(1, to);
        pace.start();
        collect.execute();
        pace.finished();
        from = to;
    }
    c.execute(QStringLiteral("INSERT INTO TempCRTable2 (PrinterUsed, GroupName, PrintUser) SELECT DISTINCT "
                             "PrinterUsed, GroupName, PrintUser FROM temp.tv_report_numbering ORDER BY GroupName, "
                             "PrinterUsed, PrintUser"));
}

void SayThereWasNoData(const ReportUi& ui) {
    ui.unloadWaiting();
    prompts().message(Translate(238, QStringLiteral("There was no data for the given printer(s) on the specified "
                                                    "date range for user(s) selected.")),
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
    ui.enableMain();
    ui.focusMain();
}

namespace {

// The environment of this run; error 91 once a termination has released it.
deSQL& environment() {
    if (!ReportDataEnvironment)
        throw db::noObjectError();
    return *ReportDataEnvironment;
}

} // namespace

void ShowCustomDataReport(CustomReportRun& run) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;

    run.ui.waiting(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")) +
                   QStringLiteral("\r\n") + Translate(393, QStringLiteral("Constructing Report...")));
    Pause(0.1f);

    const int reportedBefore = t.reported();
    t.run([&] { NumberCustomReportRows(c, run.combinations ? &*run.combinations : nullptr); });
    WaitForStableCount(QStringLiteral("TempCRTable2"), c);
    int64_t rowCount = 0;
    t.run([&] {
        db::Recordset rs = c.query(QStringLiteral("select count(PrinterUsed) from TempCRTable2"));
        rowCount = rs.getInt64(0);
    });
    // A failed numbering or count has been reported: neither a report nor "no data" is built on it.
    if (t.reported() > reportedBefore) {
        ClearCustomReportTables(run);
        return;
    }

    t.set(QStringLiteral("FGR:22.275"));
    ReportDataEnvironment = std::make_shared<deSQL>();
    ReportDataEnvironment->conSQL.setDataSource(c.dataSource());
    ReportDataEnvironment->conSQL.setMode(db::Mode::ShareDenyNone);
    // The connection test: opened and closed again.
    try {
        ReportDataEnvironment->conSQL.open();
        ReportDataEnvironment->conSQL.close();
    } catch (const std::exception&) {
        // It says nothing: the open below reports what fails, with its tag.
    }

    t.set(QStringLiteral("FGR:22.335"));
    t.run([&] { environment().Commands(8).CommandText = CustomReportQuery(); });
    t.run([&] {
        deSQL& env = environment();
        if (!env.conSQL.isOpen())
            env.conSQL.open();
    });
    t.run([&] {
        deSQL& env = environment();
        env.Commands(8).ActiveConnection = &env.conSQL;
    });

    // The report object: made by the first statement that touches it, released at the end of this procedure,
    // when its termination runs.
    std::optional<DataReport> report;
    t.run([&] { report.emplace(drCustomDelfDesign(), drCustomDelf_Initialize, drCustomDelf_Terminate(run.ui)); });
    // Without a report object its termination cannot release the environment: it is released on the way out.
    const auto releaseWithoutReport = qScopeGuard([&, made = report.has_value()] {
        if (!made)
            drCustomDelf_Terminate(run.ui)();
    });
    if (report) {
        ApplyCustomReportColumns(report->design, run.request, t);
        ApplyCustomReportTitle(report->design,
                               CustomReportTitleText(run.request, run.gathering.range, run.gathering.PrinterCaption),
                               run.request, run.gathering.PricingSelection, t);
    }

    t.set(QStringLiteral("FGR:22.700"));
    if (rowCount <= 0) {
        SayThereWasNoData(run.ui);
        if (report)
            report->Unload();
        t.set(QStringLiteral("FGR:22.725"));
        // The work tables keep their rows until the next run; the report is released on the way out.
        return;
    }

    if (report) {
        SizeReportWindow(*report, PrimaryScreenTwips());
        t.run([&] {
            deSQL& env = environment();
            // Only the groups and their totals are kept; the pages read their rows again as they are drawn.
            report->setData(std::make_shared<const ReportData>(
                env.Stream(env.Commands(8), CustomReportStreamQuery(), CustomReportDataSpec(report->design))));
            report->Show();
        });
    }
    run.ui.unloadWaiting();
    run.ui.enableMain();
    if (report)
        report->Unload();
    // The termination closes the report's connection before the work tables are emptied.
    report.reset();

    ClearCustomReportTables(run);
}

} // namespace tv
