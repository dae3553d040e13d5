// The monitoring service recording 100,000 finished jobs from a recorded Get-Jobs answer into PrintJobs (the
// answer's pages of 500 jobs read, each job coded, checked against what is stored and written in batches bounded by
// the time they hold the write lock), against the same rows inserted by hand-written sqlite3 C API code in one
// transaction: limit 2.0. And the longest time one of the service's batches holds the write lock, printed against one
// 1,000-row insert by the C API: limit 250 ms, a quarter of the second the console may keep the service waiting, so
// a report or a deletion never waits long for the service either. Rounds in turn, the order swapped each round; medians
// count. TV_BENCH_BATCH and TV_BENCH_HOLD_MS try other bounds.
#include "BenchSupport.h"

#include "JobRecorder.h"
#include "platform/CupsJobs.h"
#include "platform/Db.h"
#include "support/IppBytes.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cups/cups.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using namespace tv::bench;

constexpr int kJobs = 100000;
constexpr int kPrinters = 40;
constexpr int kBatch = 1000;
constexpr int64_t kFirst = 1767225600; // 2026-01-01 UTC

constexpr int kPage = 500; // the most jobs a CUPS scheduler sends in one answer
constexpr int kRounds = 7; // a round takes some six seconds; three of seven may meet a busy spell

// What a scheduler answers, page by page, for kJobs finished jobs asked by name, as bytes.
std::vector<QByteArray> recordedAnswer() {
    std::vector<QByteArray> pages;
    ipp_t* r = nullptr;
    auto startPage = [&] {
        r = ippNew();
        ippSetVersion(r, 2, 0);
        ippSetStatusCode(r, IPP_STATUS_OK);
        ippSetRequestId(r, 1);
        ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
        ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
    };
    auto endPage = [&] { pages.push_back(tv::TakeIppBytes(r)); };
    static const char* const modes[] = {"monochrome", "color", "auto"};
    static const char* const media[] = {"iso_a4_210x297mm", "na_letter_8.5x11in", "iso_a3_297x420mm"};
    static const char* const sources[] = {"tray-1", "tray-2", "auto", "manual"};
    // Newest first, as the scheduler lists them.
    for (int i = kJobs - 1; i >= 0; --i) {
        if ((kJobs - 1 - i) % kPage == 0)
            startPage();
        ippAddSeparator(r);
        char text[128];
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", i + 1);
        std::snprintf(text, sizeof text, "urn:uuid:%08x-6c5a-3a7f-5d3a-98c71efee4c5", unsigned(i) * 2654435761u);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, text);
        std::snprintf(text, sizeof text, "Quarterly report %d.pdf", i);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, text);
        std::snprintf(text, sizeof text, "user%d", i % 500);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, text);
        std::snprintf(text, sizeof text, "ipp://localhost/printers/printer%d", i % kPrinters);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, text);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
        const int64_t at = kFirst + int64_t(i) * 20;
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-creation", int(at - 5));
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-processing", int(at - 3));
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", int(at));
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", i % 10 == 0 ? 0 : i % 12 + 1);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-media-sheets-completed", i % 12 + 1);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", 40 + i % 300);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 1 + i % 2);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "sides", nullptr, "one-sided");
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "number-up", 1);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-color-mode", nullptr, modes[i % 3]);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media[i % 3]);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media-source", nullptr, sources[i % 4]);
        ippAddResolution(r, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, 600, 600);
        if ((kJobs - 1 - i) % kPage == kPage - 1 || i == 0)
            endPage();
    }
    return pages;
}

QString freshDatabase(QTemporaryDir& dir) {
    const QString path = dir.path() + QStringLiteral("/plog.mdb");
    QFile::remove(path);
    writeTemplate(path);
    sqlite3* db = openRaw(path, SQLITE_OPEN_READWRITE, kJournalDelete);
    execOrWarn(db, "BEGIN");
    for (int p = 0; p < kPrinters; ++p)
        execOrWarn(db, QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, "
                                      "PTray, PResolution, ClrsAvail, POrder) VALUES ('printer%1', 0.05, -1, -9, -9, "
                                      "-9, 0, 0, 1)")
                           .arg(p)
                           .toUtf8()
                           .constData());
    execOrWarn(db, "INSERT INTO BPPA (PrinterName, BytesPerPage) SELECT PrinterName, 65748 FROM PrintCost");
    execOrWarn(db, "COMMIT");
    sqlite3_close(db);
    return path;
}

struct Recorded {
    double ms = 0;
    double readMs = 0; // of which reading the answer
    double longestHoldMs = 0;
    int batches = 0;
    int written = 0;
};

// The service's way: the answer read, then recorded from no mark in batches.
Recorded RecordFromAnswer(QTemporaryDir& dir, const std::vector<QByteArray>& answer) {
    const QString path = freshDatabase(dir);
    Recorded out;
    const auto start = Steady::now();
    tv::db::Connection c;
    c.open(path, tv::db::Mode::ShareDenyNone);
    const auto reading = Steady::now();
    std::vector<tv::CupsJob> jobs;
    if (!tv::ParseCupsJobsAnswer(answer, jobs))
        return out;
    out.readMs = msSince(reading);
    tv::monitor::JobRecorder recorder(c);
    recorder.loadPrinters(QStringLiteral("PRINTSRV"));
    // A batch holds the lock from its start (right after the previous commit) to its commit.
    auto batchStart = Steady::now();
    const auto committed = [&](int64_t) {
        out.longestHoldMs = std::max(out.longestHoldMs, msSince(batchStart));
        ++out.batches;
        batchStart = Steady::now();
    };
    // TV_BENCH_BATCH=n: batches of n jobs, TV_BENCH_HOLD_MS=n: batches bounded at n ms, for comparison; by default
    // the service's own bounds.
    const int fixed = qEnvironmentVariableIntValue("TV_BENCH_BATCH");
    tv::monitor::BatchLimits limits;
    if (qEnvironmentVariableIntValue("TV_BENCH_HOLD_MS") > 0)
        limits.holdMs = qEnvironmentVariableIntValue("TV_BENCH_HOLD_MS");
    const auto pass = fixed > 0 ? recorder.record(jobs, 0, false, committed, fixed)
                                : recorder.record(jobs, 0, false, committed, limits);
    out.ms = msSince(start);
    out.written = pass.written;
    return out;
}

