// Export time per format: the shipped Report1.fr3 prepared once over VZ_BENCH_ROWS rows
// (default 10,000) shaped like the report's data source, then each registered exporter writes
// the whole report to a file in a temporary folder. Goal: none over 2 s.
//
//   bench_export [--benchmark_filter=xlsx]
#include "platform/report/export/ExporterRegistry.h"
#include "platform/report/engine/ReportEngine.h"
#include "platform/report/model/TemplateXml.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

report::PreparedReport& Prepared()
{
    // Prepared once, on the first exporter's case; every later format reuses the same pages.
    static report::PreparedReport prepared = [] {
        report::ReportTemplate tpl;
        QString error;
        if (report::loadTemplate(QStringLiteral(VZ_REPORT_TEMPLATE), tpl, &error) != report::LoadResult::Loaded) {
            std::fprintf(stderr, "template: %s\n", qPrintable(error));
            std::exit(1);
        }
        // A VZ_BENCH_ROWS that is set but not a number reads as 0, giving an empty report.
        const int rows = qEnvironmentVariableIsSet("VZ_BENCH_ROWS") ? qEnvironmentVariableIntValue("VZ_BENCH_ROWS") : 10000;
        report::MemorySource src({"DT_PROBE", "DT", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM", "RECIP_NAME",
                                  "USER_NAME", "COMMENTS", "BELIZNA"});
        const QStringList kinds = {"Контрольное", "Среднее за смену", "Технологическое", "Отгрузка"};
        const QStringList grades = {"Высший сорт", "Первый сорт", "Второй сорт", "Обойная"};
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
        // Each row is added twice over, as typed values and as display texts. Rows are 600 s apart
        // and DT_PROBE is 900 s before DT. Kind and grade cycle with i % 4, the outside recipient
        // appears on every fourth row, and a comment on every fifth. BELIZNA runs from 30.0 to
        // 64.9; for example, i = 10 gives 370 % 350 = 20, so 32.0.
        for (int i = 0; i < rows; ++i) {
            const QDateTime dt = start.addSecs(600LL * i);
            const double belizna = 30.0 + (i * 37 % 350) / 10.0;
            src.addRow({dt.addSecs(-900), dt, qlonglong(i % 4), grades[i % 4], qlonglong(i % 6 + 1),
                        i % 4 == 3 ? QStringLiteral("Кондитерская «Заря»") : QStringLiteral("внутренний"),
                        QStringLiteral("Иванова А.П."), i % 5 ? QString() : QStringLiteral("после вальцового станка"),
                        belizna},
                       {dt.addSecs(-900).toString(), dt.toString(), kinds[i % 4], grades[i % 4],
                        QString::number(i % 6 + 1),
                        i % 4 == 3 ? QStringLiteral("Кондитерская «Заря»") : QStringLiteral("внутренний"),
                        QStringLiteral("Иванова А.П."), i % 5 ? QString() : QStringLiteral("после вальцового станка"),
                        QString::number(belizna)});
        }
        report::DataSources sources;
        sources.add(QStringLiteral("frxdtsReport1"), &src);
        report::PreparedReport out;
        // A template that will not load or prepare ends the process, since no format could be
        // measured without it.
        if (!report::prepare(tpl, sources, {}, &out, &error)) {
            std::fprintf(stderr, "prepare: %s\n", qPrintable(error));
            std::exit(1);
        }
        std::fprintf(stderr, "%d rows, %d pages\n", rows, out.pageCount());
        return out;
    }();
    return prepared;
}

void BM_Export(benchmark::State& state, report::Exporter* exporter)
{
    const report::PreparedReport& report = Prepared();
    QTemporaryDir dir;
    // One path per format, overwritten at each iteration; the bytes counter reads the size left by
    // the last write.
    const QString file = dir.filePath(QStringLiteral("report.") + exporter->fileSuffix());
    for (auto _ : state) {
        QString error;
        // The first export error skips this format and stops its loop.
        if (!exporter->exportTo(report, file, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform named by the caller and falls back to offscreen otherwise.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // One case per registered exporter, named after its format so --benchmark_filter can pick one.
    // Each runs exactly three exports.
    for (const auto& e : report::ExporterRegistry::standard().exporters())
        benchmark::RegisterBenchmark(e->format().toStdString().c_str(), BM_Export, e.get())
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
