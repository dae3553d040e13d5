#pragma once
// What the benchmarks share: timing, peak memory, fixtures made in a child process or copied afresh, the sqlite3
// C API side of each comparison, quiet platform doubles, and the reporter that prints each figure beside its
// limit after the runs. Header only: every .cpp of this folder is a benchmark program of its own. It needs no
// library above the core, so the database layer's benchmark can use it too.
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "platform/Db.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tv::bench {

// ---- timing -----------------------------------------------------------------------------------------------------

using Steady = std::chrono::steady_clock;

inline double msSince(Steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}
inline double secondsSince(Steady::time_point t0) {
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

// The best of the rounds counts: the machine's load only ever adds time.
inline void keepBest(double& best, double ms) {
    best = best > 0 ? std::min(best, ms) : ms;
}

// The middle of the rounds' figures, for ratios taken round by round; 0 when nothing ran.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of the rounds in order, as "1.21, 1.02, 1.10".
inline std::string listed(const std::vector<double>& v) {
    std::string s;
    char figure[32];
    for (double x : v) {
        std::snprintf(figure, sizeof figure, "%.2f", x);
        s += (s.empty() ? "" : ", ") + std::string(figure);
    }
    return s;
}

// ---- interleaved rounds -----------------------------------------------------------------------------------------

// Runs a and b once each, b first in odd rounds, so neither always gets the colder start.
template <class A, class B> void inTurn(int round, A&& a, B&& b) {
    if (round % 2 == 0) {
        a();
        b();
    } else {
        b();
        a();
    }
}

// Each side's time per round and the rounds' ratios of ours to its basis. The ratio is taken round by round and
// the median counts, so a burst of load on the machine moves one round, not the figure.
struct RoundTimes {
    std::vector<double> oursMs, basisMs, ratios;

    void add(double ours, double basis) {
        oursMs.push_back(ours);
        basisMs.push_back(basis);
        ratios.push_back(basis > 0 ? ours / basis : 0);
    }
    double ours() const { return median(oursMs); }
    double basis() const { return median(basisMs); }
    double ratio() const { return median(ratios); }
};

// One round of ours and its basis in turn (see inTurn). Each returns its time in ms; its setup is its own affair
// and stays out of that time.
template <class Ours, class Basis> void timeRound(RoundTimes& times, int round, Ours&& ours, Basis&& basis) {
    double o = 0, b = 0;
    inTurn(
        round, [&] { o = ours(); }, [&] { b = basis(); });
    times.add(o, b);
}

inline const char* verdict(bool ok) {
    return ok ? "OK" : "OVER";
}

// A job count from the environment (a smaller run for a quick look), or the benchmark's own.
inline int64_t jobsFromEnvironment(const char* variable, int64_t fallback) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable).toLongLong() : fallback;
}

// ---- memory -----------------------------------------------------------------------------------------------------

// Peak resident memory since the last reset, in MB (VmHWM).
inline double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts a new peak from the current resident size, so a run's own peak can be read afterwards.
inline bool resetPeakRss() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// The process's peak resident memory over its whole life, in MB; a fixture written by a child process is not in it.
inline double processPeakRssMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// ---- fixtures ---------------------------------------------------------------------------------------------------

// Runs work in a child process and waits for it, so the parent's memory figures are its own alone. work returns
// the child's exit code; anything but 0 ends the run with failure.
inline void runInChild(const std::function<int()>& work, const char* failure) {
    const pid_t child = fork();
    if (child == 0)
        _exit(work());
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s", failure);
}

// A fixture database written by a child process (see runInChild).
inline void writeInChild(void (*write)(const QString& path), const QString& path) {
    runInChild(
        [&] {
            write(path);
            return 0;
        },
        "could not generate the database");
}

// An empty database from the schema's template.
inline void writeTemplate(const QString& path) {
    const QString err = schema::WriteTemplate(path, false);
    if (!err.isEmpty())
        qFatal("%s", qPrintable(err));
}

// The console's main connection, shared with other users of the file as the service has it.
inline void openMainConnection(const QString& path) {
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->open(path, db::Mode::ShareDenyNone);
}

// A fresh working copy of a database, made before every timed run; no journal of the last one is left beside it.
inline void freshCopy(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// ---- the sqlite3 C API side ---------------------------------------------------------------------------------------

// What a hand-written connection sets up beside the opening flags.
enum RawSetup : unsigned {
    kLayerCache = 1,    // the page cache the db layer gives every connection
    kJournalDelete = 2, // the layer's journal mode
    kBusyWait = 4,      // waits 5 s for a lock, as the layer does
};

inline sqlite3* openRaw(const QString& path, int flags, unsigned setup) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (setup & kBusyWait)
        sqlite3_busy_timeout(db, 5000);
    if (setup & kJournalDelete)
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (setup & kLayerCache)
        sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    return db;
}

// Runs a statement; a failure is printed (prefixed by who) and the run goes on.
inline void execOrWarn(sqlite3* db, const char* sql, const char* who = "") {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s%s in %s\n", who, err, sql);
        sqlite3_free(err);
    }
}

