// The report engine on 10,000 rows with the shipped template: preparing (two passes), the PDF
// export, and both together as "Печать" and an export do it. Peak memory is the process's
// high-water mark (VmHWM) after the case; run one case per process to read it for that case:
//   bench_report --benchmark_filter=PrepareAndPdf
#include "platform/report/export/PdfExporter.h"
#include "platform/report/engine/ReportEngine.h"
#include "platform/report/model/TemplateXml.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kRows = 10000;

// Reads VmHWM, reported in kB, and returns MB: "VmHWM:   204800 kB" gives "204800" and then 200.0.
// Returns 0 when the file cannot be opened or has no such line.
double PeakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

const report::ReportTemplate& Template()
{
    // Loaded once, on first use. A load failure is only printed, and every case then goes on with
    // whatever t holds.
    static const report::ReportTemplate tpl = [] {
        report::ReportTemplate t;
        QString error;
        if (report::loadTemplate(QStringLiteral(VZ_REPORT1_FR3), t, &error) != report::LoadResult::Loaded)
            std::fprintf(stderr, "template: %s\n", qPrintable(error));
        // Each caption variable the template shows gets the same text "(Все)".
        for (const char* v : {"PeriodBegStr", "PeriodEndStr", "ProbeType", "MukaName", "SilosNum", "Recipient", "User"})
            t.setVariableText(QString::fromLatin1(v), QStringLiteral("(Все)"));
        return t;
    }();
    return tpl;
}

// Rows shaped like the report query's: the fields the template names, kinds shown as texts.
const report::MemorySource& Rows()
{
    // Built once: 10,000 rows two minutes apart, each probe time 15 minutes before its row.
    static const report::MemorySource src = [] {
        static const QStringList kinds = {QStringLiteral("Контрольное"), QStringLiteral("Среднее за смену"),
                                          QStringLiteral("Технологическое"), QStringLiteral("Отгрузка")};
        report::MemorySource s({QStringLiteral("ID"), QStringLiteral("DT"), QStringLiteral("DT_PROBE"),
                                QStringLiteral("PROBE_TYPE"), QStringLiteral("MUKA_NAME"), QStringLiteral("SILOS_NUM"),
                                QStringLiteral("RECIP_NAME"), QStringLiteral("USER_NAME"), QStringLiteral("COMMENTS"),
                                QStringLiteral("BELIZNA")});
        const QDateTime start(QDate(2024, 5, 1), QTime(0, 0));
        for (int i = 0; i < kRows; ++i) {
            const QDateTime dt = start.addSecs(120 * i);
            // BELIZNA cycles from 40.0 to 64.9: for i=1234, 1234%250=234, which gives 63.4.
            QVector<QVariant> v = {qlonglong(i + 11), dt, dt.addSecs(-900), qlonglong(i % 4),
                                   QStringLiteral("Высший сорт"), qlonglong(1 + i % 6),
                                   QStringLiteral("Хлебозавод №1"), QStringLiteral("Иванова А.П."),
                                   QStringLiteral("проба с шнека"), 40 + (i % 250) / 10.0};
            QStringList texts;
            for (const QVariant& x : v)
                texts << x.toString();
            // Column 3 keeps the integer 0..3 as its value and shows the kind's name as its text,
            // so i=6 holds 2 and shows "Технологическое".
            texts[3] = kinds[i % 4];
            s.addRow(v, texts);
        }
        return s;
    }();
    return src;
}

// A failed prepare is printed, and the caller still gets whatever out holds, so the timing goes
// on.
report::PreparedReport Prepare()
{
    report::DataSources sources;
    sources.add(QStringLiteral("frxdtsReport1"), &Rows());
    report::PreparedReport out;
    QString error;
    if (!report::prepare(Template(), sources, {}, &out, &error))
        std::fprintf(stderr, "prepare: %s\n", qPrintable(error));
    return out;
}

void BM_Prepare10k(benchmark::State& state)
{
    // Builds the rows before the timed loop, so their one-time cost does not land in the first
    // iteration.
    Rows();
    int pages = 0;
    for (auto _ : state)
        pages = Prepare().pageCount();
    state.counters["pages"] = pages;
    // The high-water mark covers the whole process, including any case run before this one in the
    // same process.
    state.counters["peak_MB"] = PeakMb();
}

void BM_PdfExport10k(benchmark::State& state)
{
    // Prepared once outside the loop, so only the export is timed.
    const report::PreparedReport r = Prepare();
    QTemporaryDir dir;
    report::PdfExporter pdf;
    qint64 size = 0;
    for (auto _ : state) {
        QString error;
        if (!pdf.exportTo(r, dir.filePath(QStringLiteral("r.pdf")), &error))
            state.SkipWithError(qPrintable(error));
        // The same file is overwritten each pass. The size of the last pass is the one reported.
        size = QFile(dir.filePath(QStringLiteral("r.pdf"))).size();
    }
    state.counters["pages"] = r.pageCount();
    state.counters["pdf_KB"] = size / 1024.0;
    state.counters["peak_MB"] = PeakMb();
}

void BM_PrepareAndPdf10k(benchmark::State& state)
{
    Rows();
    QTemporaryDir dir;
    report::PdfExporter pdf;
    int pages = 0;
    for (auto _ : state) {
        const report::PreparedReport r = Prepare();
        QString error;
        if (!pdf.exportTo(r, dir.filePath(QStringLiteral("r.pdf")), &error))
            state.SkipWithError(qPrintable(error));
        pages = r.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_MB"] = PeakMb();
}

} // namespace

BENCHMARK(BM_Prepare10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfExport10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareAndPdf10k)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Offscreen unless the caller named a platform, so the cases run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name and leaves every flag to benchmark::Initialize. The count is
    // taken by reference, so qtArgc must outlive app.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
