/*
 * Gives the screenshot programs their helpers: settle spins the event loop, writeSettings writes a
 * settings file for fast login, and printMessages routes message boxes to stderr.
 */
#include "support/screenshot/Screenshot.h"

#include "common/Messages.h"
#include "platform/codec/Cp1251.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace shots {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Events are processed in slices of at most 20 ms until the time is up, so a call may run
    // slightly past ms.
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool writeSettings(const QTemporaryDir& dir, const QString& dbName, const QString& extra, const QString& userId,
                   const QString& psw)
{
    QFile ini(dir.filePath(QStringLiteral("verizoriviz.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Main]\r\nDBName=%1\r\nFastConnectEnable=1\r\nFastConnectIdUser=%2\r\n"
                                        "FastConnectPsw=%3\r\n")
                             .arg(dbName, userId, psw)
                         + extra;
    // The text is encoded to Windows-1251 bytes, and only a write error, not a short write, gives
    // false.
    return ini.write(cp1251::encode(text)) >= 0;
}

void printMessages()
{
    SetMessageHandler([](const MessageCall& call) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return false;
    });
}

} // namespace shots
