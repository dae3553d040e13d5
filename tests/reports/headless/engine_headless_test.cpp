// The report engine without any window: a program that links the engine, the report model and the fixture
// generator, but no Qt Widgets (a ctest check reads its libraries). It runs the multiple-printer report to the
// CSV file the console writes and to a paginated model, as the console would show it.
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/engine/ReportRequest.h"
#include "reports/kit/DataReport.h"
#include "reports/kit/Paginator.h"
#include "reports/kit/ReportRenderer.h"
#include "support/JobGenerator.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tv {
namespace {

// Messages are kept; every dialog is cancelled.
class KeptMessages : public NoDialogPrompts {
public:
    // Answering Ok at once lets a run carry on, so an unexpected message fails the check on texts
    // and does not stall the test.
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        texts << text;
        return Answer::Ok;
    }
    QStringList texts;
};

// The file is opened without text translation, so line ends count in a comparison. The marker for
// an unreadable file keeps it from looking like an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class HeadlessEngineTest : public ::testing::Test {
protected:
    // Holds the database and the exported CSV. It is declared before the connection, so it is
    // destroyed after it and the database is closed by the time its directory goes.
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> c;
    // Borrowed: the Platform installed in SetUp owns the object, so use this only between SetUp
    // and TearDown.
    KeptMessages* messages = nullptr;
    std::unique_ptr<Platform> saved;
    const ReportUi ui;
    // A default-constructed QLocale copies the current default, so this holds the locale as it was
    // before SetUp replaces it.
    QLocale savedLocale;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto p = std::make_unique<Platform>();
        p->clock = std::make_unique<VirtualClock>();
        auto m = std::make_unique<KeptMessages>();
        // The raw pointer must be taken before the move, which leaves m null.
        messages = m.get();
        p->prompts = std::move(m);
        saved = installPlatform(std::move(p));
        // The view test looks for "3/2/2026" and "1.15", both of which depend on US formats.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString path = dir.filePath(QStringLiteral("plog.mdb"));
        JobGenerator::createDatabase(path);
        c = JobGenerator::open(path);
        fiveJobs();
    }
    // The hooks in CustomReportOutput are global and may hold lambdas that refer to locals of the
    // finished test, so they are cleared first. The connection goes before the platform it was
    // opened under.
    void TearDown() override {
        CustomReportOutput = {};
        c.reset();
        QLocale::setDefault(savedLocale);
        installPlatform(std::move(saved));
    }

    // PDateTimeStamp receives the full date and time, while PTimeStamp receives only the hour, in
    // seconds. The paper type and source are 1 for all five jobs.
    void job(const char* uid, const char* printer, const QString& user, const QString& time, const QString& doc,
             int64_t pages, int64_t color, int64_t res) {
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?)"));
        ins.bind(0, QString::fromLatin1(uid)).bind(1, QStringLiteral("2026-03-02 ") + time).bind(2, user);
        // "13:30:15" gives 13 * 3600 = 46800; minutes and seconds are dropped.
        ins.bind(3, QString::fromLatin1(printer)).bind(4, int64_t(time.left(2).toLongLong() * 3600)).bind(5, doc);
        ins.bind(6, pages).bind(7, color).bind(8, res);
        ins.execute();
    }
    // The five jobs of the export's golden files (export_test.cpp writes the same ones).
    void fiveJobs() {
        // Spelled as UTF-8 bytes, so the name does not depend on the encoding the compiler assumes
        // for the source.
        const QString emile = QString::fromUtf8("\xC3\xA9mile");
        for (const QString& user : {QStringLiteral("ann"), QStringLiteral("bob"), emile})
            c->execute(
                QStringLiteral("INSERT INTO Relation (GroupName, UserName) VALUES ('<Global>Sales', '%1')").arg(user));
        // Only Laser gets a price. The jobs on Mono have no condition to meet and keep the price
        // they were gathered with.
        c->execute(QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, "
                                  "PResolution, ClrsAvail, POrder) VALUES ('Laser', 0.0825, -1, -9, -9, -9, 0, 3, 1)"));
        // The document names carry what a CSV writer can trip over: a comma, quotes, a line break,
        // a leading equals sign, and a leading minus with trailing blanks. Changing a job here
        // also means changing the golden file.
        job("J1", "Laser", QStringLiteral("ann"), QStringLiteral("09:05:00"), QStringLiteral("Report, final"), 3, 1,
            90000);
        job("J2", "Laser", QStringLiteral("bob"), QStringLiteral("10:00:00"), QStringLiteral("Say \"hi\""), 1, 2,
            360000);
        job("J3", "Laser", QStringLiteral("ann"), QStringLiteral("13:30:15"), QStringLiteral("Line one\r\nLine two"), 2,
            1, 90000);
        job("J4", "Mono", emile, QStringLiteral("00:00:00"), QStringLiteral("=SUM(A1)"), 12, 1, 90000);
        job("J5", "Mono", QStringLiteral("bob"), QStringLiteral("15:07:00"), QStringLiteral("-draft   "), 1, 7, 90000);
    }
    static ReportRequest request() {
        ReportRequest r;
        r.printers = QStringList{QStringLiteral("Laser"), QStringLiteral("Mono")};
        r.allPrinters = true;
        r.groups = QStringList{QStringLiteral("<Global>Sales")};
        // The times do not cut off jobs: J1 at 09:05 and J4 at midnight lie before 09:30, yet the
        // view test expects both documents. The range works by whole days.
        r.range = ReportRangeFromDates(QDateTime(QDate(2026, 3, 2), QTime(9, 30)),
                                       QDateTime(QDate(2026, 3, 2), QTime(17, 45)));
        return r;
    }
};

