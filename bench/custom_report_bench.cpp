// The multiple-printer report as the operator waits for it: Generate pressed to page 1 painted (gathering, pricing,
// numbering, the report's rows and every wait of the run, on the real clock), then the last page, over a generated
// site (the shared generator: 30 printers with four conditions each, 500 users in 20 groups and "<Special>
// Everyone", three years of jobs, every printer and group ticked), for one year and for the whole range.
// The floor, in the same run on the sqlite3 C API: one SELECT that returns the same priced rows in the report's
// order (same rows, pages and cost), driven from PrintJobs (by PJ_Date for the year, a plain scan for the whole
// range), each job's groups from a small temporary table of the selected members indexed by user, the price the
// first matching PrintCost row by POrder as a correlated subquery (0.05 when none), the three lookup texts by left
// joins; read to the end. Each stage's own time and its bare cost (the same statements by hand, and the console's fixed
// pauses) are printed beside it. Limit: page 1 within 2.0 times the floor or 1.25 times the bare costs' sum of the
// required steps, whichever is larger (page 1 cannot come in below the steps it must take, however their sum
// compares with the floor); the page-1 line names the limit it used. The limits hold from 1,000,000 jobs on; a
// smaller size shows its figures and the limit without a verdict. Also: the view from the numbering to page 1
// against its statements by hand (waits left out, limit 1.5); peak memory at 1 M and 10 M within 50 MB of the figure
// at 100,000 (whole range); the last page at 10 M at most 11 times the one at 1 M.
// CUSTOM_REPORT_BENCH_JOBS lists the sizes, comma-separated (default 100000,1000000; add 10000000 for the largest,
// measured in one round; CUSTOM_REPORT_BENCH_ROUNDS sets another number of rounds). Each size is measured in a
// child process of its own. CUSTOM_REPORT_BENCH_KEEP names a folder that keeps the generated databases for the next
// run. The figures of a loaded machine mislead: the processor times are printed beside them.
#include "ReportBenchSupport.h"

#include "core/ReusableCode.h"
#include "platform/Platform.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/engine/EveryoneGroup.h"
#include "reports/engine/drCustomDelf.h"
#include "reports/viewer/ReportViewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sqlite3.h>

