// The priced-job export's writers on a million generated priced rows (the shared generator, gathered and priced
// by the engine), as CSV and as XML under en_US: the rows read from TempCRTable1 through the database layer and
// written by the export's writers into a save file, against plain buffered stdio writing the same bytes from
// the same rows read on the sqlite3 C API, in the same run. The files of both are compared byte for byte.
// Limits: each writer within 2.0 times of its stdio twin; peak resident memory while writing 100,000 rows and
// 1,000,000 rows equal within 10 MB. Rounds of both in turn; the best counts.
// Also the whole run as the operator waits for it, "Generate" pressed to a finished CSV file and the main window
// enabled again (gathering, pricing, writing, every wait of the run on the real clock; the save dialog left out), in
// rounds interleaved with the floor and the required steps by hand on the same data, the order swapped every round;
// each figure is the median of the rounds' ratios. The floor: the best one SELECT by hand of the same jobs priced by
// their printers' conditions, read to the end on the sqlite3 C API. The required steps' bare sum: the gathering's
// statements by hand into the work tables, one priced SELECT of them written to the file with stdio (the same file,
// byte for byte), and the console's fixed pauses. Limit: 1.5 times the floor or 1.25 times the bare sum, whichever
// is larger (the run cannot come in below the steps it must take); the line names the limit it used. The work
// tables are emptied after the file, with the console answering between the batches: its time less the gaps it
// leaves the monitoring service (idle time, shown beside) held to 1.5 times one DELETE per table by hand on the
// same rows. EXPORT_BENCH_ROUNDS sets another number of rounds (5).
// Before each memory figure the whole table is read once, so the database's page cache is as full at both sizes
// and the figure compares what writing adds. EXPORT_BENCH_JOBS sets another number of jobs.
#include "ReportBenchSupport.h"

#include "core/ReusableCode.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/PricedJobExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kRatioLimit = 2.0;
constexpr double kRssLimitMb = 10.0;
constexpr double kEndToEndLimit = 1.5;
constexpr double kBareSumLimit = 1.25;
constexpr double kEmptyingLimit = 1.5;

QString gDatabase, gFolder;
int64_t gJobs = 0;
std::string gXmlHeader; // the schema part, fixed text, taken from the writer's own file

struct Figures {
    double writerMs = 0, stdioMs = 0;
    double rssSmall = -1, rssLarge = -1;
    bool same = false;
};
Figures gCsv, gXml;

QString limitQuery(int64_t rows) {
    return QStringLiteral("Select * from TempCRTable1 limit %1").arg(rows);
}

// Reads every page of the table once, so the page cache holds as much at any number of rows written.
void warmCache(db::Connection& c) {
    c.query(QStringLiteral("select sum(length(DocName) + length(UID) + PagesPrinted) from TempCRTable1"));
}

// ---- the export's writers --------------------------------------------------------------------------------------

// The priced rows through the writer into a save file; the time, and the peak memory when asked.
double writeWithExport(bool csv, int64_t rows, const QString& path, double* rss) {
    const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
    if (rss)
        warmCache(*c);
    const bool reset = rss && resetPeakRss();
    const auto t0 = Steady::now();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::optional<CsvExportWriter> cw;
    std::optional<XmlExportWriter> xw;
    if (csv)
        cw.emplace(file, QLocale());
    else
        xw.emplace(file);
    db::Recordset rs = c->query(limitQuery(rows));
    CustomReportRow row(rs);
    QStringList columns;
    for (int i = 0; i < row.columnCount(); ++i)
        columns << row.columnName(i);
    csv ? cw->begin(columns) : xw->begin(columns);
    for (; !rs.eof(); rs.moveNext()) {
        // As pricing hands the rows on: every value assigned.
        row.pricePerPage = db::Money::fromDouble(rs.getDouble(row.iPricePerPage));
        row.priced = true;
        row.otherInfo = rs.value(row.iOtherInfo);
        row.otherInfoAssigned = true;
        const QByteArrayView a = rs.textBytes(row.iATime);
        row.aTime = a.size() == 19 ? QTime((a[11] - '0') * 10 + (a[12] - '0'), (a[14] - '0') * 10 + (a[15] - '0'),
                                           (a[17] - '0') * 10 + (a[18] - '0'))
                                   : QTime();
        csv ? cw->write(row) : xw->write(row);
    }
    csv ? cw->end() : xw->end();
    if (!file.commit())
        qFatal("cannot commit %s", qPrintable(path));
    const double ms = msSince(t0);
    if (rss)
        *rss = reset ? peakRssMb() : -1;
    return ms;
}

