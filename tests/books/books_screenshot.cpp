// Pictures of the journal and the reference books for a person to look at, on a database such
// as `verizoriviz-admin init-db --demo` makes: the journal, the journal after a reading filed
// through the measurement dialog, its search dialog, the recipients book (all, then searched)
// and the flour-grade book. Runs on a real display (for example under xvfb-run):
//   books_screenshot OUTDIR DBNAME
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "books/wndRecipient.h"
#include "db/datamod.h"
#include "instrument/Beliznomer.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "platform/grid/DbLookupCombo.h"
#include "platform/grid/DbGrid.h"
#include "platform/grid/DbGridFindDialog.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using shots::settle;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: books_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    const QString outDir = args[1];
    QTemporaryDir dir;
    if (!shots::writeSettings(dir, args[2]))
        return 1;
    shots::printMessages();

    int rc = 0;
    auto save = [&](QWidget* w, const char* name) {
        if (!w->grab().save(outDir + QLatin1Char('/') + QString::fromLatin1(name)))
            rc = 1;
    };
    {
        TForm1 form(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
        dm = new Tdm;
        form.resize(1100, 600);
        form.show();
        form.acConnect->trigger();
        settle(300);
        if (!SessionState.Connected)
            return 1;
        form.treeNav->setCurrentItem(form.navItemAt(0));
        settle(500);
        save(&form, "journal.png");

        // A reading filed through the measurement dialog, as after a meter's notification.
        QStringList meters;
        dm->ReadMeters(meters);
        TBelBlik meter;
        meter.SetID(meters.value(0).section(QLatin1Char('='), 0, 0).toInt());
        meter.SetName(meters.value(0).section(QLatin1Char('='), 1));
        meter.FLastResult = 64.37f;
        TfrmGetDataMain dlg(&form);
        dlg.FBeliznomer = &meter;
        dlg.InitReading();
        dlg.show();
        settle(200);
        dlg.btnTechnologClick();
        settle(200);
        TfrmGetDataTechno* page = dlg.frmGetDataTechno;
        if (page) {
            page->lucMukaSortId->setCurrentIndex(1);
            page->memComments->setPlainText(QStringLiteral("Проба через диалог"));
        }
        settle(200);
        save(&dlg, "measurement-dialog.png");
        dlg.btnOkClick();
        settle(200);
        dm->dsData.close();   // what the main window does after the dialog
        dm->dsData.open();
        settle(300);
        save(&form, "journal-after-reading.png");

        // The search dialog over the journal.
        if (auto* grid = form.embeddedWindow()->findChild<DbGrid*>()) {
            grid->setFocus();
            QTest::keySequence(grid, QKeySequence::Find);
            settle(300);
            if (auto* find = grid->findChild<DbGridFindDialog*>()) {
                find->edtText->setText(QStringLiteral("диалог"));
                find->btnFindNextClick();
                settle(200);
                save(find, "journal-find.png");
                save(&form, "journal-found.png");
                find->close();
            }
        }

        form.treeNav->setCurrentItem(form.navItemAt(2));
        settle(500);
        save(&form, "recipients.png");
        if (auto* book = qobject_cast<TwndRecipientForm*>(form.embeddedWindow())) {
            book->edtName->setText(QStringLiteral("за"));
            settle(300);
            save(&form, "recipients-search.png");
            book->edtName->clear();
            book->acAdd->trigger();
            settle(300);
            save(&form, "recipients-adding.png");
            dm->dsRecipient.cancel();
            // By keyboard, as an operator: Tab from the search box into the grid, F2 on a
            // name, type, Enter (the row is being edited), then Up (the row is stored).
            form.activateWindow();
            book->edtName->setFocus();
            settle(100);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            settle(100);
            QWidget* focus = QApplication::focusWidget();
            std::fprintf(stderr, "focus after Tab: %s\n", focus ? focus->metaObject()->className() : "none");
            QTest::keyClick(focus, Qt::Key_F2);
            settle(100);
            if (QWidget* editor = book->grid->openEditor()) {
                QTest::keyClick(editor, Qt::Key_End);
                QTest::keyClicks(editor, QStringLiteral(" (edited)"));
                QTest::keyClick(editor, Qt::Key_Return);
            }
            settle(200);
            save(&form, "recipients-editing.png");
            QTest::keyClick(book->grid, Qt::Key_Up);
            settle(200);
            save(&form, "recipients-stored.png");
        }
        form.treeNav->setCurrentItem(form.navItemAt(3));
        settle(500);
        save(&form, "grades.png");
        form.acConnect->trigger();
        form.close();
    }
    delete dm;
    dm = nullptr;
    return rc;
}
