// The multiple-printer report written to CSV and XML through the engine: the exact files of a small fixture
// (golden files), the save dialog's paths through the export, and files that cannot be written.
#include "ReportsFixture.h"

#include <sqlite3.h>
#include "reports/screen/ConsoleReports.h"

#include "core/Translator.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/screen/modSaveDialog.h"
#include "windows/CommonDialog.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <sqlite3.h>
#include <sys/stat.h>

namespace tv::reporttest {
namespace {

const QString kSales = QStringLiteral("<Global>Sales");
const QDate kDay(2026, 3, 2);
const QString kCsvWaiting =
    QStringLiteral("Report is being generated.  This may take a moment.\r\nExporting to CSV...");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Compares with tests/golden/<name>; TALLYVANE_UPDATE_GOLDEN=1 writes the file instead.
void expectGolden(const QByteArray& actual, const QString& name) {
    const QString path = QStringLiteral(TV_SOURCE_DIR "/tests/golden/") + name;
    if (qEnvironmentVariableIntValue("TALLYVANE_UPDATE_GOLDEN") == 1) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(actual);
        return;
    }
    EXPECT_EQ(QString::fromUtf8(actual), QString::fromUtf8(readAll(path))) << "golden file " << name.toStdString();
}

// A save file that takes only so many bytes, then refuses the rest as a full disk would.
class FailingSaveFile : public QSaveFile {
public:
    FailingSaveFile(const QString& path, qint64 room) : QSaveFile(path), room_(room) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (len > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= len;
        return QSaveFile::writeData(data, len);
    }

private:
    qint64 room_;
};

// A save file that notes whether any statement of the console's connection was still reading when bytes came.
class WatchedSaveFile : public QSaveFile {
public:
    WatchedSaveFile(const QString& path, sqlite3* db, int& writesDuringARead)
        : QSaveFile(path), db_(db), writesDuringARead_(writesDuringARead) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
            if (sqlite3_stmt_busy(st)) {
                ++writesDuringARead_;
                break;
            }
        return QSaveFile::writeData(data, len);
    }

private:
    sqlite3* db_;
    int& writesDuringARead_;
};

class ExportTest : public ReportsTest {
protected:
    CommonDialog dialog;
    QString home, out;
    QByteArray savedHome;
    QLocale savedLocale;
    int waitingUnloaded = 0, focused = 0;
    decltype(MakeExportFile) savedMaker;

    void SetUp() override {
        ReportsTest::SetUp();
        savedHome = qgetenv("HOME");
        home = env.root() + QStringLiteral("home/");
        out = env.root() + QStringLiteral("out/");
        QDir().mkpath(home);
        QDir().mkpath(out);
        qputenv("HOME", home.chopped(1).toUtf8());
        savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ui.unloadWaitingWindow = [this] { ++waitingUnloaded; };
        ui.focusMainWindow = [this] { ++focused; };
        CustomReportOutput.exportFile = [this](CustomReportRun& run) { ExportCustomReport(run, dialog); };
        savedMaker = MakeExportFile;
    }
    void TearDown() override {
        MakeExportFile = savedMaker;
        QLocale::setDefault(savedLocale);
        qputenv("HOME", savedHome);
        ReportsTest::TearDown();
    }