// ---- the same bytes with stdio ----------------------------------------------------------------------------------

const char* const kLeftOut[] = {"UID", "PTimeStamp", "Color", "PType", "PSource", "UniqueID", "ATime"};

bool leftOut(const char* name) {
    for (const char* n : kLeftOut)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}
bool isDate(const char* name) {
    return std::strcmp(name, "PDateTimeStamp") == 0 || std::strcmp(name, "ATime") == 0;
}

void putMoney(FILE* f, double v) {
    const long long units = std::llround(v * 10000.0);
    const unsigned long long m = units < 0 ? 0ULL - (unsigned long long)units : (unsigned long long)units;
    std::fprintf(f, "%s%llu", units < 0 ? "-" : "", m / 10000);
    unsigned frac = unsigned(m % 10000);
    if (frac) {
        int digits = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        std::fprintf(f, ".%0*u", digits, frac);
    }
}

// en_US: "M/d/yyyy h:mm:ss AM", the date alone at midnight.
void putUsDate(FILE* f, const char* s) {
    const int y = std::atoi(s), mo = std::atoi(s + 5), d = std::atoi(s + 8);
    const int h = std::atoi(s + 11), mi = std::atoi(s + 14), se = std::atoi(s + 17);
    std::fprintf(f, "%d/%d/%04d", mo, d, y);
    if (h || mi || se)
        std::fprintf(f, " %d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, se, h < 12 ? "AM" : "PM");
}

void putCsvText(FILE* f, const char* s, int n) {
    while (n > 0 && s[n - 1] == ' ')
        --n;
    bool quote = false;
    for (int i = 0; i < n; ++i)
        if (s[i] == '"' || s[i] == '\r' || s[i] == '\n')
            quote = true;
    if (quote)
        std::fputc('"', f);
    if (n > 0 && std::strchr("=+-@\t\r", s[0]))
        std::fputc('\'', f);
    for (int i = 0; i < n; ++i) {
        if (s[i] == ',')
            std::fputc(';', f);
        else if (s[i] == '"')
            std::fputs("\"\"", f);
        else
            std::fputc(s[i], f);
    }
    if (quote)
        std::fputc('"', f);
}

void putXmlText(FILE* f, const char* s, int n) {
    for (int i = 0; i < n; ++i) {
        switch (s[i]) {
        case '&':
            std::fputs("&amp;", f);
            break;
        case '<':
            std::fputs("&lt;", f);
            break;
        case '>':
            std::fputs("&gt;", f);
            break;
        case '"':
            std::fputs("&quot;", f);
            break;
        case '\t':
            std::fputs("&#9;", f);
            break;
        case '\n':
            std::fputs("&#10;", f);
            break;
        case '\r':
            std::fputs("&#13;", f);
            break;
        default:
            std::fputc(s[i], f);
        }
    }
}

void putXmlValue(FILE* f, sqlite3_stmt* st, int i, const char* name) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        std::fprintf(f, "%lld", (long long)sqlite3_column_int64(st, i));
        break;
    case SQLITE_FLOAT:
        putMoney(f, sqlite3_column_double(st, i));
        break;
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const int n = sqlite3_column_bytes(st, i);
        if (isDate(name) && n == 19) {
            std::fwrite(t, 1, 10, f);
            std::fputc('T', f);
            std::fwrite(t + 11, 1, 8, f);
        } else {
            putXmlText(f, t, n);
        }
    }
    }
}

