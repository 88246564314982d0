// From the wire to the screen, and the journal reopen that follows every notification.
//  1. Last byte written on a pseudo-terminal -> measurement dialog shown, with the real main
//     window logged in to an embedded database: median and worst of 50 readings (text and
//     binary by turns). Printed first.
//  2. The journal reopen (dsData closed and opened on the current shift) with VZ_BENCH_ROWS rows
//     (default 1,000,000) in BL_DATA and 100 in the current shift, as Google Benchmark cases.
// Run on a display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include "BenchDb.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/RequiredSchema.h"
#include "db/datamod.h"
#include "measure/wndGetDataMain.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using benchdb::Exec;
using benchdb::Params;
using benchdb::Rows;

struct BenchDb : benchdb::WorkstationDb {
    BenchDb() : WorkstationDb(QStringLiteral("vz-capture-")) {}
};

QByteArray frame(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray f(1, char(0x02));
    int sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        sum += int((bits >> shift) & 0xFF);
        f.append(char((bits >> shift) & 0xFF));
    }
    f.append(char(256 - sum % 256));
    f.append(char(0x03));
    return f;
}

// Times from the return of the write that put the last byte on the line to the dialog's show.
int LastByteToDialog()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    const QString slave = QString::fromLocal8Bit(::ptsname(master));

    BenchDb b;
    QTemporaryDir dir;
    {
        QFile ini(dir.filePath(QStringLiteral("verizoriviz.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(QStringLiteral("[Main]\r\nDBName=%1\r\nFastConnectEnable=1\r\nFastConnectIdUser=1\r\n"
                                 "FastConnectPsw=\r\n[Ports]\r\nCOM1=%2\r\n[Bel11]\r\nCOM_Data=3\r\n")
                      .arg(b.name, slave)
                      .toUtf8());
    }
    const QString exe = dir.filePath(QStringLiteral("verizoriviz"));
    TForm1 form(exe, {exe});
    dm = new Tdm;
    form.show();
    form.acConnect->trigger();
    if (!SessionState.Connected) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }

    Clock::time_point written;
    std::vector<double> ms;
    struct ShowWatch : QObject {
        Clock::time_point* written;
        std::vector<double>* ms;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<TfrmGetDataMain*>(o)) {
                const auto now = Clock::now();
                ms->push_back(std::chrono::duration<double, std::milli>(now - *written).count());
                QTimer::singleShot(0, o, [o] { static_cast<TfrmGetDataMain*>(o)->btnCancel->click(); });
            }
            return false;
        }
    } watch;
    watch.written = &written;
    watch.ms = &ms;
    qApp->installEventFilter(&watch);

    for (int i = 0; i < 50; ++i) {
        const QByteArray bytes = i % 2 ? frame(70.0f + float(i) / 4) : QByteArray("= 7") + QByteArray::number(i % 10) + " y.e.\r\n";
        const size_t before = ms.size();
        // Let the previous notification and the journal reopen finish first.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 150)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (::write(master, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return 1;
        written = Clock::now();
        QElapsedTimer wait;
        wait.start();
        while (ms.size() == before && wait.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (ms.size() == before) {
            std::fprintf(stderr, "reading %d opened no dialog\n", i);
            return 1;
        }
    }
    qApp->removeEventFilter(&watch);
    form.acConnect->trigger();
    ::close(master);

    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("last byte -> dialog shown, %zu readings: median %.2f ms, worst %.2f ms, best %.2f ms\n",
                sorted.size(), (sorted[24] + sorted[25]) / 2, sorted.back(), sorted.front());
    std::fflush(stdout);
    delete dm;
    dm = nullptr;
    return 0;
}


// Filled once per run.
BenchDb& Big()
{
    static std::unique_ptr<BenchDb> big = [] {
    auto owned = std::make_unique<BenchDb>();
    BenchDb& b = *owned;
    fb::FbConnection db;
    db.setParams(Params());
    db.setDatabaseName(b.name);
    db.open();
    QElapsedTimer t;
    t.start();
    // Past shifts, one row every two minutes back from 2024-06-01 (as bench_db fills it).
    Exec(db, QStringLiteral(
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T TIMESTAMP; BEGIN WHILE (I < %1) DO BEGIN "
                 "T = DATEADD(-2 * I MINUTE TO TIMESTAMP '2024-06-01 07:59:00'); "
                 "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                 "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (:T, :T, MOD(:I, 4), NULL, "
                 "1 + MOD(:I, 6), 1, 1, 11, 40 + MOD(:I, 250) / 10.0, 'проба', "
                 "EXTRACT(YEAR FROM :T) * 100000 + EXTRACT(MONTH FROM :T) * 1000 + EXTRACT(DAY FROM :T) * 10 + 1); "
                 "I = I + 1; END END")
                 .arg(Rows()));
    ShiftTable = TShiftTable();
    const int period = PeriodCode(QDateTime::currentDateTime());
    Exec(db, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100) DO BEGIN "
                            "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, SILOS_NUM, RECIPIENT_ID, USER_ID, "
                            "BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES (CURRENT_TIMESTAMP, "
                            "CURRENT_TIMESTAMP, 0, 1, 1, 1, 11, 55.5, 'смена', %1); I = I + 1; END END")
                 .arg(period));
    db.close();
    std::fprintf(stderr, "filled %d rows in %.1f s\n", Rows() + 100, t.elapsed() / 1000.0);
    return owned;
    }();
    return *big;
}

void BM_JournalReopenAfterNotification(benchmark::State& state)
{
    Tdm tdm;
    tdm.ConnectDatabase(Big().name);
    tdm.SetCurrentPeriodFilter();   // opens the journal on the current shift
    int rows = 0;
    for (auto _ : state) {
        // What the port service does after each notification.
        tdm.dsData.close();
        tdm.dsData.open();
        rows = tdm.dsData.rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_JournalReopenAfterNotification)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (const int rc = LastByteToDialog())
        return rc;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
