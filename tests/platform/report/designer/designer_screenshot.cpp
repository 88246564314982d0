// Not a test: pictures of the report designer for a person to look at. Opens the shipped
// Report1.fr3, then works it with mouse and keys as an operator would, saving a picture after
// each step. Run under xvfb-run:  designer_screenshot OUTDIR
#include "platform/report/designer/DesignerScene.h"
#include "platform/report/designer/ReportDesigner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <cstdio>

using namespace report;

namespace {

QString outDir;

void shot(QWidget* w, const char* name)
{
    QApplication::processEvents();
    const QString file = QDir(outDir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

void clickMm(ReportDesigner& d, const QPointF& mm, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, mods, d.view()->mapFromScene(mm));
    QApplication::processEvents();
}

void dragMm(ReportDesigner& d, const QPointF& from, const QPointF& to)
{
    QWidget* vp = d.view()->viewport();
    const QPoint a = d.view()->mapFromScene(from), b = d.view()->mapFromScene(to);
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = a + (b - a) * i / 4;
        QMouseEvent move(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(outDir);

    const QStringList fields{"ID", "DT", "DT_PROBE", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM", "RECIP_NAME",
                             "USER_NAME", "BEL_NAME", "BELIZNA", "COMMENTS", "PERIOD"};
    MemorySource rows(fields);
    const QStringList kinds{"Контрольное", "Среднее за смену", "Технологическое", "Отгрузка"};
    const QDateTime start(QDate(2026, 12, 12), QTime(0, 10));
    for (int i = 0; i < 40; ++i) {
        const QDateTime dt = start.addSecs(i * 1700);
        QVector<QVariant> v{i + 11, dt, dt.addSecs(-600), i % 4, i % 2 ? "В/с" : "Первый",
                            i % 7 + 1, "ООО \"Хлеб\"", "Иванова М. П.", "Блик-1", 52.0 + i * 0.37,
                            i % 5 ? QString() : QStringLiteral("повтор"), 202612121};
        QStringList texts;
        for (int f = 0; f < v.size(); ++f)
            texts << (f == 3 ? kinds[i % 4] : v[f].toString());
        rows.addRow(v, texts);
    }
    DataSources sources;
    sources.add(QStringLiteral("frxdtsReport1"), &rows);
    const QVector<Variable> vars{{"PeriodBegStr", "'12.12.2026 00:00:00'"}, {"PeriodEndStr", "'13.12.2026 00:00:00'"},
                                 {"ProbeType", "'(Все)'"}, {"MukaName", "'(Все)'"}, {"SilosNum", "''"},
                                 {"Recipient", "'(Все)'"}, {"User", "'(Все)'"}};

    ReportTemplate tpl;
    ReportDesigner d(tpl);
    d.setDataSources(&sources);
    d.setVariables(vars);
    d.setReportFolder(QStringLiteral(VZ_SOURCE_DIR "/src/reports"));
    d.resize(1600, 1000);
    d.show();
    d.activateWindow();
    QTest::qWaitForWindowActive(&d);
    QString error;
    if (!d.openFile(QStringLiteral(VZ_SOURCE_DIR "/src/reports/Report1.fr3"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    shot(&d, "01_report1");

    // The caption of the page header band: its properties; then the rule under the title.
    clickMm(d, d.scene()->bandRect(1).topLeft() + QPointF(100, -2));
    shot(&d, "01b_page_header_band");
    clickMm(d, d.scene()->bandRect(0).topLeft() + QPointF(100, 9));
    shot(&d, "01c_line_selected");

    // Click the header cell "Тип измерения" (column 4: 77..112 mm).
    const QPointF header = d.scene()->bandRect(2).topLeft();
    clickMm(d, header + QPointF(90, 2.5));
    shot(&d, "02_header_cell_selected");

    // Ctrl+click the next two cells, then move them 3 mm right with the keys and widen them.
    clickMm(d, header + QPointF(120, 2.5), Qt::ControlModifier);
    clickMm(d, header + QPointF(145, 2.5), Qt::ControlModifier);
    d.view()->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(d.view(), Qt::Key_Right);
    QTest::keyClick(d.view(), Qt::Key_Down, Qt::ShiftModifier);
    shot(&d, "03_three_cells_moved_by_keys");
    QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);
    shot(&d, "04_after_two_undos");

    // Drag the title's "Отчёт по работе белизномеров" 20 mm down with the mouse.
    const QPointF title = d.scene()->bandRect(0).topLeft();
    clickMm(d, title + QPointF(200, 15));
    dragMm(d, title + QPointF(200, 15), title + QPointF(200, 30));
    shot(&d, "05_title_dragged");
    d.undoStack()->undo();

    // Rubber band over the data row selects its ten cells; the panel edits them together.
    const QPointF data = d.scene()->bandRect(3).topLeft();
    clickMm(d, data + QPointF(-5, 10));
    dragMm(d, data + QPointF(-4, 1), data + QPointF(276, 4));
    shot(&d, "06_data_row_selected");

    // Preview with the data given: grabbed from inside its own loop, then closed.
    QTimer::singleShot(500, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            w->resize(1200, 900);
            shot(w, "07_preview");
            w->close();
        }
    });
    d.action(QStringLiteral("actPreview"))->trigger();

    // An empty report, built by the operator: bands from the menu, fields from the list.
    d.undoStack()->setClean();
    d.action(QStringLiteral("actNew"))->trigger();
    d.findChild<QAction*>(QStringLiteral("actAddBandReportTitle"))->trigger();
    const QList<QTreeWidgetItem*> period = d.fieldTree()->findItems("PeriodBegStr", Qt::MatchRecursive);
    emit d.fieldTree()->itemActivated(period.value(0), 0);
    d.findChild<QAction*>(QStringLiteral("actAddBandMasterData"))->trigger();
    for (const char* f : {"DT_PROBE", "MUKA_NAME", "BELIZNA"}) {
        d.document()->select({});
        emit d.fieldTree()->itemActivated(d.fieldTree()->findItems(f, Qt::MatchRecursive).value(0), 0);
    }
    shot(&d, "08_built_from_empty");
    d.undoStack()->setClean();
    d.close();
    return 0;
}
