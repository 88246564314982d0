// Throughput of the "Блик" parser over a noisy line, fed in reads of at most 256 bytes as the
// main window does: with the workstation's input log (a file appended to for every entry), and
// with a log that keeps nothing, which leaves the parser's own cost.
#include "MeterStream.h"
#include "NullInputLog.h"
#include "common/InputLog.h"
#include "instrument/Beliznomer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QByteArray& meterStream()
{
    static const QByteArray stream = makeMeterStream(64 * 1024);
    return stream;
}

// `afterRound` runs outside the timing after each pass over the stream.
template <typename AfterRound>
void parseStream(benchmark::State& state, InputLogSink& log, AfterRound afterRound)
{
    const QByteArray& stream = meterStream();
    const int chunk = int(state.range(0));
    long long readings = 0;
    for (auto _ : state) {
        TBelBlik meter;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            const int n = int(qMin<qsizetype>(chunk, stream.size() - at));
            readings += meter.ParseInput(stream.constData() + at, n, log);
        }
        benchmark::DoNotOptimize(meter.FLastResult);
        state.PauseTiming();
        afterRound();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["readings"] = benchmark::Counter(double(readings), benchmark::Counter::kIsRate);
}

void BM_ParseInput_FileLog(benchmark::State& state)
{
    // A folder beside the build (on disk), not the system's temporary folder, which may be
    // held in memory. VZ_BENCH_LOG_DIR chooses another place.
    const QByteArray where = qgetenv("VZ_BENCH_LOG_DIR");
    QTemporaryDir dir(where.isEmpty() ? QStringLiteral("bench-log-XXXXXX")
                                      : QString::fromLocal8Bit(where) + QStringLiteral("/bench-log-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("cannot create the log folder");
        return;
    }
    InputLogFile log(dir.filePath(QStringLiteral("input.log")));
    parseStream(state, log, [&log] { QFile::remove(log.path()); });
}

void BM_ParseInput_NoLog(benchmark::State& state)
{
    NullInputLog log;
    parseStream(state, log, [] {});
}

} // namespace

BENCHMARK(BM_ParseInput_FileLog)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseInput_NoLog)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