// Runs a statement; a failure ends the run.
inline void execOrDie(sqlite3* db, const QString& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK)
        qFatal("%s in %s", msg, qPrintable(sql));
}

inline sqlite3_stmt* prepareOrDie(sqlite3* db, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s in %s", sqlite3_errmsg(db), qPrintable(sql));
    return st;
}

// Every value of every row a statement gives, read as a report's data tree reads it. No report can show its first
// page before that, so this read is the floor its time is measured against.
struct RowsRead {
    int64_t rows = 0;
    int64_t sum = 0; // folds the values in, so the reads cannot be left out
};
inline RowsRead readEveryValue(sqlite3_stmt* st) {
    RowsRead r;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                r.sum += sqlite3_column_int64(st, i);
                break;
            case SQLITE_FLOAT:
                r.sum += int64_t(sqlite3_column_double(st, i));
                break;
            case SQLITE_TEXT: {
                const unsigned char* t = sqlite3_column_text(st, i);
                r.sum += t[0] + sqlite3_column_bytes(st, i);
                break;
            }
            default:
                break;
            }
        }
        ++r.rows;
    }
    return r;
}

// ---- platform doubles ----------------------------------------------------------------------------------------------

// Any message box is printed and counted; a run that showed one has failed.
class CountingPrompts : public NoDialogPrompts {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        ++shown;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        return Answer::Ok;
    }
    int shown = 0;
};

// Any message box ends the run.
class FatalPrompts : public NoDialogPrompts {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        qFatal("unexpected message: %s", qPrintable(text));
        return Answer::Ok;
    }
};

// The operator gives the same answer to every question.
class AnsweringPrompts : public NoDialogPrompts {
public:
    explicit AnsweringPrompts(Answer answer) : answer_(answer) {}
    Answer message(const QString&, Buttons, Icon, const QString&) override { return answer_; }

private:
    Answer answer_;
};

class SilentLog : public EventLog {
public:
    void write(EventType, const QString&) override {}
};

// Nothing may fail here: an error the code under measure logs ends the run.
class FatalLog : public EventLog {
public:
    void write(EventType, const QString& text) override { qFatal("unexpected log entry: %s", qPrintable(text)); }
};

// Waits take no time, the log is dropped and any message box is counted; the prompts are returned for the count.
inline CountingPrompts* installQuietPlatform() {
    auto p = std::make_unique<Platform>();
    p->clock = std::make_unique<VirtualClock>();
    auto prompts = std::make_unique<CountingPrompts>();
    CountingPrompts* counted = prompts.get();
    p->prompts = std::move(prompts);
    p->eventLog = std::make_unique<SilentLog>();
    installPlatform(std::move(p));
    return counted;
}

// ---- running and reporting -------------------------------------------------------------------------------------

// Windows and painting without a display, unless the caller chose a platform.
inline void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Registers one run of each benchmark per round, the rounds in turn, so load on the machine falls on all alike;
// each benchmark keeps its best round. Names get "/round:N".
struct RoundBenchmark {
    std::string name;
    std::function<void(benchmark::State&)> run;
};
inline void registerRounds(const std::vector<RoundBenchmark>& benchmarks, bool manualTime, int rounds = 3) {
    for (int round = 1; round <= rounds; ++round)
        for (const RoundBenchmark& b : benchmarks) {
            benchmark::internal::Benchmark* r =
                benchmark::RegisterBenchmark((b.name + "/round:" + std::to_string(round)).c_str(), b.run)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            if (manualTime)
                r->UseManualTime();
        }
}

// The console's table, then the benchmark's own lines of figures and limits. A benchmark's time is found by its
// name as registered (without iterations or other arguments); a repeated one's median stands for it.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    enum class Time { Real, Processor };
    using Finish = std::function<void(const FigureReporter&)>;

    explicit FigureReporter(Finish finish, Time time = Time::Real) : finish_(std::move(finish)), time_(time) {}

    // 0 when it did not run.
    double time(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name == "median")
                times_[r.run_name.function_name] =
                    time_ == Time::Processor ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        finish_(*this);
    }

private:
    Finish finish_;
    Time time_;
    std::map<std::string, double> times_;
};

// The line of a figure held to a multiple of its sqlite3 C API twin; nothing when either did not run.
inline void printMultipleLine(const char* what, const char* ours, double oursMs, double directMs, double limit,
                              const char* tail = "") {
    if (oursMs <= 0 || directMs <= 0)
        return;
    std::printf("%s: %s %.2f ms, sqlite3 C API %.2f ms, limit %.2f ms (%gx), ratio %.2f %s%s\n", what, ours, oursMs,
                directMs, limit * directMs, limit, oursMs / directMs, verdict(oursMs <= limit * directMs), tail);
}

// Parses the benchmark flags, runs every registered benchmark through the reporter (the console's when none) and
// ends the library's run.
inline void runBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
}

} // namespace tv::bench
