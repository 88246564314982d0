#pragma once
// Process-wide state shared by the windows, and the helpers that need nothing but that state
// and the settings file.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

class QWidget;
class TMeterList; // instrument/MeterList.h

extern QString AppDir;       // folder of the executable, with a trailing '/'
extern QString IniFileName;  // relative to AppDir
extern QString ReportsDir;   // relative to AppDir, with a trailing '/'

struct TConnectSettings {
    QString DBName;
    bool FastConnectEnable = false;
    QString FastConnectUser;
    int FastConnectIdUser = 0;
    QString FastConnectPsw;  // plain text, as typed
};
extern TConnectSettings ConnectSettings;

struct TSessionState {
    bool Connected = false;
    int UserId = 0;
    QString UserName;
    bool PrivUsers = false;
    bool PrivReports = false;
    bool PrivRecipient = false;
    bool PrivMukaSort = false;
    bool PrivBelEdit = false;
};
extern TSessionState SessionState;

struct TShiftTable {
    int Count = 1;           // 1..4
    QTime Start[4] = {QTime(0, 0), QTime(0, 0), QTime(0, 0), QTime(0, 0)};
};
extern TShiftTable ShiftTable;

extern TMeterList* MeterList; // created and destroyed by the main window

// Why a profile name cannot be used, as the operator reads it, or empty when it can: a profile
// names a settings file and a report folder inside the program folder, so it is one plain name,
// without "/", "\\" or "..". An empty name means no profile.
QString ProfileNameProblem(const QString& profile);

// Sets AppDir, IniFileName and ReportsDir from the executable's path and the first argument
// after the program name (a profile), and creates the profile's report folder. Throws
// std::invalid_argument with ProfileNameProblem's text, having touched nothing, for a profile
// name that is not one plain name.
void SetupPaths(const QString& executablePath, const QStringList& arguments);
QString IniFilePath();       // AppDir + IniFileName

int PeriodCode(const QDateTime& moment);

void LoadFormPlacement(QWidget* window);   // section = the window's objectName()
void SaveFormPlacement(QWidget* window);

QString InputLogPath();      // AppDir + "input.log": the workstation's input log
