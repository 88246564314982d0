// Database measurements. The large table (VZ_BENCH_ROWS rows, default 1,000,000, one every two
// minutes back from 2024-06-01) is filled once per run by one EXECUTE BLOCK; the loopback
// cases run when VZ_TEST_SERVER names the server.
#include "BenchDb.h"
#include "common/globals.h"
#include "db/RequiredSchema.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "reports/Rep1Query.h"

#include <QDir>
#include <QElapsedTimer>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using benchdb::Exec;
using benchdb::Params;
using benchdb::Rows;

struct BenchDb : benchdb::WorkstationDb {
    explicit BenchDb(bool server) : WorkstationDb(QStringLiteral("vz-bench-"), server) {}
};

// PERIOD is built as year*100000 + month*1000 + day*10 + shift, so 2024*100000 + 5*1000 + 30*10 +
// 1 gives 202405301; shift 1 is the 8:00 to 20:00 half, which at two-minute steps on odd minutes
// holds 30 rows an hour, 360 in all.
constexpr int kJournalPeriod = 202405301; // 30 May 2024, day shift


// The big database: rows every two minutes, PERIOD on a timetable of 8:00 and 20:00.
BenchDb& Big()
{
    // Built on first use and held to the end of the run; every journal and report case shares this
    // one database and its row count.
    static std::unique_ptr<BenchDb> big = [] {
        auto b = std::make_unique<BenchDb>(false);
        fb::FbConnection db;
        db.setParams(Params());
        db.setDatabaseName(b->name);
        db.open();
        QElapsedTimer t;
        t.start();
        // A time before 8:00 belongs to the night shift of the day before, and 20:00 or later to
        // that day's night shift. For example, the first row, 2024-06-01 07:59, gets D =
        // 2024-05-31 and S = 2, so PERIOD 202405312. DT_PROBE lies 15 minutes before DT.
        Exec(db, QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T TIMESTAMP; DECLARE D DATE; "
                     "DECLARE S INTEGER; BEGIN WHILE (I < %1) DO BEGIN "
                     "T = DATEADD(-2 * I MINUTE TO TIMESTAMP '2024-06-01 07:59:00'); "
                     "IF (EXTRACT(HOUR FROM T) < 8) THEN BEGIN D = CAST(T AS DATE) - 1; S = 2; END "
                     "ELSE IF (EXTRACT(HOUR FROM T) >= 20) THEN BEGIN D = CAST(T AS DATE); S = 2; END "
                     "ELSE BEGIN D = CAST(T AS DATE); S = 1; END "
                     "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                     "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (:T, DATEADD(-15 MINUTE TO :T), "
                     "MOD(:I, 4), 11 + MOD(:I, 2), 1 + MOD(:I, 6), 1, 1, 11, 40 + MOD(:I, 250) / 10.0, 'проба', "
                     "EXTRACT(YEAR FROM :D) * 100000 + EXTRACT(MONTH FROM :D) * 1000 + EXTRACT(DAY FROM :D) * 10 + :S); "
                     "I = I + 1; END END")
                     .arg(Rows()));
        std::fprintf(stderr, "filled %d rows in %.1f s\n", Rows(), t.elapsed() / 1000.0);
        return b;
    }();
    return *big;
}

// Index state is kept in the shared database and outlives the case that set it, so each journal
// and report case sets it again before measuring.
void SetIndexes(bool active)
{
    fb::FbConnection db;
    db.setParams(Params());
    db.setDatabaseName(Big().name);
    db.open();
    for (const char* idx : {"IDX_BL_DATA_PERIOD", "IDX_BL_DATA_DT"})
        Exec(db, QStringLiteral("ALTER INDEX %1 %2").arg(QLatin1String(idx), active ? "ACTIVE" : "INACTIVE"));
}

// Times a whole connect on a database of its own rather than the big one. The server case is
// skipped, not failed, when VZ_TEST_SERVER is empty. Each iteration closes the connection so that
// the next one connects from scratch.
void Connect(benchmark::State& state, bool server)
{
    if (server && qEnvironmentVariable("VZ_TEST_SERVER").isEmpty()) {
        state.SkipWithError("VZ_TEST_SERVER is not set");
        return;
    }
    BenchDb b(server);
    Tdm dm;
    for (auto _ : state) {
        if (!dm.ConnectDatabase(b.name))
            state.SkipWithError("connect failed");
        dm.db.close();
    }
}