// The rows of a statement over TempCRTable1's columns as the file of either kind, with stdio.
void writeRowsWithStdio(FILE* f, sqlite3_stmt* st, bool csv) {
    const int n = sqlite3_column_count(st);
    std::vector<const char*> names;
    int iPrice = -1, iOther = -1, iATime = -1;
    for (int i = 0; i < n; ++i) {
        names.push_back(sqlite3_column_name(st, i));
        if (std::strcmp(names.back(), "PricePerPage") == 0)
            iPrice = i;
        else if (std::strcmp(names.back(), "OtherInfo") == 0)
            iOther = i;
        else if (std::strcmp(names.back(), "ATime") == 0)
            iATime = i;
    }
    if (csv) {
        bool first = true;
        for (int i = 0; i < n; ++i)
            if (!leftOut(names[size_t(i)])) {
                std::fprintf(f, first ? "%s" : ",%s", names[size_t(i)]);
                first = false;
            }
        std::fputs("\r\n", f);
    } else {
        std::fputs(gXmlHeader.c_str(), f);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (csv) {
            bool first = true;
            for (int i = 0; i < n; ++i) {
                if (leftOut(names[size_t(i)]))
                    continue;
                if (!first)
                    std::fputc(',', f);
                first = false;
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    std::fprintf(f, "%lld", (long long)sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    putMoney(f, sqlite3_column_double(st, i));
                    break;
                default: {
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    if (isDate(names[size_t(i)]))
                        putUsDate(f, t);
                    else
                        putCsvText(f, t, sqlite3_column_bytes(st, i));
                }
                }
            }
            std::fputs("\r\n", f);
        } else {
            std::fputs("\n\t\t<rs:update>\n\t\t\t<rs:original>\n\t\t\t\t<z:row", f);
            for (int i = 0; i < n; ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    continue;
                std::fprintf(f, " %s=\"", names[size_t(i)]);
                putXmlValue(f, st, i, names[size_t(i)]);
                std::fputc('"', f);
            }
            std::fputs("/>\n\t\t\t</rs:original>\n\t\t\t<z:row", f);
            for (int i : {iPrice, iOther, iATime}) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL)
                    continue;
                std::fprintf(f, " %s=\"", names[size_t(i)]);
                putXmlValue(f, st, i, names[size_t(i)]);
                std::fputc('"', f);
            }
            std::fputs("/>\n\t\t</rs:update>", f);
        }
    }
    if (!csv)
        std::fputs("\n\t</rs:data>\n</xml>\n", f);
}

double writeWithStdio(bool csv, int64_t rows, const QString& path) {
    sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READONLY, kLayerCache);
    const auto t0 = Steady::now();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, limitQuery(rows).toUtf8().constData(), -1, &st, nullptr);
    writeRowsWithStdio(f, st, csv);
    sqlite3_finalize(st);
    std::fclose(f);
    const double ms = msSince(t0);
    sqlite3_close(db);
    return ms;
}

