#include "reports/engine/CustomReportGathering.h"

#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/engine/EveryoneGroup.h"

#include <QSet>
#include <memory>

namespace tv {

CustomReportOutputs CustomReportOutput;

QString CustomReportGatheringStatement() {
    // The printer is bound like the dates. PrintJobs drives the join through PJ_Printer_Date, and Relation is
    // reached by its (group, user) index; the lookups are outer joins, so a code without a row still gathers.
    return QStringLiteral(
        "INSERT INTO TempCRTable1 ( UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
        "GroupName, PricePerPage, ATime, OtherInfo, Color, PType, PSource, Res, CDescription, SDescription, "
        "KDescription )"
        " SELECT PrintJobs.UID, PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, "
        "PrintJobs.PTimeStamp, PrintJobs.DocName, PrintJobs.PagesPrinted, Relation.GroupName, 0.05 AS PricePerPage, "
        "'1899-12-30 00:00:00' AS ATime, 'Unknown' AS OtherInfo, PrintJobs.Color, PrintJobs.PType, PrintJobs.PSource, "
        "PrintJobs.Res, ColorKinds.CDescription, PaperSources.SDescription, PaperKinds.KDescription"
        " FROM ((((SelectedGroups INNER JOIN Relation ON SelectedGroups.GroupSelected = Relation.GroupName) INNER "
        "JOIN PrintJobs ON Relation.UserName = PrintJobs.PrintUser) LEFT JOIN ColorKinds ON PrintJobs.Color = "
        "ColorKinds.CorrValue) LEFT JOIN PaperSources ON PrintJobs.PSource = PaperSources.CorrValue) LEFT JOIN "
        "PaperKinds ON PrintJobs.PType = PaperKinds.CorrValue"
        " Where (((PrintJobs.PDateTimeStamp) < ? And (PrintJobs.PDateTimeStamp) >= ? AND PrintJobs.PrinterUsed=?))");
}

namespace {

QString reportBeingGenerated(int secondLine, const char* secondText) {
    return Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")) +
           QStringLiteral("\r\n") + Translate(secondLine, QString::fromLatin1(secondText));
}

} // namespace

void GatherCustomReport(CustomReportRun& run) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;
    const ReportChoices& ch = run.choices;
    CustomReportGathering& g = run.gathering;

    t.set(QStringLiteral("FGR:22"));
    g.PricingSelection = (ch.PricingSelection >= 0 && ch.PricingSelection <= 5) ? ch.PricingSelection : 0;
    t.run([&] { c.execute(QStringLiteral("Delete from TempCRTable2")); });
    t.run([&] { c.execute(QStringLiteral("Delete from TempCRTable1")); });

    t.step(QStringLiteral("FGR:22.16"), [&] { g.range = ch.range(); });

    for (const ReportListItem& item : ch.lvPrinters)
        if (item.checked)
            g.CheckedPrinters << TrimBlanks(item.text);

    t.step(QStringLiteral("FGR:22.32"), [&] {
        g.PrinterCaption = g.CheckedPrinters.size() == qsizetype(ch.lvPrinters.size())
                               ? Translate(360, QStringLiteral("All Printers"))
                               : g.CheckedPrinters.join(QStringLiteral(", "));
    });

    t.step(QStringLiteral("FGR:22.42"), [&] { c.execute(QStringLiteral("delete from SelectedGroups")); });

    // The key is bound as it stands: a name ending in a quote is stored whole.
    t.set(QStringLiteral("FGR:22.50"));
    db::Command insertGroup(c, QStringLiteral("Insert into SelectedGroups (GroupSelected) values (?)"));
    for (const ReportListItem& item : ch.lvGroups[1]) {
        if (!item.checked)
            continue;
        if (TrimBlanks(item.key) == EveryoneGroupName)
            RebuildEveryoneGroup(c);
        t.run([&] {
            insertGroup.bind(0, item.key);
            insertGroup.execute();
        });
    }

    t.set(QStringLiteral("FGR:22.60"));
    Pause(1);

    t.set(QStringLiteral("FGR:22.70"));
    run.ui.waiting(reportBeingGenerated(395, "Gathering Print Jobs..."));
    Pause(0.01f);

    // One statement per printer, each atomic by itself: a failure is reported and the next printer gathered.
    db::Command gather(c, CustomReportGatheringStatement());
    for (const QString& printer : g.CheckedPrinters) {
        t.run([&] {
            gather.bind(0, g.range.end).bind(1, g.range.start).bind(2, printer);
            gather.execute();
        });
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
}

void ClearCustomReportTables(CustomReportRun& run) {
    run.trace.run([&] { run.connection.execute(QStringLiteral("Delete from TempCRTable2")); });
    run.trace.run([&] { run.connection.execute(QStringLiteral("Delete from TempCRTable1")); });
}

bool RunCustomReport(db::Connection& connection, int kind, const ReportChoices& choices, const ReportUi& ui) {
    ReportRunGuard guard;
    if (!guard)
        return false;
    CustomReportRun run(connection, kind, choices, ui);
    GatherCustomReport(run);
    run.trace.set(QStringLiteral("FGR:22.80"));
    if (kind == CustomReportView) {
        PriceAndWriteBackCustomReport(run);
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

void GenerateCustomReport(int kind, const ReportChoices& choices) {
    const ReportUi ui = ConsoleReportUi();
    // Held for the whole call: the main connection may be replaced meanwhile.
    const std::shared_ptr<db::Connection> connection = MainConnection;
    if (!connection) {
        ReportTrace(QStringLiteral("FGR:22"), ui).report(db::noObjectError());
        return;
    }
    RunCustomReport(*connection, kind, choices, ui);
}

} // namespace tv
