// One editing step of the designer on Report1.fr3: a keyboard move (merged into the step
// before it), a property change (a step of its own), undo and redo. Each rebuilds the page's
// scene and reloads the panel, so this is the delay an operator feels per key or click.
// Run with QT_QPA_PLATFORM=offscreen.
#include "platform/report/designer/ReportDesigner.h"

#include <QApplication>
#include <QUndoStack>
#include <benchmark/benchmark.h>

using namespace report;

namespace {

struct Opened {
    ReportTemplate tpl;
    ReportDesigner designer{tpl};
    Opened()
    {
        QString error;
        if (!designer.openFile(QStringLiteral(VZ_REPORT1_FR3), &error))
            qFatal("%s", qPrintable(error));
        designer.document()->select({{3, 0}, {3, 1}, {3, 2}});   // three cells of the data row
    }
    ~Opened() { designer.undoStack()->setClean(); }
};

void KeyboardMove(benchmark::State& state)
{
    Opened o;
    double dx = 1;
    for (auto _ : state) {
        o.designer.document()->moveSelection(dx, 0);
        dx = -dx;
    }
}
BENCHMARK(KeyboardMove)->Unit(benchmark::kMillisecond);

void PropertyChangeUndoRedo(benchmark::State& state)
{
    Opened o;
    bool bold = true;
    for (auto _ : state) {
        o.designer.document()->editObjects(QStringLiteral("Полужирный"), [bold](ReportObject& obj) { obj.font.bold = bold; });
        o.designer.undoStack()->undo();
        o.designer.undoStack()->redo();
        bold = !bold;
    }
}
BENCHMARK(PropertyChangeUndoRedo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
