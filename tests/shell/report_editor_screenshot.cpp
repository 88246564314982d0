// Pictures of the report editor opened from the main window's tool bar, on a real database:
// the designer on the cleared definition, then with Report1.fr3 opened, then its preview over
// the rows of the report window. Runs on a real display (for example under xvfb-run):
//   report_editor_screenshot OUTDIR DBNAME
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "shell/Navigation.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/preview/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <cstdio>

using shots::settle;

static void save(QWidget* w, const QString& file)
{
    settle(300);
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: report_editor_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    const QString outDir = args[1];
    QTemporaryDir dir;
    if (!shots::writeSettings(dir, args[2]))
        return 1;
    shots::printMessages();

    auto* formPtr = new TForm1(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
    TForm1& form = *formPtr;
    dm = new Tdm;
    form.resize(1400, 900);
    form.show();
    form.acConnect->trigger();
    settle(500);
    if (!SessionState.Connected)
        return 1;   // (the process ends here; nothing else to tidy)
    SelectNavItem(5);   // "Общая": the report window holds the rows the preview shows
    save(&form, outDir + QStringLiteral("/mainwindow-report-editor-button.png"));

    QTimer::singleShot(300, [&] {
        auto* d = qobject_cast<report::ReportDesigner*>(QApplication::activeModalWidget());
        if (!d)
            return;
        d->resize(1600, 1000);
        save(d, outDir + QStringLiteral("/designer-empty.png"));
        QString error;
        if (!d->openFile(QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3"), &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        save(d, outDir + QStringLiteral("/designer-report1.png"));
        QTimer::singleShot(300, [outDir] {
            if (auto* p = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
                p->waitForPrepared(10000);
                p->resize(1300, 900);
                save(p, outDir + QStringLiteral("/designer-preview.png"));
                p->close();
            }
        });
        d->action(QStringLiteral("actPreview"))->trigger();
        d->undoStack()->setClean();
        d->close();
    });
    QTest::mouseClick(form.ToolButton4, Qt::LeftButton);   // the operator's click on "Редактор отчетов"
    delete formPtr;   // the main window first, the data module last
    delete dm;
    dm = nullptr;
    return 0;
}
