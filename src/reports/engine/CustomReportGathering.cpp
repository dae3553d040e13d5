#include "reports/engine/CustomReportGathering.h"

#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/engine/EveryoneGroup.h"

#include <QSet>
#include <memory>

namespace tv {

CustomReportOutputs CustomReportOutput;

QString CustomReportChunkStatement() {
    // PrintJobs drives through PJ_Printer_Date (CROSS JOIN keeps it
    // outside), and a job's groups come from the members table by one seek, in the order of SelectedGroups.
    return QStringLiteral(
        "INSERT INTO TempCRTable1 ( UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
        "GroupName, PricePerPage, ATime, OtherInfo, Color, PType, PSource, Res, CDescription, SDescription, "
        "KDescription )"
        " SELECT PrintJobs.UID, PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, "
        "PrintJobs.PTimeStamp, PrintJobs.DocName, PrintJobs.PagesPrinted, m.GroupName, 0.05 AS PricePerPage, "
        "'1899-12-30 00:00:00' AS ATime, 'Unknown' AS OtherInfo, PrintJobs.Color, PrintJobs.PType, PrintJobs.PSource, "
        "PrintJobs.Res, ColorKinds.CDescription, PaperSources.SDescription, PaperKinds.KDescription"
        " FROM PrintJobs CROSS JOIN temp.tv_report_members AS m ON m.UserName = PrintJobs.PrintUser LEFT JOIN "
        "ColorKinds ON PrintJobs.Color = ColorKinds.CorrValue LEFT JOIN PaperSources ON PrintJobs.PSource = "
        "PaperSources.CorrValue LEFT JOIN PaperKinds ON PrintJobs.PType = PaperKinds.CorrValue"
        " WHERE PrintJobs.PDateTimeStamp < ? AND PrintJobs.PDateTimeStamp >= ? AND PrintJobs.PrinterUsed = ?"
        " ORDER BY PrintJobs.PrinterUsed, PrintJobs.PDateTimeStamp, PrintJobs.rowid, m.Seq");
}

namespace {

// One printer's jobs of the range, gathered in chunks of consecutive stamps.
void GatherPrinterJobs(db::Connection& c, const QString& printer, const ReportRange& range, ChunkPacer& pace) {
    FillReportMembers(c);
    db::Command gather(c, CustomReportChunkStatement());
    RunInStampChunks(c, gather, printer, range.start, range.end, pace);
}

// The lookup tables the gathering joins that the database lacks.
QStringList MissingCustomReportLookupTables(db::Connection& c) {
    QStringList missing;
    db::Command find(c, QStringLiteral("select 1 from sqlite_master where type in ('table', 'view') and name = ? "
                                       "collate nocase"));
    for (const char* name : {"ColorKinds", "PaperSources", "PaperKinds"}) {
        find.bind(0, QString::fromLatin1(name));
        if (!find.hasRows())
            missing << QString::fromLatin1(name);
    }
    return missing;
}

QString reportBeingGenerated(int secondLine, const char* secondText) {
    return Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")) +
           QStringLiteral("\r\n") + Translate(secondLine, QString::fromLatin1(secondText));
}

} // namespace

void GatherCustomReport(CustomReportRun& run) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;
    const ReportRequest& rq = run.request;
    CustomReportGathering& g = run.gathering;

    const int reportedBefore = t.reported();
    t.set(QStringLiteral("FGR:22"));
    g.PricingSelection = (rq.pricingSelection >= 0 && rq.pricingSelection <= 5) ? rq.pricingSelection : 0;
    t.run([&] { EmptyCustomReportTable(c, QStringLiteral("TempCRTable2")); });
    t.run([&] { EmptyCustomReportTable(c, QStringLiteral("TempCRTable1")); });

    t.step(QStringLiteral("FGR:22.16"), [&] { g.range = rq.range; });

    for (const QString& printer : rq.printers) {
        g.CheckedPrinters << TrimBlanks(printer);
        g.CheckedPrinterTexts << printer;
    }

    t.step(QStringLiteral("FGR:22.32"), [&] {
        g.PrinterCaption = rq.allPrinters ? Translate(360, QStringLiteral("All Printers"))
                                          : g.CheckedPrinters.join(QStringLiteral(", "));
    });

    t.step(QStringLiteral("FGR:22.42"), [&] { c.execute(QStringLiteral("delete from SelectedGroups")); });

    // The key is bound as it stands: a name ending in a quote is stored whole.
    t.set(QStringLiteral("FGR:22.50"));
    db::Command insertGroup(c, QStringLiteral("Insert into SelectedGroups (GroupSelected) values (?)"));
    for (const QString& group : rq.groups) {
        if (TrimBlanks(group) == EveryoneGroupName)
            RebuildEveryoneGroup(c);
        t.run([&] {
            insertGroup.bind(0, group);
            insertGroup.execute();
        });
    }

