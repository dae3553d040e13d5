// Designs by name, and the paginator seen through the recording sink.
#include "kit_fixture.h"
#include "reports/kit/ReportRenderer.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using KitLayoutTest = KitTest;

// Keeps the recorded order, so a test can pick a control by its position on the page. Pages count
// from 1.
std::vector<RecordedControl> onPage(const std::vector<RecordedControl>& items, int page) {
    std::vector<RecordedControl> out;
    for (const RecordedControl& i : items)
        if (i.page == page)
            out.push_back(i);
    return out;
}

// The texts of one control in printing order across the pages given, one entry for each time it
// was drawn. The name must match in case.
QStringList texts(const std::vector<RecordedControl>& items, const QString& control) {
    QStringList out;
    for (const RecordedControl& i : items)
        if (i.control == control)
            out << i.text;
    return out;
}

TEST(KitDesignTest, SectionsAndControlsByNameRaise3265NamingWhatIsMissing) {
    ReportDesign d = KitTest::design();
    // Comparing addresses shows that Sections() returns the band inside the design and not a copy,
    // so changes made through it last.
    EXPECT_EQ(&d.Sections(QStringLiteral("userfooter")), &d.bands[4]); // case ignored
    d.Sections(QStringLiteral("UserFooter")).Controls(QStringLiteral("txtUserCost")).Left += 4000;
    // 7500 + 4000, read back through the plain lists: UserFooter is band 4 and txtUserCost its
    // fourth control.
    EXPECT_EQ(d.bands[4].controls[3].Left, 11500);

    // A missing band is named alone, a missing control together with its band.
    const struct {
        std::function<void()> call;
        const char* named;
    } cases[] = {
        {[&] { d.Sections(QStringLiteral("rsLast")); }, "rsLast"},
        {[&] { d.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtTime")); }, "Detail.txtTime"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.named;
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number, db::E_NOITEM);
            EXPECT_TRUE(e.description.contains(QLatin1String(c.named))) << e.description.toStdString();
        }
    }
    // The fields of the Detail band come in the order of its controls.
    EXPECT_EQ(DetailFields(d), QStringList({"PDateTimeStamp", "DocName", "PagesPrinted", "Cost"}));
}

// Printer P1 with users u1 (3 jobs) and u2 (2), printer P2 with u3 (4), on a paper 5000 twips tall: the body runs
// from 1320 (margin 720, page header 600) to 3880 (page footer 400 above the margin), three pages.
class KitPagesTest : public KitLayoutTest {
protected:
    void SetUp() override {
        // Comes first, because it opens the connection that addJobs and load use.
        KitLayoutTest::SetUp();
        std::vector<KitJob> jobs;
        const QDateTime t0(QDate(2004, 9, 1), QTime(8, 0));
        int n = 0;
        // n runs on across the three users, so each job is a minute later than the one before.
        // Every job has 2 pages at 1.25, which is 2.50 a job: 7.50 for u1, 5.00 for u2 and 10.00
        // for u3.
        for (auto [user, count, printer] : {std::tuple{"u1", 3, "P1"}, {"u2", 2, "P1"}, {"u3", 4, "P2"}})
            for (int i = 0; i < count; ++i, ++n)
                jobs.push_back({printer, user, "doc", 2, 1.25, t0.addSecs(60 * n)});
        addJobs(jobs);
        data = load();
    }
    // Lays out the same nine jobs under whatever design a test has changed, so differences in the
    // result come from the design.
    ReportLayout layout(const ReportDesign& d) { return Paginate(d, data, paper(9000, 5000)); }
    std::shared_ptr<const ReportData> data;
};