    void job(const QString& uid, const QString& printer, const QString& user, const QString& time, const QString& doc,
             int64_t pages, int64_t color, int64_t res) {
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?)"));
        ins.bind(0, uid).bind(1, QStringLiteral("2026-03-02 ") + time).bind(2, user).bind(3, printer);
        ins.bind(4, int64_t(time.left(2).toLongLong() * 3600)).bind(5, doc).bind(6, pages).bind(7, color).bind(8, res);
        ins.execute();
    }
    // Five jobs: a comma, a quote and a CR LF in document names, a formula and a leading minus, an accented user,
    // trailing blanks, a colour without a description, a matched four-decimal price and an unmatched one (Mono
    // has no conditions), a job at midnight and one with Res 360000.
    void fiveJobs() {
        for (const char* user : {"ann", "bob", "\xC3\xA9mile"})
            addMember(kSales, QString::fromUtf8(user));
        addCondition(QStringLiteral("Laser"), 1, -9, -9, -9, 0, 0.0825);
        job(QStringLiteral("J1"), QStringLiteral("Laser"), QStringLiteral("ann"), QStringLiteral("09:05:00"),
            QStringLiteral("Report, final"), 3, 1, 90000);
        job(QStringLiteral("J2"), QStringLiteral("Laser"), QStringLiteral("bob"), QStringLiteral("10:00:00"),
            QStringLiteral("Say \"hi\""), 1, 2, 360000);
        job(QStringLiteral("J3"), QStringLiteral("Laser"), QStringLiteral("ann"), QStringLiteral("13:30:15"),
            QStringLiteral("Line one\r\nLine two"), 2, 1, 90000);
        job(QStringLiteral("J4"), QStringLiteral("Mono"), QString::fromUtf8("\xC3\xA9mile"), QStringLiteral("00:00:00"),
            QStringLiteral("=SUM(A1)"), 12, 1, 90000);
        job(QStringLiteral("J5"), QStringLiteral("Mono"), QStringLiteral("bob"), QStringLiteral("15:07:00"),
            QStringLiteral("-draft   "), 1, 7, 90000);
    }
    ReportChoices tab() const {
        ReportChoices ch = choices({QStringLiteral("Laser"), QStringLiteral("Mono")}, {kSales}, kDay, kDay);
        ch.PricingSelection = 0;
        return ch;
    }
    void run(int kind) {
        const ReportChoices ch = tab();
        ASSERT_TRUE(RunCustomReport(*c, kind, ch, ui));
    }
    // The five jobs exported with the bytes given in hex as the first job's document name.
    QByteArray exportWithFirstName(const char* hex, int kind) {
        fiveJobs();
        db::Command(*c, QStringLiteral("UPDATE PrintJobs SET DocName = CAST(X'%1' AS TEXT) WHERE UID = 'J1'")
                            .arg(QLatin1String(hex)))
            .execute();
        const QString file = home + (kind == CustomReportCsv ? QStringLiteral("odd.csv") : QStringLiteral("odd.xml"));
        env.prompts().expectSaveFile(file);
        run(kind);
        return readAll(file);
    }
    QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(ExportTest, FiveJobsGiveTheExactCsvAndXml) {
    fiveJobs();
    env.prompts().expectSaveFile(home + QStringLiteral("five.csv"));
    run(CustomReportCsv);
    expectGolden(readAll(home + QStringLiteral("five.csv")), QStringLiteral("export_five_jobs.csv"));
    EXPECT_EQ(waitingTexts.last(), kCsvWaiting);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);

    env.prompts().expectSaveFile(home + QStringLiteral("five.xml"));
    run(CustomReportXml);
    const QByteArray xml = readAll(home + QStringLiteral("five.xml"));
    expectGolden(xml, QStringLiteral("export_five_jobs.xml"));
    EXPECT_EQ(waitingTexts.last(),
              QStringLiteral("Report is being generated.  This may take a moment.\r\nExporting to XML..."));
    EXPECT_TRUE(errorCodes().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);

    // A reader of the format finds the schema's 19 columns and one update per job.
    QXmlStreamReader r(xml);
    int attributeTypes = 0, updates = 0;
    const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.namespaceUri() == QLatin1String("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882") &&
            r.name() == QLatin1String("AttributeType"))
            ++attributeTypes;
        if (r.namespaceUri() == rs && r.name() == QLatin1String("update"))
            ++updates;
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(attributeTypes, 19);
    EXPECT_EQ(updates, 5);
}

// Document names as a print server may hand them over: markup characters, a tab, a control character, a character
// beyond the BMP and bytes that are not UTF-8. The file stays well-formed and each name reads back as expected.
TEST_F(ExportTest, XmlCarriesAnyStoredTextAsWellFormedValues) {
    const QByteArray xml = exportWithFirstName("613C263E2209620163F09F96A8FF64", CustomReportXml);
    EXPECT_TRUE(xml.contains("DocName=\"a&lt;&amp;&gt;&quot;&#9;b?c\xF0\x9F\x96\xA8\xEF\xBF\xBD"
                             "d\""))
        << xml.toStdString();
    QXmlStreamReader r(xml);
    QStringList docs;
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.attributes().hasAttribute(QStringLiteral("DocName")))
            docs << r.attributes().value(QStringLiteral("DocName")).toString();
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_TRUE(docs.contains(QString::fromUtf8("a<&>\"\tb?c\xF0\x9F\x96\xA8\xEF\xBF\xBD"
                                                "d")));
    EXPECT_TRUE(docs.contains(QStringLiteral("Line one\r\nLine two")));
}

