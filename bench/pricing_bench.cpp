// The multiple-printer report's gathering, pricing and write-back on a generated database of a million jobs
// (50 printers with several conditions each, 500 users, 20 groups and "<Special> Everyone", all ticked), through
// the engine and through a hand-written sqlite3 baseline that prices the same in the same run. The baseline's
// time is the limit basis: the engine should stay within 2.0 times of it, and its own peak resident memory under
// 200 MB. Both runs must leave the same rows and the same total. The gathering statement's plan is checked on the
// database at this size. PRICING_BENCH_JOBS sets another number of jobs.
#include "ReportBenchSupport.h"

#include "core/ReusableCode.h"
#include "platform/Platform.h"
#include "printers/PriceList.h"
#include "reports/engine/CustomReportGathering.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kRatioLimit = 2.0;
constexpr double kRssLimitMb = 200.0;
constexpr int kSelection = 0; // "All": every part of the additional information is built

// The benchmark functions receive nothing but their State, so main fills these four before it
// starts the runs. Both sides then work on the same database file and the same ticked choices.
QString gDatabase;
GeneratedJobs gData;
ReportRequest gChoices;
CountingPrompts* gPrompts = nullptr;

// ---- what a run leaves: rows, pages, total and a digest of every priced row -----------------------------------

struct Outcome {
    // Money is kept as whole ten-thousandths, so a sum over a million rows collects no rounding
    // error: a price of 0.05 is 500 units, and three pages at it add 1500, printed as 0.1500.
    int64_t rows = 0, pages = 0, costUnits = 0;
    uint64_t digest = 1469598103934665603ull;
    // Compares all four members, so equal totals with a single differing row text still count as
    // different through the digest.
    bool operator==(const Outcome&) const = default;
};

Outcome readOutcome(const QString& path) {
    Outcome o;
    sqlite3* db = openRaw(path, SQLITE_OPEN_READONLY, 0);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "select UniqueID, UID, GroupName, PricePerPage, PagesPrinted, ATime, OtherInfo from "
                       "TempCRTable1 order by UniqueID",
                       -1, &st, nullptr);
    // Folds the bytes in one at a time, then a closing 0xff. That byte cannot occur in UTF-8 text,
    // so "ab" followed by "c" does not digest like "a" followed by "bc". A NULL column has zero
    // bytes and adds the closing byte alone, just as an empty text does.
    const auto mix = [&](const void* p, int n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (int i = 0; i < n; ++i)
            o.digest = (o.digest ^ b[i]) * 1099511628211ull;
        o.digest = (o.digest ^ 0xff) * 1099511628211ull;
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int64_t units = std::llround(sqlite3_column_double(st, 3) * 10000.0);
        const int64_t pages = sqlite3_column_int64(st, 4);
        ++o.rows;
        o.pages += pages;
        o.costUnits += units * pages;
        // UniqueID numbers on across runs (autoincrement); the rows' order stands for it.
        mix(&units, sizeof units);
        // UID, GroupName, ATime and OtherInfo. The price went in above as rounded units, so a
        // last-bit difference between two doubles does not show; the pages are compared through
        // the sums only.
        for (int c : {1, 2, 5, 6})
            mix(sqlite3_column_text(st, c), sqlite3_column_bytes(st, c));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return o;
}

Outcome gBaseline, gEngine;
// Minus one means not measured, and printFigures does not accept it as being within the memory
// limit.
double gEngineRss = -1, gBaselineRss = -1;

// ---- the baseline: the same statements and the same rule, written straight on sqlite3 ---------------------------

struct Cond {
    // runBaseline fills this struct by position from the columns of its PrintCost query, so the
    // order of the members must match that initializer. The flags are needed because
    // sqlite3_column_int64 returns 0 for NULL, which would look like a real 0.
    bool color, size, tray, res, price; // present (not Null)
    int64_t pColor, pSize, pTray, pRes, units, clrs;
    bool clrsPresent;
};

