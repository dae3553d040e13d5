// The streamed tree: the same groups, sums, rows and pages as the tree read whole, with only the groups kept,
// rows read again a window at a time, and no statement left open on the shared database between pages.
#include "kit_fixture.h"
#include "support/JobGenerator.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/kit/ReportRenderer.h"
#include "reports/kit/ReportStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tv {
namespace {

class KitStreamTest : public KitTest {
protected:
    // Jobs of the custom report's work table in several groups, numbered into TempCRTable2 as the engine does.
    void addGroupJobs() {
        db::Command c(conn, QStringLiteral("Insert into TempCRTable1 (GroupName, PrinterUsed, PrintUser, DocName, "
                                           "PagesPrinted, PricePerPage, PDateTimeStamp, PTimeStamp, OtherInfo, ATime) "
                                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDateTime start(QDate(2026, 3, 2), QTime(8, 0));
        auto add = [&](const char* group, const char* printer, const char* user, int minute, QVariant pages,
                       double price) {
            const QDateTime when = start.addSecs(60 * minute);
            c.bind(0, group).bind(1, printer).bind(2, user).bind(3, QStringLiteral("Dokument Ä %1").arg(minute));
            c.bind(4, pages).bind(5, price).bind(6, when).bind(7, static_cast<int64_t>(when.toSecsSinceEpoch()));
            c.bind(8, QStringLiteral("A4")).bind(9, when);
            c.execute();
        };
        db::Transaction t(conn);
        // One user spelled two ways on one printer: one block, headed as its earliest job spells it.
        add("<Global>Sales", "Laser", "ALICE", 5, 3, 0.0825);
        add("<Global>Sales", "Laser", "alice", 1, 2, 0.25);
        // Equal time stamps keep the jobs' order; a job without pages adds nothing.
        add("<Global>Sales", "Laser", "bob", 7, 1, 0.1);
        add("<Global>Sales", "Laser", "bob", 7, QVariant(), 0.1);
        add("<Global>Sales", "Laser", "bob", 7, 4, 0.1);
        for (int i = 0; i < 260; ++i) // enough for several pages
            add("<Custom>Print Room", i % 3 ? "Mono" : "Colour", i % 2 ? "carol" : "dave", 1000 - i, 1 + i % 5, 0.05);
        add("<Special> Everyone", "Laser", "alice", 2, 6, 0.15);
        t.commit();
        // Gaps in the job numbers, as removed jobs leave them.
        conn.execute(QStringLiteral("Delete from TempCRTable1 where UniqueID in (20, 21, 22, 100)"));
        conn.execute(CustomReportNumberingStatement());
    }

    std::shared_ptr<const ReportData> streamed(int64_t keyRange) {
        return std::make_shared<const ReportData>(
            ReportData::stream(std::make_shared<SqlReportRows>(conn, CustomReportStreamQuery(), nullptr, keyRange),
                               CustomReportDataSpec(drCustomDelfDesign())));
    }
    std::shared_ptr<const ReportData> whole() {
        return std::make_shared<const ReportData>(
            ReportData::fill(conn, CustomReportQuery(), CustomReportDataSpec(drCustomDelfDesign())));
    }
    static ReportPaper letter() {
        ReportPaper p;
        p.size = QPageSize(QPageSize::Letter);
        return p;
    }
};

void expectSameValue(const ReportValue& a, const ReportValue& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.null, b.null);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.text, b.text);
}

TEST_F(KitStreamTest, TheStreamedTreeHasTheGroupsSumsRowsAndPagesOfTheWholeOne) {
    addGroupJobs();
    const auto all = whole();
    const ReportDataSpec spec = CustomReportDataSpec(drCustomDelfDesign());
    for (const int64_t keyRange : {int64_t(7), int64_t(50000)}) {
        SCOPED_TRACE(keyRange);
        const auto part = streamed(keyRange);
        EXPECT_TRUE(part->streamed());
        ASSERT_EQ(part->levelCount(), all->levelCount());
        ASSERT_EQ(part->rowCount(), all->rowCount());
        for (int l = 1; l <= all->levelCount(); ++l) {
            ASSERT_EQ(part->nodeCount(l), all->nodeCount(l));
            const ReportLevel& level = spec.levels[size_t(l - 1)];
            QStringList fields = level.keys + level.carry;
            for (const ReportSum& s : level.sums)
                fields << s.name;
            for (uint32_t i = 0; i < all->nodeCount(l); ++i) {
                const ReportNode a = all->node(l, i), b = part->node(l, i);
                EXPECT_EQ(b.firstRow(), a.firstRow());
                EXPECT_EQ(b.rowCount(), a.rowCount());
                EXPECT_EQ(b.parent().index(), a.parent().index());
                for (const QString& f : fields)
                    expectSameValue(b.value(f), a.value(f));
            }
        }
        // Rows from the end backwards: every window is read again.
        for (uint32_t r = all->rowCount(); r-- > 0;)
            for (const QString& f : spec.rowFields)
                expectSameValue(part->rowValue(r, f), all->rowValue(r, f));

        const ReportLayout a = Paginate(drCustomDelfDesign(), all, letter());
        const ReportLayout b = Paginate(drCustomDelfDesign(), part, letter());
        ASSERT_EQ(b.pageCount(), a.pageCount());
        ASSERT_GT(a.pageCount(), 2);
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        const std::vector<RecordedControl> ra = RecordReport(a, en), rb = RecordReport(b, en);
        ASSERT_EQ(rb.size(), ra.size());
        for (size_t i = 0; i < ra.size(); ++i) {
            EXPECT_EQ(rb[i].page, ra[i].page);
            EXPECT_EQ(rb[i].control, ra[i].control);
            EXPECT_EQ(rb[i].box, ra[i].box);
            EXPECT_EQ(rb[i].text, ra[i].text);
        }
        // A page keeps its rows as one run, not a placement per row.
        EXPECT_LT(b.pageRuns(2).size(), b.page(2).size() / 4);
    }
}

TEST_F(KitStreamTest, NoStatementStaysOpenBetweenPagesAndAWriterIsNeverKeptWaiting) {
    addGroupJobs();
    const ReportLayout layout = Paginate(drCustomDelfDesign(), streamed(7), letter());
    sqlite3* writer = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(conn.dataSource()).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    sqlite3_busy_timeout(writer, 0); // any lock left by the report fails at once
    auto write = [&] {
        return sqlite3_exec(writer, "BEGIN IMMEDIATE; Insert into PrintJobs (PrintUser) values ('service'); COMMIT",
                            nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(write(), SQLITE_OK);
    for (const int page : {1, layout.pageCount(), 2}) {
        RecordingSink sink;
        RenderPage(layout, page, sink);
        EXPECT_EQ(write(), SQLITE_OK) << "after page " << page;
    }
    sqlite3_close(writer);
}

TEST_F(KitStreamTest, RowsGoneFromTheDatabaseAreToldNotDrawnEmpty) {
    addGroupJobs();
    auto layout = std::make_shared<const ReportLayout>(Paginate(drCustomDelfDesign(), streamed(50000), letter()));
    conn.execute(QStringLiteral("Delete from TempCRTable1"));
    RecordingSink sink;
    try {
        RenderPage(*layout, 2, sink);
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number, db::E_FAIL);
    }
    // The export stops with one message naming the page and leaves no file.
    ReportViewer viewer(layout);
    const QString path = env.root() + QStringLiteral("report.pdf");
    env.prompts().expect(Answer::Ok);
    EXPECT_FALSE(viewer.exportPdf(path));
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(env.prompts().last().text.contains(
        QStringLiteral("Page 1 of the report could not be read from the database:")));
    EXPECT_FALSE(QFileInfo::exists(path));
    // On the screen the page is told once however often it is painted, after the painting.
    env.prompts().expect(Answer::Ok);
    viewer.setPage(3);
    QWidget* page = viewer.findChild<QWidget*>(QStringLiteral("picPage"));
    ASSERT_TRUE(page);
    page->grab();
    page->grab();
    EXPECT_EQ(env.prompts().records().size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.prompts().records().size(), 2u);
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("Page 3 of the report could not be read from the database:\nThe report's rows are no "
                             "longer in the database: another report may have emptied the work tables.  Close this "
                             "report and make it again."));
}

TEST_F(KitStreamTest, AnEmptyWorkTableStreamsAnEmptyTree) {
    const auto part = streamed(7);
    EXPECT_EQ(part->rowCount(), 0u);
    EXPECT_EQ(part->root().childCount(), 0u);
    EXPECT_EQ(Paginate(drCustomDelfDesign(), part, letter()).pageCount(), 1);
}

} // namespace
} // namespace tv