TEST_F(KitPagesTest, PageHeaderAndFooterOnEveryPageAndPagesNumberedOfTheTotal) {
    const ReportLayout l = layout(design());
    ASSERT_EQ(l.pageCount(), 3);
    const auto items = RecordReport(l);
    // The total stands on the first page too, although it is known only when the last page has
    // been laid out.
    EXPECT_EQ(texts(items, QStringLiteral("lblPgFooter")), QStringList({"Page 1/3", "Page 2/3", "Page 3/3"}));
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        // The page header holds a single control, so counting its controls counts the bands.
        int headers = 0;
        for (const RecordedControl& i : onPage(items, p)) {
            if (i.band == QLatin1String("PageHeader")) {
                ++headers;
                EXPECT_EQ(i.box.top(), 720);
            } else if (i.band == QLatin1String("PageFooter")) {
                // The footer band starts at 5000 - 720 - 400 = 3880, and its label sits 100 below
                // the top of the band.
                EXPECT_EQ(i.box.top(), 3880 + 100);
            } else {
                EXPECT_GE(i.box.top(), 1320);
                EXPECT_LE(i.box.top(), 3880);
            }
        }
        EXPECT_EQ(headers, 1);
    }
}

TEST_F(KitPagesTest, ABandThatDoesNotFitStartsTheNextPageAndGroupsPrintInOrder) {
    const ReportLayout l = layout(design());
    // Page 1 ends with u2's second job at 3620..3870; u2's footer (300) does not fit and opens page 2.
    const auto p1 = l.page(1), p2 = l.page(2);
    // The last placement of a page is its footer and the first its header, so the body ends at
    // size() - 2 and starts at 1. On page 1 u2's header ends at 3370 and the two jobs at 3620 and
    // 3870; the user footer would reach 4170, past the limit of 3880.
    EXPECT_EQ(l.design().bands[p1[p1.size() - 2].band].Name, QStringLiteral("Detail"));
    EXPECT_FLOAT_EQ(p1[p1.size() - 2].top, 3620);
    EXPECT_EQ(l.design().bands[p2[1].band].Name, QStringLiteral("UserFooter"));
    EXPECT_FLOAT_EQ(p2[1].top, 1320);

    // A fixed locale, since the expected dates and amounts are written in American form.
    const auto items = RecordReport(l, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(texts(items, QStringLiteral("txtPrinter")), QStringList({"P1", "P2"}));
    EXPECT_EQ(texts(items, QStringLiteral("txtUser")), QStringList({"u1", "u2", "u3"}));
    EXPECT_EQ(texts(items, QStringLiteral("txtUserPages")), QStringList({"6", "4", "8"}));
    EXPECT_EQ(texts(items, QStringLiteral("txtUserCost")), QStringList({"7.50", "5.00", "10.00"}));
    // P1 is 7.50 + 5.00 from its two users, correct even though its groups run over a page break.
    EXPECT_EQ(texts(items, QStringLiteral("txtPrinterCost")), QStringList({"12.50", "10.00"}));
    EXPECT_EQ(texts(items, QStringLiteral("txtCost")).size(), 9);
    EXPECT_EQ(texts(items, QStringLiteral("txtDate")).first(), QStringLiteral("9/1/2004 8:00:00 AM"));
    // The report's columns start at the left margin.
    EXPECT_EQ(onPage(items, 1)[1].box, QRectF(720, 1320, 5000, 300));
}

TEST_F(KitPagesTest, HiddenAndZeroHeightBandsTakeNoRoomAndDrawNothing) {
    ReportDesign with = design();
    with.Sections(QStringLiteral("UserHeader")).Visible = false;
    // Position 3 is just after UserHeader. The band has a label, but with a height of 0 it must
    // neither draw it nor move what follows.
    with.bands.insert(with.bands.begin() + 3,
                      ReportBand::make(QStringLiteral("Empty"), BandKind::GroupHeader, 2, 0,
                                       {ReportControl::label(QStringLiteral("lblEmpty"), 0, 0, 900, 240, "x")}));
    ReportDesign without = design();
    // The same design with UserHeader taken out altogether. The layouts must agree item by item,
    // which shows that a hidden band leaves no gap behind.
    without.bands.erase(without.bands.begin() + 2);

    const auto a = RecordReport(layout(with)), b = RecordReport(layout(without));
    // Asserted, because the loop indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i].band, QStringLiteral("Empty"));
        EXPECT_NE(a[i].band, QStringLiteral("UserHeader"));
        EXPECT_EQ(a[i].page, b[i].page);
        EXPECT_EQ(a[i].control, b[i].control);
        EXPECT_EQ(a[i].box, b[i].box);
    }
    // Hidden controls draw nothing either.
    ReportDesign noCost = design();
    noCost.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtCost")).Visible = false;
    EXPECT_TRUE(texts(RecordReport(layout(noCost)), QStringLiteral("txtCost")).isEmpty());
}