std::string trimBlanks(const unsigned char* t, int n) {
    int b = 0, e = n;
    while (b < e && t[b] == ' ')
        ++b;
    while (e > b && t[e - 1] == ' ')
        --e;
    return std::string(reinterpret_cast<const char*>(t) + b, size_t(e - b));
}

void exec(sqlite3* db, const char* sql) {
    execOrWarn(db, sql, "baseline: ");
}

// The first three UTF-8 characters.
std::string left3(const unsigned char* t, int n) {
    // Counts characters, not bytes, so that a cut never falls inside one: "Größe" gives "Grö",
    // which is four bytes. A shorter text comes back whole.
    int chars = 0, i = 0;
    while (i < n && chars < 3) {
        ++i;
        // Bytes of the form 10xxxxxx continue the character begun before them.
        while (i < n && (t[i] & 0xC0) == 0x80)
            ++i;
        ++chars;
    }
    return std::string(reinterpret_cast<const char*>(t), size_t(i));
}

void runBaseline() {
    // The whole job on one connection: choose the groups, gather each printer's jobs into
    // TempCRTable1, load the price list into memory, then price row by row in one transaction.
    // Opening and closing the connection is part of the measured time, as it is in Engine.
    sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READWRITE, kBusyWait | kJournalDelete | kLayerCache);

    exec(db, "Delete from TempCRTable2");
    exec(db, "Delete from TempCRTable1");
    exec(db, "delete from SelectedGroups");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "Insert into SelectedGroups (GroupSelected) values (?)", -1, &st, nullptr);
    for (const QString& g : gChoices.groups) {
        if (g == QStringLiteral("<Special> Everyone")) {
            // Membership of this group is rebuilt from the users found in PrintJobs. No
            // transaction is open here, so the savepoint acts as one, and its release commits the
            // delete and the insert together.
            exec(db, "SAVEPOINT e");
            exec(db, "Delete from Relation where GroupName ='<Special> Everyone'");
            exec(db, "Insert into Relation (GroupName, UserName) Select distinct '<Special> Everyone' as GroupName, "
                     "PrintUser as UserName from PrintJobs");
            exec(db, "RELEASE e");
        }
        const QByteArray key = g.toUtf8();
        // The key is gone at the end of this pass, hence SQLITE_TRANSIENT, which makes sqlite3
        // take its own copy.
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    const ReportRange range = gChoices.range;
    const QByteArray end = db::dateTimeToText(range.end).toUtf8(), begin = db::dateTimeToText(range.start).toUtf8();
    const QByteArray gatherSql = CustomReportGatheringStatement().toUtf8();
    sqlite3_prepare_v2(db, gatherSql.constData(), -1, &st, nullptr);
    std::vector<std::string> checked;
    for (const QString& p : gChoices.printers) {
        const QByteArray name = p.trimmed().toUtf8();
        checked.emplace_back(name.constData(), size_t(name.size()));
        // The end of the range is the first parameter and the start the second. SQLITE_STATIC is
        // enough here: both dates outlive the statement, and the name lives until after the step
        // and reset of its own pass.
        sqlite3_bind_text(st, 1, end.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, begin.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "baseline gather: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    // The price list by trimmed name, in the order of trial.
    std::unordered_map<std::string, std::vector<Cond>> prices;
    // One ticked printer with a ClrsAvail of 0 sets this for the whole run, and every row then
    // gets the question-mark prefix, whichever printer it came from.
    bool colourMissing = false;
    sqlite3_prepare_v2(db,
                       "Select PrinterName, PColor, PSize, PTray, PResolution, PricePerPage, ClrsAvail from PrintCost "
                       "order by PrinterName, POrder, pkid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The names are trimmed here and again when the jobs are priced, so "Laser 1" and "Laser 1
        // " meet under one key.
        const std::string name = trimBlanks(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0));
        const auto has = [&](int i) { return sqlite3_column_type(st, i) != SQLITE_NULL; };
        Cond c{has(1),
               has(2),
               has(3),
               has(4),
               has(5),
               sqlite3_column_int64(st, 1),
               sqlite3_column_int64(st, 2),
               sqlite3_column_int64(st, 3),
               sqlite3_column_int64(st, 4),
               std::llround(sqlite3_column_double(st, 5) * 10000.0),
               sqlite3_column_int64(st, 6),
               has(6)};
        if (c.clrsPresent && c.clrs == 0)
            for (const auto& n : checked)
                colourMissing |= n == name;
        prices[name].push_back(c);
    }
    sqlite3_finalize(st);

    // One transaction for all the updates, instead of a commit for each row. The select below
    // walks the table while the update changes it; UniqueID, which gives the order, is never
    // written, so no row changes its place in the walk.
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* upd = nullptr;
    sqlite3_prepare_v2(db, "Update TempCRTable1 set PricePerPage=?, ATime=?, OtherInfo=? where UniqueID=?", -1, &upd,
                       nullptr);
    sqlite3_prepare_v2(db,
                       "Select UniqueID, PDateTimeStamp, PrinterUsed, Color, PType, PSource, Res, CDescription, "
                       "SDescription, KDescription from TempCRTable1 order by UniqueID",
                       -1, &st, nullptr);
    std::string lastPrinter;
    const std::vector<Cond>* conds = nullptr;
    char atime[32];
    std::string info;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto isNull = [&](int i) { return sqlite3_column_type(st, i) == SQLITE_NULL; };
        const std::string printer = trimBlanks(sqlite3_column_text(st, 2), sqlite3_column_bytes(st, 2));
        // Consecutive rows of one printer reuse the conditions found for the first of them. The
        // pointer stays valid because the map is not changed after loading. A printer without
        // prices leaves it null and is looked up again for each row.
        if (printer != lastPrinter || !conds) {
            const auto it = prices.find(printer);
            conds = it == prices.end() ? nullptr : &it->second;
            lastPrinter = printer;
        }
        const bool nColor = isNull(3), nType = isNull(4), nSource = isNull(5), nRes = isNull(6);
        const int64_t color = sqlite3_column_int64(st, 3), type = sqlite3_column_int64(st, 4),
                      source = sqlite3_column_int64(st, 5), res = sqlite3_column_int64(st, 6);
        // 0.05 a page, the price of a job whose printer is not in the list or that meets none of
        // its conditions.
        int64_t units = 500;
        if (conds) {
            // The first condition that fits sets the price, so the order by POrder and pkid
            // decides between overlapping ones. A condition with a NULL in its price or in any of
            // its four criteria is passed over.
            for (const Cond& c : *conds) {
                if (!c.price || !c.color || !c.size || !c.tray || !c.res)
                    continue;
                // A -9 in the condition accepts any value, NULL included; otherwise the job must
                // have the very same value. Size and tray work alike.
                if (c.pColor != -9 && (nColor || color != c.pColor))
                    continue;
                if (c.pSize != -9 && (nType || type != c.pSize))
                    continue;
                if (c.pTray != -9 && (nSource || source != c.pTray))
                    continue;
                // Resolution is a lower bound that is itself excluded: with 600 in the condition a
                // job of 600 does not fit and one of 1200 does. Zero accepts any.
                if (c.pRes != 0 && (nRes || res <= c.pRes))
                    continue;
                units = c.units;
                break;
            }
        }
        // Only the printer's first condition is asked for ClrsAvail, even when a later one set the
        // price.
        const bool bw = conds && !conds->empty() && conds->front().clrsPresent && conds->front().clrs == 2;

        const unsigned char* stamp = sqlite3_column_text(st, 1);
        const int stampLen = sqlite3_column_bytes(st, 1);
        int atimeLen = 0;
        // Keeps the time of day and puts a fixed date before it: "2026-01-15 10:30:00" becomes
        // "1899-12-30 10:30:00". A shorter stamp leaves the length at 0, and an empty text is
        // stored.
        if (stampLen >= 19)
            atimeLen = std::snprintf(atime, sizeof atime, "1899-12-30 %.8s", reinterpret_cast<const char*>(stamp) + 11);

        bool built = true;
        info.clear();
        // The backslashes keep the compiler from reading two question marks and the dash as a
        // trigraph. This prefix goes before "B&W-", and that before the colour description.
        if (colourMissing)
            info = "?\?\?-";
        else if (bw)
            info = "B&W-";
        else if (!isNull(7))
            info = left3(sqlite3_column_text(st, 7), sqlite3_column_bytes(st, 7)) + "-";
        else
            built = false;
        // All parts must be there: one missing description or resolution turns the whole text into
        // "Unknown", even when the prefix was found. The root is cut to a whole number, so 360000
        // gives 600 and 600 gives 24; the test for negative values keeps them out of the square
        // root.
        if (built && !isNull(9) && !isNull(8) && !nRes && res >= 0) {
            info += left3(sqlite3_column_text(st, 9), sqlite3_column_bytes(st, 9)) + "-" +
                    left3(sqlite3_column_text(st, 8), sqlite3_column_bytes(st, 8)) + "-" +
                    std::to_string(int64_t(std::sqrt(double(res))));
        } else {
            built = false;
        }

        // Back from units to the stored price, 500 to 0.05. The texts are bound without a copy, so
        // the step must come before the next row overwrites atime and info.
        sqlite3_bind_double(upd, 1, double(units) / 10000.0);
        sqlite3_bind_text(upd, 2, atime, atimeLen, SQLITE_STATIC);
        if (built)
            sqlite3_bind_text(upd, 3, info.data(), int(info.size()), SQLITE_STATIC);
        else
            sqlite3_bind_text(upd, 3, "Unknown", -1, SQLITE_STATIC);
        sqlite3_bind_int64(upd, 4, sqlite3_column_int64(st, 0));
        if (sqlite3_step(upd) != SQLITE_DONE)
            std::fprintf(stderr, "baseline update: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(upd);
    }
    // Both statements must be finalized before the close, as sqlite3_close refuses a connection
    // that still has any.
    sqlite3_finalize(st);
    sqlite3_finalize(upd);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// ---- the benchmarks ---------------------------------------------------------------------------------------------

// Both runs start from empty work tables, so neither pays for clearing the other's rows.
void clearWorkTables() {
    sqlite3* db = openRaw(gDatabase, SQLITE_OPEN_READWRITE, 0);
    exec(db, "Delete from TempCRTable1");
    exec(db, "Delete from TempCRTable2");
    sqlite3_close(db);
}

void Baseline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearWorkTables();
        state.ResumeTiming();
        resetPeakRss();
        runBaseline();
        gBaselineRss = peakRssMb();
    }
    // Read now and kept, because Engine empties the work tables before its own run.
    gBaseline = readOutcome(gDatabase); // after the timed loop
    state.counters["rows"] = double(gBaseline.rows);
    state.counters["peak_rss_MB"] = gBaselineRss;
}

