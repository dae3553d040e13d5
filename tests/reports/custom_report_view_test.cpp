// The multiple-printer report on screen: a small priced fixture run through the engine, the report recorded as
// it would be painted, and what the run leaves behind.
#include "ReportsFixture.h"

#include "core/Translator.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/ReportWindow.h"
#include "reports/kit/ReportRenderer.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/kit/deSQL.h"
#include "support/JobGenerator.h"

#include <QPaintEvent>
#include <QWidget>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace tv::reporttest {
namespace {

const QString kSales = QStringLiteral("<Global>Sales");
const QString kRoom = QStringLiteral("<Custom>Print Room");
const QString kEveryone = QStringLiteral("<Special> Everyone");
const QDate kDay(2026, 3, 2);

struct Shown {
    QString caption;
    int pages = 0;
    int height = 0;
    bool dataConnectionOpen = false;
    std::vector<RecordedControl> items;
};

class CustomViewTest : public ReportsTest {
protected:
    std::vector<Shown> shown;
    int waitingUnloaded = 0, focused = 0;
    ShowReportFunction savedShow;
    std::function<std::optional<QPageSize>()> savedPrinter;
    QLocale savedLocale;

    // Enough rows on P1 for the work tables to be emptied in several batches.
    void thirtyThousandJobsOfAnn() {
        addMember(kSales, QStringLiteral("ann"));
        exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) INSERT INTO PrintJobs "
            "(UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, Color, PType, "
            "PSource, Res) SELECT 'J' || i, '2026-03-02 ' || printf('%02d:%02d:%02d', i / 3600, (i / 60) % 60, "
            "i % 60), 'ann', 'P1', i, 'Doc', 1, 1, 1, 1, 90000 FROM n"));
    }

    void SetUp() override {
        ReportsTest::SetUp();
        CustomReportOutput.view = ShowCustomDataReport;
        ui.unloadWaitingWindow = [this] { ++waitingUnloaded; };
        ui.focusMainWindow = [this] { ++focused; };
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        savedPrinter = DefaultPrinterPageSize;
        DefaultPrinterPageSize = [] { return std::optional<QPageSize>(); };
        savedShow = SetShowReportFunction([this](ReportViewer& v) {
            Shown s;
            s.caption = v.windowTitle();
            s.pages = v.pageCount();
            s.height = v.height();
            s.dataConnectionOpen = ReportDataEnvironment && ReportDataEnvironment->conSQL.isOpen();
            s.items = RecordReport(v.layout(), QLocale());
            shown.push_back(std::move(s));
        });
    }
    void TearDown() override {
        SetShowReportFunction(savedShow);
        DefaultPrinterPageSize = savedPrinter;
        QLocale::setDefault(savedLocale);
        ReportsTest::TearDown();
    }

    void job(const QString& uid, const QString& printer, const QString& user, const QString& time, int64_t stamp,
             int64_t pages) {
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, 1, 1, 1, 90000)"));
        ins.bind(0, uid).bind(1, QStringLiteral("2026-03-02 ") + time).bind(2, user).bind(3, printer).bind(4, stamp);
        ins.bind(5, QStringLiteral("Doc ") + uid).bind(6, pages);
        ins.execute();
    }
    // ann prints on both printers and is in every group; bob in Sales; cy only through Everyone. The jobs are
    // written out of their time-stamp order.
    void fixture() {
        addMember(kSales, QStringLiteral("ann"));
        addMember(kSales, QStringLiteral("bob"));
        addMember(kRoom, QStringLiteral("ann"));
        addCondition(QStringLiteral("Laser"), 1, -9, -9, -9, 0, 0.10);
        addCondition(QStringLiteral("Mono"), 1, -9, -9, -9, 0, 0.08);
        job(QStringLiteral("J1"), QStringLiteral("Laser"), QStringLiteral("ann"), QStringLiteral("10:00:00"), 300, 2);
        job(QStringLiteral("J2"), QStringLiteral("Laser"), QStringLiteral("ann"), QStringLiteral("09:00:00"), 100,
            1500);
        job(QStringLiteral("J3"), QStringLiteral("Laser"), QStringLiteral("ann"), QStringLiteral("11:00:00"), 200, 3);
        job(QStringLiteral("J4"), QStringLiteral("Mono"), QStringLiteral("ann"), QStringLiteral("12:00:00"), 150, 10);
        job(QStringLiteral("J5"), QStringLiteral("Laser"), QStringLiteral("bob"), QStringLiteral("13:30:00"), 250, 4);
        job(QStringLiteral("J6"), QStringLiteral("Mono"), QStringLiteral("cy"), QStringLiteral("08:15:00"), 50, 1);
    }
    ReportChoices everything(const QStringList& groups) {
        ReportChoices ch = choices({QStringLiteral("Laser"), QStringLiteral("Mono")}, groups, kDay, kDay);
        tickEveryBox(ch);
        ch.PricingSelection = 4;
        return ch;
    }

    // The text boxes of the report, one line per band printed: "band: text | text ...".
    static QStringList listing(const std::vector<RecordedControl>& items) {
        QStringList out;
        QString band;
        QStringList names, texts;
        const auto flush = [&] {
            if (!texts.isEmpty())
                out << band + QStringLiteral(": ") + texts.join(QStringLiteral(" | "));
            names.clear();
            texts.clear();
        };
        for (const RecordedControl& r : items) {
            if (!r.control.startsWith(QLatin1StringView("txt")) && !r.control.startsWith(QLatin1StringView("Text")))
                continue;
            if (r.band != band || names.contains(r.control)) {
                flush();
                band = r.band;
            }
            names << r.control;
            texts << r.text;
        }
        flush();
        return out;
    }
};