TEST_F(KitPagesTest, ABandTallerThanAPageStandsAloneAndDoesNotLoop) {
    ReportDesign d = design();
    // The body is 3880 - 1320 = 2560 tall, so a band of 6000 fits on no page. Moving it to the
    // next page for lack of room must happen once at most, or the layout would never end.
    d.Sections(QStringLiteral("Detail")).Height = 6000;
    const ReportLayout l = layout(d);
    int details = 0;
    for (int p = 1; p <= l.pageCount(); ++p)
        for (const ReportPlacement& pl : l.page(p))
            if (l.design().bands[pl.band].Kind == BandKind::Detail) {
                ++details;
                EXPECT_FLOAT_EQ(pl.top, 1320); // alone at the top of its page
            }
    EXPECT_EQ(details, 9);
    // Nine jobs need nine pages, and the headers and footers between them need some more. The
    // bound of 20 leaves room for those but catches a run of needless pages.
    EXPECT_LE(l.pageCount(), 2 * 9 + 2);
}

TEST_F(KitPagesTest, ReportHeaderOnceAboveThePageHeaderAndReportFooterOnceAtTheEnd) {
    ReportDesign d = design();
    d.bands.insert(d.bands.begin(), ReportBand::make(QStringLiteral("ReportHeader"), BandKind::ReportHeader, 0, 200,
                                                     {ReportControl::label(QStringLiteral("lblRH"), 0, 0, 900, 200)}));
    // This band stands after the page footer in the list, yet prints in the body of the last page:
    // its kind decides the place.
    d.bands.push_back(ReportBand::make(QStringLiteral("ReportFooter"), BandKind::ReportFooter, 0, 300,
                                       {ReportControl::label(QStringLiteral("lblRF"), 0, 0, 900, 200)}));
    const ReportLayout l = layout(d);
    const auto items = RecordReport(l);
    std::vector<RecordedControl> rh, rf, ph;
    for (const RecordedControl& i : items) {
        if (i.control == QLatin1String("lblRH"))
            rh.push_back(i);
        if (i.control == QLatin1String("lblRF"))
            rf.push_back(i);
        // The page header repeats, so only its first appearance is kept, the one below the report
        // header.
        if (i.control == QLatin1String("lblTitle") && i.page == 1)
            ph.push_back(i);
    }
    ASSERT_EQ(rh.size(), 1u);
    ASSERT_EQ(rf.size(), 1u);
    EXPECT_EQ(rh[0].page, 1);
    EXPECT_EQ(rh[0].box.top(), 720);
    // 720 plus the report header's height of 200.
    EXPECT_EQ(ph[0].box.top(), 920);
    EXPECT_EQ(rf[0].page, l.pageCount());
}