void BM_ConnectDatabaseEmbedded(benchmark::State& state) { Connect(state, false); }
void BM_ConnectDatabaseLoopback(benchmark::State& state) { Connect(state, true); }

// The journal of one shift: dsData narrowed to one PERIOD.
void Journal(benchmark::State& state, bool indexed)
{
    Big();
    SetIndexes(indexed);
    Tdm dm;
    dm.ConnectDatabase(Big().name);
    // The last line of dsData's select text is taken as the filter slot and replaced, which
    // narrows the journal to the 30 May day shift.
    QStringList lines = dm.dsData.selectSql();
    lines.last() = QStringLiteral("/*Filter*/ and (period = %1)").arg(kJournalPeriod);
    dm.dsData.setSelectSql(lines);
    int rows = 0;
    // Close then open forces a new query each time; only the last row count is reported.
    for (auto _ : state) {
        dm.dsData.close();
        dm.dsData.open();
        rows = dm.dsData.rowCount();
    }
    state.counters["rows"] = rows;
}

// The report of one day: dsReport1 narrowed to one day of DT, as the report window's "Сегодня".
void Report(benchmark::State& state, bool indexed)
{
    Big();
    SetIndexes(indexed);
    Tdm dm;
    dm.ConnectDatabase(Big().name);
    dm.dsReport1.setSelectLine(21, QStringLiteral("/*Filter*/ and (d.dt >= '2024-05-30 00:00:00') and "
                                                  "(d.dt <= '2024-05-31 00:00:00')"));
    int rows = 0;
    for (auto _ : state) {
        dm.dsReport1.close();
        dm.dsReport1.open();
        rows = dm.dsReport1.rowCount();
    }
    state.counters["rows"] = rows;
}

// The report window's query re-run on a filter change: one day, the kind switched between
// "(Все)" and "Контрольное" at each run, through the window's own filter code.
void BM_ReportFilterChangeDay(benchmark::State& state)
{
    Big();
    SetIndexes(true);
    Tdm dm;
    dm.ConnectDatabase(Big().name);
    Rep1Filter filter;
    filter.periodBeg = QDateTime(QDate(2024, 5, 30), QTime(0, 0));
    filter.periodEnd = QDateTime(QDate(2024, 5, 31), QTime(0, 0));
    int rows = 0, i = 0;
    for (auto _ : state) {
        // Odd runs select the second kind and even runs the first, so every run is a real filter
        // change.
        filter.probeTypeIndex = (i++ % 2) ? 1 : 0;
        // The report window's own filter code rewrites and reopens dsReport1.
        ApplyRep1Filter(dm.dsReport1, filter);
        rows = dm.dsReport1.rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_JournalShiftIndexed(benchmark::State& s) { Journal(s, true); }
void BM_JournalShiftNoIndex(benchmark::State& s) { Journal(s, false); }
void BM_ReportDayIndexed(benchmark::State& s) { Report(s, true); }
void BM_ReportDayNoIndex(benchmark::State& s) { Report(s, false); }

// One measurement filed and committed, as the measurement dialog files it.
void Insert(benchmark::State& state, bool server)
{
    if (server && qEnvironmentVariable("VZ_TEST_SERVER").isEmpty()) {
        state.SkipWithError("VZ_TEST_SERVER is not set");
        return;
    }
    BenchDb b(server);
    Tdm dm;
    dm.ConnectDatabase(b.name);
    QString error;
    // Each iteration files one new row through InsertMeasurement; 202406011 is the 1 June 2024 day
    // shift by the PERIOD formula above.
    for (auto _ : state) {
        if (!dm.InsertMeasurement(pkControl, 1, QDateTime::currentDateTime(), 11, 1, 1, 11, 55.5, "проба",
                                  202406011, error))
            state.SkipWithError(error.toUtf8().constData());
    }
    // Reports throughput as measurements filed per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertMeasurementEmbedded(benchmark::State& s) { Insert(s, false); }
void BM_InsertMeasurementLoopback(benchmark::State& s) { Insert(s, true); }

} // namespace

BENCHMARK(BM_ConnectDatabaseEmbedded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectDatabaseLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertMeasurementEmbedded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertMeasurementLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalShiftIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportDayIndexed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportFilterChangeDay)->Unit(benchmark::kMillisecond)->UseRealTime();
// The unindexed cases scan the whole table, so they are held to five iterations.
BENCHMARK(BM_JournalShiftNoIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReportDayNoIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