namespace {

using namespace tv;
using namespace tv::bench;

constexpr double kFloorLimit = 2.0;
constexpr double kBareSumLimit = 1.25;
constexpr double kViewLimit = 1.5;
constexpr double kMemoryAllowanceMb = 50;
constexpr double kLastPageGrowthLimit = 11;
constexpr int64_t kLimitedFrom = 1000000; // the sizes of a large site
// The console's fixed pauses on the way to page 1: 1 s before the gathering, 0.01 s after its caption, 0.1 s
// before the pricing and before the numbering, and one round of the stable count (0.5 s).
constexpr double kPartsPausesMs = 1000 + 10 + 100 + 100 + 500;

// ---- the site ------------------------------------------------------------------------------------------------

JobGeneratorOptions site(int64_t jobs) {
    JobGeneratorOptions o = reportSite(20260201, jobs);
    o.printers = 30;
    o.firstDay = QDate(2023, 1, 1);
    o.days = int(o.firstDay.daysTo(QDate(2026, 1, 1)));
    return o;
}

struct Site {
    QStringList printers, groups;
    QDateTime first, last;
};

Site readSite(db::Connection& c) {
    Site s;
    for (db::Recordset rs = c.query(QStringLiteral("select distinct PrinterName from PrintCost order by 1")); !rs.eof();
         rs.moveNext())
        s.printers << rs.getText(0);
    for (const char* table : {"GlobalGroups", "CustomGroups"})
        for (db::Recordset rs = c.query(QStringLiteral("select GroupName from %1 order by rowid").arg(table));
             !rs.eof(); rs.moveNext())
            s.groups << rs.getText(0);
    db::Recordset rs = c.query(QStringLiteral("select (select min(PDateTimeStamp) from PrintJobs), (select "
                                              "max(PDateTimeStamp) from PrintJobs)"));
    s.first = rs.getDateTime(0);
    s.last = rs.getDateTime(1);
    return s;
}

struct Range {
    const char* name;
    ReportRange range;
    bool whole;
};

std::array<Range, 2> ranges(const Site& s) {
    return {Range{"one year",
                  ReportRangeFromDates(QDateTime(QDate(2024, 1, 1), QTime()), QDateTime(QDate(2024, 12, 31), QTime())),
                  false},
            Range{"whole range", ReportRangeFromDates(s.first, s.last), true}};
}

ReportRequest request(const Site& s, const ReportRange& range) {
    ReportRequest r;
    r.printers = s.printers;
    r.allPrinters = true;
    r.groups = s.groups;
    r.range = range;
    r.pricingSelection = 0;
    TickEveryColumnAndTotal(r);
    return r;
}

// What the report shows in all: its rows, their pages and their cost in ten-thousandths.
struct Totals {
    int64_t rows = 0, pages = 0, cost = 0;
    bool operator==(const Totals&) const = default;
};

// The processor time of this process so far, in ms: beside the times of a loaded machine, what the work itself took.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// ---- the waits of the run, on the real clock ---------------------------------------------------------------------

class TimedClock : public RealClock {
public:
    void pause(double seconds) override {
        timed([&] { RealClock::pause(seconds); });
    }
    void sleep(double seconds) override {
        timed([&] { RealClock::sleep(seconds); });
    }
    // The time waited between two moments.
    double waitedMs(Steady::time_point from, Steady::time_point to) const {
        double ms = 0;
        for (const auto& [a, b] : waits_)
            if (b > from && a < to)
                ms += std::chrono::duration<double, std::milli>(std::min(b, to) - std::max(a, from)).count();
        return ms;
    }
    void clear() { waits_.clear(); }

private:
    template <class F> void timed(F&& f) {
        const auto t0 = Steady::now();
        f();
        waits_.push_back({t0, Steady::now()});
    }
    std::vector<std::pair<Steady::time_point, Steady::time_point>> waits_;
};

// ---- the console -------------------------------------------------------------------------------------------------

enum Stage { Gathering, Pricing, Numbering, ReportRows, PageOne, kStages };
const char* const kStageNames[kStages] = {"gathering", "pricing", "numbering", "the report's rows", "page 1"};

struct Console {
    double page1Ms = 0, lastMs = 0, emptyMs = 0, rssMb = -1;
    double stageMs[kStages] = {}, waitMs[kStages] = {}, cpuMs[kStages] = {};
    int pages = 0;
    Totals totals;
};

// The first moment the engine's connection starts a statement that begins with a text.
struct StatementMark {
    const char* prefix;
    Steady::time_point at;
    bool seen = false;
    double cpu = 0;
    static int traced(unsigned, void* self, void* p, void*) {
        auto* m = static_cast<StatementMark*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
        if (!m->seen && sql && sqlite3_strnicmp(sql, m->prefix, int(std::strlen(m->prefix))) == 0) {
            m->seen = true;
            m->at = Steady::now();
            m->cpu = cpuMs();
        }
        return 0;
    }
};

Totals totalsOf(const ReportData& d) {
    Totals t;
    t.rows = d.rowCount();
    const ReportNode root = d.root();
    for (uint32_t i = 0; i < root.childCount(); ++i) {
        const ReportNode g = root.child(i);
        t.pages += g.value(QStringLiteral("SubGroupPages")).number;
        t.cost += g.value(QStringLiteral("SubGroupCost")).number;
    }
    return t;
}

bool console(const QString& database, const ReportRequest& rq, TimedClock& clock, CountingPrompts& prompts,
             Console& out) {
    const std::unique_ptr<db::Connection> c = JobGenerator::open(database);
    Steady::time_point marks[kStages + 1], closed;
    double cpu[kStages + 1] = {};
    bool pricing = false, constructing = false, shown = false;
    ReportUi ui;
    ui.setWaitingText = [&](const QString& text) {
        if (!pricing && text.contains(QLatin1String("Pricing Jobs"))) {
            pricing = true;
            marks[Pricing] = Steady::now();
            cpu[Pricing] = cpuMs();
        } else if (!constructing && text.contains(QLatin1String("Constructing Report"))) {
            constructing = true;
            marks[Numbering] = Steady::now();
            cpu[Numbering] = cpuMs();
        }
    };
    // The numbering ends where the count of TempCRTable2 is first waited on.
    StatementMark counted{"Select count(*) from [TempCRTable2]", {}, false, 0};
    sqlite3_trace_v2(c->handle(), SQLITE_TRACE_STMT, &StatementMark::traced, &counted);
    const ShowReportFunction saved = SetShowReportFunction([&](ReportViewer& v) {
        marks[PageOne] = Steady::now();
        cpu[PageOne] = cpuMs();
        paintPage(v.layout(), 1);
        marks[kStages] = Steady::now();
        cpu[kStages] = cpuMs();
        out.totals = totalsOf(v.layout().data());
        v.setPage(v.pageCount());
        paintPage(v.layout(), v.currentPage());
        out.lastMs = msSince(marks[Gathering]);
        out.pages = v.pageCount();
        shown = true;
        closed = Steady::now();
    });
    clock.clear();
    const bool reset = resetPeakRss();
    marks[Gathering] = Steady::now();
    cpu[Gathering] = cpuMs();
    RunCustomReport(*c, CustomReportView, rq, ui);
    const auto end = Steady::now();
    SetShowReportFunction(saved);
    sqlite3_trace_v2(c->handle(), 0, nullptr, nullptr);
    if (!shown || !pricing || !constructing || !counted.seen || prompts.shown) {
        std::fprintf(stderr, "shown %d, pricing %d, constructing %d, counted %d, messages %d\n", int(shown),
                     int(pricing), int(constructing), int(counted.seen), prompts.shown);
        return false;
    }
    marks[ReportRows] = counted.at;
    cpu[ReportRows] = counted.cpu;
    out.page1Ms = std::chrono::duration<double, std::milli>(marks[kStages] - marks[Gathering]).count();
    for (int s = 0; s < kStages; ++s) {
        out.stageMs[s] = std::chrono::duration<double, std::milli>(marks[s + 1] - marks[s]).count();
        out.waitMs[s] = clock.waitedMs(marks[s], marks[s + 1]);
        out.cpuMs[s] = cpu[s + 1] - cpu[s];
    }
    out.emptyMs = std::chrono::duration<double, std::milli>(end - closed).count();
    if (reset)
        out.rssMb = peakRssMb();
    return true;
}

// ---- the floor: one priced SELECT in the report's order ----------------------------------------------------------

void bindRange(sqlite3_stmt* st, const ReportRange& r, int first) {
    sqlite3_bind_text(st, first, db::dateTimeToText(r.start).toUtf8().constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, first + 1, db::dateTimeToText(r.end).toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

// The ticked printers and the selected members, in small temporary tables.
void selectionTables(sqlite3* db, const ReportRequest& rq) {
    execOrDie(db, QStringLiteral("DROP TABLE IF EXISTS temp.bench_printers"));
    execOrDie(db, QStringLiteral("DROP TABLE IF EXISTS temp.bench_members"));
    execOrDie(db, QStringLiteral("CREATE TEMP TABLE bench_printers (PrinterName TEXT COLLATE NOCASE PRIMARY KEY)"));
    execOrDie(db, QStringLiteral("CREATE TEMP TABLE bench_members (UserName TEXT COLLATE NOCASE, GroupName TEXT "
                                 "COLLATE NOCASE)"));
    execOrDie(db, QStringLiteral("CREATE INDEX temp.bench_members_user ON bench_members (UserName)"));
    sqlite3_stmt* printer = prepareOrDie(db, QStringLiteral("INSERT OR IGNORE INTO temp.bench_printers VALUES (?)"));
    for (const QString& p : rq.printers) {
        sqlite3_bind_text(printer, 1, p.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(printer);
        sqlite3_reset(printer);
    }
    sqlite3_finalize(printer);
    sqlite3_stmt* members = prepareOrDie(db, QStringLiteral("INSERT INTO temp.bench_members SELECT UserName, GroupName "
                                                            "FROM Relation WHERE GroupName = ?"));
    for (const QString& g : rq.groups) {
        sqlite3_bind_text(members, 1, g.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(members);
        sqlite3_reset(members);
    }
    sqlite3_finalize(members);
}

const char* const kPrice =
    "ifnull((SELECT pc.PricePerPage FROM PrintCost pc WHERE pc.PrinterName = j.PrinterUsed AND (pc.PColor = -9 OR "
    "pc.PColor = j.Color) AND (pc.PSize = -9 OR pc.PSize = j.PType) AND (pc.PTray = -9 OR pc.PTray = j.PSource) AND "
    "(pc.PResolution = 0 OR j.Res > pc.PResolution) ORDER BY pc.POrder LIMIT 1), 0.05)";

double floorSelect(const QString& database, const ReportRequest& rq, bool whole, Totals& totals) {
    sqlite3* db = openRaw(database, SQLITE_OPEN_READWRITE, kLayerCache);
    const auto t0 = Steady::now();
    selectionTables(db, rq);
    sqlite3_stmt* st = prepareOrDie(
        db,
        QStringLiteral("SELECT j.UID, j.PDateTimeStamp, j.PrintUser, j.PrinterUsed, j.PTimeStamp, j.DocName, "
                       "j.PagesPrinted, m.GroupName, %1 AS PricePerPage, j.Color, j.PType, j.PSource, j.Res, "
                       "ck.CDescription, ps.SDescription, pk.KDescription FROM PrintJobs j %2 JOIN "
                       "temp.bench_members m ON m.UserName = j.PrintUser LEFT JOIN ColorKinds ck ON j.Color = "
                       "ck.CorrValue LEFT JOIN PaperSources ps ON j.PSource = ps.CorrValue LEFT JOIN PaperKinds pk "
                       "ON j.PType = pk.CorrValue WHERE j.PDateTimeStamp >= ? AND j.PDateTimeStamp < ? AND "
                       "j.PrinterUsed IN temp.bench_printers ORDER BY m.GroupName, j.PrinterUsed, j.PrintUser, "
                       "j.PTimeStamp, j.rowid")
            .arg(QLatin1String(kPrice), whole ? QStringLiteral("NOT INDEXED") : QStringLiteral("INDEXED BY PJ_Date")));
    bindRange(st, rq.range, 1);
    // Every value read, as the report reads it; the sums checked against the report's.
    totals = {};
    const int n = sqlite3_column_count(st);
    int64_t fold = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                fold += sqlite3_column_int64(st, i);
                break;
            case SQLITE_TEXT:
                fold += sqlite3_column_bytes(st, i) + sqlite3_column_text(st, i)[0];
                break;
            default:
                break;
            }
        }
        const int64_t pages = sqlite3_column_int64(st, 6);
        ++totals.rows;
        totals.pages += pages;
        totals.cost += std::llround(sqlite3_column_double(st, 8) * 10000.0) * pages;
    }
    sqlite3_finalize(st);
    const double ms = msSince(t0);
    benchmark::DoNotOptimize(fold);
    sqlite3_close(db);
    return ms;
}

// ---- each step's bare cost: the same statements by hand ----------------------------------------------------------

struct Bare {
    double ms[kStages] = {}, cpu[kStages] = {};
    double sum() const {
        double s = kPartsPausesMs;
        for (double m : ms)
            s += m;
        return s;
    }
};

// The key range of a table by two look-ups of its integer key.
std::pair<int64_t, int64_t> keyRange(sqlite3* db, const char* table) {
    sqlite3_stmt* st = prepareOrDie(
        db, QStringLiteral("SELECT (SELECT min(UniqueID) FROM %1), (SELECT max(UniqueID) FROM %1)").arg(table));
    std::pair<int64_t, int64_t> r{0, -1};
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        r = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
    sqlite3_finalize(st);
    return r;
}

// The report's rows as the view makes them: each row's user block, time stamp, key and the summed columns, by key
// ranges into a temporary table, numbered in report order, one totals pass, the groups' first rows and page 1's.
double reportRowsByHand(sqlite3* report) {
    const ReportStreamQuery q = CustomReportStreamQuery();
    const auto t0 = Steady::now();
    execOrWarn(report, "PRAGMA temp_store = FILE");
    execOrWarn(report, "PRAGMA cache_size = -2048");
    const QString select = QStringLiteral("SELECT t2.UniqueID AS tvGroup, t1.PTimeStamp AS tvOrder0, t1.UniqueID AS "
                                          "tvKey, t1.PagesPrinted AS PagesPrinted, t1.PricePerPage AS PricePerPage "
                                          "FROM ") +
                           q.from;
    execOrDie(report, QStringLiteral("CREATE TEMP TABLE tvReportKeys AS ") + select + QStringLiteral(" WHERE 0"));
    const auto [low, high] = keyRange(report, "TempCRTable1");
    sqlite3_stmt* range = prepareOrDie(report, QStringLiteral("INSERT INTO temp.tvReportKeys ") + select +
                                                   QStringLiteral(" WHERE t1.UniqueID >= ? AND t1.UniqueID < ?"));
    for (int64_t from = low; from <= high; from += 50000) {
        sqlite3_bind_int64(range, 1, from);
        sqlite3_bind_int64(range, 2, from > high - 50000 ? high + 1 : from + 50000);
        sqlite3_step(range);
        sqlite3_reset(range);
    }
    sqlite3_finalize(range);
    execOrDie(report, QStringLiteral("CREATE TEMP TABLE tvReportRows (tvRow INTEGER PRIMARY KEY, tvGroup, tvKey, "
                                     "PagesPrinted, PricePerPage)"));
    execOrDie(report, QStringLiteral("INSERT INTO temp.tvReportRows (tvGroup, tvKey, PagesPrinted, PricePerPage) "
                                     "SELECT tvGroup, tvKey, PagesPrinted, PricePerPage FROM temp.tvReportKeys ORDER "
                                     "BY tvGroup, tvOrder0, tvKey"));
    execOrDie(report, QStringLiteral("DROP TABLE temp.tvReportKeys"));
    std::vector<uint32_t> firsts;
    std::vector<int64_t> pages, cost;
    {
        sqlite3_stmt* st = prepareOrDie(report, QStringLiteral("SELECT tvGroup, PagesPrinted, PricePerPage FROM "
                                                               "temp.tvReportRows ORDER BY tvRow"));
        int64_t row = 0, last = -1;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int64_t g = sqlite3_column_int64(st, 0);
            if (firsts.empty() || g != last) {
                firsts.push_back(uint32_t(row));
                pages.push_back(0);
                cost.push_back(0);
                last = g;
            }
            if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                const int64_t p = sqlite3_column_int64(st, 1);
                pages.back() += p;
                cost.back() += std::llround(sqlite3_column_double(st, 2) * 10000.0) * p;
            }
            ++row;
        }
        sqlite3_finalize(st);
    }
    const QString rows = QStringLiteral("SELECT ") + q.columns +
                         QStringLiteral(" FROM temp.tvReportRows tvR CROSS JOIN ") + q.from +
                         QStringLiteral(" WHERE t1.UniqueID = tvR.tvKey AND t2.UniqueID = tvR.tvGroup AND ");
    int64_t sum = 0;
    for (size_t i = 0; i < firsts.size(); i += 500) {
        QStringList numbers;
        for (size_t j = i; j < std::min(firsts.size(), i + 500); ++j)
            numbers << QString::number(qint64(firsts[j]) + 1);
        sqlite3_stmt* st =
            prepareOrDie(report, rows + QStringLiteral("tvR.tvRow IN (") + numbers.join(QLatin1Char(',')) +
                                     QStringLiteral(") ORDER BY tvR.tvRow"));
        sum += readEveryValue(st).sum;
        sqlite3_finalize(st);
    }
    sqlite3_stmt* page =
        prepareOrDie(report, rows + QStringLiteral("tvR.tvRow >= 1 AND tvR.tvRow < 513 ORDER BY tvR.tvRow"));
    sum += readEveryValue(page).sum;
    sqlite3_finalize(page);
    const double ms = msSince(t0);
    for (size_t g = 0; g < pages.size(); ++g)
        sum += pages[g] + cost[g];
    benchmark::DoNotOptimize(sum);
    execOrDie(report, QStringLiteral("DROP TABLE temp.tvReportRows"));
    return ms;
}