TEST_F(CustomViewTest, GroupsPrintersUsersJobsAndTotals) {
    fixture();
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, everything({kSales, kRoom, kEveryone}), ui));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Tallyvane - Report"));
    EXPECT_TRUE(shown[0].dataConnectionOpen);
    EXPECT_EQ(shown[0].height, qRound(PrimaryScreenTwips().height * 0.9 / 15));
    EXPECT_TRUE(env.eventLog().texts().isEmpty()) << env.eventLog().texts().join(QLatin1Char('\n')).toStdString();

    const QString ann = QStringLiteral("rsJoinedTables: 3/2/2026 %1 | Doc %2 | %3 | %4 | %1 | 300 dpi");
    const auto jobLine = [&](const char* time, const char* uid, const char* pages, const char* cost) {
        return ann.arg(QLatin1StringView(time), QLatin1StringView(uid), QLatin1StringView(pages),
                       QLatin1StringView(cost));
    };
    const QStringList annOnLaser = {
        "rsUniqueIDGrouping: ann",
        jobLine("9:00:00 AM", "J2", "1500", "150.00"),
        jobLine("11:00:00 AM", "J3", "3", "0.30"),
        jobLine("10:00:00 AM", "J1", "2", "0.20"),
        "rsUniqueIDGrouping_footer: 1,505 | 150.50 | ann",
    };
    const QStringList annOnMono = {
        "rsUniqueIDGrouping: ann",
        jobLine("12:00:00 PM", "J4", "10", "0.80"),
        "rsUniqueIDGrouping_footer: 10 | 0.80 | ann",
    };
    const QStringList bobOnLaser = {
        "rsUniqueIDGrouping: bob",
        jobLine("1:30:00 PM", "J5", "4", "0.40"),
        "rsUniqueIDGrouping_footer: 4 | 0.40 | bob",
    };
    QStringList want;
    want << "rsLast: <Custom>Print Room"
         << "rsPrinterGroups: Laser" << annOnLaser << "rsPrinterGroups_footer: Laser | 1,505 | 150.50"
         << "rsPrinterGroups: Mono" << annOnMono << "rsPrinterGroups_footer: Mono | 10 | 0.80"
         << "rsLast_footer: <Custom>Print Room | 1,515 | 151.30";
    want << "rsLast: <Global>Sales"
         << "rsPrinterGroups: Laser" << annOnLaser << bobOnLaser << "rsPrinterGroups_footer: Laser | 1,509 | 150.90"
         << "rsPrinterGroups: Mono" << annOnMono << "rsPrinterGroups_footer: Mono | 10 | 0.80"
         << "rsLast_footer: <Global>Sales | 1,519 | 151.70";
    want << "rsLast: <Special> Everyone"
         << "rsPrinterGroups: Laser" << annOnLaser << bobOnLaser << "rsPrinterGroups_footer: Laser | 1,509 | 150.90"
         << "rsPrinterGroups: Mono" << annOnMono << "rsUniqueIDGrouping: cy" << jobLine("8:15:00 AM", "J6", "1", "0.08")
         << "rsUniqueIDGrouping_footer: 1 | 0.08 | cy"
         << "rsPrinterGroups_footer: Mono | 11 | 0.88"
         << "rsLast_footer: <Special> Everyone | 1,520 | 151.78";
    EXPECT_EQ(listing(shown[0].items), want);

    QStringList headers;
    for (const RecordedControl& r : shown[0].items)
        if (r.control == QLatin1StringView("lblTitle") || r.control == QLatin1StringView("lblPricingInfo"))
            headers << r.text;
    headers.removeDuplicates();
    EXPECT_EQ(headers, (QStringList{"Custom Report (3/2/2026 - 3/2/2026)\rAll Printers", "Resolution"}));
}

