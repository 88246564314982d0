// Pictures of the user editor and the meters and shifts dialogs for a person to look at, with
// the keys an operator would press. Runs on a real display (for example under xvfb-run):
//   editors_screenshot OUTDIR DBNAME
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "books/wndBelOptions.h"
#include "books/wndBelSetup.h"
#include "db/datamod.h"
#include "instrument/MeterList.h"
#include "users/wndManageUsers.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

using shots::settle;

// Typed text as a keyboard would send it, letters of any alphabet.
static void type(QWidget* w, const QString& text)
{
    // Each character goes as a press and a release with Qt::Key_unknown and the character as the
    // event's text, so a widget that reacts to typed text gets letters of any alphabet without a
    // key code for them.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

static bool save(QWidget* w, const QString& path)
{
    // grab renders the widget into a pixmap and save picks the format from the ".png" suffix; the
    // result is printed on stderr as well as returned, so a failed picture marks the run with 1
    // while the remaining pictures are still taken.
    const bool ok = w->grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both the output directory and the database name are needed; without them the usage goes to
    // stderr and the exit code is 2, apart from 1 for a failed run.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: editors_screenshot OUTDIR DBNAME\n");
        return 2;
    }
    const QString out = args[1] + QLatin1Char('/');
    QTemporaryDir dir;
    // The extra settings text sets three shifts starting at 8:00, 16:00 and 0:00 and ties COM1 to
    // a device, with CRLF line ends, so the shifts tab and the meter dialog open with filled
    // values.
    if (!shots::writeSettings(dir, args[2],
                              QStringLiteral("[Smena]\r\nCount=3\r\nNumber_1=8:00:00\r\nNumber_2=16:00:00\r\n"
                                             "Number_3=0:00:00\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n")))
        return 1;
    shots::printMessages();

    int rc = 0;
    {
        TForm1 form(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
        dm = new Tdm;
        form.show();
        // Without a connection no editor can read the database, so the run stops with 1; the same
        // action is triggered once more at the end of the block.
        form.acConnect->trigger();
        settle(300);
        if (!SessionState.Connected)
            return 1;

        {
            TwndManageUsersForm users(&form);
            users.show();
            // Making the dialog the active window lets the focus set below and the typed keys land
            // in it.
            QApplication::setActiveWindow(&users);
            settle(300);
            // Typing the first letter finds the user; Tab moves to the name.
            users.lvUsersList->setFocus();
            // The typed letter selects the user whose name starts with it; after Tab, stderr shows
            // which widget took the focus and the name that was loaded into the name box.
            type(users.lvUsersList, QStringLiteral("И"));
            settle(200);
            if (!save(&users, out + QStringLiteral("users-selected.png")))
                rc = 1;
            QTest::keyClick(users.lvUsersList, Qt::Key_Tab);
            std::fprintf(stderr, "focus after Tab: %s, name %s\n",
                         qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"),
                         qPrintable(users.edName->text()));
            // reject leaves without "Ок", so nothing about the user is written.
            users.reject();
        }
        {
            TwndBelSetupForm setup(&form);
            setup.show();
            QApplication::setActiveWindow(&setup);
            settle(300);
            if (!save(&setup, out + QStringLiteral("belsetup-shifts.png")))
                rc = 1;
            // The count typed as an operator would: the rows follow.
            setup.edtSmenCout->setFocus();
            // Selecting the whole text first makes "4" replace the count instead of being appended
            // to it.
            setup.edtSmenCout->selectAll();
            QTest::keyClicks(setup.edtSmenCout, QStringLiteral("4"));
            settle(100);
            if (!save(&setup, out + QStringLiteral("belsetup-shifts-4.png")))
                rc = 1;
            QTest::keyClick(setup.PageControl1->tabBar(), Qt::Key_Left);
            setup.PageControl1->setCurrentWidget(setup.tsBel);
            setup.lstBel->setFocus();
            QTest::keyClick(setup.lstBel, Qt::Key_Down);
            settle(200);
            if (!save(&setup, out + QStringLiteral("belsetup-meters.png")))
                rc = 1;
            // The properties dialog asks the setup dialog for the device of a port, so it shows
            // the device choice the setup dialog holds.
            TfrmBelOptions options(&setup, [&setup](int port) { return setup.PortDevice(port); });
            // The database may list no meters; the dialog then shows its defaults.
            if (MeterList->count() > 0)
                options.LoadFromMeter(*MeterList->at(0));
            options.show();
            settle(300);
            if (!save(&options, out + QStringLiteral("beloptions.png")))
                rc = 1;
            options.reject();
            setup.reject();
        }
        form.acConnect->trigger();
    }
    // The data module is deleted only after the form's block has ended, so no window that uses it
    // is left.
    delete dm;
    dm = nullptr;
    return rc;
}