// The pricing of every gathered row in one UPDATE: the first matching condition's price, the time of day, and the
// additional information of the choice "All" (as the gathered text where it cannot be made).
const char* const kPricingUpdate =
    "UPDATE TempCRTable1 AS j SET PricePerPage = ifnull((SELECT pc.PricePerPage FROM PrintCost pc WHERE "
    "pc.PrinterName = j.PrinterUsed AND (pc.PColor = -9 OR pc.PColor = j.Color) AND (pc.PSize = -9 OR pc.PSize = "
    "j.PType) AND (pc.PTray = -9 OR pc.PTray = j.PSource) AND (pc.PResolution = 0 OR j.Res > pc.PResolution) ORDER "
    "BY pc.POrder LIMIT 1), j.PricePerPage), ATime = '1899-12-30 ' || substr(j.PDateTimeStamp, 12, 8), OtherInfo = "
    "ifnull(CASE WHEN (SELECT pc.ClrsAvail FROM PrintCost pc WHERE pc.PrinterName = j.PrinterUsed ORDER BY pc.POrder "
    "LIMIT 1) = 2 THEN 'B&W-' ELSE substr(j.CDescription, 1, 3) || '-' END || substr(j.KDescription, 1, 3) || '-' || "
    "substr(j.SDescription, 1, 3) || '-' || CAST(sqrt(j.Res) AS INTEGER), j.OtherInfo)";

