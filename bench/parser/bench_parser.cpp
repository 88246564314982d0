// Throughput of the "Блик" parser over a noisy line, fed in reads of at most 256 bytes as the
// main window does. Linked either with the real input log (a file appended to for every
// entry) or with a no-op log (NullInputLog.cpp), which leaves the parser's own cost.
#include "MeterStream.h"
#include "instrument/Beliznomer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#ifdef VZ_BENCH_REAL_LOG
#include "common/globals.h"
#endif

namespace {

void parseStream(benchmark::State& state, const QByteArray& stream)
{
    const int chunk = int(state.range(0));
    long long readings = 0;
    for (auto _ : state) {
        TBelBlik meter;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const int n = int(qMin<qsizetype>(chunk, stream.size() - at));
            readings += meter.ParseInput(stream.constData() + at, n);
        }
        benchmark::DoNotOptimize(meter.FLastResult);
#ifdef VZ_BENCH_REAL_LOG
        state.PauseTiming();
        QFile::remove(AppDir + QStringLiteral("input.log"));
        state.ResumeTiming();
#endif
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["readings"] = benchmark::Counter(double(readings), benchmark::Counter::kIsRate);
}

void BM_ParseInput(benchmark::State& state)
{
    static const QByteArray stream = makeMeterStream(64 * 1024);
#ifdef VZ_BENCH_REAL_LOG
    // A folder beside the build (on disk), not the system's temporary folder, which may be
    // held in memory. VZ_BENCH_LOG_DIR chooses another place.
    const QByteArray where = qgetenv("VZ_BENCH_LOG_DIR");
    QTemporaryDir dir(where.isEmpty() ? QStringLiteral("bench-log-XXXXXX")
                                      : QString::fromLocal8Bit(where) + QStringLiteral("/bench-log-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("cannot create the log folder");
        return;
    }
    AppDir = dir.path() + QLatin1Char('/');
#endif
    parseStream(state, stream);
}

} // namespace

BENCHMARK(BM_ParseInput)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
