// The whiteness control chart on a large table: 1,000,000 rows in BL_DATA (VZ_BENCH_ROWS),
// one grade in ten, so that the chart of that grade over the year holds 100,000 readings.
//  - the query alone, and the query with the statistics (limits, rules, summary);
//  - drawing the two charts of 100,000 readings at 1100x650 and painting them;
//  - the window's F5: query, statistics, list, summary and a paint, as the operator waits for it.
// Runs offscreen (QT_QPA_PLATFORM=offscreen is set when no platform is named).
#include "BenchDb.h"
#include "common/globals.h"
#include "db/datamod.h"
#include "platform/grid/DbLookupCombo.h"
#include "stats/ControlChartView.h"
#include "stats/WhitenessChart.h"
#include "stats/wndBelChart.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using benchdb::Exec;
using benchdb::Params;
using benchdb::Rows;

struct BenchDb : benchdb::WorkstationDb {
    std::unique_ptr<Tdm> tdm;
    BenchDb() : WorkstationDb(QStringLiteral("vz-bench-chart-"))
    {
        fb::FbConnection db;
        db.setParams(Params());
        db.setDatabaseName(name);
        db.open();
        QElapsedTimer t;
        t.start();
        for (int g = 3; g <= 10; ++g)
            Exec(db, QStringLiteral("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Сорт %1')").arg(g));
        Exec(db, "INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) VALUES (11, 52, 60)");
        // One row every half minute back from now; grades 11..20 in turn; control and shift
        // average for the first grade, every kind for the others; whiteness 56 with noise of
        // ±1 and a slow drift, so that the rules find runs now and then, as in a mill.
        Exec(db, QStringLiteral(
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T TIMESTAMP; BEGIN "
                     "WHILE (I < %1) DO BEGIN T = DATEADD(-30 * I SECOND TO CURRENT_TIMESTAMP); "
                     "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                     "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (:T, :T, "
                     "IIF(MOD(:I, 10) = 0, MOD(:I / 10, 2), MOD(:I, 4)), 11 + MOD(:I, 10), 1 + MOD(:I, 6), 1, 1, 11, "
                     "56 + 0.3 * SIN(:I / 20000.0) + MOD(CAST(:I AS BIGINT) * 1103515245 + 12345, 2147483648) / 2147483648.0 "
                     "+ MOD(CAST(:I AS BIGINT) * 69069 + 1, 4294967296) / 4294967296.0 - 1, 'проба', 0); "
                     "I = I + 1; END END")
                     .arg(Rows()));
        db.close();
        std::fprintf(stderr, "filled %d measurements in %.1f s\n", Rows(), t.elapsed() / 1000.0);
        tdm = std::make_unique<Tdm>();
        tdm->ConnectDatabase(name);
        dm = tdm.get();
        SessionState.Connected = true;
        SessionState.UserId = 1;
    }
    ~BenchDb()
    {
        dm = nullptr;
        tdm.reset();
    }
    WhitenessFilter filter() const
    {
        WhitenessFilter f;
        f.from = QDateTime::currentDateTime().addDays(-366);
        f.to = QDateTime::currentDateTime();
        f.gradeId = 11;
        f.kinds = {0, 1};
        return f;
    }
};

BenchDb& Db()
{
    static BenchDb db;
    return db;
}

void BM_ChartQuery(benchmark::State& state)
{
    BenchDb& b = Db();
    qsizetype n = 0;
    for (auto _ : state)
        n = ReadWhitenessReadings(b.tdm->db, b.filter()).size();
    state.counters["points"] = double(n);
}

void BM_ChartQueryAndStatistics(benchmark::State& state)
{
    BenchDb& b = Db();
    int marked = 0;
    qsizetype n = 0;
    for (auto _ : state) {
        const WhitenessChart c = LoadWhitenessChart(b.tdm->db, b.filter());
        n = c.readings.size();
        marked = int(c.rules.breaks.size());
    }
    state.counters["points"] = double(n);
    state.counters["breaches"] = marked;
}

void BM_ChartDraw(benchmark::State& state)
{
    BenchDb& b = Db();
    const WhitenessChart c = LoadWhitenessChart(b.tdm->db, b.filter());
    ControlChartView view;
    view.resize(1100, 650);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.setChart(&c);
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["points"] = double(c.readings.size());
    state.counters["drawn"] = view.drawnPointCount();
}

// What the operator waits for after F5 in the window: everything from the query to the paint.
void BM_ChartWindowRefresh(benchmark::State& state)
{
    Db();
    LastBelChartChoices.gradeId = 11;
    TwndBelChartForm w;
    w.resize(1400, 800);
    w.dtpFrom->setDate(QDate::currentDate().addDays(-366));
    w.ApplyChartFilter();
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.acRefreshExecute();
        benchmark::DoNotOptimize(w.grab());
    }
    state.counters["points"] = double(w.chart().readings.size());
}

} // namespace

BENCHMARK(BM_ChartQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartQueryAndStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartWindowRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
