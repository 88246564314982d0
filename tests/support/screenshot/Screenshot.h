#pragma once
// What the screenshot programs share (they are run by hand under xvfb-run, not by ctest): letting
// the windows settle, a settings file that logs straight in, and message boxes printed instead
// of shown so that a run never waits for a click.
#include <QString>

class QTemporaryDir;

namespace shots {

// Runs the event loop for about ms milliseconds.
void settle(int ms);

// Writes dir/verizoriviz.ini: DBName and fast login as userId with psw, then extra (whole
// CRLF-ended lines, further sections). False when the file cannot be written.
bool writeSettings(const QTemporaryDir& dir, const QString& dbName, const QString& extra = {},
                   const QString& userId = QStringLiteral("1"), const QString& psw = {});

// Every message box of the workstation goes to stderr and answers as if cancelled.
void printMessages();

} // namespace shots
