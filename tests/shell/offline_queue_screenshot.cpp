// Pictures of readings kept on the workstation for a person to look at: the question at "Ok"
// with the server stopped, the status bar with their number, the window of kept readings (also
// with a reason the database gave) and its edit dialog. Everything is done from the keyboard.
// Runs on a real display (xvfb-run -a offline_queue_screenshot OUTDIR); starts a loopback
// server of its own.
#include "support/getdata/GetDataFixture.h"
#include "support/fb/PrivateServer.h"
#include "support/pty/PseudoTerminal.h"
#include "support/screenshot/Screenshot.h"

#include "common/globals.h"
#include "measure/PendingQueue.h"
#include "measure/wndGetDataMain.h"
#include "measure/wndGetDataPages.h"
#include "measure/wndPendingEdit.h"
#include "measure/wndPendingMeasurements.h"
#include "platform/codec/Cp1251.h"
#include "platform/grid/DbLookupCombo.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

using namespace measuretest;
using shots::settle;

namespace {

QString outDir;
int failures = 0;

void save(QWidget* w, const char* name)
{
    if (!w || !w->grab().save(outDir + QLatin1Char('/') + QLatin1String(name)))
        ++failures;
}

// Waits for a modal window of class T, then acts on it from inside its loop.
template <class T>
void whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(20);
}

// One reading through the line: the control page filled from the keyboard, Ok by Enter, the
// question answered by Enter (its default, Yes).
void keepReading(TForm1& form, ptytest::PseudoTerminal& line, const char* value, int silos, int grade,
                 const char* questionShot = nullptr)
{
    whenModal<TfrmGetDataMain>([&form, silos, grade, questionShot](TfrmGetDataMain* d) {
        settle(200);
        QTest::keyClick(d->frmGetDataFirst->btnControl, Qt::Key_Return);
        settle(200);
        TfrmGetDataControl* page = d->frmGetDataControl;
        page->edtSilosNum->setText(QString::number(silos));
        page->lucMukaSortId->setKeyValue(grade);
        page->memComments->setPlainText(QStringLiteral("мельница 2"));
        whenModal<QMessageBox>([questionShot](QMessageBox* box) {
            settle(300);
            if (questionShot)
                save(box, questionShot);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::keyClick(page->edtSilosNum, Qt::Key_Return);
    });
    line.write(QByteArray("= ") + value + " y.e.\r\n");
    for (int i = 0; i < 100 && !(form.frmGetDataMain && form.frmGetDataMain->isVisible()); ++i)
        settle(50);
    for (int i = 0; i < 200 && form.frmGetDataMain->isVisible(); ++i)
        settle(50);
    settle(300);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: offline_queue_screenshot OUTDIR\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    fbtest::PrivateServer server;
    ptytest::PseudoTerminal line;
    {
        GetDataDb data(server.host(), server.folder());
        shelltest::ShellEnv env;
        dm->ConnectDatabase(data.db.name());
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Высший')").arg(GradeHigh));
        data.db.exec(QStringLiteral("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (%1, 'Первый')").arg(GradeFirst));
        data.db.exec(QStringLiteral("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (%1, 'Блик лаборатории')").arg(MeterId));
        data.db.grant(OperatorId, QStringLiteral("BL_BEL_EDIT"));
        dm->db.close();
        env.writeIni(cp1251::encode(
            QStringLiteral("[Main]\r\nDBName=%1\r\nFastConnectEnable=1\r\nFastConnectIdUser=%2\r\n"
                           "FastConnectPsw=x\r\n[Ports]\r\nCOM1=%3\r\n[Bel%4]\r\nCOM_Port=1\r\nCOM_Baud=12\r\n"
                           "COM_Data=3\r\n")
                .arg(data.db.name()).arg(OperatorId).arg(line.slaveName()).arg(MeterId)));

        TForm1 form(env.exePath(), {env.exePath()});
        form.show();
        form.acConnect->trigger();
        form.treeNav->setCurrentItem(form.navItemAt(0));
        settle(500);
        server.stop();

        keepReading(form, line, "54.37", 7, GradeFirst, "keep-question.png");
        keepReading(form, line, "55.10", 8, GradeHigh);
        keepReading(form, line, "53.92", 9, GradeHigh);
        save(&form, "status-bar.png");

        // The window from the keyboard: Tab to the status bar button, Space opens it.
        whenModal<TwndPendingMeasurements>([](TwndPendingMeasurements* w) {
            settle(300);
            save(w, "pending-window.png");
            QTest::keyClick(w, Qt::Key_Escape);
        });
        form.btnPending->setFocus();
        QTest::keyClick(form.btnPending, Qt::Key_Space);
        settle(300);

        // The server is back but the first reading's grade was deleted meanwhile.
        server.start();
        data.db.reconnect();
        data.db.exec(QStringLiteral("DELETE FROM BL_MUKA_SORT WHERE ID = %1").arg(GradeFirst));
        form.Pending->flushNow();
        settle(300);
        save(&form, "status-bar-refused.png");
        whenModal<TwndPendingMeasurements>([](TwndPendingMeasurements* w) {
            settle(300);
            save(w, "pending-window-refused.png");
            whenModal<TfrmPendingEdit>([](TfrmPendingEdit* e) {
                settle(300);
                save(e, "pending-edit.png");
                QTest::keyClick(e, Qt::Key_Escape);
            });
            QTest::keyClick(w->grdPending, Qt::Key_Return);
            settle(300);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::keyClick(form.btnPending, Qt::Key_Space);
        settle(300);
        std::fprintf(stderr, "kept: %d, rows: %s\n", form.Pending->count(),
                     qPrintable(data.db.scalar(QStringLiteral("SELECT COUNT(*) FROM BL_DATA")).toString()));
        form.closeUnattended();
    }
    return failures == 0 ? 0 : 1;
}
