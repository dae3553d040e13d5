// The priced-job export's writers on a million generated priced rows (the shared generator, gathered and priced
// by the engine), as CSV and as XML under en_US: the rows read from TempCRTable1 through the database layer and
// written by the export's writers into a save file, against plain buffered stdio writing the same bytes from
// the same rows read on the sqlite3 C API, in the same run. The files of both are compared byte for byte.
// Limits: each writer within 2.0 times of its stdio twin; peak resident memory while writing 100,000 rows and
// 1,000,000 rows equal within 10 MB. Rounds of both in turn; the best counts.
// Also the whole run as the operator waits for it, "Generate" pressed to a finished CSV file and the main window
// enabled again (gathering, pricing, writing; the save dialog left out), against one SELECT of the same jobs priced
// by their printers' conditions read to the end on the sqlite3 C API, in the same run; limit 1.5 times. The work
// tables are emptied after that, with the console answering between the batches: that step is held to 1.5 times
// one DELETE per table by hand on the same rows.
// Before each memory figure the whole table is read once, so the database's page cache is as full at both sizes
// and the figure compares what writing adds. EXPORT_BENCH_JOBS sets another number of jobs.
#include "ReportBenchSupport.h"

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

double writeWithStdio(bool csv, int64_t rows, const QString& path) {
    sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READONLY, kLayerCache);
    const auto t0 = Steady::now();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, limitQuery(rows).toUtf8().constData(), -1, &st, nullptr);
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

// ---- Generate pressed to a finished CSV --------------------------------------------------------------------------

QString gRunDatabase; // a copy whose work tables start empty, as after a finished run
double gEndToEndMs = 0, gPricedSelectMs = 0;
// The stages of the best end-to-end round: gathering (with the run's pauses), the priced pass written to the file;
// then, the best of each, the work tables emptied by the console and by one DELETE per table.
double gGatherMs = 0, gPassMs = 0, gEmptyMs = 0, gEmptyByHandMs = 0, gWholeRunMs = 0;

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

// The whole run of the console for a CSV file: gathering, the priced pass written to the file, the main window
// enabled again, then the work tables emptied, by the console or (byHand) by one DELETE per table. Only the save
// dialog is left out.
void EndToEndCsv(benchmark::State& state, bool byHand) {
    const std::unique_ptr<db::Connection> c = JobGenerator::open(gRunDatabase);
    const ReportRequest ch = everythingIn(*c);
    const QString path = gFolder + QStringLiteral("/generated.csv");
    Steady::time_point t0;
    double gather = 0, pass = 0, empty = 0;
    CustomReportOutput.exportFile = [&](CustomReportRun& run) {
        gather = msSince(t0);
        WritePricedJobFile(run, path, CustomReportCsv);
        run.ui.enableMain();
        pass = msSince(t0) - gather;
        if (byHand) {
            run.connection.execute(QStringLiteral("DELETE FROM TempCRTable2"));
            run.connection.execute(QStringLiteral("DELETE FROM TempCRTable1"));
        } else {
            ClearCustomReportTables(run);
        }
        empty = msSince(t0) - gather - pass;
    };
    const ReportUi ui;
    for (auto _ : state) {
        t0 = Steady::now();
        RunCustomReport(*c, CustomReportCsv, ch, ui);
        const double whole = msSince(t0);
        state.SetIterationTime(whole / 1000.0);
        if (byHand) {
            keepBest(gEmptyByHandMs, empty);
            continue;
        }
        const double ms = gather + pass;
        if (gEndToEndMs <= 0 || ms < gEndToEndMs) {
            gGatherMs = gather;
            gPassMs = pass;
        }
        keepBest(gEndToEndMs, ms);
        keepBest(gEmptyMs, empty);
        keepBest(gWholeRunMs, whole);
    }
    CustomReportOutput = {};
}

