// The local queue of unwritten measurements. Appending is timed one record at a time (each is
// on disk before the dialog may close): the median and the 95th percentile are the counters.
// Filing 1,000 queued records and filing 1,000 measurements with InsertMeasurement, each
// committed on its own, run through the loopback server named by VZ_TEST_SERVER. The queue
// file lives in the system's temporary folder, which must be on a real disk for the figures
// to mean anything.
#include "BenchDb.h"
#include "db/MeasurementQueue.h"
#include "db/datamod.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kBatch = 1000;

QueuedMeasurement Reading(int n)
{
    QueuedMeasurement m;
    m.dt = QDateTime(QDate(2024, 6, 1), QTime(8, 0)).addMSecs(qint64(n) * 1001);
    m.probeTime = m.dt.addSecs(-600);
    m.probeKind = n % 2 == 0 ? pkControl : pkTechno;
    m.silosNum = 1 + n % 6;
    m.mukaSortId = 11 + n % 2;
    m.recipientId = 1;
    m.userId = 1;
    m.meterId = 11;
    m.belizna = QueuedMeasurement::columnWhiteness(40 + (n % 250) / 10.0);
    m.comments = QStringLiteral("проба %1").arg(n);
    m.period = 202406011;
    m.meterName = QStringLiteral("Блик 1");
    m.userName = QStringLiteral("Supervisor");
    m.gradeName = QStringLiteral("Высший сорт");
    m.recipientName = QStringLiteral("внутренний");
    return m;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_QueueAddDurable(benchmark::State& state)
{
    QTemporaryDir dir;
    MeasurementQueue q(dir.filePath("bench.queue.sqlite"));
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        q.add(Reading(++n));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = Percentile(ms, 0.5);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
    state.SetItemsProcessed(state.iterations());
}

bool NeedServer(benchmark::State& state)
{
    if (!qEnvironmentVariable("VZ_TEST_SERVER").isEmpty())
        return true;
    state.SkipWithError("VZ_TEST_SERVER is not set");
    return false;
}

// 1,000 queued records filed into an empty table, one transaction and one removal each.
void BM_QueueFlush1000Loopback(benchmark::State& state)
{
    if (!NeedServer(state))
        return;
    benchdb::WorkstationDb b(QStringLiteral("vz-bench-queue-"), true);
    Tdm dm;
    dm.ConnectDatabase(b.name);
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MeasurementQueue q(dir.filePath(QStringLiteral("round%1.queue.sqlite").arg(round)));
        for (int i = 0; i < kBatch; ++i)
            q.add(Reading(round * kBatch + i));
        ++round;
        state.ResumeTiming();
        const MeasurementQueue::FlushResult r = q.flush(dm, {});
        if (r.filed != kBatch)
            state.SkipWithError("not every record was filed");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same number of measurements filed by the dialog's own operation, committed one by one.
void BM_InsertMeasurement1000Loopback(benchmark::State& state)
{
    if (!NeedServer(state))
        return;
    benchdb::WorkstationDb b(QStringLiteral("vz-bench-insert-"), true);
    Tdm dm;
    dm.ConnectDatabase(b.name);
    QString error;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const QueuedMeasurement m = Reading(round * kBatch + i);
            if (!dm.InsertMeasurement(m.probeKind, m.silosNum, m.probeTime, m.mukaSortId, m.recipientId, m.userId,
                                      m.meterId, m.belizna, m.comments, m.period, error))
                state.SkipWithError(error.toUtf8().constData());
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK(BM_QueueAddDurable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_QueueFlush1000Loopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InsertMeasurement1000Loopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