TEST_F(KitPagesTest, AFieldOrLevelTheDataLacksRaises3265) {
    ReportDesign field = design();
    // The data has a total called UserCost but none called SubTotCost.
    field.Sections(QStringLiteral("UserFooter")).Controls(QStringLiteral("txtUserCost")).DataField =
        QStringLiteral("SubTotCost");
    ReportDesign level = design();
    // The data has two levels, printer and user, so a band at level 3 has no group to print for.
    level.Sections(QStringLiteral("UserHeader")).Level = 3;
    for (const ReportDesign& d : {field, level}) {
        try {
            // The error has to come from laying out the report, before anything is drawn.
            layout(d);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number, db::E_NOITEM);
            // Both designs share this check, so either name is accepted: the field for the first,
            // the band for the second.
            EXPECT_TRUE(e.description.contains(QLatin1String("SubTotCost")) ||
                        e.description.contains(QLatin1String("UserHeader")))
                << e.description.toStdString();
        }
    }
}

// The body bands of every page, abbreviated: "PH UH D UF PF" (printer and user headers and footers, detail).
QStringList bodyPages(const ReportLayout& l) {
    QStringList pages;
    for (int p = 1; p <= l.pageCount(); ++p) {
        QStringList bands;
        for (const ReportPlacement& pl : l.page(p)) {
            const QString& name = l.design().bands[pl.band].Name;
            // Skips the page header and footer, which appear on every page and would hide the
            // breaks under test.
            if (name.startsWith(QLatin1String("Page")))
                continue;
            QString initials;
            // The capitals of the band's name, so PrinterHeader gives PH, Detail gives D and
            // Spacer gives S.
            for (QChar ch : name)
                if (ch.isUpper())
                    initials += ch;
            bands << initials;
        }
        pages << bands.join(u' ');
    }
    return pages;
}