// Every page carries "Page x/N"; after the window closes the report's connection is closed before the work
// tables are emptied, and nothing of the run is left.
TEST_F(CustomViewTest, PagesAndTheEndOfAShownReport) {
    fixture();
    for (int i = 0; i < 150; ++i)
        job(QStringLiteral("B%1").arg(i), QStringLiteral("Mono"), QStringLiteral("bob"), QStringLiteral("14:00:00"),
            1000 + i, 1);
    QList<bool> releasedAtDelete;
    ASSERT_EQ(sqlite3_create_function(
                  c->handle(), "released_probe", 0, SQLITE_UTF8, &releasedAtDelete,
                  [](sqlite3_context* ctx, int, sqlite3_value**) {
                      static_cast<QList<bool>*>(sqlite3_user_data(ctx))->append(ReportDataEnvironment == nullptr);
                      sqlite3_result_null(ctx);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    exec(QStringLiteral("CREATE TEMP TRIGGER probe BEFORE DELETE ON TempCRTable2 BEGIN SELECT released_probe(); END"));

    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, everything({kSales}), ui));
    ASSERT_EQ(shown.size(), 1u);
    const int pages = shown[0].pages;
    ASSERT_GE(pages, 3);
    QStringList footers, want;
    for (const RecordedControl& r : shown[0].items)
        if (r.control == QLatin1StringView("lblPgFooter"))
            footers << QString::number(r.page) + QLatin1Char(':') + r.text;
    for (int p = 1; p <= pages; ++p)
        want << QStringLiteral("%1:Page %1/%2").arg(p).arg(pages);
    EXPECT_EQ(footers, want);

    EXPECT_FALSE(releasedAtDelete.isEmpty());
    EXPECT_FALSE(releasedAtDelete.contains(false));
    EXPECT_EQ(ReportDataEnvironment, nullptr);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
    EXPECT_EQ(waitingUnloaded, 1);
    EXPECT_GE(mainEnabled, 2); // after the window closed, and by the report's termination
    EXPECT_EQ(waitingTexts.last(),
              QStringLiteral("Report is being generated.  This may take a moment.\r\nConstructing Report..."));
}

TEST_F(CustomViewTest, NoData) {
    fixture();
    ReportChoices ch = everything({kSales});
    ch.dtpStartDate[1] = ch.dtpEndDate[1] = QDateTime(kDay.addDays(1), QTime(0, 0));
    env.prompts().expect(Answer::Ok, [&](const PromptRecord&) {
        EXPECT_EQ(waitingUnloaded, 1); // the waiting window has gone before the box
        EXPECT_EQ(mainEnabled, 0);
    });
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, ch, ui));
    const PromptRecord& r = env.prompts().last();
    EXPECT_EQ(r.title, QStringLiteral("Tallyvane"));
    EXPECT_EQ(r.text, QStringLiteral("There was no data for the given printer(s) on the specified date range for "
                                     "user(s) selected."));
    EXPECT_EQ(r.buttons, Buttons::Ok);
    EXPECT_EQ(r.icon, Icon::None);
    EXPECT_TRUE(shown.empty());
    EXPECT_GE(mainEnabled, 1);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(ReportDataEnvironment, nullptr);
    EXPECT_TRUE(env.eventLog().texts().isEmpty());
}