Bare bareCosts(const QString& database, const ReportRequest& rq, Totals& totals) {
    Bare b;
    sqlite3* db = openRaw(database, SQLITE_OPEN_READWRITE, kLayerCache | kJournalDelete);
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable2"));
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable1"));
    {
        // One INSERT of each printer's jobs over the whole range, as the gathering's statement has it.
        const auto t0 = Steady::now();
        const double c0 = cpuMs();
        execOrDie(db, QStringLiteral("DROP TABLE IF EXISTS temp.tv_report_members"));
        execOrDie(db, QStringLiteral("CREATE TEMP TABLE tv_report_members (UserName TEXT COLLATE NOCASE, GroupName "
                                     "TEXT COLLATE NOCASE, Seq INTEGER)"));
        execOrDie(db, QStringLiteral("CREATE INDEX temp.tv_report_members_user ON tv_report_members (UserName, Seq)"));
        sqlite3_stmt* members = prepareOrDie(db, QStringLiteral("INSERT INTO temp.tv_report_members SELECT UserName, "
                                                                "GroupName, ? FROM Relation WHERE GroupName = ?"));
        int seq = 0;
        for (const QString& g : rq.groups) {
            sqlite3_bind_int(members, 1, ++seq);
            sqlite3_bind_text(members, 2, g.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(members);
            sqlite3_reset(members);
        }
        sqlite3_finalize(members);
        sqlite3_stmt* gather = prepareOrDie(db, CustomReportChunkStatement());
        for (const QString& p : rq.printers) {
            bindRange(gather, {rq.range.end, rq.range.start}, 1);
            sqlite3_bind_text(gather, 3, p.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(gather) != SQLITE_DONE)
                qFatal("gathering by hand: %s", sqlite3_errmsg(db));
            sqlite3_reset(gather);
        }
        sqlite3_finalize(gather);
        b.ms[Gathering] = msSince(t0);
        b.cpu[Gathering] = cpuMs() - c0;
    }
    {
        const auto t0 = Steady::now();
        const double c0 = cpuMs();
        execOrDie(db, QString::fromLatin1(kPricingUpdate));
        b.ms[Pricing] = msSince(t0);
        b.cpu[Pricing] = cpuMs() - c0;
    }
    {
        const auto t0 = Steady::now();
        const double c0 = cpuMs();
        execOrDie(db, CustomReportNumberingStatement());
        b.ms[Numbering] = msSince(t0);
        b.cpu[Numbering] = cpuMs() - c0;
    }
    {
        sqlite3_stmt* st = prepareOrDie(
            db, QStringLiteral("SELECT count(*), sum(PagesPrinted), sum(CAST(round(PricePerPage * 10000) AS "
                               "INTEGER) * PagesPrinted) FROM TempCRTable1"));
        sqlite3_step(st);
        totals = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
        sqlite3_finalize(st);
    }
    sqlite3* report = openRaw(database, SQLITE_OPEN_READWRITE, kLayerCache | kJournalDelete);
    const double c0 = cpuMs();
    b.ms[ReportRows] = reportRowsByHand(report);
    b.cpu[ReportRows] = cpuMs() - c0;
    sqlite3_close(report);
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable2"));
    execOrDie(db, QStringLiteral("DELETE FROM TempCRTable1"));
    sqlite3_close(db);
    return b;
}

// ---- one size, measured in its own process -----------------------------------------------------------------------

struct Figures {
    Console console;
    Bare bare;
    double floorMs = 0;
    bool same = true;
};

void keepBest(Figures& best, const Figures& f) {
    if (best.console.page1Ms <= 0 || f.console.page1Ms < best.console.page1Ms)
        best.console = f.console;
    if (best.floorMs <= 0 || f.floorMs < best.floorMs)
        best.floorMs = f.floorMs;
    for (int s = 0; s < kStages; ++s)
        if (best.bare.ms[s] <= 0 || f.bare.ms[s] < best.bare.ms[s]) {
            best.bare.ms[s] = f.bare.ms[s];
            best.bare.cpu[s] = f.bare.cpu[s];
        }
    best.same = best.same && f.same;
}

int measure(int argc, char** argv, const QString& database, int64_t jobs, const QString& out) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    CountingPrompts* prompts = installQuietPlatform();
    auto clock = std::make_unique<TimedClock>();
    TimedClock& timed = *clock;
    platform().clock = std::move(clock);
    platform().eventLog = std::make_unique<FatalLog>(); // an error of the run ends it, named
    CustomReportOutput.view = ShowCustomDataReport;
    DefaultPrinterPageSize = [] { return std::optional<QPageSize>(); }; // no machine printer counts
    Site s;
    {
        const std::unique_ptr<db::Connection> c = JobGenerator::open(database);
        s = readSite(*c);
    }
    const int rounds =
        int(jobsFromEnvironment("CUSTOM_REPORT_BENCH_ROUNDS", jobs >= 5000000 ? 1 : 3)); // fewer for a quick look
    std::map<int, Figures> best;
    for (int round = 1; round <= rounds; ++round) {
        int index = 0;
        for (const Range& r : ranges(s)) {
            const ReportRequest rq = request(s, r.range);
            Figures f;
            Totals floorTotals, bareTotals;
            f.floorMs = floorSelect(database, rq, r.whole, floorTotals);
            if (!console(database, rq, timed, *prompts, f.console)) {
                std::fprintf(stderr, "the report was not shown, or a message was\n");
                return 1;
            }
            f.bare = bareCosts(database, rq, bareTotals);
            f.same = floorTotals == f.console.totals && bareTotals == f.console.totals;
            if (!f.same)
                std::fprintf(stderr,
                             "%s: the rows differ: floor %lld rows, %lld pages, cost %lld; report %lld, %lld, %lld; "
                             "by hand %lld, %lld, %lld\n",
                             r.name, static_cast<long long>(floorTotals.rows),
                             static_cast<long long>(floorTotals.pages), static_cast<long long>(floorTotals.cost),
                             static_cast<long long>(f.console.totals.rows),
                             static_cast<long long>(f.console.totals.pages),
                             static_cast<long long>(f.console.totals.cost), static_cast<long long>(bareTotals.rows),
                             static_cast<long long>(bareTotals.pages), static_cast<long long>(bareTotals.cost));
            std::printf("  %lld jobs, %s, round %d: page 1 %.0f ms (floor %.0f ms), last page %.0f ms, emptied after "
                        "the window %.0f ms, peak %.0f MB\n",
                        static_cast<long long>(jobs), r.name, round, f.console.page1Ms, f.floorMs, f.console.lastMs,
                        f.console.emptyMs, f.console.rssMb);
            std::fflush(stdout);
            keepBest(best[index++], f);
        }
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (const auto& [index, f] : best) {
        const Console& c = f.console;
        QStringList v{QString::number(index),         QString::number(c.page1Ms), QString::number(c.lastMs),
                      QString::number(c.emptyMs),     QString::number(c.rssMb),   QString::number(c.pages),
                      QString::number(c.totals.rows), QString::number(f.floorMs), QString::number(f.same ? 1 : 0)};
        for (int st = 0; st < kStages; ++st)
            v << QString::number(c.stageMs[st]) << QString::number(c.waitMs[st]) << QString::number(f.bare.ms[st])
              << QString::number(c.cpuMs[st]) << QString::number(f.bare.cpu[st]);
        file.write(v.join(QLatin1Char(' ')).toUtf8() + '\n');
    }
    return 0;
}

std::map<int, Figures> readFigures(const QString& path) {
    std::map<int, Figures> all;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return all;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> v = line.split(' ');
        if (v.size() < 9 + 5 * kStages)
            continue;
        Figures& f = all[v[0].toInt()];
        f.console.page1Ms = v[1].toDouble();
        f.console.lastMs = v[2].toDouble();
        f.console.emptyMs = v[3].toDouble();
        f.console.rssMb = v[4].toDouble();
        f.console.pages = v[5].toInt();
        f.console.totals.rows = v[6].toLongLong();
        f.floorMs = v[7].toDouble();
        f.same = v[8].toInt() == 1;
        for (int s = 0; s < kStages; ++s) {
            f.console.stageMs[s] = v[9 + 5 * s].toDouble();
            f.console.waitMs[s] = v[10 + 5 * s].toDouble();
            f.bare.ms[s] = v[11 + 5 * s].toDouble();
            f.console.cpuMs[s] = v[12 + 5 * s].toDouble();
            f.bare.cpu[s] = v[13 + 5 * s].toDouble();
        }
    }
    return all;
}

