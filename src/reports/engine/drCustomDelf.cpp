/*
 * Supplies the parts of the multiple-printer report, which have to agree by name: the drawn bands,
 * the query for the priced jobs, the tree its rows are read into, and the hooks for the report
 * object's start and end. A text box's field must be found in the tree, among the job's fields or
 * at a group level, or the layout is refused. Band levels 1, 2 and 3 stand for the tree's group,
 * printer and user. Captions are translated in the finished design before it is laid out. The
 * closing hook works on the shared ReportDataEnvironment.
 */
#include "reports/engine/drCustomDelf.h"

#include "core/Translator.h"
#include "reports/kit/deSQL.h"

namespace tv {

ReportDesign drCustomDelfDesign() {
    using C = ReportControl;
    using S = QLatin1StringView;
    const auto right = ReportAlign::Right;
    ReportFont title;
    title.pointSize = 15.6;

    ReportDesign d;
    d.Name = QStringLiteral("drCustomDelf");
    d.Width = 9945;
    // Half an inch is 720 twips, so the design needs paper at least 9945 + 2 × 720 = 11385 twips
    // wide; A4, at about 11906, is enough.
    d.setMargins(720);
    d.Font = ReportFont{}; // Arial 8.25
    // The order matters: Paginate keeps it among bands of one kind and level, so a group opens
    // with Section1 (360) and then rsLast (330), 690 twips in all, and closes with rsLast_footer
    // before Section9. Bands of height 0 are not placed. drCustomDelf_Initialize finds labels by
    // these band and control names, so a rename here must be made there too.
    d.bands = {
        ReportBand::make(S("PageHeader"), BandKind::PageHeader, 0, 1455,
                         {C::label(S("lblTitle"), 288, 0, 9510, 1440).font(title)}),
        ReportBand::make(S("Section1"), BandKind::GroupHeader, 1, 360),
        ReportBand::make(S("rsLast"), BandKind::GroupHeader, 1, 330,
                         {C::textBox(S("Text8"), 0, 0, 5184, 240, S("GroupName")), C::line(S("Line1"), 0, 288, 8200),
                          C::line(S("Line5"), 0, 288, 9936),
                          C::label(S("lblPgsGH"), 7920, 0, 990, 285, S("Pgs Printed")).hidden(),
                          C::label(S("lblCostGH"), 8928, 0, 885, 285, S("Cost")).hidden()}),
        ReportBand::make(S("rsPrinterGroups"), BandKind::GroupHeader, 2, 885,
                         {C::textBox(S("Text2"), 144, 288, 4890, 240, S("PrinterUsed")),
                          C::line(S("Line6"), 144, 576, 9645),
                          C::label(S("lblDateHidden"), 576, 576, 720, 285, S("Date")).hidden(),
                          C::label(S("lblDocumentNameHidden"), 2592, 576, 2880, 285, S("Document Name")).hidden(),
                          C::label(S("lblPagesPrintedHidden"), 7920, 576, 1005, 285, S("Pgs Printed")).hidden(),
                          C::label(S("lblCostHidden"), 8928, 576, 885, 285, S("Cost")).hidden()}),
        ReportBand::make(S("rsInitalGropusGrouping"), BandKind::GroupHeader, 2, 0),
        ReportBand::make(S("rsUniqueIDGrouping"), BandKind::GroupHeader, 3, 627,
                         {C::textBox(S("Text1"), 288, 0, 4608, 240, S("PrintUser")),
                          C::label(S("lblDate"), 576, 288, 855, 285, S("Date")),
                          C::label(S("lblDocumentName"), 2592, 288, 2880, 285, S("Document Name")),
                          C::label(S("lblPagesPrinted"), 7920, 288, 1005, 285, S("Pgs Printed")),
                          C::label(S("lblCost"), 8928, 288, 885, 285, S("Cost")),
                          C::label(S("lblTime"), 1440, 288, 864, 288, S("Time")),
                          C::label(S("lblPricingInfo"), 6480, 288, 1305, 285, S("Other"))}),
        ReportBand::make(S("rsJoinedTables"), BandKind::Detail, 0, 243,
                         {C::textBox(S("txtDate"), 576, 0, 855, 240, S("PDateTimeStamp")),
                          C::textBox(S("txtDocumentName"), 2592, 0, 3744, 240, S("DocName")),
                          C::textBox(S("txtPagesPrinted"), 7920, 0, 870, 240, S("PagesPrinted")),
                          C::textBox(S("txtCost"), 8928, 0, 885, 240, S("Cost"), S("#,##0.00")),
                          C::textBox(S("txtTime"), 1440, 0, 1005, 240, S("ATime")),
                          C::textBox(S("txtPricingInfo"), 6480, 0, 1440, 240, S("OtherInfo"))}),
        ReportBand::make(S("rsUniqueIDGrouping_footer"), BandKind::GroupFooter, 3, 495,
                         {C::label(S("lblTotPrintsUser"), 288, 120, 1590, 240, S("Totals for ")).align(right),
                          C::textBox(S("txtSubTotPages"), 7920, 120, 870, 240, S("SubTotPages"), S("#,##0")),
                          C::textBox(S("txtSubTotCost"), 8928, 120, 885, 240, S("SubTotCost"), S("#,##0.00")),
                          C::textBox(S("txtPrintUser"), 2016, 120, 3465, 240, S("PrintUser"))}),
        ReportBand::make(S("rsInitialGroupsGrouping_footer"), BandKind::GroupFooter, 2, 0),
        ReportBand::make(S("rsPrinterGroups_footer"), BandKind::GroupFooter, 2, 462,
                         {C::label(S("lblTotPrintsPrinter"), 288, 144, 1155, 240, S("Totals for ")).align(right),
                          C::textBox(S("txtPrinterUsed"), 1584, 144, 3600, 240, S("PrinterUsed")),
                          C::textBox(S("txtSubPrinterPages"), 7920, 144, 720, 240, S("SubPrinterPages"), S("#,##0")),
                          C::textBox(S("txtSubPrinterCost"), 8928, 144, 885, 240, S("SubPrinterCost"), S("#,##0.00")),
                          C::line(S("Line4"), 144, 50, 9645)}),
        ReportBand::make(S("rsLast_footer"), BandKind::GroupFooter, 1, 483,
                         {C::label(S("lblTotPrintsGroup"), 0, 144, 1155, 240, S("Totals for ")).align(right),
                          C::textBox(S("txtGroupName"), 1296, 144, 3900, 240, S("GroupName")),
                          C::textBox(S("txtSubGroupPages"), 7920, 144, 585, 240, S("SubGroupPages"), S("#,##0")),
                          C::textBox(S("txtSubGroupCost"), 8928, 144, 855, 240, S("SubGroupCost"), S("#,##0.00")),
                          C::line(S("FootLine1"), 0, 50, 9936), C::line(S("FootLine2"), 0, 80, 9936)}),
        ReportBand::make(S("Section9"), BandKind::GroupFooter, 1, 360),
        ReportBand::make(S("Section3"), BandKind::PageFooter, 0, 672,
                         {C::label(S("lblPgFooter"), 144, 144, 9648, 285, S("Page %p/%P")).align(ReportAlign::Center)}),
    };
    return d;
}

// The inner join finds a job's number by its three names: a job whose triple is not in
// TempCRTable2 drops out, and a triple listed there twice would give its jobs twice. No cost is
// selected, because CustomReportDataSpec makes it from PricePerPage and PagesPrinted.
QString CustomReportQuery() {
    // UniqueID numbers (group, printer, user) in that order, so the rows arrive grouped; the job's own number
    // breaks ties between equal time stamps.
    return QStringLiteral(
        "SELECT t1.PDateTimeStamp, t1.PrintUser, t1.PrinterUsed, t1.PTimeStamp, t1.DocName, t1.PagesPrinted, "
        "t1.GroupName, t1.PricePerPage, t1.OtherInfo, t1.ATime, t2.UniqueID FROM TempCRTable1 t1 JOIN TempCRTable2 t2 "
        "ON t1.PrintUser = t2.PrintUser AND t1.GroupName = t2.GroupName AND t1.PrinterUsed = t2.PrinterUsed "
        "ORDER BY t2.UniqueID, t1.PTimeStamp, t1.UniqueID");
}

ReportStreamQuery CustomReportStreamQuery() {
    // The rows and the order of CustomReportQuery: by UniqueID of TempCRTable2, then time stamp, then job.
    ReportStreamQuery q;
    q.columns = QStringLiteral("t1.PDateTimeStamp, t1.PrintUser, t1.PrinterUsed, t1.PTimeStamp, t1.DocName, "
                               "t1.PagesPrinted, t1.GroupName, t1.PricePerPage, t1.OtherInfo, t1.ATime, t2.UniqueID");
    q.from = QStringLiteral("TempCRTable1 t1 JOIN TempCRTable2 t2 ON t1.PrintUser = t2.PrintUser AND t1.GroupName = "
                            "t2.GroupName AND t1.PrinterUsed = t2.PrinterUsed");
    q.keyTable = QStringLiteral("TempCRTable1");
    q.keyColumn = QStringLiteral("UniqueID");
    // Both joined tables have a UniqueID, so the job's number carries its alias; the bare name
    // would be ambiguous in the join.
    q.key = QStringLiteral("t1.UniqueID");
    q.group = QStringLiteral("t2.UniqueID");
    // Only the middle sort key of CustomReportQuery stands here; the first, t2.UniqueID, is given
    // as group and the last, t1.UniqueID, as key.
    q.order = {QStringLiteral("t1.PTimeStamp")};
    q.totals = {QStringLiteral("t1.PagesPrinted AS PagesPrinted"), QStringLiteral("t1.PricePerPage AS PricePerPage")};
    // Each row finds its user block in an indexed copy of TempCRTable2: the join would otherwise build an index of
    // it for every range of the first pass.
    q.setup = {QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS tvReportGroups (GroupName TEXT COLLATE NOCASE, "
                              "PrinterUsed TEXT COLLATE NOCASE, PrintUser TEXT COLLATE NOCASE, UniqueID INTEGER "
                              "PRIMARY KEY)"),
               QStringLiteral("CREATE INDEX IF NOT EXISTS temp.tvReportGroups_key ON tvReportGroups (PrinterUsed, "
                              "GroupName, PrintUser)"),
               QStringLiteral("DELETE FROM temp.tvReportGroups"),
               QStringLiteral("INSERT INTO temp.tvReportGroups (GroupName, PrinterUsed, PrintUser, UniqueID) SELECT "
                              "GroupName, PrinterUsed, PrintUser, UniqueID FROM TempCRTable2")};
    // This is the join of from with the temp copy under the same alias t2, so group, key and order
    // fit both. It needs setup run first on the same connection, since a temp table belongs to one
    // connection. IF NOT EXISTS keeps a table left by an earlier run, hence the DELETE before the
    // INSERT. SQLite uses an index only when the comparison has its collation, and that comes from
    // the left column, so the copy's NOCASE must match the columns of TempCRTable1.
    q.keysFrom = QStringLiteral("TempCRTable1 t1 JOIN temp.tvReportGroups t2 ON t1.PrintUser = t2.PrintUser AND "
                                "t1.GroupName = t2.GroupName AND t1.PrinterUsed = t2.PrinterUsed");
    return q;
}

ReportDataSpec CustomReportDataSpec(const ReportDesign& design) {
    using S = QLatin1StringView;
    using T = ReportValueType;
    ReportDataSpec s;
    // Cost has no column in the query: it names PricePerPage and PagesPrinted as its sources, so
    // both must stay in the select list.
    s.columns = {{S("GroupName")},
                 {S("PrinterUsed")},
                 {S("UniqueID"), T::Int},
                 {S("PrintUser")},
                 {S("PDateTimeStamp"), T::DateTime},
                 {S("DocName")},
                 {S("PagesPrinted"), T::Int},
                 {S("Cost"), T::Money, S("PricePerPage"), S("PagesPrinted")},
                 {S("ATime"), T::DateTime},
                 {S("OtherInfo")}};
    // The levels run from the outermost in, and their positions are the Level numbers of the
    // design's bands. Users are keyed by UniqueID, which stands for one (group, printer, user);
    // PrintUser is only carried along so that the heading and total line can show it. Each level
    // sums the same two columns under names of its own: a user's jobs of 2, 5 and 1 pages give a
    // SubTotPages of 8.
    s.levels = {
        {S("rsLast"), {S("GroupName")}, {}, {{S("SubGroupPages"), S("PagesPrinted")}, {S("SubGroupCost"), S("Cost")}}},
        {S("rsPrinterGroups"),
         {S("PrinterUsed")},
         {},
         {{S("SubPrinterPages"), S("PagesPrinted")}, {S("SubPrinterCost"), S("Cost")}}},
        {S("rsUniqueIDGrouping"),
         {S("UniqueID")},
         {S("PrintUser")},
         {{S("SubTotPages"), S("PagesPrinted")}, {S("SubTotCost"), S("Cost")}}}};
    // The job fields are read off the design, so a text box added to the job line needs no second
    // list here, only a column above.
    s.rowFields = DetailFields(design);
    return s;
}

// Must run before Show, which lays out a copy of the design: a caption changed later would not
// reach the pages.
void drCustomDelf_Initialize(DataReport& report) {
    report.Caption = QStringLiteral("Tallyvane - ") + Translate(329, QStringLiteral("Report"));
    struct Caption {
        const char* band;
        const char* control;
        int message;
        const char* english;
    };
    // One message number may serve several labels, as 339 does for the three total lines. Labels
    // not listed, such as lblTitle, keep the caption they already have.
    static const Caption captions[] = {
        {"rsLast", "lblPgsGH", 335, "Pgs Printed"},
        {"rsLast", "lblCostGH", 336, "Cost"},
        {"rsPrinterGroups", "lblDateHidden", 342, "Date"},
        {"rsPrinterGroups", "lblDocumentNameHidden", 341, "Document Name"},
        {"rsPrinterGroups", "lblPagesPrintedHidden", 335, "Pgs Printed"},
        {"rsPrinterGroups", "lblCostHidden", 336, "Cost"},
        {"rsUniqueIDGrouping", "lblDate", 342, "Date"},
        {"rsUniqueIDGrouping", "lblDocumentName", 341, "Document Name"},
        {"rsUniqueIDGrouping", "lblPagesPrinted", 335, "Pgs Printed"},
        {"rsUniqueIDGrouping", "lblCost", 336, "Cost"},
        {"rsUniqueIDGrouping", "lblTime", 343, "Time"},
        {"rsUniqueIDGrouping_footer", "lblTotPrintsUser", 339, "Totals for "},
        {"rsPrinterGroups_footer", "lblTotPrintsPrinter", 339, "Totals for "},
        {"rsLast_footer", "lblTotPrintsGroup", 339, "Totals for "},
    };
    for (const Caption& c : captions)
        report.Sections(QLatin1StringView(c.band)).Controls(QLatin1StringView(c.control)).Caption =
            Translate(c.message, QString::fromLatin1(c.english));
    // The placeholders are added outside the translated word, so no translation can lose them.
    report.Sections(QStringLiteral("Section3")).Controls(QStringLiteral("lblPgFooter")).Caption =
        Translate(337, QStringLiteral("Page")) + QStringLiteral(" %p/%P");
}

// The returned function holds a reference to ui, not a copy, so ui must outlive the report that
// runs it.
DataReport::Terminate drCustomDelf_Terminate(const ReportUi& ui) {
    return [&ui] {
        ui.enableMain();
        if (ReportDataEnvironment) {
            try {
                ReportDataEnvironment->conSQL.close();
            } catch (const std::exception&) {
                // Closing the report's connection is a courtesy: it goes with the environment anyway.
            }
        }
        // Reached whether or not the close failed, and harmless when there was no environment.
        ReportDataEnvironment.reset();
    };
}

} // namespace tv