    t.set(QStringLiteral("FGR:22.60"));
    Pause(1);

    t.set(QStringLiteral("FGR:22.70"));
    run.ui.waiting(reportBeingGenerated(395, "Gathering Print Jobs..."));
    Pause(0.01f);

    // A missing lookup table would make every statement below fail as "no table", which is passed over, and the
    // run would report "no data" over a database full of jobs: name the table instead.
    QStringList missing;
    t.run([&] { missing = MissingCustomReportLookupTables(c); });
    if (!missing.isEmpty()) {
        g.failed = true;
        t.run([&] {
            prompts().message(Translate(919, QStringLiteral("The report cannot be made. Tables missing from the "
                                                            "database: %1"))
                                  .arg(missing.join(QStringLiteral(", "))),
                              Buttons::Ok, Icon::Critical, QStringLiteral("Tallyvane"));
        });
        run.ui.enableMain();
        return;
    }

    // Each printer's jobs by its name trimmed and as stored in PrintCost: NOCASE does not pass over blanks, so a
    // name stored with them finds its jobs either way. A failure is reported and the next printer gathered.
    ChunkPacer pace;
    for (qsizetype i = 0; i < g.CheckedPrinters.size(); ++i) {
        QStringList names{g.CheckedPrinters[i]};
        if (g.CheckedPrinterTexts[i] != g.CheckedPrinters[i])
            names << g.CheckedPrinterTexts[i];
        for (const QString& printer : names)
            t.run([&] { GatherPrinterJobs(c, printer, g.range, pace); });
    }

    run.ui.waiting(reportBeingGenerated(394, "Pricing Jobs..."));
    Pause(0.1f);

    t.run([&] { g.priceList = PriceList::load(c); });

    g.ColorTrackingMissing = false;
    const QSet<QString> checked(g.CheckedPrinters.begin(), g.CheckedPrinters.end());
    for (const PriceCondition& p : g.priceList.rows()) {
        if (p.clrsAvail == ColorModeNotSetUp && checked.contains(TrimBlanks(p.printerName))) {
            g.ColorTrackingMissing = true;
            break;
        }
    }

    if (g.ColorTrackingMissing && (g.PricingSelection == 0 || g.PricingSelection == 1)) {
        t.run([&] {
            prompts().message(
                Translate(373, QStringLiteral("You have selected a report that includes color information.  Some of "
                                              "the printers selected do not have their color tracking setup on the "
                                              "'Edit Pricing Conditions' screen.  This report will still be "
                                              "created, but color information for all printers in this report will "
                                              "not be displayed.  You should set the color tracking information up "
                                              "at:")) +
                    QStringLiteral("\r\n\r\n") +
                    Translate(374, QStringLiteral("[Management] -> [Printer Management] -> [Edit Printer Conditions] "
                                                  "for each printer you would like to have color tracking enabled.")),
                Buttons::Ok, Icon::None, Translate(375, QStringLiteral("Color Tracking Not Enabled")));
        });
    }
    if (t.reported() > reportedBefore)
        g.failed = true;
}

void EmptyCustomReportTable(db::Connection& c, const QString& table) {
    EmptyWorkTable(c, table, QStringLiteral("UniqueID"));
}

void ClearCustomReportTables(CustomReportRun& run) {
    // The console answers while the tables are emptied; a database it has closed meanwhile keeps the rows for the
    // next run, which empties the tables first.
    for (const char* table : {"TempCRTable2", "TempCRTable1"})
        if (run.connection.isOpen())
            run.trace.run([&] { EmptyCustomReportTable(run.connection, QString::fromLatin1(table)); });
}

bool RunCustomReport(db::Connection& connection, int kind, const ReportRequest& request, const ReportUi& ui) {
    ReportRunGuard guard;
    if (!guard)
        return false;
    CustomReportRun run(connection, kind, request, ui);
    GatherCustomReport(run);
    // Nothing is built on a failed step: its errors have been shown, and the run goes to the common end.
    if (run.gathering.failed) {
        ClearCustomReportTables(run);
        return true;
    }
    run.trace.set(QStringLiteral("FGR:22.80"));
    if (kind == CustomReportView) {
        if (!PriceAndWriteBackCustomReport(run)) {
            ClearCustomReportTables(run);
            return true;
        }
        run.trace.set(QStringLiteral("FGR:22.250"));
        if (CustomReportOutput.view)
            CustomReportOutput.view(run);
    } else {
        run.trace.set(QStringLiteral("FGR:22.250"));
        if (CustomReportOutput.exportFile)
            CustomReportOutput.exportFile(run);
    }
    return true;
}

} // namespace tv
