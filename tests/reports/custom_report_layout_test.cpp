// The custom report's design and what the operator's choices make of it: columns and totals, the title with its
// long-title rule, landscape, the additional-information heading, the window's size and the translated labels.
#include "ReportsFixture.h"

#include "core/Translator.h"
#include "reports/engine/CustomReportColumns.h"
#include "reports/engine/CustomReportTitle.h"
#include "reports/engine/ReportWindow.h"
#include "reports/engine/drCustomDelf.h"
#include "support/JobGenerator.h"

#include <QRectF>
#include <ctime>

namespace tv::reporttest {
namespace {

using S = QLatin1StringView;

// Every change from the design as drawn, one line each, sorted: "band hidden", "band.control Left 576", ...
QStringList changes(const ReportDesign& d) {
    // Bands and controls are paired with the fresh design by index, so the design passed in must
    // still have the same bands and controls in the same order. Only orientation, visibility,
    // height, left and width are compared; a changed caption, font or top does not appear and
    // needs a check of its own.
    const ReportDesign base = drCustomDelfDesign();
    QStringList out;
    if (d.Orientation != base.Orientation)
        out << QStringLiteral("Orientation %1").arg(d.Orientation);
    for (size_t b = 0; b < d.bands.size(); ++b) {
        const ReportBand& band = d.bands[b];
        const ReportBand& was = base.bands[b];
        if (band.Visible != was.Visible)
            out << band.Name + (band.Visible ? S(" shown") : S(" hidden"));
        if (band.Height != was.Height)
            out << QStringLiteral("%1 Height %2").arg(band.Name).arg(band.Height);
        for (size_t i = 0; i < band.controls.size(); ++i) {
            const ReportControl& c = band.controls[i];
            const ReportControl& w = was.controls[i];
            const QString n = band.Name + QLatin1Char('.') + c.Name;
            if (c.Visible != w.Visible)
                out << n + (c.Visible ? S(" shown") : S(" hidden"));
            if (c.Left != w.Left)
                out << QStringLiteral("%1 Left %2").arg(n).arg(c.Left);
            if (c.Width != w.Width)
                out << QStringLiteral("%1 Width %2").arg(n).arg(c.Width);
            if (c.Height != w.Height)
                out << QStringLiteral("%1 Height %2").arg(n).arg(c.Height);
        }
    }
    // Plain string order puts capitals before small letters, so "Orientation" and "PageHeader"
    // come before "rsJoinedTables", and "rsLast." comes before "rsLast_footer". An expected list
    // must be written in this order or sorted before it is compared.
    out.sort();
    return out;
}

// The starting point for the cases: with everything ticked the columns step leaves the design as
// drawn, so whatever a case lists comes from the boxes it unticks.
ReportChoices everyBoxTicked() {
    ReportChoices ch;
    tickEveryBox(ch);
    return ch;
}

class CustomLayoutTest : public ReportsTest {
protected:
    // The design is taken by value and the default argument is built anew for each call, so one
    // case's moves cannot leak into the next. The zero count makes sure that no step stopped at a
    // missing name and left a list that is merely short.
    QStringList columns(const ReportChoices& ch, ReportDesign d = drCustomDelfDesign()) {
        ReportTrace t(QStringLiteral("FGR:22.250"), ui);
        ApplyCustomReportColumns(d, CustomReportRequest(ch), t);
        EXPECT_EQ(t.reported(), 0);
        return changes(d);
    }
};

TEST(CustomReportDesign, BandsControlsAndBindings) {
    const ReportDesign d = drCustomDelfDesign();
    EXPECT_EQ(d.Width, 9945);
    EXPECT_EQ(d.LeftMargin + d.RightMargin + d.TopMargin + d.BottomMargin, 4 * 720);
    EXPECT_EQ(d.Font, (ReportFont{QStringLiteral("Arial"), 8.25}));
    QStringList bands;
    int controls = 0;
    for (const ReportBand& b : d.bands) {
        // Written as name, level and height. The levels climb from the outer group to the inner
        // one and the footers come back down in reverse, with the detail band rsJoinedTables at
        // level 0 between them.
        bands << QStringLiteral("%1:%2:%3").arg(b.Name).arg(b.Level).arg(b.Height);
        controls += int(b.controls.size());
    }
    // The names are the keys that Sections() looks bands up by, so they have to stay exactly as
    // spelled here. The header rsInitalGropusGrouping and the footer
    // rsInitialGroupsGrouping_footer differ in spelling, and one cannot be derived from the other.
    EXPECT_EQ(bands,
              (QStringList{"PageHeader:0:1455", "Section1:1:360", "rsLast:1:330", "rsPrinterGroups:2:885",
                           "rsInitalGropusGrouping:2:0", "rsUniqueIDGrouping:3:627", "rsJoinedTables:0:243",
                           "rsUniqueIDGrouping_footer:3:495", "rsInitialGroupsGrouping_footer:2:0",
                           "rsPrinterGroups_footer:2:462", "rsLast_footer:1:483", "Section9:1:360", "Section3:0:672"}));
    EXPECT_EQ(controls, 41);
    const ReportControl& title = d.Sections(S("PageHeader")).Controls(S("lblTitle"));
    EXPECT_EQ(title.Font->pointSize, 15.6);
    // The title is 1440 high in a band of 1455, and 9510 wide. The long-title and landscape tests
    // below start from these figures.
    EXPECT_EQ(QRectF(title.Left, title.Top, title.Width, title.Height), QRectF(288, 0, 9510, 1440));
    const ReportControl& cost = d.Sections(S("rsJoinedTables")).Controls(S("txtCost"));
    EXPECT_EQ(cost.DataField, S("Cost"));
    EXPECT_EQ(cost.Format, S("#,##0.00"));
    EXPECT_EQ(d.Sections(S("rsLast_footer")).Controls(S("txtSubGroupPages")).Format, S("#,##0"));
    EXPECT_EQ(d.Sections(S("rsLast_footer")).Controls(S("lblTotPrintsGroup")).Alignment, ReportAlign::Right);
    EXPECT_EQ(d.Sections(S("Section3")).Controls(S("lblPgFooter")).Alignment, ReportAlign::Center);
    // Every field a text box shows comes from the query, through the tree.
    const ReportDataSpec spec = CustomReportDataSpec(d);
    EXPECT_EQ(spec.rowFields, (QStringList{"PDateTimeStamp", "DocName", "PagesPrinted", "Cost", "ATime", "OtherInfo"}));
}

// The nine combinations of the check boxes: what is hidden, shown and moved (nothing else changes).
TEST_F(CustomLayoutTest, ColumnsAndTotals) {
    // Each case starts with every box ticked and names only what it unticks; the list holds the
    // full set of differences, so an unexpected extra change fails as surely as a missing one.
    struct Case {
        const char* name;
        std::function<void(ReportChoices&)> untick;
        QStringList want;
    };
    // With the detail gone, the group band rsLast shows its own cost and pages captions, because
    // the bands that usually carry the headings are hidden. Controls inside a hidden band are
    // still moved and hidden one by one, which is why txtDocumentName is listed with a new Left
    // although rsJoinedTables itself is not shown.
    const QStringList onlyGroupTotals = {
        "rsJoinedTables hidden",
        "rsJoinedTables.txtCost hidden",
        "rsJoinedTables.txtDate hidden",
        "rsJoinedTables.txtDocumentName Left 576",
        "rsJoinedTables.txtDocumentName hidden",
        "rsJoinedTables.txtPagesPrinted hidden",
        "rsJoinedTables.txtTime hidden",
        "rsLast.lblCostGH shown",
        "rsLast.lblPgsGH shown",
        "rsLast_footer.FootLine1 hidden",
        "rsLast_footer.FootLine2 hidden",
        "rsPrinterGroups hidden",
        "rsPrinterGroups.lblCostHidden shown",
        "rsPrinterGroups.lblDocumentNameHidden Left 576",
        "rsPrinterGroups.lblPagesPrintedHidden shown",
        "rsPrinterGroups_footer hidden",
        "rsUniqueIDGrouping hidden",
        "rsUniqueIDGrouping.lblDate hidden",
        "rsUniqueIDGrouping.lblDocumentName Left 576",
        "rsUniqueIDGrouping.lblDocumentName hidden",
        "rsUniqueIDGrouping.lblTime hidden",
        "rsUniqueIDGrouping_footer hidden",
    };
    // Cost totals and page totals stay ticked here. The last case calls this first and then takes
    // the page totals away as well.
    const auto onlyGroups = [](ReportChoices& c) {
        c.cbPgsPrinted = c.cbDate = c.cbDocName = c.cbCost = c.cbTime = c.cbUserName = c.cbUserTotals =
            c.cbPrinterTotals = false;
    };
    // Some boxes pull others along. Without the date the time goes too, although its box is still
    // ticked, and the document name moves left to 576. Unticking the pages alone hides just the
    // detail figure, as the page totals still need their heading. When both are off, cost moves
    // into the freed place at 7920. Without the user heading band, the printer band shows its own
    // captions instead.
    const Case cases[] = {
        {"all ticked", [](ReportChoices&) {}, {}},
        {"date",
         [](ReportChoices& c) { c.cbDate = false; },
         {"rsJoinedTables.txtDate hidden", "rsJoinedTables.txtDocumentName Left 576", "rsJoinedTables.txtTime hidden",
          "rsUniqueIDGrouping.lblDate hidden", "rsUniqueIDGrouping.lblDocumentName Left 576",
          "rsUniqueIDGrouping.lblTime hidden"}},
        {"time",
         [](ReportChoices& c) { c.cbTime = false; },
         {"rsJoinedTables.txtTime hidden", "rsUniqueIDGrouping.lblTime hidden"}},
        {"pages, page totals kept",
         [](ReportChoices& c) { c.cbPgsPrinted = false; },
         {"rsJoinedTables.txtPagesPrinted hidden"}},
        {"pages and page totals",
         [](ReportChoices& c) { c.cbPgsPrinted = c.cbPageTotals = false; },
         {"rsJoinedTables.txtCost Left 7920", "rsJoinedTables.txtPagesPrinted hidden",
          "rsLast_footer.txtSubGroupCost Left 7920", "rsLast_footer.txtSubGroupPages hidden",
          "rsPrinterGroups_footer.txtSubPrinterCost Left 7920", "rsPrinterGroups_footer.txtSubPrinterPages hidden",
          "rsUniqueIDGrouping.lblCost Left 7920", "rsUniqueIDGrouping.lblPagesPrinted hidden",
          "rsUniqueIDGrouping_footer.txtSubTotCost Left 7920", "rsUniqueIDGrouping_footer.txtSubTotPages hidden"}},
        {"no figures in the totals",
         [](ReportChoices& c) { c.cbCostTotals = c.cbPageTotals = false; },
         {"rsLast_footer hidden", "rsPrinterGroups_footer hidden", "rsUniqueIDGrouping_footer hidden"}},
        {"no user heading, no date",
         [](ReportChoices& c) { c.cbUserName = c.cbDate = false; },
         {"rsJoinedTables.txtDate hidden", "rsJoinedTables.txtDocumentName Left 576", "rsJoinedTables.txtTime hidden",
          "rsPrinterGroups.lblCostHidden shown", "rsPrinterGroups.lblDocumentNameHidden Left 576",
          "rsPrinterGroups.lblDocumentNameHidden shown", "rsPrinterGroups.lblPagesPrintedHidden shown",
          "rsUniqueIDGrouping hidden", "rsUniqueIDGrouping.lblDate hidden",
          "rsUniqueIDGrouping.lblDocumentName Left 576", "rsUniqueIDGrouping.lblTime hidden"}},
        {"only group totals", onlyGroups, onlyGroupTotals},
        {"only group cost totals",
         [&](ReportChoices& c) {
             // Compared with the case before, the cost caption in rsLast now stands at 7920, and
             // lblPgsGH is missing from the list because it stays hidden.
             onlyGroups(c);
             c.cbPageTotals = false;
         },
         {"rsJoinedTables hidden",
          "rsJoinedTables.txtCost Left 7920",
          "rsJoinedTables.txtCost hidden",
          "rsJoinedTables.txtDate hidden",
          "rsJoinedTables.txtDocumentName Left 576",
          "rsJoinedTables.txtDocumentName hidden",
          "rsJoinedTables.txtPagesPrinted hidden",
          "rsJoinedTables.txtTime hidden",
          "rsLast.lblCostGH Left 7920",
          "rsLast.lblCostGH shown",
          "rsLast_footer.FootLine1 hidden",
          "rsLast_footer.FootLine2 hidden",
          "rsLast_footer.txtSubGroupCost Left 7920",
          "rsLast_footer.txtSubGroupPages hidden",
          "rsPrinterGroups hidden",
          "rsPrinterGroups.lblCostHidden Left 7920",
          "rsPrinterGroups.lblCostHidden shown",
          "rsPrinterGroups.lblDocumentNameHidden Left 576",
          "rsPrinterGroups_footer hidden",
          "rsPrinterGroups_footer.txtSubPrinterCost Left 7920",
          "rsPrinterGroups_footer.txtSubPrinterPages hidden",
          "rsUniqueIDGrouping hidden",
          "rsUniqueIDGrouping.lblCost Left 7920",
          "rsUniqueIDGrouping.lblDate hidden",
          "rsUniqueIDGrouping.lblDocumentName Left 576",
          "rsUniqueIDGrouping.lblDocumentName hidden",
          "rsUniqueIDGrouping.lblPagesPrinted hidden",
          "rsUniqueIDGrouping.lblTime hidden",
          "rsUniqueIDGrouping_footer hidden",
          "rsUniqueIDGrouping_footer.txtSubTotCost Left 7920",
          "rsUniqueIDGrouping_footer.txtSubTotPages hidden"}},
    };
    for (const Case& k : cases) {
        ReportChoices ch = everyBoxTicked();
        k.untick(ch);
        // The case is const, so a copy is sorted; the lists above may then be written in whatever
        // order reads best.
        QStringList want = k.want;
        want.sort();
        EXPECT_EQ(columns(ch), want) << k.name;
    }
}

// A name the design lacks is reported once with the current tag; the statements after it still run.
TEST_F(CustomLayoutTest, AMissingControlIsReportedOnceAndTheNextStepRuns) {
    // The erased control is one that the step touches when the date is unticked, so the lookup is
    // sure to fail. The design can no longer go through changes(), since the controls after the
    // gap would be paired with the wrong ones; the fields are read directly instead.
    ReportDesign d = drCustomDelfDesign();
    std::vector<ReportControl>& user = d.Sections(S("rsUniqueIDGrouping")).controls;
    user.erase(std::find_if(user.begin(), user.end(), [](const ReportControl& c) { return c.Name == S("lblTime"); }));
    ReportChoices ch = everyBoxTicked();
    ch.cbDate = false;
    acceptErrors(1);
    ReportTrace t(QStringLiteral("FGR:22.250"), ui);
    ApplyCustomReportColumns(d, CustomReportRequest(ch), t);
    // The trace was started at 22.250 but the code says 22.400: the step moves the tag on as it
    // works, so the report names the place that was reached.
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.400:N3265")});
    EXPECT_EQ(mainEnabled, 1);
    // These three changes belong to the same unticked date box as the failed lookup. They are made
    // all the same, so one missing name does not cost the rest of the layout.
    EXPECT_FALSE(d.Sections(S("rsJoinedTables")).Controls(S("txtDate")).Visible);
    EXPECT_EQ(d.Sections(S("rsJoinedTables")).Controls(S("txtDocumentName")).Left, 576);
    EXPECT_EQ(d.Sections(S("rsUniqueIDGrouping")).Controls(S("lblDocumentName")).Left, 576);
}

TEST(CustomReportTitle, Texts) {
    // A default-constructed QLocale is a copy of the current default, which is put back at the
    // end. The checks in between are EXPECT and not ASSERT, so a wrong text does not skip that
    // last step and leave later tests with US dates.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ReportChoices memorized;
    memorized.tbsReportTypes = 3;
    memorized.memorizedReportName = QStringLiteral("  Last 2 Days - Printer Utilization ");
    // The copy keeps the memorized name and differs only in the report type. Type 3 puts the
    // trimmed name in quotes and leaves the printers out; type 2 ignores the name and adds the
    // printers after the dates, so the type decides and not whether a name is present.
    ReportChoices custom = memorized;
    custom.tbsReportTypes = 2;
    const ReportRange twoDays =
        ReportRangeFromDates(QDateTime(QDate(2004, 9, 11), QTime(0, 0)), QDateTime(QDate(2004, 9, 12), QTime(0, 0)));
    const ReportRange oneDay =
        ReportRangeFromDates(QDateTime(QDate(2004, 9, 12), QTime(0, 0)), QDateTime(QDate(2004, 9, 12), QTime(0, 0)));
    EXPECT_EQ(CustomReportTitleText(CustomReportRequest(memorized), twoDays, QStringLiteral("Laser")),
              QStringLiteral("'Last 2 Days - Printer Utilization' Report\r(9/11/2004 - 9/12/2004)\r"));
    EXPECT_EQ(CustomReportTitleText(CustomReportRequest(custom), twoDays, QStringLiteral("Laser, Mono")),
              QStringLiteral("Custom Report (9/11/2004 - 9/12/2004)\rLaser, Mono"));
    EXPECT_EQ(CustomReportTitleText(CustomReportRequest(custom), oneDay, QStringLiteral("All Printers")),
              QStringLiteral("Custom Report (9/12/2004 - 9/12/2004)\rAll Printers"));

    // The last day loses an hour in this zone: it is still named as the last day.
    const QByteArray zone = qgetenv("TZ");
    // The change only reaches the C library's time functions after tzset(). On 29 March 2026
    // Berlin has 23 hours, so taking 24 hours from the following midnight would land on 28 March
    // at 23:00 and put the wrong day in the title.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDateTime springForward(QDate(2026, 3, 29), QTime(12, 0));
    EXPECT_EQ(CustomReportTitleText(CustomReportRequest(custom), ReportRangeFromDates(springForward, springForward),
                                    QStringLiteral("P")),
              QStringLiteral("Custom Report (3/29/2026 - 3/29/2026)\rP"));
    qputenv("TZ", zone);
    tzset();
    QLocale::setDefault(saved);
}

TEST_F(CustomLayoutTest, LongTitles) {
    // The lengths lie on both sides of the limits. Between them the title's height grows by 7.2 a
    // character: 176 gives 1360.8 and 200 gives 1533.6, which is 24 times 7.2 more. The band gets
    // 150 more than the title, rounded: 1360.8 + 150 = 1510.8, so 1511. At 526 the caption is cut
    // to 525 characters and three dots are added, which makes 528.
    struct Case {
        int length;
        QStringList want;
        int shown; // characters of the caption
    } cases[] = {
        {175, {}, 175},
        {176, {"PageHeader Height 1511", "PageHeader.lblTitle Height 1360.8"}, 176},
        {200, {"PageHeader Height 1684", "PageHeader.lblTitle Height 1533.6"}, 200},
        {524, {"PageHeader Height 4016", "PageHeader.lblTitle Height 3866.4"}, 524},
        {525, {}, 525},
        {526, {"PageHeader Height 3988", "PageHeader.lblTitle Height 3837.6"}, 528},
    };
    for (const Case& k : cases) {
        // The first line with its carriage return is 37 characters long, so the filler brings the
        // title to the wanted length: 138 of them for 175. The ASSERT below guards this sum if the
        // text is ever changed.
        const QString title =
            QStringLiteral("Custom Report (9/1/2004 - 9/12/2004)\r") + QString(k.length - 37, QLatin1Char('x'));
        ASSERT_EQ(title.size(), k.length);
        ReportDesign d = drCustomDelfDesign();
        ReportTrace t(QStringLiteral("FGR:22.500"), ui);
        ApplyCustomReportTitle(d, title, CustomReportRequest(everyBoxTicked()), 0, t);
        EXPECT_EQ(changes(d), k.want) << k.length;
        const QString caption = d.Sections(S("PageHeader")).Controls(S("lblTitle")).Caption;
        EXPECT_EQ(caption.size(), k.shown) << k.length;
        // Only a cut title shows more characters than it was given, so this comparison picks out
        // the one case that expects the dots.
        EXPECT_EQ(caption, k.shown > k.length ? title.left(525) + QStringLiteral("...") : title) << k.length;
        EXPECT_EQ(t.reported(), 0);
    }
}

TEST_F(CustomLayoutTest, LandscapeAndTheAdditionalInformationHeading) {
    ReportChoices ch = everyBoxTicked();
    ch.optLandscape = true;
    ReportDesign d = drCustomDelfDesign();
    ReportTrace t(QStringLiteral("FGR:22.500"), ui);
    // Selection 5 stands for no additional information: the pricing column is hidden and the
    // document name takes over its room. The hidden column is moved with the others all the same.
    ApplyCustomReportTitle(d, QStringLiteral("Title"), CustomReportRequest(ch), 5, t);
    EXPECT_EQ(t.reported(), 0);
    // Landscape gives 4000 more. The title grows from 9510 to 13510, and the columns on the right
    // move by the same amount, pages from 7920 to 11920, so detail, headings and totals stay in
    // line.
    EXPECT_EQ(changes(d), (QStringList{"Orientation 2",
                                       "PageHeader.lblTitle Width 13510",
                                       "Section3.lblPgFooter Left 2144",
                                       "rsJoinedTables.txtCost Left 12928",
                                       "rsJoinedTables.txtDocumentName Width 9184", // 3744 + 4000 + the column's 1440
                                       "rsJoinedTables.txtPagesPrinted Left 11920",
                                       "rsJoinedTables.txtPricingInfo Left 10480",
                                       "rsJoinedTables.txtPricingInfo hidden",
                                       "rsLast.Line1 Width 12200",
                                       "rsLast.Line5 Width 13936",
                                       "rsLast.lblCostGH Left 12928",
                                       "rsLast.lblPgsGH Left 11920",
                                       "rsLast_footer.FootLine1 Width 13936",
                                       "rsLast_footer.FootLine2 Width 13936",
                                       "rsLast_footer.txtSubGroupCost Left 12928",
                                       "rsLast_footer.txtSubGroupPages Left 11920",
                                       "rsPrinterGroups.Line6 Width 13645",
                                       "rsPrinterGroups.lblCostHidden Left 12928",
                                       "rsPrinterGroups.lblPagesPrintedHidden Left 11920",
                                       "rsPrinterGroups_footer.Line4 Width 13645",
                                       "rsPrinterGroups_footer.txtSubPrinterCost Left 12928",
                                       "rsPrinterGroups_footer.txtSubPrinterPages Left 11920",
                                       "rsUniqueIDGrouping.lblCost Left 12928",
                                       "rsUniqueIDGrouping.lblPagesPrinted Left 11920",
                                       "rsUniqueIDGrouping.lblPricingInfo Left 10480",
                                       "rsUniqueIDGrouping.lblPricingInfo hidden",
                                       "rsUniqueIDGrouping_footer.txtSubTotCost Left 12928",
                                       "rsUniqueIDGrouping_footer.txtSubTotPages Left 11920"}));

    // Landscape adds to the columns step's moves.
    ch.cbPgsPrinted = ch.cbPageTotals = false;
    d = drCustomDelfDesign();
    // The columns step runs first and puts cost at 7920; the title step then adds 4000, which
    // gives 11920. Without the first step cost would stand at 12928, as in the list above.
    ApplyCustomReportColumns(d, CustomReportRequest(ch), t);
    ApplyCustomReportTitle(d, QStringLiteral("Title"), CustomReportRequest(ch), 0, t);
    EXPECT_EQ(d.Sections(S("rsJoinedTables")).Controls(S("txtCost")).Left, 11920);
    EXPECT_EQ(d.Sections(S("rsUniqueIDGrouping")).Controls(S("lblCost")).Left, 11920);

    // Portrait: only the heading changes.
    const char* headings[] = {"Additional Info", "Color/B&W", "Paper Tray", "Standard Size", "Resolution"};
    // Selections 0 to 4 choose a heading and keep the column. changes() does not look at captions,
    // so an empty list together with the caption check shows that the heading is the only thing
    // that differs.
    for (int selection = 0; selection <= 4; ++selection) {
        d = drCustomDelfDesign();
        ApplyCustomReportTitle(d, QStringLiteral("Title"), CustomReportRequest(everyBoxTicked()), selection, t);
        EXPECT_EQ(changes(d), QStringList()) << selection;
        EXPECT_EQ(d.Sections(S("rsUniqueIDGrouping")).Controls(S("lblPricingInfo")).Caption,
                  QLatin1StringView(headings[selection]));
    }
    // The same trace went through the calls above, so this one check covers both steps in
    // landscape and the five headings.
    EXPECT_EQ(t.reported(), 0);
}

TEST(CustomReportWindow, SizeFromTheScreen) {
    // The height is nine tenths of the screen, with halves going to the even number: 15 gives 13.5
    // and then 14, while 45 gives 40.5 and then 40, where ordinary rounding up would give 41. The
    // width does not scale: above 14000 it is 13320, for 14001 just as for 19200.
    struct Case {
        double width, height, wantWidth, wantHeight;
    } cases[] = {
        {19200, 11520, 13320, 10368}, // 1280 × 768 pixels
        {14000, 11520, 0, 10368},     // not wider than 14000: the width is left
        {14001, 15, 13320, 14},       // 13.5 goes to the even neighbour
        {12000, 45, 0, 40},           // 40.5 likewise
    };
    for (const Case& k : cases) {
        // Built without an initialisation function, so the width starts at 0 and a wanted 0 means
        // that it was not touched.
        DataReport r(drCustomDelfDesign());
        SizeReportWindow(r, ScreenTwips{k.width, k.height});
        EXPECT_EQ(r.Width, k.wantWidth) << k.width;
        EXPECT_EQ(r.Height, k.wantHeight) << k.height;
    }
}

// The caption and the fifteen labels come from the language in use.
TEST_F(CustomLayoutTest, InitialisationTranslates) {
    // Walks the controls in design order, so the expected lists follow the bands from top to
    // bottom, with the window's caption in front. The title and the additional-information heading
    // are left out because ApplyCustomReportTitle fills them in; the German ones are checked
    // separately at the end.
    const auto labels = [](const DataReport& r) {
        QStringList out{r.Caption};
        for (const ReportBand& b : r.design.bands)
            for (const ReportControl& c : b.controls)
                if (c.Kind == ReportControlKind::Label && c.Name != S("lblTitle") && c.Name != S("lblPricingInfo"))
                    out << c.Caption;
        return out;
    };
    DataReport english(drCustomDelfDesign(), drCustomDelf_Initialize);
    EXPECT_EQ(labels(english), (QStringList{"Tallyvane - Report", "Pgs Printed", "Cost", "Date", "Document Name",
                                            "Pgs Printed", "Cost", "Date", "Document Name", "Pgs Printed", "Cost",
                                            "Time", "Totals for ", "Totals for ", "Totals for ", "Page %p/%P"}));

    // An ASSERT, because without the German texts the comparisons below would mean nothing; it
    // stops before LanguageName has been changed.
    ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));
    LanguageName = QStringLiteral("German");
    // The language has to be set before the report is built, since its labels are translated
    // during initialisation. The title and the heading are translated in their own calls, so the
    // language may only go back to English after those.
    DataReport german(drCustomDelfDesign(), drCustomDelf_Initialize);
    ReportChoices ch = everyBoxTicked();
    ReportRange range;
    ch.GetReportDateRange(range.start, range.end);
    const QString title = CustomReportTitleText(CustomReportRequest(ch), range, QStringLiteral("P"));
    ReportTrace t(QStringLiteral("FGR:22.500"), ui);
    ApplyCustomReportTitle(german.design, title, CustomReportRequest(ch), 1, t);
    LanguageName = QStringLiteral("English");

    EXPECT_EQ(labels(german), (QStringList{"Tallyvane - Bericht", "Seiten", "Kosten", "Datum", "Dokumentname", "Seiten",
                                           "Kosten", "Datum", "Dokumentname", "Seiten", "Kosten", "Uhrzeit",
                                           "Summe für ", "Summe für ", "Summe für ", "Seite %p/%P"}));
    // Only the beginning is compared, since the dates that follow depend on the range the choices
    // give.
    EXPECT_TRUE(title.startsWith(QStringLiteral("Benutzerdefinierter Bericht (")));
    EXPECT_EQ(german.Sections(S("rsUniqueIDGrouping")).Controls(S("lblPricingInfo")).Caption, S("Farbe/SW"));
}

} // namespace
} // namespace tv::reporttest
