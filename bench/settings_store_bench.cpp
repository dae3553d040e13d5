// Reading the settings store: 16k values queried one by one, and the first query of a 40 MiB file. Each figure is
// printed with its limit. The limit is a multiple of reading the same file and splitting it into lines, measured
// in the same run: a store that reads its file once and finds values in a map stays within a small multiple of it.
#include "BenchSupport.h"

#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tv::bench;

const QString kKey = QStringLiteral("Software\\Tallyvane\\Settings");

QByteArray fileOf(int values, int valueBytes) {
    QByteArray data("[Software\\Tallyvane\\Settings]\n");
    const QByteArray filler(valueBytes, 'x');
    for (int i = 0; i < values; ++i)
        data += "V" + QByteArray::number(i) + "=sz:" + filler + "\n";
    return data;
}

// A machine folder holding the file, and the user folder beside it (empty).
struct Store {
    QTemporaryDir dir;
    QString machine, user, file;

    explicit Store(const QByteArray& data) {
        machine = dir.path() + QStringLiteral("/machine/");
        user = dir.path() + QStringLiteral("/user/");
        file = machine + QStringLiteral("registry.ini");
        QDir().mkpath(machine);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(file));
    }
};

// The least a reader does: read the file and split it into lines.
double baselineSeconds(const QString& path) {
    const auto t0 = Steady::now();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QList<QByteArray> lines = f.readAll().split('\n');
    benchmark::DoNotOptimize(lines.size());
    return secondsSince(t0);
}

void report(const char* what, double seconds, double limit) {
    std::printf("%s: %.3f s, limit %.3f s (%s)\n", what, seconds, limit, seconds <= limit ? "within" : "OVER");
}

void BM_SixteenThousandValues(benchmark::State& state) {
    constexpr int kValues = 16384;
    const Store s(fileOf(kValues, 20));
    for (auto _ : state) {
        const double base = baselineSeconds(s.file);
        const auto t0 = Steady::now();
        tv::FileSettingsStore store(s.machine, s.user);
        tv::RegValue v;
        for (int i = 0; i < kValues; ++i)
            if (store.queryValue(tv::RegRoot::LocalMachine, kKey, QStringLiteral("V%1").arg(i), v) != tv::REG_OK)
                state.SkipWithError("a value was not found");
        const double seconds = secondsSince(t0);
        state.SetIterationTime(seconds);
        // Each query costs a map lookup and a look at the file's identity; the file itself is read once.
        report("16384 values queried one by one", seconds, 0.25 + 50 * base);
    }
}
BENCHMARK(BM_SixteenThousandValues)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FortyMebibyteFile(benchmark::State& state) {
    const Store s(fileOf(40 * 1024, 1024 - 16)); // about 40 MiB
    for (auto _ : state) {
        const double base = baselineSeconds(s.file);
        const auto t0 = Steady::now();
        tv::FileSettingsStore store(s.machine, s.user);
        tv::RegValue v;
        for (int i = 0; i < 100; ++i)
            store.queryValue(tv::RegRoot::LocalMachine, kKey, QStringLiteral("V%1").arg(i * 400), v);
        const double seconds = secondsSince(t0);
        state.SetIterationTime(seconds);
        report("a 40 MiB file, 100 queries", seconds, 0.25 + 50 * base);
    }
}
BENCHMARK(BM_FortyMebibyteFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