bool sameFiles(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

void Writer(benchmark::State& state, bool csv) {
    Figures& fig = csv ? gCsv : gXml;
    const QString path = gFolder + (csv ? QStringLiteral("/export.csv") : QStringLiteral("/export.xml"));
    for (auto _ : state) {
        const double ms = writeWithExport(csv, gJobs, path, nullptr);
        state.SetIterationTime(ms / 1000.0);
        keepBest(fig.writerMs, ms);
    }
}

void Stdio(benchmark::State& state, bool csv) {
    Figures& fig = csv ? gCsv : gXml;
    const QString path = gFolder + (csv ? QStringLiteral("/stdio.csv") : QStringLiteral("/stdio.xml"));
    for (auto _ : state) {
        const double ms = writeWithStdio(csv, gJobs, path);
        state.SetIterationTime(ms / 1000.0);
        keepBest(fig.stdioMs, ms);
    }
}

void report(const char* kind, const Figures& f) {
    const double ratio = f.stdioMs > 0 ? f.writerMs / f.stdioMs : 0;
    const double growth = f.rssLarge - f.rssSmall;
    std::printf("%s: writer %.0f ms, stdio %.0f ms, ratio %.2f (limit %.2f) %s; files %s\n", kind, f.writerMs,
                f.stdioMs, ratio, kRatioLimit, verdict(ratio > 0 && ratio <= kRatioLimit),
                f.same ? "identical" : "DIFFER");
    std::printf("%s: peak RSS writing 100000 rows %.1f MB, %lld rows %.1f MB, difference %.1f MB (limit %.0f) %s\n",
                kind, f.rssSmall, static_cast<long long>(gJobs), f.rssLarge, growth, kRssLimitMb,
                verdict(f.rssSmall > 0 && std::abs(growth) <= kRssLimitMb));
}

// ---- Generate pressed to a finished CSV, in interleaved rounds ---------------------------------------------------

// The console's fixed pauses on the way to the file: 1 s before the gathering, 0.01 s after its caption, 0.1 s
// before the pricing and 0.1 s before the writing.
constexpr double kPartsPausesMs = 1000 + 10 + 100 + 100;

QString gRunDatabase; // a copy whose work tables start empty, as after a finished run

// The console's waits on the real clock, as the operator waits them; the pauses and the sleeps (the gaps left to
// the monitoring service between batches) added up apart.
class TimedClock : public RealClock {
public:
    void pause(double seconds) override {
        const auto t0 = Steady::now();
        RealClock::pause(seconds);
        pausedMs += msSince(t0);
    }
    void sleep(double seconds) override {
        const auto t0 = Steady::now();
        RealClock::sleep(seconds);
        sleptMs += msSince(t0);
    }
    double pausedMs = 0, sleptMs = 0;
};
TimedClock* gClock = nullptr;

// The site as the report screen lists it: every printer and group ticked, the whole range of the jobs.
ReportRequest everythingIn(db::Connection& c) {
    GeneratedJobs site;
    for (db::Recordset rs = c.query(QStringLiteral("select distinct PrinterName from PrintCost order by 1")); !rs.eof();
         rs.moveNext())
        site.printers << rs.getText(0);
    for (db::Recordset rs = c.query(QStringLiteral("select distinct GroupName from Relation order by 1")); !rs.eof();
         rs.moveNext())
        site.groups << rs.getText(0);
    db::Recordset rs = c.query(QStringLiteral("select min(PDateTimeStamp), max(PDateTimeStamp) from PrintJobs"));
    site.firstStamp = rs.getDateTime(0);
    site.lastStamp = rs.getDateTime(1);
    return EverythingTicked(site);
}
ReportRequest gRequest;

// One round's figures, in ms.
struct Round {
    // The console: Generate pressed to the file written and the main window enabled again, its stages, and the
    // emptying after it.
    double console = 0, gathering = 0, pass = 0, paused = 0, slept = 0, emptying = 0, emptyingSlept = 0;
    double floor = 0; // the priced SELECT
    // The steps the export requires, by hand: the gathering's statements, the priced pass to the file, the two
    // DELETEs.
    double gatheringByHand = 0, passByHand = 0, emptyingByHand = 0;
    int64_t floorRows = 0, rowsByHand = 0; // the rows each gave
    double bareSum() const { return gatheringByHand + passByHand + kPartsPausesMs; }
};

// The console's run for a CSV file, as the report screen makes it with the save dialog answered: gathering, the
// priced pass written to the file, the main window enabled again, then the work tables emptied.
void consoleRun(const QString& path, CountingPrompts& prompts, Round& r) {
    const std::unique_ptr<db::Connection> c = JobGenerator::open(gRunDatabase);
    Steady::time_point t0, gathered, written;
    double sleptBeforeEmptying = 0;
    bool wrote = false;
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        gathered = Steady::now();
        // As the screen's export step: whether there are rows, the waiting line, the pause before the writing.
        run.trace.set(QStringLiteral("FGR:22.800"));
        db::Recordset rs = run.connection.query(QStringLiteral("select exists (select 1 from TempCRTable1)"));
        const bool any = rs.getInt64(0) > 0;
        rs.close();
        if (!any)
            return;
        run.ui.waiting(QStringLiteral("Exporting to CSV..."));
        Pause(0.1f);
        WritePricedJobFile(run, path, CustomReportCsv);
        run.trace.set(QStringLiteral("FGR:22.1100"));
        run.ui.enableMain();
        run.ui.focusMain();
        written = Steady::now();
        sleptBeforeEmptying = gClock->sleptMs;
        wrote = true;
        ClearCustomReportTables(run);
    };
    const ReportUi ui;
    QFile::remove(path);
    gClock->pausedMs = gClock->sleptMs = 0;
    t0 = Steady::now();
    RunCustomReport(*c, CustomReportCsv, gRequest, ui);
    const auto end = Steady::now();
    CustomReportOutput = {};
    if (!wrote || prompts.shown || !QFile::exists(path))
        qFatal("the console's run wrote no file (%d messages)", prompts.shown);
    const auto ms = [](Steady::time_point a, Steady::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    r.console = ms(t0, written);
    r.gathering = ms(t0, gathered);
    r.pass = ms(gathered, written);
    r.emptying = ms(written, end);
    r.paused = gClock->pausedMs;
    r.slept = sleptBeforeEmptying;
    r.emptyingSlept = gClock->sleptMs - sleptBeforeEmptying;
}

// The selected groups' members in a small temporary table indexed by user, in the order of the selection.
void membersByHand(sqlite3* db) {
    execOrDie(db, QStringLiteral("DROP TABLE IF EXISTS temp.bench_members"));
    execOrDie(db, QStringLiteral("CREATE TEMP TABLE bench_members (UserName TEXT COLLATE NOCASE, GroupName TEXT "
                                 "COLLATE NOCASE, Seq INTEGER)"));
    execOrDie(db, QStringLiteral("CREATE INDEX temp.bench_members_user ON bench_members (UserName, Seq)"));
    execOrDie(db, QStringLiteral("INSERT INTO temp.bench_members SELECT r.UserName, r.GroupName, s.rowid FROM "
                                 "SelectedGroups s JOIN Relation r ON r.GroupName = s.GroupSelected"));
}

QByteArray stampText(const QDateTime& t) {
    return db::dateTimeToText(t).toUtf8();
}

// The floor: the best one statement by hand for the same priced jobs. The whole range is every job, so PrintJobs
// is read straight through (its date index would only add a look-up per job); each job's groups from the members
// table by one seek; its price the first matching condition of its printer by POrder (0.05 when none); the three
// descriptions by left joins. Read to the end on the sqlite3 C API.
double floorRun(int64_t& rows) {
    sqlite3* db = openRaw(gRunDatabase, SQLITE_OPEN_READWRITE, kLayerCache);
    const auto t0 = Steady::now();
    membersByHand(db);
    sqlite3_stmt* st = prepareOrDie(
        db,
        QStringLiteral(
            "SELECT j.UID, j.PDateTimeStamp, j.PrintUser, j.PrinterUsed, j.PTimeStamp, j.DocName, j.PagesPrinted, "
            "m.GroupName, ifnull((SELECT pc.PricePerPage FROM PrintCost pc WHERE pc.PrinterName = j.PrinterUsed AND "
            "(pc.PColor = -9 OR pc.PColor = j.Color) AND (pc.PSize = -9 OR pc.PSize = j.PType) AND (pc.PTray = -9 OR "
            "pc.PTray = j.PSource) AND (pc.PResolution = 0 OR j.Res > pc.PResolution) ORDER BY pc.POrder LIMIT 1), "
            "0.05) AS PricePerPage, j.Color, j.PType, j.PSource, j.Res, ck.CDescription, ps.SDescription, "
            "pk.KDescription FROM PrintJobs j NOT INDEXED JOIN temp.bench_members m ON m.UserName = j.PrintUser LEFT "
            "JOIN ColorKinds ck ON j.Color = ck.CorrValue LEFT JOIN PaperSources ps ON j.PSource = ps.CorrValue LEFT "
            "JOIN PaperKinds pk ON j.PType = pk.CorrValue WHERE j.PDateTimeStamp >= ? AND j.PDateTimeStamp < ?"));
    const QByteArray begin = stampText(gRequest.range.start), end = stampText(gRequest.range.end);
    sqlite3_bind_text(st, 1, begin.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, end.constData(), -1, SQLITE_STATIC);
    const RowsRead read = readEveryValue(st);
    sqlite3_finalize(st);
    const double ms = msSince(t0);
    benchmark::DoNotOptimize(read.sum);
    sqlite3_close(db);
    rows = read.rows;
    return ms;
}

// The steps the export requires, by hand on the sqlite3 C API: in one transaction, the work tables emptied and the
// groups stored, one INSERT ... SELECT per ticked printer into TempCRTable1 (by its printer and date index, each job's
// groups by the members table); then one SELECT of TempCRTable1 that prices each row (the first matching condition, and
// the additional information of the choice "All") written to the CSV file with stdio; then one DELETE per table.
void stepsByHand(const QString& path, Round& r) {
    sqlite3* db = openRaw(gRunDatabase, SQLITE_OPEN_READWRITE, kLayerCache | kJournalDelete);
    // Whether a ticked printer's colour mode is not set up, which the texts of choice "All" begin with.
    bool colorMissing = false;
    {
        sqlite3_stmt* st =
            prepareOrDie(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM PrintCost WHERE ClrsAvail = 0)"));
        colorMissing = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
    }
    auto t0 = Steady::now();
    execOrDie(db, QStringLiteral("BEGIN"));
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable2"));
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable1"));
    execOrDie(db, QStringLiteral("DELETE FROM SelectedGroups"));
    {
        sqlite3_stmt* group = prepareOrDie(db, QStringLiteral("INSERT INTO SelectedGroups (GroupSelected) VALUES (?)"));
        for (const QString& g : gRequest.groups) {
            const QByteArray name = g.toUtf8();
            sqlite3_bind_text(group, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(group);
            sqlite3_reset(group);
        }
        sqlite3_finalize(group);
    }
    membersByHand(db);
    sqlite3_stmt* gather = prepareOrDie(
        db,
        QStringLiteral(
            "INSERT INTO TempCRTable1 (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
            "PagesPrinted, GroupName, PricePerPage, ATime, OtherInfo, Color, PType, PSource, Res, CDescription, "
            "SDescription, KDescription) SELECT j.UID, j.PDateTimeStamp, j.PrintUser, j.PrinterUsed, j.PTimeStamp, "
            "j.DocName, j.PagesPrinted, m.GroupName, 0.05, '1899-12-30 00:00:00', 'Unknown', j.Color, j.PType, "
            "j.PSource, j.Res, ck.CDescription, ps.SDescription, pk.KDescription FROM PrintJobs j INDEXED BY "
            "PJ_Printer_Date JOIN temp.bench_members m ON m.UserName = j.PrintUser LEFT JOIN ColorKinds ck ON "
            "j.Color = ck.CorrValue LEFT JOIN PaperSources ps ON j.PSource = ps.CorrValue LEFT JOIN PaperKinds pk ON "
            "j.PType = pk.CorrValue WHERE j.PrinterUsed = ? AND j.PDateTimeStamp >= ? AND j.PDateTimeStamp < ?"));
    const QByteArray begin = stampText(gRequest.range.start), end = stampText(gRequest.range.end);
    for (const QString& p : gRequest.printers) {
        const QByteArray printer = p.toUtf8();
        sqlite3_bind_text(gather, 1, printer.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(gather, 2, begin.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(gather, 3, end.constData(), -1, SQLITE_STATIC);
        if (sqlite3_step(gather) != SQLITE_DONE)
            qFatal("gathering by hand: %s", sqlite3_errmsg(db));
        r.rowsByHand += sqlite3_changes(db);
        sqlite3_reset(gather);
    }
    sqlite3_finalize(gather);
    execOrDie(db, QStringLiteral("COMMIT"));
    r.gatheringByHand = msSince(t0);

    t0 = Steady::now();
    const QString colour = colorMissing
                               ? QStringLiteral("'?\?\?-'")
                               : QStringLiteral("CASE WHEN (SELECT pc.ClrsAvail FROM PrintCost pc WHERE "
                                                "pc.PrinterName = j.PrinterUsed ORDER BY pc.POrder LIMIT 1) "
                                                "= 2 THEN 'B&W-' ELSE substr(j.CDescription, 1, 3) || '-' END");
    sqlite3_stmt* pass = prepareOrDie(
        db, QStringLiteral("SELECT j.UID, j.PDateTimeStamp, j.PrintUser, j.PrinterUsed, j.PTimeStamp, j.DocName, "
                           "j.PagesPrinted, j.GroupName, ifnull((SELECT pc.PricePerPage FROM PrintCost pc WHERE "
                           "pc.PrinterName = j.PrinterUsed AND (pc.PColor = -9 OR pc.PColor = j.Color) AND (pc.PSize "
                           "= -9 OR pc.PSize = j.PType) AND (pc.PTray = -9 OR pc.PTray = j.PSource) AND "
                           "(pc.PResolution = 0 OR j.Res > pc.PResolution) ORDER BY pc.POrder LIMIT 1), "
                           "j.PricePerPage) AS PricePerPage, ifnull(%1 || substr(j.KDescription, 1, 3) || '-' || "
                           "substr(j.SDescription, 1, 3) || '-' || CAST(sqrt(j.Res) AS INTEGER), j.OtherInfo) AS "
                           "OtherInfo, j.Color, j.PType, j.PSource, j.Res, j.CDescription, j.SDescription, "
                           "j.KDescription FROM TempCRTable1 j")
                .arg(colour));
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    writeRowsWithStdio(f, pass, true);
    sqlite3_finalize(pass);
    std::fclose(f);
    r.passByHand = msSince(t0);

    t0 = Steady::now();
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable2"));
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable1"));
    r.emptyingByHand = msSince(t0);
    sqlite3_close(db);
}

std::vector<Round> gRounds;
bool gSameFile = false; // the console's file and the one by hand, byte for byte
bool gSameRows = true;  // the floor's rows and the rows gathered by hand, in number

// Rounds of the console's run and of the floor with the steps by hand, on the same data, the order swapped every
// round so that neither gets the colder start.
void GenerateToCsvRounds(benchmark::State& state, CountingPrompts* prompts) {
    const int rounds = int(state.range(0));
    const QString consoleFile = gFolder + QStringLiteral("/generated.csv"),
                  handFile = gFolder + QStringLiteral("/by-hand.csv");
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            Round r;
            inTurn(
                i, [&] { consoleRun(consoleFile, *prompts, r); },
                [&] {
                    r.floor = floorRun(r.floorRows);
                    stepsByHand(handFile, r);
                });
            std::printf("  round %d: console %.0f ms (gathering %.0f, priced pass to the file %.0f; paused %.0f, gaps "
                        "for the service %.0f), floor %.0f ms, steps by hand %.0f + %.0f + pauses %.0f ms; emptying: "
                        "console %.0f ms (gaps for the service %.0f), by hand %.0f ms\n",
                        i + 1, r.console, r.gathering, r.pass, r.paused, r.slept, r.floor, r.gatheringByHand,
                        r.passByHand, kPartsPausesMs, r.emptying, r.emptyingSlept, r.emptyingByHand);
            std::fflush(stdout);
            gRounds.push_back(r);
            gSameRows = gSameRows && r.floorRows == r.rowsByHand && r.rowsByHand > 0;
        }
    }
    gSameFile = sameFiles(consoleFile, handFile);
}

void reportRounds() {
    if (gRounds.empty())
        return;
    std::vector<double> console, floor, bare, ratio, bareRatio, gathering, pass, paused, slept;
    std::vector<double> emptying, emptyingSlept, emptyingByHand, emptyRatio, emptyWholeRatio, gatheringByHand,
        passByHand;
    for (const Round& r : gRounds) {
        console.push_back(r.console);
        floor.push_back(r.floor);
        bare.push_back(r.bareSum());
        ratio.push_back(r.console / r.floor);
        bareRatio.push_back(r.bareSum() / r.floor);
        gathering.push_back(r.gathering);
        pass.push_back(r.pass);
        paused.push_back(r.paused);
        slept.push_back(r.slept);
        gatheringByHand.push_back(r.gatheringByHand);
        passByHand.push_back(r.passByHand);
        emptying.push_back(r.emptying);
        emptyingSlept.push_back(r.emptyingSlept);
        emptyingByHand.push_back(r.emptyingByHand);
        emptyRatio.push_back((r.emptying - r.emptyingSlept) / r.emptyingByHand);
        emptyWholeRatio.push_back(r.emptying / r.emptyingByHand);
    }
    // The limit: 1.5 times the floor, or 1.25 times the required steps' bare sum where that is larger (the run
    // cannot come in below the steps it must take, however their sum compares with the floor).
    const double floorLimit = kEndToEndLimit, bareLimit = kBareSumLimit * median(bareRatio);
    const double limit = std::max(floorLimit, bareLimit);
    const QString named = bareLimit > floorLimit
                              ? QStringLiteral("%1 times the required steps' bare sum, itself %2 times the floor")
                                    .arg(kBareSumLimit, 0, 'f', 2)
                                    .arg(median(bareRatio), 0, 'f', 2)
                              : QStringLiteral("%1 times the floor").arg(kEndToEndLimit, 0, 'f', 2);
    std::printf("Generate pressed to a finished CSV: console median %.0f ms, priced SELECT (the floor) median %.0f ms, "
                "required steps' bare sum median %.0f ms; ratios to the floor per round %s; median ratio %.2f (limit "
                "%.2f: %s) %s; the file is %s%s\n",
                median(console), median(floor), median(bare), listed(ratio).c_str(), median(ratio), limit,
                qPrintable(named), verdict(median(ratio) <= limit),
                gSameFile ? "the one by hand" : "NOT the one by hand",
                gSameRows ? "" : "; the floor's rows DIFFER from the gathered ones");
    std::printf(
        "  its stages (medians): gathering %.0f ms, priced pass to the file %.0f ms; of the run, pauses %.0f ms "
        "and gaps for the service %.0f ms. By hand: gathering %.0f ms, priced pass to the file %.0f ms, fixed "
        "pauses %.0f ms\n",
        median(gathering), median(pass), median(paused), median(slept), median(gatheringByHand), median(passByHand),
        kPartsPausesMs);
    // The main window is enabled before the emptying, and the gaps it leaves the service are idle time: its work
    // is held to the limit, its whole time is shown beside.
    std::printf("work tables emptied after the file, the console answering: console median %.0f ms less its gaps for "
                "the service (median %.0f ms), one DELETE per table median %.0f ms; ratios per round %s; median ratio "
                "%.2f (limit %.2f) %s; with the gaps %s, median %.2f\n",
                median(emptying), median(emptyingSlept), median(emptyingByHand), listed(emptyRatio).c_str(),
                median(emptyRatio), kEmptyingLimit, verdict(median(emptyRatio) <= kEmptyingLimit),
                listed(emptyWholeRatio).c_str(), median(emptyWholeRatio));
}

} // namespace

int main(int argc, char** argv) {
    gJobs = jobsFromEnvironment("EXPORT_BENCH_JOBS", 1000000);
    QTemporaryDir dir;
    gFolder = dir.path();
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    // Generated and priced in a child process, so the memory figures are the writers' alone.
    JobGeneratorOptions site = reportSite(20260220, gJobs);
    site.secondGroupShare = 0;
    site.everyoneGroup = false;
    site.quotedNames = true; // some names need the files' quoting and escaping
    writePricedJobsInChild(argc, argv, gDatabase, site);

    QCoreApplication app(argc, argv);
    CountingPrompts* prompts = installQuietPlatform();
    // The console's run waits as the operator waits.
    auto clock = std::make_unique<TimedClock>();
    gClock = clock.get();
    platform().clock = std::move(clock);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The XML schema part as the writer makes it (fixed text, written once per file).
    {
        const QString probe = gFolder + QStringLiteral("/probe.xml");
        writeWithExport(false, 1, probe, nullptr);
        QFile f(probe);
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        gXmlHeader = all.left(all.indexOf("<rs:data>") + 9).toStdString();
    }
    // Memory first, each size in a fresh peak.
    for (bool csv : {true, false}) {
        Figures& fig = csv ? gCsv : gXml;
        const QString path = gFolder + (csv ? QStringLiteral("/rss.csv") : QStringLiteral("/rss.xml"));
        writeWithExport(csv, std::min<int64_t>(100000, gJobs), path, &fig.rssSmall);
        writeWithExport(csv, gJobs, path, &fig.rssLarge);
    }

    // The end-to-end run's own copy: its work tables empty and its groups selected, as after a finished run.
    gRunDatabase = gFolder + QStringLiteral("/run.mdb");
    freshCopy(gDatabase, gRunDatabase);
    {
        sqlite3* db = openRaw(gRunDatabase, SQLITE_OPEN_READWRITE, kJournalDelete);
        execOrDie(db, QStringLiteral("DELETE FROM TempCRTable2"));
        execOrDie(db, QStringLiteral("DELETE FROM TempCRTable1"));
        execOrDie(db, QStringLiteral("DELETE FROM SelectedGroups"));
        execOrDie(db, QStringLiteral("INSERT INTO SelectedGroups SELECT DISTINCT GroupName FROM Relation"));
        sqlite3_close(db);
        const std::unique_ptr<db::Connection> c = JobGenerator::open(gRunDatabase);
        gRequest = everythingIn(*c);
    }

    registerRounds({{"StdioCsv", [](benchmark::State& s) { Stdio(s, true); }},
                    {"WriterCsv", [](benchmark::State& s) { Writer(s, true); }},
                    {"StdioXml", [](benchmark::State& s) { Stdio(s, false); }},
                    {"WriterXml", [](benchmark::State& s) { Writer(s, false); }}},
                   true);
    benchmark::RegisterBenchmark("GenerateToCsv", [prompts](benchmark::State& s) { GenerateToCsvRounds(s, prompts); })
        ->Arg(int(jobsFromEnvironment("EXPORT_BENCH_ROUNDS", 5)))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    runBenchmarks(argc, argv);

    gCsv.same = sameFiles(gFolder + QStringLiteral("/export.csv"), gFolder + QStringLiteral("/stdio.csv"));
    gXml.same = sameFiles(gFolder + QStringLiteral("/export.xml"), gFolder + QStringLiteral("/stdio.xml"));
    std::printf("\n%lld priced rows\n", static_cast<long long>(gJobs));
    report("CSV", gCsv);
    report("XML", gXml);
    reportRounds();
    return gCsv.same && gXml.same && (gRounds.empty() || (gSameFile && gSameRows)) ? 0 : 1;
}