// Control characters in a document name, a NUL among them, become "?" in the CSV file as in the XML file: a reader
// would take a NUL for the end of the text. Tab, CR and LF stay as the CSV rules have them.
TEST_F(ExportTest, CsvWritesNoControlCharacterRaw) {
    const QByteArray csv = exportWithFirstName("6100620963016419651F66", CustomReportCsv);
    for (char control = 0; control < 0x20; ++control) {
        if (control != '\t' && control != '\r' && control != '\n') {
            EXPECT_FALSE(csv.contains(control)) << int(control);
        }
    }
    EXPECT_TRUE(csv.contains(",Laser,a?b\tc?d?e?f,3,")) << csv.toStdString();
}

// The file is written between the pass's reads, never while one holds plog.mdb: a disk slow to take the bytes
// must not keep the monitoring service out. Many rows, more bytes than one piece of the file.
TEST_F(ExportTest, TheFileIsWrittenBetweenTheReads) {
    addMember(kSales, QStringLiteral("ann"));
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999) INSERT INTO "
                        "PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
                        "Color, PType, PSource, Res) SELECT 'J' || i, '2026-03-02 ' || printf('%02d:%02d:%02d', i / "
                        "3600, (i / 60) % 60, i % 60), 'ann', 'Laser', i, 'A document of a fair length ' || i, 1, 1, "
                        "1, 1, 90000 FROM n"));
    const ReportChoices ch = choices({QStringLiteral("Laser")}, {kSales}, kDay, kDay);
    for (int kind : {int(CustomReportCsv), int(CustomReportXml)}) {
        SCOPED_TRACE(kind);
        int writesDuringARead = 0;
        MakeExportFile = [&](const QString& p) {
            return std::make_unique<WatchedSaveFile>(p, c->handle(), writesDuringARead);
        };
        const QString file = home + (kind == CustomReportCsv ? QStringLiteral("many.csv") : QStringLiteral("many.xml"));
        env.prompts().expectSaveFile(file);
        ASSERT_TRUE(RunCustomReport(*c, kind, ch, ui));
        const QByteArray written = readAll(file);
        EXPECT_GT(written.size(), 512 * 1024);
        if (kind == CustomReportCsv)
            EXPECT_EQ(written.count("\r\n"), 6001);
        else
            EXPECT_EQ(written.count("<rs:update>"), 6000);
        EXPECT_EQ(writesDuringARead, 0);
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(ExportTest, UnderAGermanLocaleNumbersWithACommaAreQuoted) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    fiveJobs();
    env.prompts().expectSaveFile(home + QStringLiteral("de.csv"));
    run(CustomReportCsv);
    const QStringList lines = QString::fromUtf8(readAll(home + QStringLiteral("de.csv"))).split(QStringLiteral("\r\n"));
    // Dates in the German short form; the prices' decimal comma quoted; text commas still become ";".
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("02.03.2026 09:05:00,ann,Laser,Report; final,3,<Global>Sales,"
                                                   "\"0,0825\",")))
        << lines[1].toStdString();
    // The midnight job (the CR LF in a document name splits one record over two lines here).
    const QString midnight = lines.filter(QStringLiteral("SUM(A1)")).value(0);
    EXPECT_TRUE(midnight.startsWith(QStringLiteral("02.03.2026,"))) << midnight.toStdString();
    EXPECT_TRUE(midnight.contains(QStringLiteral(",\"0,05\","))) << midnight.toStdString();
}

TEST_F(ExportTest, NoRowsGiveMessage238BeforeAnyDialog) {
    for (int kind : {int(CustomReportCsv), int(CustomReportXml)}) {
        SCOPED_TRACE(kind);
        env.prompts().clearRecords();
        waitingUnloaded = focused = mainEnabled = 0;
        env.prompts().expect(Answer::Ok);
        run(kind);
        ASSERT_EQ(env.prompts().records().size(), 1u);
        EXPECT_EQ(env.prompts().records()[0].kind, PromptKind::Message);
        EXPECT_TRUE(env.prompts().records()[0].text.startsWith(QStringLiteral("There was no data")));
        EXPECT_EQ(env.prompts().records()[0].title, QStringLiteral("Tallyvane"));
        EXPECT_EQ(waitingUnloaded, 1);
        EXPECT_GE(mainEnabled, 1);
        EXPECT_EQ(focused, 1);
        EXPECT_TRUE(filesIn(home).isEmpty());
    }
}