void Engine(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearWorkTables();
        state.ResumeTiming();
        const bool reset = resetPeakRss();
        {
            const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
            const ReportUi ui;
            RunCustomReport(*c, CustomReportView, gChoices, ui);
        }
        // The peak belongs to the whole process, so it says something about this run only if the
        // reset worked. The connection is closed by then, and its closing is in the measured time.
        gEngineRss = reset ? peakRssMb() : -1;
    }
    gEngine = readOutcome(gDatabase); // after the timed loop
    state.counters["rows"] = double(gEngine.rows);
    state.counters["peak_rss_MB"] = gEngineRss;
    if (gPrompts->shown)
        state.SkipWithError("the engine showed a message");
}

// Baseline is registered first and each side runs once, so the rows read after a loop are those of
// that single run.
BENCHMARK(Baseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both figures, the ratio against its limit, the engine's memory, and whether the rows agree.
void printFigures(const FigureReporter& times) {
    // Two runs that both left nothing would compare equal, hence the test for rows.
    const bool same = gBaseline == gEngine && gBaseline.rows > 0;
    std::printf("rows %lld / %lld, pages %lld / %lld, total %.4f / %.4f, digest %s\n",
                static_cast<long long>(gEngine.rows), static_cast<long long>(gBaseline.rows),
                static_cast<long long>(gEngine.pages), static_cast<long long>(gBaseline.pages),
                double(gEngine.costUnits) / 10000.0, double(gBaseline.costUnits) / 10000.0,
                gEngine.digest == gBaseline.digest ? "equal" : "DIFFERENT");
    const double baseline = times.time("Baseline"), engine = times.time("Engine");
    if (baseline > 0 && engine > 0)
        std::printf("engine: %.0f ms, sqlite3 baseline (limit basis): %.0f ms, ratio %.2f (limit %.2f) %s\n", engine,
                    baseline, engine / baseline, kRatioLimit, verdict(engine / baseline <= kRatioLimit));
    std::printf("engine peak RSS: %.1f MB (limit %.0f MB) %s; baseline peak RSS %.1f MB\n", gEngineRss, kRssLimitMb,
                verdict(gEngineRss >= 0 && gEngineRss < kRssLimitMb), gBaselineRss);
    std::printf("rows and totals: %s\n", same ? "EQUAL" : "DIFFERENT");
}

// The gathering statement's plan on the generated database; false when it does not drive from PJ_Printer_Date.
bool checkPlan() {
    // EXPLAIN QUERY PLAN describes the statement without running it, so its parameters can stay
    // unbound and the work tables stay untouched.
    const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
    db::Recordset rs = c->query(QStringLiteral("EXPLAIN QUERY PLAN ") + CustomReportGatheringStatement());
    QStringList plan;
    for (; !rs.eof(); rs.moveNext())
        plan << rs.getText(QStringLiteral("detail"));
    // The first plan row is the outermost loop, which has to be the search on PrintJobs; the
    // Relation lookup may stand in any row.
    const bool ok = !plan.isEmpty() &&
                    plan[0].startsWith(QStringLiteral("SEARCH PrintJobs USING INDEX PJ_Printer_Date")) &&
                    !plan.filter(QStringLiteral("Relation USING COVERING INDEX")).isEmpty();
    std::printf("gathering plan at %lld jobs:\n  %s\n  %s\n", static_cast<long long>(gData.jobs),
                qPrintable(plan.join(QStringLiteral("\n  "))),
                ok ? "drives from PJ_Printer_Date, Relation by (group, user): OK" : "UNEXPECTED PLAN");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gPrompts = installQuietPlatform();

    // Removes the folder and the database in it when main returns, so it has to outlive the
    // benchmark runs.
    QTemporaryDir dir;
    gDatabase = dir.path() + QStringLiteral("/plog.mdb");
    const JobGeneratorOptions o = reportSite(20260115, jobsFromEnvironment("PRICING_BENCH_JOBS", 1000000));
    const auto t0 = Steady::now();
    JobGenerator::createDatabase(gDatabase);
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(gDatabase);
        gData = JobGenerator(o).fill(*c);
    }
    std::printf("generated %lld jobs (%lld pages) in %.1f s\n", static_cast<long long>(gData.jobs),
                static_cast<long long>(gData.pages), msSince(t0) / 1000.0);
    gChoices = EverythingTicked(gData);
    gChoices.pricingSelection = kSelection;
    // Done before the timed runs, on the freshly generated data.
    const bool planOk = checkPlan();

    FigureReporter reporter(printFigures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Only the plan decides the exit code; the ratio, the memory and the comparison of rows are
    // reported in the printed lines.
    return planOk ? 0 : 1;
}