// The database of a size: generated once, with the "<Special> Everyone" members rebuilt as a first report would.
void generate(int argc, char** argv, const QString& path, int64_t jobs) {
    const auto g0 = Steady::now();
    runInChild(
        [&] {
            QCoreApplication app(argc, argv);
            installQuietPlatform();
            JobGenerator::createDatabase(path);
            const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
            JobGenerator(site(jobs)).fill(*c);
            RebuildEveryoneGroup(*c);
            return 0;
        },
        "could not generate the database");
    std::printf("generated %lld jobs in %.1f s\n", static_cast<long long>(jobs), secondsSince(g0));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    const QString list = qEnvironmentVariable("CUSTOM_REPORT_BENCH_JOBS", QStringLiteral("100000,1000000"));
    for (const QString& s : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (s.trimmed().toLongLong() > 0)
            sizes.push_back(s.trimmed().toLongLong());
    QTemporaryDir dir;
    // A folder to keep the databases in and take them from on the next run (the largest takes long to make).
    const QString keep = qEnvironmentVariable("CUSTOM_REPORT_BENCH_KEEP");
    std::map<int64_t, std::map<int, Figures>> figures;
    for (const int64_t jobs : sizes) {
        const QString database =
            (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/custom-report-site-%1.mdb").arg(jobs);
        std::fflush(stdout); // a child must not print what is waiting here again
        if (keep.isEmpty() || !QFile::exists(database))
            generate(argc, argv, database, jobs);
        const QString out = dir.path() + QStringLiteral("/figures-%1").arg(jobs);
        std::fflush(stdout);
        runInChild([&] { return measure(argc, argv, database, jobs, out); }, "the measurement failed");
        figures[jobs] = readFigures(out);
        if (keep.isEmpty())
            QFile::remove(database);
    }

    bool same = true;
    for (const auto& [jobs, byRange] : figures)
        for (const auto& [index, f] : byRange) {
            const char* name = index == 0 ? "one year" : "whole range";
            const Console& c = f.console;
            same = same && f.same;
            std::printf("\n%lld jobs, %s: %lld report rows, %d pages%s\n", static_cast<long long>(jobs), name,
                        static_cast<long long>(c.totals.rows), c.pages,
                        f.same ? "; the floor's rows, pages and cost are the report's" : "; ROWS DIFFER");
            std::printf("  %-20s %12s %12s %12s %14s %12s %12s\n", "stage", "console ms", "of it waits", "bare ms",
                        "console/bare", "console cpu", "bare cpu");
            double consoleWaits = 0;
            for (int s = 0; s < kStages; ++s) {
                consoleWaits += c.waitMs[s];
                const double bare = s == PageOne ? 0 : f.bare.ms[s];
                std::printf("  %-20s %12.0f %12.0f %12.0f %14s %12.0f %12.0f\n", kStageNames[s], c.stageMs[s],
                            c.waitMs[s], bare,
                            bare > 0 ? qPrintable(QString::number((c.stageMs[s] - c.waitMs[s]) / bare, 'f', 2)) : "",
                            c.cpuMs[s], s == PageOne ? 0 : f.bare.cpu[s]);
            }
            std::printf("  %-20s %12.0f %12.0f %12.0f\n", "the fixed pauses", consoleWaits, consoleWaits,
                        kPartsPausesMs);
            std::printf("  %-20s %12.0f %12s %12.0f   (floor %.0f ms; last page %.0f ms; emptied after the window "
                        "%.0f ms)\n",
                        "to page 1", c.page1Ms, "", f.bare.sum(), f.floorMs, c.lastMs, c.emptyMs);
            // Page 1's limit: 2.0 times the floor, or 1.25 times the required steps' bare sum where that is larger.
            const double floorLimitMs = kFloorLimit * f.floorMs;
            const double bareLimitMs = kBareSumLimit * f.bare.sum();
            const double limitMs = std::max(floorLimitMs, bareLimitMs);
            const double ratio = f.floorMs > 0 ? c.page1Ms / f.floorMs : 0;
            const QString limitNamed =
                bareLimitMs > floorLimitMs
                    ? QStringLiteral("%1 times the required steps' bare sum of %2 ms, itself %3 times the floor")
                          .arg(kBareSumLimit, 0, 'f', 2)
                          .arg(f.bare.sum(), 0, 'f', 0)
                          .arg(f.floorMs > 0 ? f.bare.sum() / f.floorMs : 0, 0, 'f', 2)
                    : QStringLiteral("%1 times the floor").arg(kFloorLimit, 0, 'f', 2);
            // A small site's run is mostly the fixed pauses and set-up: its figures are shown, not held to limits.
            const QString outcome = jobs < kLimitedFrom
                                        ? QStringLiteral("(held to limits from %1 jobs on)").arg(kLimitedFrom)
                                        : QString::fromLatin1(verdict(f.floorMs > 0 && c.page1Ms <= limitMs));
            std::printf("%lld jobs, %s: page 1 against one priced SELECT: ratio %.2f (limit %.2f: %s) %s\n",
                        static_cast<long long>(jobs), name, ratio, f.floorMs > 0 ? limitMs / f.floorMs : 0,
                        qPrintable(limitNamed), qPrintable(outcome));
            if (jobs < kLimitedFrom)
                continue;
            // The view alone, from the numbering on, without its waits.
            double view = 0, viewBare = 0;
            for (int s = Numbering; s < kStages; ++s) {
                view += c.stageMs[s] - c.waitMs[s];
                viewBare += f.bare.ms[s];
            }
            const double v = viewBare > 0 ? view / viewBare : 0;
            std::printf("%lld jobs, %s: the view from the numbering to page 1 against its statements by hand: ratio "
                        "%.2f (limit %.2f) %s\n",
                        static_cast<long long>(jobs), name, v, kViewLimit, verdict(v > 0 && v <= kViewLimit));
        }
    std::printf("\n");
    const auto whole = [&](int64_t jobs) -> const Figures& { return figures.at(jobs).at(1); };
    if (figures.count(100000)) {
        const double base = whole(100000).console.rssMb;
        for (const int64_t jobs : {int64_t(1000000), int64_t(10000000)})
            if (figures.count(jobs)) {
                const double grow = whole(jobs).console.rssMb - base;
                const double r = grow / kMemoryAllowanceMb;
                std::printf("%lld jobs: peak memory %.0f MB, %.0f MB above 100000 jobs' %.0f MB: ratio %.2f of the "
                            "%.0f MB allowance (limit 1.00) %s\n",
                            static_cast<long long>(jobs), whole(jobs).console.rssMb, grow, base, r, kMemoryAllowanceMb,
                            verdict(r <= 1.0));
            }
    }
    if (figures.count(1000000) && figures.count(10000000)) {
        const double r = whole(10000000).console.lastMs / whole(1000000).console.lastMs;
        std::printf("the last page at 10000000 jobs against 1000000: ratio %.2f (limit %.2f) %s\n", r,
                    kLastPageGrowthLimit, verdict(r <= kLastPageGrowthLimit));
    }
    return same ? 0 : 1;
}
