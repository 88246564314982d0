// Pictures of the report window and its preview for a person to look at. Runs on a real display
// (for example under xvfb-run):  rep1_screenshot OUTDIR DBNAME
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "platform/grid/DbGrid.h"
#include "platform/report/preview/PageView.h"
#include "platform/report/preview/ReportPreview.h"
#include "reports/wndRep1.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QMenu>
#include <QScreen>

#include <cstdio>

using shots::settle;

// Needs OUTDIR and DBNAME and exits with 2 without them. A temporary settings folder with the
// report template is prepared, the main form is driven to the report window, and pictures are
// saved by mouse, then by keyboard. rc becomes 1 when a picture or a window is missing.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rep1_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    const QString outDir = args[1];
    QTemporaryDir dir;
    if (!shots::writeSettings(dir, args[2]))
        return 1;
    QDir().mkpath(dir.filePath(QStringLiteral("Reports")));
    // The template is copied into the Reports folder under the temporary settings folder that is
    // handed to the form.
    QFile::copy(QStringLiteral(VZ_REPORT1_FR3), dir.filePath(QStringLiteral("Reports/Report1.fr3")));
    shots::printMessages();

    int rc = 0;
    {
        TForm1 form(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
        // dm is the global data module. It is created after the form and deleted only after the
        // form's block has closed.
        dm = new Tdm;
        form.resize(1200, 700);
        form.show();
        form.treeNav->setCurrentItem(form.navItemAt(5));
        form.acConnect->trigger();
        settle(500);
        // If the navigation did not embed the report window, the run stops here with 1.
        auto* w = qobject_cast<TwndRep1Form*>(form.embeddedWindow());
        if (!w) {
            std::fprintf(stderr, "no report window embedded\n");
            return 1;
        }
        w->dtpBegDate->setDate(QDate::currentDate().addDays(-3));
        w->grdReport->titleClick(3, false);
        settle(300);
        if (!form.grab().save(outDir + QStringLiteral("/report-window.png")))
            rc = 1;
        // Armed before actPrint, because the preview is modal and actPrint's trigger returns only
        // once the preview closes.
        QTimer::singleShot(200, [&] {
            auto* p = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget());
            if (!p) {
                rc = 1;
                return;
            }
            p->resize(1200, 800);
            p->waitForPrepared(30000);
            settle(400);
            if (!p->grab().save(outDir + QStringLiteral("/preview-fitwidth.png")))
                rc = 1;
            p->pageView()->setZoomMode(report::PageView::ZoomMode::WholePage);
            p->findNext(QStringLiteral("Отгрузка"));
            settle(300);
            if (!p->grab().save(outDir + QStringLiteral("/preview-wholepage-find.png")))
                rc = 1;
            // The print and page set-up dialogs of the platform, looked at and cancelled.
            for (const char* name : {"print-dialog", "page-setup-dialog"}) {
                // Each dialog's timer is armed before its action, which blocks in the dialog. name
                // is copied in because the loop variable changes.
                QTimer::singleShot(600, [&, name] {
                    if (QWidget* d = QApplication::activeModalWidget()) {
                        d->grab().save(outDir + QStringLiteral("/%1.png").arg(QLatin1String(name)));
                        QTest::keyClick(d, Qt::Key_Escape);
                    }
                });
                if (QLatin1String(name) == QLatin1String("print-dialog"))
                    p->printAction()->trigger();
                else
                    for (QAction* a : p->findChildren<QAction*>())
                        if (a->text() == QStringLiteral("Параметры страницы"))
                            a->trigger();
            }
            // Closing the preview lets actPrint's trigger return.
            p->reject();
        });
        w->actPrint->trigger();

        // The same by keyboard: the kind list with the arrow key, a silo typed, Ctrl+P, then in
        // the preview Ctrl+F, the text, Enter, and Escape to close.
        form.activateWindow();
        w->cbxProbeType->setFocus();
        settle(200);
        // Keys go to whatever has focus at each step, because each Tab moves the focus on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // to the grade list
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // to the silo box
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        settle(300);
        std::fprintf(stderr, "keyboard: kind \"%s\", silo \"%s\", rows %d\n",
                     qPrintable(w->cbxProbeType->currentText()), qPrintable(w->edtSilosNum->text()),
                     dm->dsReport1.rowCount());
        if (!form.grab().save(outDir + QStringLiteral("/report-window-keyboard.png")))
            rc = 1;
        QTimer::singleShot(300, [&] {
            auto* p = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget());
            if (!p) {
                std::fprintf(stderr, "Ctrl+P showed no preview\n");
                rc = 1;
                return;
            }
            p->waitForPrepared(30000);
            settle(300);
            QTest::keyClick(p, Qt::Key_F, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Verizoriviz"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle(300);
            p->grab().save(outDir + QStringLiteral("/preview-keyboard.png"));
            // An export as the operator makes it: the second entry of the export menu (HTML) by
            // the arrow key and Enter, the file name typed into the dialog and Enter; then the
            // title the file carries.
            const QString html = outDir + QStringLiteral("/report-window-export.html");
            // An old file is removed so a file left from an earlier run is not read as this
            // export.
            QFile::remove(html);
            QTimer::singleShot(400, [&] {
                if (QWidget* menu = QApplication::activePopupWidget()) {
                    QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Down);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            });
            // Ctrl+A selects the proposed name so that the typed path replaces it.
            QTimer::singleShot(1400, [&] {
                if (QWidget* dialog = QApplication::activeModalWidget()) {
                    QGuiApplication::primaryScreen()->grabWindow(0).save(outDir + QStringLiteral("/export-dialog.png"));
                    QTest::keyClick(dialog, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(QApplication::focusWidget(), html);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                }
            });
            // exec blocks until the menu and the export dialog are done, so both timers were armed
            // before it.
            p->exportMenu()->exec(p->mapToGlobal(QPoint(300, 40)));
            settle(300);
            QFile exported(html);
            const QByteArray head = exported.open(QIODevice::ReadOnly) ? exported.read(4096) : QByteArray();
            // The +8 in the slice is the length of "</title>", so the closing tag is printed too.
            const qsizetype t = head.indexOf("<title>");
            std::fprintf(stderr, "export by keyboard: %s\n",
                         t < 0 ? "no file" : head.mid(t, head.indexOf("</title>") - t + 8).constData());
            QTest::keyClick(p, Qt::Key_Escape);
        });
        // This opens the preview whose timer was armed above. settle afterwards lets the closing
        // by Escape finish.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        settle(300);
        std::fprintf(stderr, "after Escape: modal %s\n", QApplication::activeModalWidget() ? "still open" : "closed");
        form.acConnect->trigger();
        form.close();
    }
    // dm is deleted after the form has been destroyed, then reset to null.
    delete dm;
    dm = nullptr;
    return rc;
}
