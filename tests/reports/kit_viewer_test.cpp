// The report window, printing and PDF export, the report object, and the Qt sink's drawing.
#include "kit_fixture.h"
#include "reports/kit/DataReport.h"
#include "reports/kit/ReportRenderer.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tv {
namespace {

// Checks what a laid-out report becomes in a viewer, in a PDF and on a painter. SetUp builds one
// constant three-page layout that the viewer tests share; each test wraps it in its own viewer and
// counts the pages of the written files by running pdfinfo. Dialog answers are queued in
// env.prompts() before the call that asks for them, and actions needed during a blocking call are
// posted with a zero timer beforehand. The sink tests skip the viewer: they draw into a white
// image at 144 dpi and count dark pixels inside and outside the boxes.
int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    // A tool that does not start, runs over 20 seconds or fails gives -1, which no caller's
    // comparison accepts, so a missing pdfinfo fails the test instead of passing unnoticed.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return -1;
    const auto m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The fixture's job listing on Letter paper: 110 jobs over two printers and three users make three pages.
class KitViewerTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        addManyJobs(110, {QStringLiteral("Laser 2"), QStringLiteral("Mono")},
                    {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
        ReportPaper letter;
        letter.size = QPageSize(QPageSize::Letter);
        layout = std::make_shared<const ReportLayout>(Paginate(design(), load(), letter));
        // A fatal failure in SetUp keeps the test body from running. The tests use pages 2 and 3
        // and the text "of 3" as fixed facts, so a change to the job count or the design has to
        // show here first.
        ASSERT_EQ(layout->pageCount(), 3);
    }
    std::shared_ptr<const ReportLayout> layout;
};

TEST_F(KitViewerTest, ExportWritesEveryPageAndPrintingARangeGivesThoseOnly) {
    ReportViewer viewer(layout);
    viewer.setWindowTitle(QStringLiteral("Tallyvane - Report"));
    // The chosen name has no suffix; the file is looked for as jobs.pdf below, so the export has
    // to add it.
    env.prompts().expectSaveFile(env.root() + QStringLiteral("jobs"));
    viewer.exportToPdf();
    EXPECT_EQ(env.prompts().last().filter, QStringLiteral("PDF files (*.pdf)"));
    // The suggested file name is the window title plus .pdf, which is why the title is set before
    // the export.
    EXPECT_TRUE(env.prompts().last().start.endsWith(QLatin1String("Tallyvane - Report.pdf")));
    EXPECT_EQ(pdfPages(env.root() + QStringLiteral("jobs.pdf")), 3);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.root() + QStringLiteral("printed.pdf"));
    // Both ends of the range count: 2 to 3 is two pages.
    printer.setFromTo(2, 3);
    EXPECT_TRUE(viewer.printTo(printer));
    EXPECT_EQ(pdfPages(env.root() + QStringLiteral("printed.pdf")), 2);

    // Another paper lays the report out again: A5 holds fewer rows a page.
    QPrinter a5(QPrinter::HighResolution);
    a5.setOutputFormat(QPrinter::PdfFormat);
    a5.setOutputFileName(env.root() + QStringLiteral("a5.pdf"));
    a5.setPageSize(QPageSize(QPageSize::A5));
    EXPECT_TRUE(viewer.printTo(a5));
    // The viewer's own layout has 3 pages for Letter. More than 3 in the file shows that the
    // printer's paper decided the page breaks.
    EXPECT_GT(pdfPages(env.root() + QStringLiteral("a5.pdf")), 3);
}