// The rows the service writes, taken from its own run, for the C API side to insert as they are.
struct Row {
    QByteArray uid, when, user, printer, doc;
    int64_t stamp, pages, color, type, source, res;
};

std::vector<Row> rowsOf(const QString& path) {
    std::vector<Row> rows;
    sqlite3* db = openRaw(path, SQLITE_OPEN_READONLY, 0);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT UID, PDateTimeStamp, PrintUser, PrinterUsed, DocName, PTimeStamp, PagesPrinted, "
                       "Color, PType, PSource, Res FROM PrintJobs ORDER BY rowid",
                       -1, &st, nullptr);
    auto text = [&](int i) { return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({text(0), text(1), text(2), text(3), text(4), sqlite3_column_int64(st, 5),
                        sqlite3_column_int64(st, 6), sqlite3_column_int64(st, 7), sqlite3_column_int64(st, 8),
                        sqlite3_column_int64(st, 9), sqlite3_column_int64(st, 10)});
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Inserts rows [from, to) in one transaction; returns the milliseconds taken.
double DirectInsert(const QString& path, const std::vector<Row>& rows, size_t from, size_t to) {
    const auto start = Steady::now();
    sqlite3* db = openRaw(path, SQLITE_OPEN_READWRITE, kJournalDelete | kLayerCache | kBusyWait);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                       "PagesPrinted, Color, PType, PSource, Res) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (size_t i = from; i < to; ++i) {
        const Row& r = rows[i];
        sqlite3_bind_text(st, 1, r.uid.constData(), int(r.uid.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.when.constData(), int(r.when.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.user.constData(), int(r.user.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, r.printer.constData(), int(r.printer.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 5, r.stamp);
        sqlite3_bind_text(st, 6, r.doc.constData(), int(r.doc.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 7, r.pages);
        sqlite3_bind_int64(st, 8, r.color);
        sqlite3_bind_int64(st, 9, r.type);
        sqlite3_bind_int64(st, 10, r.source);
        sqlite3_bind_int64(st, 11, r.res);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return msSince(start);
}

void InterleavedRounds(benchmark::State& state) {
    const int rounds = int(state.range(0));
    QTemporaryDir dir;
    const std::vector<QByteArray> answer = recordedAnswer();
    // The rows, once, from a run of the service's own.
    const Recorded first = RecordFromAnswer(dir, answer);
    if (first.written != kJobs) {
        state.SkipWithError("the recording wrote the wrong number of rows");
        return;
    }
    const std::vector<Row> rows = rowsOf(dir.path() + QStringLiteral("/plog.mdb"));
    RoundTimes recording;
    std::vector<double> readMs, holdMs, batchMs, holdRatios, batchCounts;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            Recorded rec;
            timeRound(
                recording, r,
                [&] {
                    rec = RecordFromAnswer(dir, answer);
                    if (rec.written != kJobs)
                        state.SkipWithError("row count");
                    return rec.ms;
                },
                [&] {
                    const QString path = freshDatabase(dir);
                    return DirectInsert(path, rows, 0, rows.size());
                });
            readMs.push_back(rec.readMs);
            // One 1,000-row insert into a table that already holds the other jobs, as a batch of the service meets it.
            const QString path = freshDatabase(dir);
            DirectInsert(path, rows, 0, rows.size() - kBatch);
            const double batch = DirectInsert(path, rows, rows.size() - kBatch, rows.size());
            holdMs.push_back(rec.longestHoldMs);
            batchCounts.push_back(rec.batches);
            batchMs.push_back(batch);
            holdRatios.push_back(rec.longestHoldMs / batch);
        }
    }
    state.counters["record_ms"] = recording.ours();
    state.counters["direct_ms"] = recording.basis();
    state.counters["ratio"] = recording.ratio();
    state.counters["hold_ratio"] = median(holdRatios);
    std::printf("recording %d jobs from a recorded answer: median %.0f ms (of which reading the answer %.0f ms); the "
                "same rows by the sqlite3 C API in one transaction (limit basis): median %.0f ms; ratios per round "
                "%s; median ratio %.2f (limit 2.00) %s\n",
                kJobs, recording.ours(), median(readMs), recording.basis(), listed(recording.ratios).c_str(),
                recording.ratio(), verdict(recording.ratio() <= 2.0));
    std::printf("longest write-lock hold of a batch (of %.0f batches): median %.1f ms; one %d-row insert by the C API "
                "(basis): median %.1f ms; median ratio %.2f; limit 250 ms %s\n",
                median(batchCounts), median(holdMs), kBatch, median(batchMs), median(holdRatios),
                verdict(median(holdMs) <= 250.0));
}

BENCHMARK(InterleavedRounds)->Arg(kRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runBenchmarks(argc, argv);
    return 0;
}