// When the rows cannot be numbered the failure is reported and nothing is built on it: no report and no "no
// data"; the run ends at the common end with the work tables emptied.
TEST_F(CustomViewTest, AFailedNumberingIsReportedAndNothingIsShown) {
    fixture();
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TempCRTable2 BEGIN SELECT RAISE(ABORT, 'refused'); "
                        "END"));
    acceptErrors(1);
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, everything({kSales}), ui));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.250:N-2147467259")});
    EXPECT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(ReportDataEnvironment, nullptr);
}

// The report's own connection cannot open: reported with its tag, and so is the read that needs it; the report
// is not shown and the run ends with the work tables emptied.
TEST_F(CustomViewTest, AReportConnectionThatCannotOpenIsReported) {
    fixture();
    // Another program holds the database's lock file exclusively by the time the report opens its connection;
    // the main connection keeps the lock it took before.
    const QString lock = env.dbFolder() + QStringLiteral("plog.ldb");
    int held = -1;
    CustomReportOutput.view = [&](CustomReportRun& run) {
        QFile::rename(lock, lock + QStringLiteral(".old"));
        held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        ShowCustomDataReport(run);
    };
    acceptErrors(2);
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, everything({kSales}), ui));
    ::close(held);
    const QStringList codes = errorCodes();
    ASSERT_EQ(codes.size(), 2) << env.eventLog().texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(codes[0], QStringLiteral("FGR:22.335:N-2147467259"));
    EXPECT_EQ(codes[1], QStringLiteral("FGR:22.700:N3704"));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ReportDataEnvironment, nullptr);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
}

// A window that stands for the main window: at each paint it notes the rows TempCRTable1 still holds and asks to
// be painted again.
class PaintedWindow : public QWidget {
public:
    explicit PaintedWindow(std::function<void()> painted) : painted_(std::move(painted)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        painted_();
        update();
    }

private:
    std::function<void()> painted_;
};

// Emptying a large report's work tables after its window has closed keeps the console painted: the main window
// repaints while the rows are still being deleted, between the batches.
TEST_F(CustomViewTest, TheMainWindowRepaintsWhileTheWorkTablesAreEmptied) {
    thirtyThousandJobsOfAnn();
    std::vector<int64_t> rowsAtPaint;
    PaintedWindow main([&] {
        if (!shown.empty())
            rowsAtPaint.push_back(count(QStringLiteral("TempCRTable1")));
    });
    main.resize(200, 100);
    main.show();
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView,
                                CustomReportRequest(choices({QStringLiteral("P1")}, {kSales}, kDay, kDay)), ui));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_TRUE(std::any_of(rowsAtPaint.begin(), rowsAtPaint.end(), [](int64_t n) { return n > 0 && n < 30000; }))
        << "paints after the window closed, with the rows left: " << ::testing::PrintToString(rowsAtPaint);
}

// The console answers while the work tables are emptied: a database it closes meanwhile (the program ending, say)
// ends the emptying without an error; the rows left are the next run's to clear.
TEST_F(CustomViewTest, ADatabaseClosedWhileTheTablesAreEmptiedEndsTheEmptyingQuietly) {
    thirtyThousandJobsOfAnn();
    PaintedWindow main([&] {
        if (!shown.empty() && c->isOpen())
            c->close();
    });
    main.resize(200, 100);
    main.show();
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView,
                                CustomReportRequest(choices({QStringLiteral("P1")}, {kSales}, kDay, kDay)), ui));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(c->isOpen());
    EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace tv::reporttest