// The floor: one SELECT of the same jobs, groups and descriptions, each priced by its printer's first matching
// condition, read to the end on the sqlite3 C API.
void PricedSelect(benchmark::State& state) {
    ReportRange range;
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(gRunDatabase);
        range = everythingIn(*c).range;
    }
    const QByteArray begin = db::dateTimeToText(range.start).toUtf8(), end = db::dateTimeToText(range.end).toUtf8();
    sqlite3* db = openRaw(gRunDatabase, SQLITE_OPEN_READONLY, kLayerCache);
    const char* sql =
        "SELECT PrintJobs.UID, PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, "
        "PrintJobs.PTimeStamp, PrintJobs.DocName, PrintJobs.PagesPrinted, Relation.GroupName, PrintJobs.Color, "
        "PrintJobs.PType, PrintJobs.PSource, PrintJobs.Res, ColorKinds.CDescription, PaperSources.SDescription, "
        "PaperKinds.KDescription, coalesce((SELECT pc.PricePerPage FROM PrintCost pc WHERE pc.PrinterName = "
        "PrintJobs.PrinterUsed AND (pc.PColor = -9 OR pc.PColor = PrintJobs.Color) AND (pc.PSize = -9 OR pc.PSize = "
        "PrintJobs.PType) AND (pc.PTray = -9 OR pc.PTray = PrintJobs.PSource) AND (pc.PResolution = 0 OR "
        "PrintJobs.Res > pc.PResolution) ORDER BY pc.POrder LIMIT 1), 0.05) AS PricePerPage FROM SelectedGroups "
        "JOIN Relation ON SelectedGroups.GroupSelected = Relation.GroupName JOIN PrintJobs ON Relation.UserName = "
        "PrintJobs.PrintUser LEFT JOIN ColorKinds ON PrintJobs.Color = ColorKinds.CorrValue LEFT JOIN PaperSources "
        "ON PrintJobs.PSource = PaperSources.CorrValue LEFT JOIN PaperKinds ON PrintJobs.PType = PaperKinds.CorrValue "
        "WHERE PrintJobs.PDateTimeStamp >= ? AND PrintJobs.PDateTimeStamp < ?";
    for (auto _ : state) {
        const auto t0 = Steady::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, begin.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, end.constData(), -1, SQLITE_STATIC);
        const RowsRead read = readEveryValue(st);
        sqlite3_finalize(st);
        const double ms = msSince(t0);
        benchmark::DoNotOptimize(read.sum);
        state.SetIterationTime(ms / 1000.0);
        keepBest(gPricedSelectMs, ms);
    }
    sqlite3_close(db);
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
    installQuietPlatform();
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
    }

    registerRounds({{"StdioCsv", [](benchmark::State& s) { Stdio(s, true); }},
                    {"WriterCsv", [](benchmark::State& s) { Writer(s, true); }},
                    {"StdioXml", [](benchmark::State& s) { Stdio(s, false); }},
                    {"WriterXml", [](benchmark::State& s) { Writer(s, false); }},
                    {"PricedSelect", PricedSelect},
                    {"GeneratePressedToCsv", [](benchmark::State& s) { EndToEndCsv(s, false); }},
                    {"GenerateEmptyingByHand", [](benchmark::State& s) { EndToEndCsv(s, true); }}},
                   true);
    runBenchmarks(argc, argv);

    gCsv.same = sameFiles(gFolder + QStringLiteral("/export.csv"), gFolder + QStringLiteral("/stdio.csv"));
    gXml.same = sameFiles(gFolder + QStringLiteral("/export.xml"), gFolder + QStringLiteral("/stdio.xml"));
    std::printf("\n%lld priced rows\n", static_cast<long long>(gJobs));
    report("CSV", gCsv);
    report("XML", gXml);
    printMultipleLine("Generate pressed to a finished CSV", "console", gEndToEndMs, gPricedSelectMs, kEndToEndLimit);
    if (gEndToEndMs > 0)
        std::printf("  its stages: gathering %.0f ms (with the run's pauses of 1.11 s), priced pass to the file %.0f "
                    "ms; the whole run with the emptying %.0f ms\n",
                    gGatherMs, gPassMs, gWholeRunMs);
    if (gEmptyMs > 0 && gEmptyByHandMs > 0)
        std::printf("work tables emptied after the file, the console answering: console %.0f ms, one DELETE per table "
                    "%.0f ms, ratio %.2f (limit %.2f) %s\n",
                    gEmptyMs, gEmptyByHandMs, gEmptyMs / gEmptyByHandMs, kEmptyingLimit,
                    verdict(gEmptyMs <= kEmptyingLimit * gEmptyByHandMs));
    return gCsv.same && gXml.same ? 0 : 1;
}