TEST_F(HeadlessEngineTest, CsvIsTheGoldenFile) {
    const QString path = dir.filePath(QStringLiteral("five.csv"));
    // An export run leaves its work tables filled when the hook returns, so the hook clears them
    // itself, and only after the file has been written from them.
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        WritePricedJobFile(run, path, run.kind);
        ClearCustomReportTables(run);
    };
    ASSERT_TRUE(RunCustomReport(*c, CustomReportCsv, request(), ui));
    EXPECT_EQ(readAll(path), readAll(QStringLiteral(TV_SOURCE_DIR "/tests/golden/export_five_jobs.csv")));
    EXPECT_TRUE(messages->texts.isEmpty()) << messages->texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(HeadlessEngineTest, ViewIsLaidOutIntoPages) {
    ReportRequest r = request();
    TickEveryColumnAndTotal(r);
    r.landscape = true;
    CustomReportOutput.view = ShowCustomDataReport;
    int shown = 0, pages = 0;
    QStringList texts;
    // Stands in for the window: it lays the report out and copies the texts while the report still
    // exists. The earlier function is kept so it can be put back.
    const ShowDataReportFunction before = SetShowDataReportFunction([&](DataReport& report) {
        ++shown;
        ReportPaper paper;
        // Orientation 2 is landscape; any other value is laid out as portrait.
        paper.orientation = report.design.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
        const ReportLayout layout = Paginate(report.design, report.data(), paper);
        pages = layout.pageCount();
        for (const RecordedControl& item : RecordReport(layout))
            texts << item.text;
    });
    // The result is kept and checked later, because a failing ASSERT returns at once and would
    // leave the global function pointing at this test's locals.
    const bool ran = RunCustomReport(*c, CustomReportView, r, ui);
    SetShowDataReportFunction(before);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(messages->texts.isEmpty()) << messages->texts.join(QLatin1Char('\n')).toStdString();
    // Fatal, since the page count and texts below mean nothing unless exactly one report was
    // shown.
    ASSERT_EQ(shown, 1);
    // Landscape Letter: the jobs and their totals fill page 1, the totals of the last printer and group page 2.
    EXPECT_EQ(pages, 2);
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Custom Report (3/2/2026 - 3/2/2026)"))) << all.toStdString();
    for (const char* doc : {"Report, final", "Say \"hi\"", "=SUM(A1)"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(doc))) << doc;
    EXPECT_TRUE(all.contains(QStringLiteral("Page 2/2"))) << all.toStdString();
    // Laser has 6 pages at 0.0825, which is 0.495, and Mono has 13 at the gathered price of 0.05,
    // which is 0.65. The sum of 1.145 is shown as 1.15.
    EXPECT_TRUE(all.contains(QStringLiteral("1.15"))) << "the group's cost total";
    // The run empties its work tables when the report has been shown.
    EXPECT_EQ(c->query(QStringLiteral("select count(*) from TempCRTable1")).getInt64(0), 0);
}

} // namespace
} // namespace tv

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed. A value
    // already set in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
