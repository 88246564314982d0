// The journal and the reference books on large tables, windows and models included:
//  - opening the journal and "Обновить" with VZ_BENCH_ROWS (default 1,000,000) rows in BL_DATA
//    of which 100 are in the current shift;
//  - opening the recipients book with 10,000 recipients, and one keystroke in its search box;
//  - scrolling a grid over 100,000 rows a page at a time, painting each page.
// Runs offscreen (QT_QPA_PLATFORM=offscreen is set when no platform is named).
#include "BenchDb.h"
#include "common/globals.h"
#include "books/wndData.h"
#include "books/wndRecipient.h"
#include "db/RequiredSchema.h"
#include "db/datamod.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DbGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using benchdb::Exec;
using benchdb::Params;
using benchdb::Rows;

// A database made like init-db makes one, filled once per run, dropped at the end.
struct BenchDb : benchdb::WorkstationDb {
    std::unique_ptr<Tdm> tdm;
    BenchDb() : WorkstationDb(QStringLiteral("vz-bench-books-"))
    {
        fb::FbConnection db;
        db.setParams(Params());
        db.setDatabaseName(name);
        db.open();
        tdm = std::make_unique<Tdm>();
        tdm->ConnectDatabase(name);
        QElapsedTimer t;
        t.start();
        const int current = PeriodCode(QDateTime::currentDateTime());
        // Older shifts: one row every two minutes back from a year ago.
        Exec(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T TIMESTAMP; BEGIN "
                                "WHILE (I < %1) DO BEGIN T = DATEADD(-2 * I MINUTE TO DATEADD(-1 YEAR TO CURRENT_TIMESTAMP)); "
                                "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                                "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (:T, :T, MOD(:I, 4), "
                                "11 + MOD(:I, 2), 1 + MOD(:I, 6), 1, 1, 11, 40 + MOD(:I, 250) / 10.0, 'проба', "
                                "EXTRACT(YEAR FROM :T) * 100000 + EXTRACT(MONTH FROM :T) * 1000 + EXTRACT(DAY FROM :T) * 10 + 1); "
                                "I = I + 1; END END")
                     .arg(Rows() - 100));
        // The current shift: 100 rows.
        Exec(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100) DO BEGIN "
                                "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                                "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (CURRENT_TIMESTAMP, "
                                "CURRENT_TIMESTAMP, MOD(:I, 4), 11 + MOD(:I, 2), 1 + MOD(:I, 6), 1, 1, 11, 55.5, "
                                "'текущая смена', %1); I = I + 1; END END")
                     .arg(current));
        // 10,000 recipients (the self-check made "внутренний").
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 9999) DO BEGIN "
                 "INSERT INTO BL_RECIPIENTS (NAME, ADDR, DESCR) VALUES ('Получатель ' || :I, "
                 "'г. Самара, ул. Мельничная, ' || MOD(:I, 200), 'договор ' || :I); I = I + 1; END END");
        std::fprintf(stderr, "filled %d measurements and 10,000 recipients in %.1f s\n", Rows(), t.elapsed() / 1000.0);
        dm = tdm.get();
        SessionState.Connected = true;
        SessionState.UserId = 1;
        SessionState.PrivRecipient = SessionState.PrivMukaSort = true;
    }
    ~BenchDb()
    {
        dm = nullptr;
        tdm.reset();
    }
};

BenchDb& Db()
{
    static BenchDb db;
    return db;
}

void BM_JournalOpen(benchmark::State& state)
{
    Db();
    int rows = 0;
    for (auto _ : state) {
        {
            TfrmData w;
            rows = w.grid->model()->rowCount();
            state.PauseTiming();   // closing is not opening
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void BM_JournalRefresh(benchmark::State& state)
{
    Db();
    TfrmData w;
    for (auto _ : state)
        w.acRefreshExecute();
    state.counters["rows"] = w.grid->model()->rowCount();
}

void BM_RecipientsOpen(benchmark::State& state)
{
    Db();
    int rows = 0;
    for (auto _ : state) {
        {
            TwndRecipientForm w;
            rows = w.grid->model()->rowCount();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// One keystroke in the empty search box: the list narrows to the names holding "7".
void BM_RecipientsSearchKeystroke(benchmark::State& state)
{
    Db();
    TwndRecipientForm w;
    int rows = 0;
    for (auto _ : state) {
        w.edtName->setText(QStringLiteral("7"));
        rows = w.grid->model()->rowCount();
        state.PauseTiming();
        w.edtName->clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

// A grid shown at 1000x600 over 100,000 rows, a page down and a paint per iteration.
void BM_GridScrollPage100k(benchmark::State& state)
{
    Db();
    Tdm& t = *Db().tdm;
    fb::FbDataset ds(t.db);
    ds.setReadTransaction(&t.trnrData);
    ds.setSelectSql({"SELECT FIRST 100000 ID, DT, DT_PROBE, PROBE_TYPE, SILOS_NUM, BELIZNA, COMMENTS FROM BL_DATA"});
    ds.setGetTextHandler("PROBE_TYPE", [](const QVariant& v, int) { return Tdm::dsDataPROBE_TYPEGetText(v); });
    ds.open();
    DataSource src(&ds);
    DbGrid grid;
    grid.setDataSource(&src);
    grid.setColumns({{"DT_PROBE", "Дата взятия", 100, "dd.mm.yyyy hh:nn"},
                     {"DT", "Дата записи", 100, "dd.mm.yyyy hh:nn"},
                     {"PROBE_TYPE", "Тип измерения", 100},
                     {"SILOS_NUM", "Номер силоса", 50},
                     {"BELIZNA", "Белизна", 100, "0.000"},
                     {"COMMENTS", "Коментарий", 100}});
    grid.setReadOnly(true);
    grid.resize(1000, 600);
    grid.show();
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        benchmark::DoNotOptimize(grid.viewport()->grab());
    }
    state.counters["rows"] = grid.model()->rowCount();
}

} // namespace

BENCHMARK(BM_JournalOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecipientsOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecipientsSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridScrollPage100k)->Unit(benchmark::kMillisecond)->UseRealTime();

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
