// Screenshot of the preview's export menu over the shipped template (not a test; run under
// Xvfb and look at the picture):
//   xvfb-run -a -s "-screen 0 1400x900x24" build/tests/exporters/export_menu_screenshot OUT.png
#include "platform/report/ReportPreview.h"
#include "platform/report/TemplateXml.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The output path is the first argument; without one the picture goes to export_menu.png in
    // the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("export_menu.png");
    report::ReportTemplate tpl;
    QString error;
    // The template path comes from the VZ_REPORT_TEMPLATE definition; any result other than Loaded
    // prints the loader's error and ends with exit code 1.
    if (report::loadTemplate(QStringLiteral(VZ_REPORT_TEMPLATE), tpl, &error) != report::LoadResult::Loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Nine column names; each addRow below passes nine values and then nine display strings in
    // this same column order.
    report::MemorySource src({"DT_PROBE", "DT", "PROBE_TYPE", "MUKA_NAME", "SILOS_NUM", "RECIP_NAME", "USER_NAME",
                              "COMMENTS", "BELIZNA"});
    for (int i = 0; i < 40; ++i) {
        // Rows are half an hour apart from a fixed start, and the first column is 900 seconds
        // before the second; i % 4 picks both the numeric type code and its caption, so row 5 gets
        // code 1 and the second caption.
        const QDateTime dt = QDateTime(QDate(2026, 12, 9), QTime(8, 0)).addSecs(1800 * i);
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
    // Waits up to 30000 ms for the pages to be prepared, so the picture shows laid-out pages
    // behind the menu.
    preview.waitForPrepared(30000);

    QToolButton* button = nullptr;
    // If several tool buttons carry this exact text, the last one found is used.
    for (QToolButton* b : preview.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Экспорт"))
            button = b;
    if (!button) {
        std::fprintf(stderr, "no export button\n");
        return 1;
    }
    // Fires a second after the menu opens; grabWindow(0) takes the whole screen, so the menu's own
    // popup window is in the picture, which a grab of the preview widget alone would leave out.
    QTimer::singleShot(1500, [&] {
        QGuiApplication::primaryScreen()->grabWindow(0).save(out);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        app.quit();
    });
    // QToolButton::showMenu does not return until the menu closes, so it is started from the event
    // loop after the preview is on screen, and the grab timer above closes the popup.
    QTimer::singleShot(500, button, [button] { button->showMenu(); });
    return app.exec();
}
