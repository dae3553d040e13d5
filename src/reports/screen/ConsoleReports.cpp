/*
 * Binds the report engine to the console by filling structures of callbacks with its windows and
 * main connection, then starts the engine's runs with them. The callbacks look windows up when
 * they are called, not when they are made. The export step checks that there are rows, asks for a
 * file name, writes the file, gives the main window back and clears the work tables. It moves the
 * trace tag on as it goes, so an error can be placed by the step it came from.
 */
#include "reports/screen/ConsoleReports.h"

#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/engine/ReportWindow.h"
#include "reports/screen/modSaveDialog.h"
#include "windows/CommonDialog.h"
#include "startup/frmMainMenu.h"
#include "windows/Forms.h"
#include "windows/frmWaiting.h"

#include <QLabel>
#include <memory>

namespace tv {

ReportUi ConsoleReportUi() {
    ReportUi ui;
    ui.setWaitingText = [](const QString& text) {
        // The label shows a line break as one; a carriage return would show as a mark of its own.
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Forms::get<frmWaiting>().lblInfo->setText(shown);
    };
    ui.enableMainWindow = [] {
        // Asked first so that a report ending without a main menu loaded leaves that window alone.
        if (Forms::isLoaded<frmMainMenu>())
            Forms::get<frmMainMenu>().setEnabled(true);
    };
    ui.unloadWaitingWindow = [] { Forms::unload<frmWaiting>(); };
    ui.focusMainWindow = [] {
        if (Forms::isLoaded<frmMainMenu>()) {
            frmMainMenu& m = Forms::get<frmMainMenu>();
            m.activateWindow();
            m.setFocus();
        }
    };
    return ui;
}

GroupReportContext ConsoleGroupReportContext() {
    GroupReportContext cx;
    // Assigning through the base reference fills just the callbacks both kinds of report share;
    // the one that only group reports have is set next.
    static_cast<ReportUi&>(cx.ui) = ConsoleReportUi();
    cx.ui.moveWaitingToMainWindow = [] {
        if (Forms::isLoaded<frmWaiting>() && Forms::isLoaded<frmMainMenu>())
            Forms::get<frmWaiting>().move(Forms::get<frmMainMenu>().pos());
    };
    // Reads MainConnection at each call, so after reopenMainConnection the engine gets the
    // connection that is then current, not the one from the start of the run.
    cx.mainConnection = [] { return MainConnection; };
    cx.reopenMainConnection = [] { OpenDatabase(); };
    cx.databaseFolder = DBFolder;
    cx.screen = PrimaryScreenTwips();
    return cx;
}

void GenerateCustomReport(int kind, const ReportRequest& request) {
    const ReportUi ui = ConsoleReportUi();
    // Held for the whole call: the main connection may be replaced meanwhile.
    const std::shared_ptr<db::Connection> connection = MainConnection;
    // The run takes a reference, so an empty pointer has to stop here; it is reported under the
    // trace tag like other errors.
    if (!connection) {
        ReportTrace(QStringLiteral("FGR:22"), ui).report(db::noObjectError());
        return;
    }
    RunCustomReport(*connection, kind, request, ui);
}

void GenerateGroupReport(const ReportRequest& request) {
    const GroupReportContext context = ConsoleGroupReportContext();
    RunGroupReport(request, context);
}

void ExportCustomReport(CustomReportRun& run, CommonDialog& dialog) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;

    t.set(QStringLiteral("FGR:22.800"));
    int64_t count = 0;
    t.run([&] {
        // Whether there is a row at all: counting millions would read the whole table.
        db::Recordset rs = c.query(QStringLiteral("select exists (select 1 from TempCRTable1)"));
        // exists yields 0 or 1, so count says whether there are rows, not how many.
        count = rs.getInt64(0);
    });
    t.set(QStringLiteral("FGR:22.825"));
    if (count < 1) {
        t.set(QStringLiteral("FGR:22.1200"));
        SayThereWasNoData(run.ui);
        // The common end is skipped: the tables hold no rows.
        return;
    }

    const bool csv = run.kind == CustomReportCsv;
    const bool chosen = ShowExportSaveDialog(dialog, csv ? QStringLiteral("csv") : QStringLiteral("xml"));
    t.set(QStringLiteral("FGR:22.850"));
    if (chosen) {
        // A CSV export goes into the writing step still tagged FGR:22.850; only XML moves to
        // FGR:22.1000.
        if (!csv)
            t.set(QStringLiteral("FGR:22.1000"));
        run.ui.waiting(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")) +
                       QStringLiteral("\r\n") + Translate(396, QStringLiteral("Exporting to ")) +
                       (csv ? QStringLiteral("CSV...") : QStringLiteral("XML...")));
        Pause(0.1f);
        WritePricedJobFile(run, dialog.FileName, run.kind);
    }

    // A cancelled dialog comes here too: no file is written, but the main window is enabled again
    // and the work tables are cleared.
    t.set(QStringLiteral("FGR:22.1100"));
    run.ui.enableMain();
    run.ui.focusMain();
    ClearCustomReportTables(run);
}

} // namespace tv