// Band heights and papers chosen so that, placed band by band, a heading would end a page with what it heads on
// the next one. The body runs from 1320 to the paper's height less 1120.
TEST_F(KitPagesTest, AGroupHeaderStartsTheNextPageUnlessWhatItHeadsFitsBelowIt) {
    // In the first case the body ends at 3480. After u1's footer at 3070 the header of u2 would
    // fit alone, to 3370, but its first job would reach 3620, so both move on. On page 2 the
    // printer's footer ends at 2820; P2's header, u3's header and a job need 950 more, to 3770,
    // and start page 3. In the second case the taller printer footer ends at 3000, and the same
    // 950 would reach 3950, past 3880.
    const struct {
        const char* what;
        double paperHeight;
        std::function<void(ReportDesign&)> change;
        // One entry for each page, in the form bodyPages returns.
        QStringList pages;
    } cases[] = {
        {"u2's header and then P2's at the foot (one and two levels)",
         4600,
         {},
         {"PH UH D D D UF", "UH D D UF PF", "PH UH D D D D UF", "PF"}},
        {"P2's and u3's headers at the foot, its first job below",
         5000,
         [](ReportDesign& d) { d.Sections(QStringLiteral("PrinterFooter")).Height = 1380; },
         {"PH UH D D D UF UH D D", "UF PF", "PH UH D D D D UF", "PF"}},
        {"groups without rows keep their header with their footer",
         3820,
         [](ReportDesign& d) { d.Sections(QStringLiteral("Detail")).Visible = false; },
         {"PH UH UF", "UH UF PF", "PH UH UF", "PF"}},
        {"a printer's heading keeps with its first user's when users are all it lists",
         4320,
         [](ReportDesign& d) {
             // With jobs and user footers hidden, a printer is its header, its user headers and
             // its footer. The body ends at 3200 and P1 ends at 2720; P2's header would fit, to
             // 3120, but u3's header would reach 3420, so both go to page 2.
             d.Sections(QStringLiteral("Detail")).Visible = false;
             d.Sections(QStringLiteral("UserFooter")).Visible = false;
         },
         {"PH UH UH PF", "PH UH PF"}},
        // Printer header, user header and first job are taller than a page: placed band by band as before, so
        // neither heading is pushed on alone; u2's header (with one job, less than a page) still keeps.
        {"a run taller than a page",
         5000,
         [](ReportDesign& d) { d.Sections(QStringLiteral("Detail")).Height = 2000; },
         {"PH UH", "D", "D", "D UF", "UH D", "D UF", "PF PH UH", "D", "D", "D", "D UF", "PF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportDesign d = design();
        // The first case changes nothing and leaves the function empty, and calling an empty
        // std::function throws.
        if (c.change)
            c.change(d);
        // In the last case the body is 2560 tall, while printer header, user header and job need
        // 400 + 300 + 2000 = 2700. No page can hold them together, so the headers stay where they
        // are and the job follows on the next page.
        const ReportLayout l = Paginate(d, data, paper(9000, c.paperHeight));
        EXPECT_EQ(bodyPages(l), c.pages);
        // Headers that move can add pages, so the numbers and the total in the footers are checked
        // against the final count.
        QStringList numbers;
        for (int p = 1; p <= int(c.pages.size()); ++p)
            numbers << QStringLiteral("Page %1/%2").arg(p).arg(c.pages.size());
        EXPECT_EQ(texts(RecordReport(l), QStringLiteral("lblPgFooter")), numbers);
    }
}

// A spacer after each printer's footer, too tall for what is left of the last page: one that prints starts a
// page of its own at the end; one that prints nothing breaks the pages as before but never ends the report on a
// page of spacing alone.
TEST_F(KitPagesTest, ABandThatPrintsNothingNeverStartsAPage) {
    // Puts a band 2000 tall just ahead of the page footer in the list. As a group footer it has
    // level 1 and prints after each printer's footer; as a report footer it prints once, at the
    // end.
    const auto withSpacer = [&](BandKind kind, std::vector<ReportControl> controls) {
        ReportDesign d = design();
        d.bands.insert(d.bands.end() - 1,
                       ReportBand::make(QStringLiteral("Spacer"), kind, kind == BandKind::GroupFooter ? 1 : 0, 2000,
                                        std::move(controls)));
        return Paginate(d, data, paper(9000, 5000));
    };
    // The one variant that prints something. Its layout gives the page breaks that the silent
    // spacers are compared with.
    const ReportControl label = ReportControl::label(QStringLiteral("lblSpacer"), 0, 0, 900, 240, QStringLiteral("x"));
    const struct {
        const char* what;
        BandKind kind;
        std::vector<ReportControl> controls;
    } cases[] = {
        {"no controls", BandKind::GroupFooter, {}},
        {"a hidden control", BandKind::GroupFooter, {label.hidden()}},
        {"an empty label", BandKind::GroupFooter, {ReportControl::label(QStringLiteral("lblEmpty"), 0, 0, 900, 240)}},
        {"an empty report footer", BandKind::ReportFooter, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList printing = bodyPages(withSpacer(c.kind, {label}));
        // The last printer footer ends at 3720 with the group spacers and at 2020 with the report
        // footer. Another 2000 passes 3880 either way, so the printing spacer is alone on a last
        // page. Taking that page away leaves what a silent spacer must give.
        ASSERT_EQ(printing.last(), QStringLiteral("S"));
        printing.removeLast();
        const ReportLayout l = withSpacer(c.kind, c.controls);
        EXPECT_EQ(bodyPages(l), printing);
        // The total in the footer must leave out the dropped page as well. A single arg() fills
        // both places, since they carry the same number.
        EXPECT_EQ(texts(RecordReport(l), QStringLiteral("lblPgFooter")).last(),
                  QStringLiteral("Page %1/%1").arg(printing.size()));
    }
}

// No jobs are added, so the data is a root without groups, and still one page comes out. The paper
// is 612 × 792 points, US Letter.
TEST_F(KitLayoutTest, AnEmptyReportIsOnePageWithItsHeaderAndFooter) {
    const ReportLayout l = Paginate(design(), load(), paper(12240, 15840));
    ASSERT_EQ(l.pageCount(), 1);
    EXPECT_EQ(texts(RecordReport(l), QStringLiteral("lblPgFooter")), QStringList({"Page 1/1"}));
}

} // namespace
} // namespace tv