TEST_F(ExportTest, CancelAndNoWriteNothingYetEmptyTheWorkTables) {
    fiveJobs();
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    const std::vector<Case> cases = {
        {"cancel", [&] { env.prompts().expectSaveFile(std::nullopt); }},
        {"No after an invalid name",
         [&] {
             env.prompts().expectSaveFile(home + QStringLiteral("a:b.csv"));
             env.prompts().expect(Answer::No);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        env.prompts().clearRecords();
        focused = 0;
        k.script();
        run(CustomReportCsv);
        EXPECT_TRUE(filesIn(home).isEmpty()) << filesIn(home).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
        EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
        EXPECT_EQ(focused, 1);
        // No message beyond the ones scripted, no file written, nothing reported.
        EXPECT_FALSE(waitingTexts.contains(kCsvWaiting));
        EXPECT_TRUE(errorCodes().isEmpty());
    }
}

TEST_F(ExportTest, CsvReplacesAFileAndXmlRefusesOne) {
    fiveJobs();
    const QString csv = home + QStringLiteral("old.csv"), xml = home + QStringLiteral("old.xml");
    for (const QString& p : {csv, xml}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\n");
    }
    // The dialog is told not to ask before a file is replaced.
    env.prompts().expectSaveFile(csv);
    run(CustomReportCsv);
    EXPECT_FALSE(env.prompts().records().back().confirmOverwrite);
    EXPECT_TRUE(readAll(csv).startsWith("PDateTimeStamp,PrintUser,"));

    env.prompts().expectSaveFile(xml);
    acceptErrors(1);
    run(CustomReportXml);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.1000:N58")});
    EXPECT_EQ(readAll(xml), QByteArray("old contents\n"));
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
    EXPECT_EQ(filesIn(home), (QStringList{QStringLiteral("old.csv"), QStringLiteral("old.xml")}));
}

// A file that cannot be made or written: one report with the step's tag, the old file as it was, no temporary
// file, the work tables emptied, the program still running.
TEST_F(ExportTest, AFailedWriteLeavesTheFolderAsItWas) {
    // Enough rows that the file is handed over in several pieces.
    {
        db::Transaction tx(*c);
        addMember(kSales, QStringLiteral("ann"));
        for (int i = 0; i < 3000; ++i)
            job(QStringLiteral("J%1").arg(i), QStringLiteral("Laser"), QStringLiteral("ann"),
                QStringLiteral("%1:%2:00")
                    .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')),
                QStringLiteral("A document with a long enough name to fill the file %1").arg(i), 1, 1, 90000);
        tx.commit();
    }
    struct Case {
        const char* name;
        int kind;
        bool readOnlyFolder;
        QString tag;
    };
    const std::vector<Case> cases = {
        {"CSV into a read-only folder", CustomReportCsv, true, QStringLiteral("FGR:22.850:N75")},
        {"CSV on a device that fills up", CustomReportCsv, false, QStringLiteral("FGR:22.900:N57")},
        {"XML on a device that fills up", CustomReportXml, false, QStringLiteral("FGR:22.1000:N57")},
    };
    const ReportChoices ch = choices({QStringLiteral("Laser")}, {kSales}, kDay, kDay);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString folder =
            out + QString::fromLatin1(k.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QLatin1Char('/');
        QDir().mkpath(folder);
        // The CSV replaces an existing file; the XML is written beside one.
        const QString existing = folder + QStringLiteral("existing.csv");
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept\r\n");
        }
        const QString target = k.kind == CustomReportCsv ? existing : folder + QStringLiteral("new.xml");
        if (k.readOnlyFolder)
            ::chmod(QFile::encodeName(folder).constData(), 0555);
        else
            MakeExportFile = [](const QString& p) { return std::make_unique<FailingSaveFile>(p, 100 * 1024); };
        env.eventLog().entries.clear();
        UnhandledErrorCount = 0;

        env.prompts().expectSaveFile(target);
        env.prompts().expect(Answer::No); // the folder offer
        acceptErrors(1);
        ASSERT_TRUE(RunCustomReport(*c, k.kind, ch, ui));

        EXPECT_EQ(errorCodes(), QStringList{k.tag});
        EXPECT_EQ(readAll(existing), QByteArray("kept\r\n"));
        EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("existing.csv")});
        EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0);
        EXPECT_FALSE(env.programEnd().ended);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        MakeExportFile = savedMaker;
    }
}

} // namespace
} // namespace tv::reporttest