TEST_F(KitViewerTest, ACancelledExportLeavesNoFile) {
    ReportViewer viewer(layout);
    const QString path = env.root() + QStringLiteral("cancelled.pdf");
    // exportPdf does not return until it is done, so the cancel is queued first and runs when the
    // export lets events through. The ASSERT inside leaves only the lambda, not the test.
    QTimer::singleShot(0, &viewer, [&] {
        auto* progress = viewer.findChild<QProgressDialog*>(QStringLiteral("progress"));
        ASSERT_NE(progress, nullptr);
        progress->cancel();
    });
    EXPECT_FALSE(viewer.exportPdf(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The wildcard also finds a partly written or temporary file whose name begins like the
    // target's.
    EXPECT_EQ(QDir(env.root()).entryList({QStringLiteral("cancelled*")}, QDir::Files).size(), 0);
    // Cancelling is the operator's own choice, so no message follows it.
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(KitViewerTest, AnUnwritablePathGivesOneMessageNamingItAndNoFile) {
    ReportViewer viewer(layout);
    const QString path = env.root() + QStringLiteral("no such folder/report.pdf");
    env.prompts().expect(Answer::Ok);
    EXPECT_FALSE(viewer.exportPdf(path));
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("The report could not be saved as ") + path));
    // At least four characters have to follow the path, so the message must give some reason and
    // not just end in punctuation.
    EXPECT_GT(env.prompts().last().text.size(),
              (QStringLiteral("The report could not be saved as ") + path).size() + 3);
    EXPECT_EQ(env.prompts().last().icon, Icon::Critical);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(KitViewerTest, TheWindowPagesWithinItsRangeAndStaysUsableWhileTheMainWindowIsDisabled) {
    QMainWindow main;
    main.setEnabled(false);
    ReportViewer viewer(layout);
    // Without a parent the viewer has no disabled window above it from which it could inherit that
    // state.
    EXPECT_EQ(viewer.parentWidget(), nullptr);
    EXPECT_TRUE(viewer.isWindow());
    EXPECT_EQ(viewer.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(viewer.isEnabled());

    auto* page = viewer.findChild<QSpinBox*>(QStringLiteral("txtPage"));
    auto* next = viewer.findChild<QToolButton*>(QStringLiteral("cmdNext"));
    auto* first = viewer.findChild<QToolButton*>(QStringLiteral("cmdFirst"));
    // findChild gives null for an unknown object name, so a renamed control stops the test here
    // before it is used.
    ASSERT_TRUE(page && next && first);
    EXPECT_EQ(page->minimum(), 1);
    EXPECT_EQ(page->maximum(), 3);
    EXPECT_EQ(viewer.findChild<QLabel*>(QStringLiteral("lblPageCount"))->text(), QStringLiteral("of 3"));
    EXPECT_FALSE(first->isEnabled());
    next->click();
    EXPECT_EQ(viewer.currentPage(), 2);
    page->setValue(3);
    EXPECT_EQ(viewer.currentPage(), 3);
    EXPECT_FALSE(next->isEnabled());
    // The viewer already stands on page 3, so this holds whether 99 is cut to the last page or
    // ignored; what it rules out is a page past the end.
    viewer.setPage(99);
    EXPECT_EQ(viewer.currentPage(), 3);

    viewer.setZoom(ReportViewer::Percent200);
    EXPECT_DOUBLE_EQ(viewer.zoomFactor(), 2.0);
    // 15 twips make a pixel here: 13320 / 15 = 888, and 10368 / 15 = 691.2, which becomes 691.
    viewer.setSizeTwips(13320, 10368);
    EXPECT_EQ(viewer.size(), QSize(888, 691));

    // The stop request and the main window's unload close an open report window.
    QTimer::singleShot(0, &viewer, [] { UnloadAllReportViewers(); });
    // exec() blocks until the queued call closes the window; had that call not been posted first,
    // the test would wait for ever.
    EXPECT_EQ(viewer.exec(), int(QDialog::Rejected));
}

TEST_F(KitViewerTest, TheReportObjectShowsThroughTheShowFunctionAndTerminatesOnEveryPath) {
    std::vector<QString> calls;
    // The show function is shared by the whole program. The earlier one is kept and put back at
    // the end, since this lambda refers to local variables that die with the test.
    ShowReportFunction saved = SetShowReportFunction([&](ReportViewer& v) {
        calls.push_back(QStringLiteral("show %1 %2 pages").arg(v.windowTitle()).arg(v.pageCount()));
        EXPECT_EQ(v.size(), QSize(888, 691));
    });
    {
        DataReport report(
            design(),
            [&](DataReport& r) {
                r.Caption = QStringLiteral("Tallyvane - Report");
                calls.push_back("init");
            },
            [&] { calls.push_back(QStringLiteral("terminate")); });
        report.setData(layout->dataPtr());
        report.Width = 13320;
        report.Height = 10368;
        report.Show();
    }
    {
        DataReport failing(design(), {}, [&] { calls.push_back(QStringLiteral("terminate")); });
        // The data has no field "Nope", so Show throws before any window is shown. The empty init
        // function of this report is also why the list below holds a single "init".
        failing.Sections(QStringLiteral("Detail")).Controls(QStringLiteral("txtDoc")).DataField =
            QStringLiteral("Nope");
        failing.setData(layout->dataPtr());
        EXPECT_THROW(failing.Show(), db::Error);
    }
    SetShowReportFunction(saved);
    // The order matters: init runs before the window is made, so its caption and the size set
    // later both reach the viewer, and the failing report adds nothing but its "terminate".
    EXPECT_EQ(calls, std::vector<QString>({"init", "show Tallyvane - Report 3 pages", "terminate", "terminate"}));
}

TEST(KitPaperTest, ThePrintersPageSizeElseLetterInTheUsElseA4) {
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ReportPageSizeFor(std::nullopt, us).id(), QPageSize::Letter);
    EXPECT_EQ(ReportPageSizeFor(std::nullopt, de).id(), QPageSize::A4);
    EXPECT_EQ(ReportPageSizeFor(QPageSize(QPageSize::Legal), de).id(), QPageSize::Legal);
    ReportPaper letter;
    letter.orientation = QPageLayout::Landscape;
    // Letter is 612 by 792 points, at 20 twips a point 12240 by 15840; landscape swaps the two.
    // The size itself is left at the default.
    EXPECT_EQ(letter.twips(), QSizeF(15840, 12240));
}

// Dark pixels of an image in a rectangle of twips at 144 dpi (10 twips a pixel).
int inkIn(const QImage& img, const QRectF& tw) {
    int n = 0;
    // The rectangle is widened to whole pixels and then cut to the image, so pixel() is never
    // asked for a point outside. An area wholly off the image is empty and counts 0.
    const QRect px = QRectF(tw.x() / 10, tw.y() / 10, tw.width() / 10, tw.height() / 10).toAlignedRect() & img.rect();
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

TEST(KitQtSinkTest, TextIsClippedToItsBoxAndThePageAndTallBoxesWrapAtWords) {
    ReportDesign d;
    d.setMargins(0);
    d.Width = 2000; // the page, not the designed width, bounds what is drawn
    const QString words = QStringLiteral("Several words that are much too long for the box they are drawn in");
    // The band is called Detail but its kind is ReportHeader, so it is drawn once although the
    // report data is empty.
    d.bands = {
        ReportBand::make(QStringLiteral("Detail"), BandKind::ReportHeader, 0, 2000,
                         {ReportControl::label(QStringLiteral("lblShort"), 0, 0, 2000, 285, words),
                          ReportControl::label(QStringLiteral("lblTall"), 0, 600, 2000, 1200, words),
                          ReportControl::label(QStringLiteral("lblCr"), 3000, 0, 2000, 600, QStringLiteral("one\rtwo")),
                          ReportControl::label(QStringLiteral("lblEdge"), 5000, 1000, 3000, 285, words)})};
    ReportPaper paper;
    // ExactMatch keeps Qt from replacing the odd size with a standard one close to it.
    paper.size = QPageSize(QSizeF(300, 150), QPageSize::Point, QString(), QPageSize::ExactMatch); // 6000 × 3000
    const ReportLayout l = Paginate(d, std::make_shared<const ReportData>(), paper);
    // The image is 8000 twips wide and the paper 6000, which leaves room to see anything drawn
    // past the paper's edge.
    QImage img(800, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QtReportSink sink(p, 144, 144);
        RenderPage(l, 1, sink);
    }
    EXPECT_GT(inkIn(img, QRectF(0, 0, 2000, 285)), 0);
    EXPECT_EQ(inkIn(img, QRectF(2010, 0, 900, 500)), 0);       // nothing right of the box
    EXPECT_EQ(inkIn(img, QRectF(0, 290, 2000, 300)), 0);       // nor below the one-line box
    EXPECT_GT(inkIn(img, QRectF(0, 600 + 250, 2000, 200)), 0); // the tall box's second line
    EXPECT_GT(inkIn(img, QRectF(3000, 250, 2000, 200)), 0);    // "two" under "one"
    // This box runs from 5000 to 8000, so it crosses the paper's edge at 6000: its first part must
    // show and the rest must not.
    EXPECT_GT(inkIn(img, QRectF(5000, 1000, 1000, 285)), 0);   // beyond the designed width, on the page
    EXPECT_EQ(inkIn(img, QRectF(6000, 0, 2000, 3000)), 0);     // nothing beyond the paper
}

// A one-line box shows the words that fit rather than a word cut in half; a formatted number is never cut, it
// runs past its box.
TEST(KitQtSinkTest, OneLineBoxesShowWholeWordsAndNumbersAreNeverCut) {
    ReportBand band = ReportBand::make(QStringLiteral("Detail"), BandKind::Detail, 0, 300);
    const ReportFont font;
    const ReportControl date = ReportControl::textBox(QStringLiteral("txtDate"), 0, 0, 855, 240, QStringLiteral("D"));
    const ReportControl total = ReportControl::textBox(QStringLiteral("txtTotal"), 3000, 0, 585, 240,
                                                       QStringLiteral("T"), QStringLiteral("#,##0"));
    const ReportControl right = ReportControl::textBox(QStringLiteral("txtRight"), 6000, 0, 585, 240,
                                                       QStringLiteral("T"), QStringLiteral("#,##0.00"))
                                    .align(ReportAlign::Right);
    QImage img(900, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QtReportSink sink(p, 144, 144);
        // The sink is driven by hand here, without a layout, so the page has to be opened before
        // the texts and closed after them.
        sink.beginPage(1, QSizeF(9000, 1000));
        sink.text(band, date, QRectF(0, 0, 855, 240), QStringLiteral("9/1/2004 8:00:00 AM"), font);
        sink.text(band, total, QRectF(3000, 0, 585, 240), QStringLiteral("1,234,567"), font);
        sink.text(band, right, QRectF(6000, 0, 585, 240), QStringLiteral("1,234,567.00"), font);
        sink.endPage();
    }
    const double dateWidth = QFontMetricsF(ReportQFont(font)).horizontalAdvance(QStringLiteral("9/1/2004"));
    // The strip checked below is 855 - dateWidth - 40 wide; a date under 800 twips keeps that
    // width above zero, so the check cannot pass on an empty area.
    ASSERT_LT(dateWidth, 800);
    EXPECT_GT(inkIn(img, QRectF(0, 0, dateWidth, 240)), 0);
    EXPECT_EQ(inkIn(img, QRectF(dateWidth + 40, 0, 855 - dateWidth - 40, 240)), 0); // no half of "8:00:00"
    // The box ends at 3585, so ink from 3600 on is the number running past it.
    EXPECT_GT(inkIn(img, QRectF(3600, 0, 400, 240)), 0);                            // the number goes on
    EXPECT_GT(inkIn(img, QRectF(5400, 0, 590, 240)), 0);                            // to the left when right-aligned
}

} // namespace
} // namespace tv
