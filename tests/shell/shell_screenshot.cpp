// Pictures of the main window for a person to look at: disconnected, the connection setup and
// login dialogs, then logged in by fast login. Runs on a real display (for example under xvfb-run):
//   shell_screenshot OUTDIR DBNAME [USERID [PASSWORD]]
#include "support/screenshot/Screenshot.h"
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"
#include "users/GetUser.h"
#include "users/SetupCnnct.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

using shots::settle;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: shell_screenshot OUTDIR DBNAME [USERID [PASSWORD]]\n");
        return 2;
    }
    const QString outDir = args[1];
    QTemporaryDir dir;
    if (!shots::writeSettings(dir, args[2], {}, args.value(3, QStringLiteral("1")), args.value(4)))
        return 1;
    shots::printMessages();

    int rc = 0;
    {
        TForm1 form(dir.filePath(QStringLiteral("verizoriviz")), {dir.filePath(QStringLiteral("verizoriviz"))});
        dm = new Tdm;
        form.show();
        form.treeNav->setCurrentItem(form.navItemAt(2));
        settle(500);
        if (!form.grab().save(outDir + QStringLiteral("/mainwindow-disconnected.png")))
            rc = 1;
        {
            TSetupConnectForm setup(&form);
            setup.show();
            settle(300);
            if (!setup.grab().save(outDir + QStringLiteral("/setup-dialog.png")))
                rc = 1;
        }
        if (dm->ConnectDatabase(ConnectSettings.DBName)) {
            TGetUserForm login(&form);
            login.SelectedUserId = 1;
            login.show();
            settle(300);
            if (!login.grab().save(outDir + QStringLiteral("/login-dialog.png")))
                rc = 1;
            // A password typed, then a character the database cannot hold: the box shows stars
            // and says, by the box, which character it refused.
            login.edPsw->setFocus();
            for (const QString& key : {QStringLiteral("п"), QStringLiteral("а"), QStringLiteral("р"),
                                       QStringLiteral("\u00e9")}) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
                QApplication::sendEvent(login.edPsw, &press);
            }
            settle(500);
            if (!QGuiApplication::primaryScreen()->grabWindow(0).save(outDir + QStringLiteral("/login-refused.png")))
                rc = 1;
        }
        form.acConnect->trigger();
        settle(500);
        if (!SessionState.Connected)
            rc = 1;
        if (!form.grab().save(outDir + QStringLiteral("/mainwindow-connected.png")))
            rc = 1;
        form.acConnect->trigger();
        form.close();
    }
    delete dm;
    dm = nullptr;
    return rc;
}
