/*
 * Lays out the three group reports as lists of bands and pairs each layout with its SQL over
 * TempGRTable, its data tree and its label texts. ShowGroupReport picks all of these by the same
 * GroupReportKind: the query feeds the data tree, and the text boxes show the tree's values. Names
 * are the only link between the parts: a text box's field must be a column or sum of
 * GroupReportDataSpec, and the label tables, the title lookup and the landscape step find controls
 * by section and control name. Renaming a band, control or field therefore means changing it in
 * all these places.
 */
#include "reports/engine/GroupReportDesigns.h"

#include "core/Translator.h"

namespace tv {

namespace {

using C = ReportControl;

const ReportFont kTitleFont{QStringLiteral("Arial"), 15.6};

// A job's date and time in the general form take 1500 to 1800 twips in Arial 8.25 ("12/22/2026 12:48:00 PM"),
// more than a 1440-twip box: the full detail's document column starts 360 twips later than 1872, its right edge
// kept at 5328, and the date box reaches to 72 twips before it.
constexpr double kDocNameLeft = 2232;

// The start common to the three designs; the caller fills in the bands. Measures are twips, 1440
// to the inch. A4 in portrait is about 11906 wide, which leaves 9026 between two margins of 1440,
// so the widest design, at 9015, has hardly any room left to grow.
ReportDesign groupDesign(const QString& name, double width) {
    ReportDesign d;
    d.Name = name;
    d.Width = width;
    d.setMargins(1440);
    d.Font = ReportFont{QStringLiteral("Arial"), 8.25};
    return d;
}

// The job rows once each: a job that reached the table twice for one group (recorded twice) counts once.
const char* const kDistinctJobs = "SELECT DISTINCT UID, PrintUser, PTimeStamp, PDateTimeStamp, DocName, PagesPrinted, "
                                  "PricePerPage, GroupSelected AS GroupName FROM TempGRTable";

// A translated label: its message and English text.
struct LabelText {
    // The section and control must match the names in the design letter for letter, since the
    // label is looked up by them at run time and the compiler can't check them.
    const char* section;
    const char* control;
    int id;
    const char* english;
};

// The page label is the translated word with the page number and count after it.
const LabelText kFullDetailLabels[] = {
    {"GroupInfo_Header", "Label4", 340, "User Name"},        {"UserGrouping_Header", "Label7", 341, "Doc Name"},
    {"UserGrouping_Header", "Label8", 335, "Pages Printed"}, {"UserGrouping_Header", "Label9", 336, "Cost"},
    {"UserGrouping_Header", "Label10", 342, "Date"},         {"Section2", "lblPgFooter", 337, "Page"},
    {"UserGrouping_Footer", "Label1", 339, "Totals for "},   {"GroupInfo_Footer", "lblGroupTotal", 339, "Totals for "},
};
// Each design has its own table because control names are reused with other meanings: Label4 is
// the "User Name" heading in the full detail but "Totals for " in the groups and users design.
const LabelText kGroupSummaryLabels[] = {
    {"PageHeader", "lblGroupNames", 334, "Group Names"},
    {"PageHeader", "lblPgHdrTotalPrints", 335, "Pages Printed"},
    {"PageHeader", "lblCost", 336, "Cost"},
    {"PageFooter", "lblPgFooter", 337, "Page"},
};
const LabelText kGroupsAndUsersLabels[] = {
    {"GroupInfo_Grouping_Header", "Label1", 338, "Group Members"},
    {"GroupInfo_Grouping_Header", "lblTotUserPrints", 335, "Pages Printed"},
    {"GroupInfo_Grouping_Header", "Label2", 336, "Cost"},
    {"PageFooter", "lblPgFooter", 337, "Page"},
    {"GroupInfo_Footer", "Label4", 339, "Totals for "},
};

// The array is taken by reference so that its length is deduced, and a row added to a table is
// picked up without a count to maintain.
template <size_t N> void translateLabels(DataReport& report, const LabelText (&labels)[N]) {
    for (const LabelText& l : labels) {
        // The English text goes along with the message number, and the result replaces the caption
        // the design was built with.
        QString text = Translate(l.id, QString::fromLatin1(l.english));
        if (QLatin1String(l.control) == QLatin1String("lblPgFooter"))
            text += QStringLiteral(" %p/%P");
        // The three designs share the name lblPgFooter, so one test covers them. The placeholders
        // are added after translation, so message 337 holds the word alone.
        report.Sections(QString::fromLatin1(l.section)).Controls(QString::fromLatin1(l.control)).Caption = text;
    }
}

} // namespace

// The only design with content in its detail band. The user's name and the column headings stand
// in the user header, so they are repeated for each user, while totals follow in the user footer
// and again in the group footer.
ReportDesign drFullReportWithCost() {
    ReportDesign d = groupDesign(QStringLiteral("drFullReportWithCost"), 9015);
    // The bands mirror each other around the detail: level 1 headers, level 2 header, detail,
    // level 2 footer, level 1 footers. With kDocNameLeft at 2232 the date box runs from 288 to
    // 2160 and the document name from 2232 to 5328, a width of 3096, which leaves 144 before the
    // pages column at 5472.
    d.bands = {
        ReportBand::make(
            QStringLiteral("Section1"), BandKind::PageHeader, 0, 1335,
            {C::label(QStringLiteral("Label11"), 0, 0, 8928, 1140).align(ReportAlign::Center).font(kTitleFont)}),
        ReportBand::make(QStringLiteral("GroupInfo_Grouping_Header"), BandKind::GroupHeader, 1, 0),
        ReportBand::make(QStringLiteral("GroupInfo_Header"), BandKind::GroupHeader, 1, 630,
                         {C::textBox(QStringLiteral("Text1"), 0, 0, 4464, 240, QStringLiteral("GroupSelected")),
                          C::label(QStringLiteral("Label4"), 144, 288, 2736, 285, QStringLiteral("User Name")),
                          C::line(QStringLiteral("Line1"), 144, 576, 8784)}),
        ReportBand::make(QStringLiteral("UserGrouping_Header"), BandKind::GroupHeader, 2, 840,
                         {C::textBox(QStringLiteral("txtPrintUser"), 144, 0, 4320, 285, QStringLiteral("PrintUser")),
                          C::label(QStringLiteral("Label7"), kDocNameLeft, 432, 2154, 240, QStringLiteral("Doc Name")),
                          C::label(QStringLiteral("Label8"), 5472, 432, 1449, 240, QStringLiteral("Pages Printed")),
                          C::label(QStringLiteral("Label9"), 7200, 432, 1434, 240, QStringLiteral("Cost")),
                          C::label(QStringLiteral("Label10"), 288, 432, 1305, 240, QStringLiteral("Date"))}),
        ReportBand::make(
            QStringLiteral("MainData_Detail"), BandKind::Detail, 0, 270,
            {C::textBox(QStringLiteral("txtDocName"), kDocNameLeft, 0, 5328 - kDocNameLeft, 240,
                        QStringLiteral("DocName")),
             C::textBox(QStringLiteral("txtPagesPrinted"), 5472, 0, 1584, 240, QStringLiteral("PagesPrinted")),
             C::textBox(QStringLiteral("txtCost"), 7200, 0, 1584, 240, QStringLiteral("Cost"),
                        QStringLiteral("#,##0.00")),
             C::textBox(QStringLiteral("txtPDateTimeStamp"), 288, 0, kDocNameLeft - 360, 240,
                        QStringLiteral("PDateTimeStamp"))}),
        ReportBand::make(QStringLiteral("UserGrouping_Footer"), BandKind::GroupFooter, 2, 480,
                         {C::textBox(QStringLiteral("Text2"), 5472, 144, 1584, 240, QStringLiteral("TotalPages"),
                                     QStringLiteral("#,##0")),
                          C::textBox(QStringLiteral("Text3"), 7200, 144, 1584, 240, QStringLiteral("TotalCost"),
                                     QStringLiteral("#,##0.00")),
                          C::label(QStringLiteral("Label1"), 120, 144, 1130, 240, QStringLiteral("Totals for "))
                              .align(ReportAlign::Right),
                          C::textBox(QStringLiteral("Text5"), 1296, 144, 2736, 285, QStringLiteral("PrintUser"))}),
        ReportBand::make(QStringLiteral("GroupInfo_Footer"), BandKind::GroupFooter, 1, 1140,
                         {C::textBox(QStringLiteral("txtTotalPages"), 5472, 432, 1584, 240,
                                     QStringLiteral("TotalPages"), QStringLiteral("#,##0")),
                          C::textBox(QStringLiteral("txtTotalCost"), 7200, 432, 1584, 240, QStringLiteral("TotalCost"),
                                     QStringLiteral("#,##0.00")),
                          C::label(QStringLiteral("lblGroupTotal"), 0, 432, 1240, 240, QStringLiteral("Totals for "))
                              .align(ReportAlign::Right),
                          C::textBox(QStringLiteral("Text4"), 1296, 432, 2880, 240, QStringLiteral("GroupSelected")),
                          C::line(QStringLiteral("Line2"), 0, 288, 8925),
                          C::line(QStringLiteral("Line3"), 0, 240, 8925)}),
        ReportBand::make(QStringLiteral("GroupInfo_Grouping_Footer"), BandKind::GroupFooter, 1, 0),
        ReportBand::make(QStringLiteral("Section2"), BandKind::PageFooter, 0, 429,
                         {C::label(QStringLiteral("lblPgFooter"), 144, 144, 8640, 285, QStringLiteral("Page %p/%P"))
                              .align(ReportAlign::Center)}),
    };
    return d;
}

// The query gives one row per group and user, so a member's line is printed by the user header
// band and the detail band stays empty at height 0. The column headings are in the group header
// and come again with each group.
ReportDesign drGroupsAndUsersWithCost() {
    ReportDesign d = groupDesign(QStringLiteral("drGroupsAndUsersWithCost"), 8835);
    // TotalPages and TotalCost appear in two bands with different meanings: in UserGrouping_Header
    // they are the user's sums, in GroupInfo_Footer the group's. The band's level decides which,
    // as both levels of the data tree define sums of these names.
    d.bands = {
        ReportBand::make(QStringLiteral("ReportHeader"), BandKind::ReportHeader, 0, 0),
        ReportBand::make(QStringLiteral("PageHeader"), BandKind::PageHeader, 0, 1755,
                         {C::label(QStringLiteral("lblReportTitle"), 144, 0, 7776, 1584)
                              .align(ReportAlign::Center)
                              .font(kTitleFont)}),
        ReportBand::make(
            QStringLiteral("GroupInfo_Grouping_Header"), BandKind::GroupHeader, 1, 591,
            {C::label(QStringLiteral("Label1"), 576, 288, 3600, 300, QStringLiteral("Group Members")),
             C::label(QStringLiteral("lblTotUserPrints"), 4464, 288, 1872, 300, QStringLiteral("Pages Printed")),
             C::line(QStringLiteral("Line1"), 144, 576, 7200),
             C::textBox(QStringLiteral("txtGroupSelected"), 0, 0, 4176, 240, QStringLiteral("GroupSelected")),
             C::label(QStringLiteral("Label2"), 6624, 288, 1584, 300, QStringLiteral("Cost"))}),
        ReportBand::make(QStringLiteral("GroupInfo_Header"), BandKind::GroupHeader, 1, 24),
        ReportBand::make(QStringLiteral("UserGrouping_Header"), BandKind::GroupHeader, 2, 240,
                         {C::textBox(QStringLiteral("txtPrintUser"), 576, 0, 3600, 240, QStringLiteral("PrintUser")),
                          C::textBox(QStringLiteral("txtTotalPages"), 4464, 0, 1872, 240, QStringLiteral("TotalPages"),
                                     QStringLiteral("#,##0")),
                          C::textBox(QStringLiteral("txtTotalCost"), 6624, 0, 1584, 240, QStringLiteral("TotalCost"),
                                     QStringLiteral("#,##0.00"))}),
        ReportBand::make(QStringLiteral("MainData_Detail"), BandKind::Detail, 0, 0),
        ReportBand::make(QStringLiteral("UserGrouping_Footer"), BandKind::GroupFooter, 2, 0),
        ReportBand::make(QStringLiteral("GroupInfo_Footer"), BandKind::GroupFooter, 1, 660,
                         {C::textBox(QStringLiteral("Text1"), 4464, 144, 1872, 240, QStringLiteral("TotalPages"),
                                     QStringLiteral("#,##0")),
                          // Right-aligned to 970 as designed, but from the band's edge: 870 twips would cut the
                          // label in other languages ("Summen für " takes 944).
                          C::label(QStringLiteral("Label4"), 0, 144, 970, 240, QStringLiteral("Totals for "))
                              .align(ReportAlign::Right),
                          C::textBox(QStringLiteral("Text2"), 1008, 144, 3312, 240, QStringLiteral("GroupSelected")),
                          C::textBox(QStringLiteral("Text4"), 6624, 144, 1584, 240, QStringLiteral("TotalCost"),
                                     QStringLiteral("#,##0.00"))}),
        ReportBand::make(QStringLiteral("GroupInfo_Grouping_Footer"), BandKind::GroupFooter, 1, 0),
        ReportBand::make(QStringLiteral("PageFooter"), BandKind::PageFooter, 0, 300,
                         {C::label(QStringLiteral("lblPgFooter"), 0, 0, 8640, 285, QStringLiteral("Page %p/%P"))
                              .align(ReportAlign::Center)}),
        ReportBand::make(QStringLiteral("ReportFooter"), BandKind::ReportFooter, 0, 360),
    };
    return d;
}

// The group's single line is its header band, 240 high, and the user and detail bands are empty,
// although the query still returns a row per user. Totals can stand in a header because the data
// tree is filled before the report is shown.
ReportDesign drGroupSummariesWithCost() {
    ReportDesign d = groupDesign(QStringLiteral("drGroupSummariesWithCost"), 8730);
    // The heading positions repeat those of the group line: names at 144, pages at 4320 and cost
    // at 6048. Move a heading and its text box together.
    d.bands = {
        ReportBand::make(QStringLiteral("ReportHeader"), BandKind::ReportHeader, 0, 0),
        ReportBand::make(
            QStringLiteral("PageHeader"), BandKind::PageHeader, 0, 1665,
            {C::label(QStringLiteral("lblGroupNames"), 144, 1296, 4035, 285, QStringLiteral("Group Names")),
             C::label(QStringLiteral("lblPgHdrTotalPrints"), 4320, 1296, 1584, 285, QStringLiteral("Pages Printed")),
             C::line(QStringLiteral("Line1"), 0, 1584, 7200),
             C::label(QStringLiteral("lblTitle"), 144, 0, 7065, 1140).align(ReportAlign::Center).font(kTitleFont),
             C::label(QStringLiteral("lblCost"), 6048, 1296, 1584, 285, QStringLiteral("Cost"))}),
        ReportBand::make(QStringLiteral("GroupInfo_Grouping_Header"), BandKind::GroupHeader, 1, 0),
        ReportBand::make(
            QStringLiteral("GroupInfo_Header"), BandKind::GroupHeader, 1, 240,
            {C::textBox(QStringLiteral("txtGroupSelected"), 144, 0, 3888, 240, QStringLiteral("GroupSelected")),
             C::textBox(QStringLiteral("txtTotalPages"), 4320, 0, 1584, 240, QStringLiteral("TotalPages"),
                        QStringLiteral("#,##0")),
             C::textBox(QStringLiteral("txtTotalCost"), 6048, 0, 1584, 240, QStringLiteral("TotalCost"),
                        QStringLiteral("#,##0.00"))}),
        ReportBand::make(QStringLiteral("UserGrouping_Header"), BandKind::GroupHeader, 2, 0),
        ReportBand::make(QStringLiteral("MainData_Detail"), BandKind::Detail, 0, 0),
        ReportBand::make(QStringLiteral("UserGrouping_Footer"), BandKind::GroupFooter, 2, 0),
        ReportBand::make(QStringLiteral("GroupInfo_Footer"), BandKind::GroupFooter, 1, 0),
        ReportBand::make(QStringLiteral("GroupInfo_Grouping_Footer"), BandKind::GroupFooter, 1, 0),
        ReportBand::make(QStringLiteral("PageFooter"), BandKind::PageFooter, 0, 300,
                         {C::label(QStringLiteral("lblPgFooter"), 0, 0, 8640, 285, QStringLiteral("Page %p/%P"))
                              .align(ReportAlign::Center)}),
        ReportBand::make(QStringLiteral("ReportFooter"), BandKind::ReportFooter, 0, 360),
    };
    return d;
}

// Builds a new design at each call, so the caller can change its copy for landscape or language
// without touching another report.
ReportDesign GroupReportDesign(GroupReportKind kind) {
    // GroupSummary leaves the switch and meets the return below, which also serves a value outside
    // the enumeration. TitleLabelOf falls back the same way, so the design and its title label
    // still agree.
    switch (kind) {
    case GroupReportKind::FullDetail:
        return drFullReportWithCost();
    case GroupReportKind::GroupAndUserSummary:
        return drGroupsAndUsersWithCost();
    case GroupReportKind::GroupSummary:
        break;
    }
    return drGroupSummariesWithCost();
}

// An aggregate without GROUP BY returns one row even for an empty table, so the caller can read
// the first column without testing for the end. Zero leads ShowGroupReport to its "no data"
// message.
QString GroupReportCountQuery() {
    return QStringLiteral("SELECT COUNT(DISTINCT GroupSelected) FROM TempGRTable");
}

// Both forms name the group GroupName, which GroupReportDataSpec maps back to GroupSelected, the
// field the designs use. For the summaries, a job of 3 pages at 0.05 counts as 3 * 500 = 1500
// ten-thousandths and comes back as 0.15. The divisor is written 10000.0 because dividing by the
// integer 10000 would drop the fraction and give 0.
QString GroupReportQuery(GroupReportKind kind) {
    // DISTINCT compares the listed columns together. Two jobs with different UIDs both count, and
    // a job whose user is in two selected groups counts once in each of them.
    const QString jobs = QString::fromLatin1(kDistinctJobs);
    // The sort keeps the rows of a group, and within it those of a user, next to each other; UID
    // settles the order of jobs with the same time stamp.
    if (kind == GroupReportKind::FullDetail)
        return jobs + QStringLiteral(" ORDER BY GroupName, PrintUser, PTimeStamp, UID");
    // The cost in ten-thousandths is summed as an integer, so the user's line is exact; it comes back in
    // currency units, which a double holds exactly at this scale.
    return QStringLiteral("SELECT GroupName, PrintUser, SUM(PagesPrinted) AS TotalPages, SUM(PagesPrinted * "
                          "CAST(round(PricePerPage * 10000) AS INTEGER)) / 10000.0 AS TotalCost FROM (") +
           jobs + QStringLiteral(") GROUP BY GroupName, PrintUser ORDER BY GroupName, PrintUser");
}

// Describes how the rows of GroupReportQuery become the tree, so the source names here must follow
// that query's column names for the same kind. The levels are listed from the outside in, group
// before user, and their names match the prefixes of the design's bands.
ReportDataSpec GroupReportDataSpec(GroupReportKind kind) {
    ReportDataSpec s;
    const QString pages = QStringLiteral("Pages"), cost = QStringLiteral("Cost");
    if (kind == GroupReportKind::FullDetail) {
        // An entry with a third text reads a query column of another name. Cost has two sources,
        // PricePerPage and PagesPrinted, because the full detail's query returns no cost of its
        // own.
        s.columns = {{QStringLiteral("GroupSelected"), ReportValueType::Text, QStringLiteral("GroupName")},
                     {QStringLiteral("PrintUser")},
                     {QStringLiteral("PDateTimeStamp"), ReportValueType::DateTime},
                     {QStringLiteral("DocName")},
                     {QStringLiteral("PagesPrinted"), ReportValueType::Int},
                     {cost, ReportValueType::Money, QStringLiteral("PricePerPage"), QStringLiteral("PagesPrinted")}};
        // The row fields come from the design itself, so there is no second list to keep in step
        // with the detail band. The summaries set none, as their detail bands hold no controls.
        s.rowFields = DetailFields(drFullReportWithCost());
        s.levels = {
            {QStringLiteral("GroupInfo"),
             {QStringLiteral("GroupSelected")},
             {},
             {{QStringLiteral("TotalPages"), QStringLiteral("PagesPrinted")}, {QStringLiteral("TotalCost"), cost}}},
            {QStringLiteral("UserGrouping"),
             {QStringLiteral("PrintUser")},
             {},
             {{QStringLiteral("TotalPages"), QStringLiteral("PagesPrinted")}, {QStringLiteral("TotalCost"), cost}}}};
        return s;
    }
    // One row per user: the group's totals are the sums of its users' lines.
    s.columns = {{QStringLiteral("GroupSelected"), ReportValueType::Text, QStringLiteral("GroupName")},
                 {QStringLiteral("PrintUser")},
                 {pages, ReportValueType::Int, QStringLiteral("TotalPages")},
                 {cost, ReportValueType::Money, QStringLiteral("TotalCost")}};
    // The query's TotalPages and TotalCost were renamed to Pages and Cost above, which leaves the
    // Total names free for the sums. At the user level a sum covers that user's one row; at the
    // group level users with 0.15 and 0.10 give 0.25.
    const std::vector<ReportSum> sums = {{QStringLiteral("TotalPages"), pages}, {QStringLiteral("TotalCost"), cost}};
    s.levels = {{QStringLiteral("GroupInfo"), {QStringLiteral("GroupSelected")}, {}, sums},
                {QStringLiteral("UserGrouping"), {QStringLiteral("PrintUser")}, {}, sums}};
    return s;
}

// The title label has a different name in each design, and in the full detail its section is
// called Section1. ShowGroupReport writes the text of GroupReportTitle there; the label tables
// leave these labels out, so translation doesn't overwrite the title.
GroupReportTitleLabel TitleLabelOf(GroupReportKind kind) {
    switch (kind) {
    case GroupReportKind::FullDetail:
        return {QStringLiteral("Section1"), QStringLiteral("Label11")};
    case GroupReportKind::GroupAndUserSummary:
        return {QStringLiteral("PageHeader"), QStringLiteral("lblReportTitle")};
    case GroupReportKind::GroupSummary:
        break;
    }
    return {QStringLiteral("PageHeader"), QStringLiteral("lblTitle")};
}

// Only the report is passed in, not its kind, so the label table is chosen by the design's name.
// The names compared here must equal those given to groupDesign; with another name just the window
// caption is set and the labels keep their English text.
void InitializeGroupReport(DataReport& report) {
    report.Caption = QStringLiteral("Tallyvane - ") + Translate(329, QStringLiteral("Report"));
    const QString& name = report.design.Name;
    if (name == QLatin1String("drFullReportWithCost"))
        translateLabels(report, kFullDetailLabels);
    else if (name == QLatin1String("drGroupSummariesWithCost"))
        translateLabels(report, kGroupSummaryLabels);
    else if (name == QLatin1String("drGroupsAndUsersWithCost"))
        translateLabels(report, kGroupsAndUsersLabels);
}

// Adds to the present positions and widths, so it must run once on a newly built full detail
// design; a second call would shift everything by another 4000. The control names exist together
// only in that design.
void ApplyFullDetailLandscape(DataReport& report) {
    constexpr double offset = 4000;
    report.Orientation() = 2;
    // Headings, job rows and both kinds of totals move together, which keeps the columns aligned:
    // pages go from 5472 to 9472 and cost from 7200 to 11200. A control added to either column
    // belongs in this list too.
    const std::pair<const char*, const char*> moved[] = {
        {"UserGrouping_Header", "Label8"},      {"UserGrouping_Header", "Label9"},
        {"MainData_Detail", "txtPagesPrinted"}, {"MainData_Detail", "txtCost"},
        {"UserGrouping_Footer", "Text2"},       {"UserGrouping_Footer", "Text3"},
        {"GroupInfo_Footer", "txtTotalPages"},  {"GroupInfo_Footer", "txtTotalCost"}};
    for (const auto& [section, control] : moved)
        report.Sections(QString::fromLatin1(section)).Controls(QString::fromLatin1(control)).Left += offset;
    // Half the offset keeps the centred page label centred on the wider page.
    report.Sections(QStringLiteral("Section2")).Controls(QStringLiteral("lblPgFooter")).Left += offset / 2;
    // These keep their left edge and take up the room the moved columns leave. The document name
    // grows from 3096 to 7096 and ends at 9328, still 144 before the pages column.
    const std::pair<const char*, const char*> widened[] = {{"Section1", "Label11"},
                                                           {"GroupInfo_Header", "Line1"},
                                                           {"MainData_Detail", "txtDocName"},
                                                           {"GroupInfo_Footer", "Line3"},
                                                           {"GroupInfo_Footer", "Line2"}};
    for (const auto& [section, control] : widened)
        report.Sections(QString::fromLatin1(section)).Controls(QString::fromLatin1(control)).Width += offset;
}

} // namespace tv
