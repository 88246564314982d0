// Screenshot of the preview's export menu over the shipped template, then two exports through
// the file dialog as an operator makes them (not a test; run under Xvfb and look at the
// pictures): the first into FOLDER, the second dialog must open in FOLDER again.
//   xvfb-run -a -s "-screen 0 1400x900x24" build/tests/exporters/export_menu_screenshot OUT.png FOLDER
#include "platform/report/ReportPreview.h"
#include "platform/report/TemplateXml.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <cstdio>

// Arguments are the picture path and the export folder, each with a default. Timers started before
// the event loop open the export menu and answer the file dialogs, because each menu and dialog
// blocks in its own loop. Any missing piece sets the exit status to 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("export_menu.png");
    report::ReportTemplate tpl;
    QString error;
    if (report::loadTemplate(QStringLiteral(VZ_REPORT_TEMPLATE), tpl, &error) != report::LoadResult::Loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    report::MemorySource src({"DT_PROBE", "DT", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM", "RECIP_NAME", "USER_NAME",
                              "COMMENTS", "BELIZNA"});
    // Rows are half an hour apart, 1800 s times i, and DT_PROBE is 15 minutes before DT.
    for (int i = 0; i < 40; ++i) {
        const QDateTime dt = QDateTime(QDate(2026, 12, 9), QTime(8, 0)).addSecs(1800 * i);
        // Each row is given twice: once as values and once as one string per column. For
        // PROBE_TYPE, the number i % 4 is paired with one of four labels.
        src.addRow({dt.addSecs(-900), dt, qlonglong(i % 4), QStringLiteral("Высший сорт"), qlonglong(1 + i % 3),
                    QStringLiteral("Кондитерская «Заря»"), QStringLiteral("Иванова А.П."), QString(), 55.0 + i / 10.0},
                   {dt.addSecs(-900).toString(), dt.toString(),
                    QStringList{"Контрольное", "Среднее за смену", "Технологическое", "Отгрузка"}[i % 4],
                    QStringLiteral("Высший сорт"), QString::number(1 + i % 3), QStringLiteral("Кондитерская «Заря»"),
                    QStringLiteral("Иванова А.П."), QString(), QString::number(55.0 + i / 10.0)});
    }
    report::DataSources sources;
    sources.add(QStringLiteral("frxdtsReport1"), &src);
    report::ReportPreview preview;
    preview.resize(1200, 800);
    preview.setTemplate(tpl, sources);
    preview.show();
    // Waits up to 30000 ms for the pages to be prepared before any picture is taken.
    preview.waitForPrepared(30000);

    QToolButton* button = nullptr;
    // The button is found by its label. If several match, the last one wins.
    for (QToolButton* b : preview.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Экспорт"))
            button = b;
    if (!button) {
        std::fprintf(stderr, "no export button\n");
        return 1;
    }
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    // Drops the last four characters, the extension, so "out.png" gives "out" and the dialog
    // pictures become "out-dialog1.png" and "out-dialog2.png".
    const QString shot = out.left(out.size() - 4);
    int status = 0;
    // The file dialog of an export: a picture, then the file name typed and Enter.
    const auto answerDialog = [&](const QString& picture, const QString& typed, const QString& expectFolder) {
        // Armed before the export is triggered, since the dialog's own loop runs this timer. The
        // strings are copied in because the lambda runs after answerDialog has returned.
        QTimer::singleShot(1200, [&, picture, typed, expectFolder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                std::fprintf(stderr, "no file dialog\n");
                status = 1;
                return;
            }
            // Window 0 grabs the whole screen, so the separate dialog window is in the picture.
            QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
            std::printf("dialog opens in %s\n", qPrintable(dialog->directory().absolutePath()));
            // An empty expectFolder skips the folder check. This is how the first dialog, which is
            // given a full path, is answered.
            if (!expectFolder.isEmpty() && dialog->directory().absolutePath() != QDir(expectFolder).absolutePath())
                status = 1;
            if (auto* edit = dialog->findChild<QLineEdit*>())
                edit->setText(typed);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
    };
    QTimer::singleShot(1500, [&] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out);
        QAction* xlsx = nullptr;
        // The XLSX action is found in the open menu, and the menu is closed before the action is
        // triggered.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (a->text().contains(QStringLiteral("XLSX")))
                    xlsx = a;
            menu->close();
        }
        if (!xlsx) {
            status = 1;
            app.quit();
            return;
        }
        answerDialog(shot + QStringLiteral("-dialog1.png"), QDir(folder).filePath(QStringLiteral("первый.xlsx")), {});
        // trigger returns only after the dialog and the export are done, so the second answer is
        // armed only after the first export.
        xlsx->trigger();   // the dialog runs its own loop; the export follows it
        answerDialog(shot + QStringLiteral("-dialog2.png"), QStringLiteral("второй"), folder);
        xlsx->trigger();
        std::printf("files: %s\n", qPrintable(QDir(folder).entryList(QDir::Files).join(u' ')));
        app.quit();
    });
    // showMenu blocks in the menu's loop, and the 1500 ms timer fires inside it.
    QTimer::singleShot(500, button, [button] { button->showMenu(); });
    app.exec();
    return status;
}
