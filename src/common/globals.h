#pragma once
// Process-wide state shared by the windows, and the helpers that need nothing but that state
// and the settings file.
#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

class QWidget;
class TMeterList; // instrument/MeterList.h

extern QString AppDir;       // folder of the executable, with a trailing '/'
extern QString IniFileName;  // relative to ConfigDir
extern QString ReportsDir;   // relative to DataDir, with a trailing '/'
// Where the workstation keeps its files, each with a trailing '/'. A portable copy keeps them
// beside the executable (both are AppDir); an installed one, whose program folder is not its
// own, in the per-user configuration and data folders (see SetupPaths).
extern QString ConfigDir;    // the settings file
extern QString DataDir;      // input.log and the report folder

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
// after the program name (a profile), then ConfigDir and DataDir:
// - the settings file beside the executable exists, or the executable's folder is writable
//   and is not an installed program folder: both are AppDir, and a profile's report folder is
//   created when missing;
// - otherwise the per-user folders "verizoriviz" under the configuration and data locations
//   (~/.config, ~/.local/share); the report folder is made there on first use and seeded
//   with the shipped templates (SharedReportsDir).
// Throws std::invalid_argument with ProfileNameProblem's text, having touched nothing, for a
// profile name that is not one plain name.
void SetupPaths(const QString& executablePath, const QStringList& arguments);
QString IniFilePath();       // ConfigDir + IniFileName
QString ReportsPath();       // DataDir + ReportsDir: the report folder
// The templates an installed copy ships: share/verizoriviz/Reports/ beside the program's
// bin/ folder (/usr/share/verizoriviz/Reports/ for /usr/bin).
QString SharedReportsDir(const QString& appDir);

int PeriodCode(const QDateTime& moment);

namespace ini { class IniFile; }
// Section "Smena" of a settings file: a count outside 1..4 is one shift, the starts above the
// count stay at 0:00.
TShiftTable ReadShiftTable(const ini::IniFile& ini);

// A period [begin, end] of the report's filter.
struct TPeriod {
    QDateTime begin, end;
};
// Shift N (1..Count) of the day: from its start to the start of the next shift, the last shift
// to the first start of the next day; the moments PeriodCode gives that day and shift. Empty
// when N is out of range or the timetable's starts do not follow each other.
std::optional<TPeriod> ShiftPeriod(const TShiftTable& table, const QDate& day, int shift);
// Every shift of the day: from its first start to the first start of the next day (a calendar
// day with the one shift at 0:00).
TPeriod DayPeriod(const TShiftTable& table, const QDate& day);

// A main window's first placement on a screen with the given free area: most of it (up to
// 1400x900), at least the design size where the screen allows, centred.
QRect FirstPlacement(const QSize& designSize, const QRect& available);
// The rectangle moved, and shrunk where it is larger, so that it lies within the free area
// (a placement saved on a larger or another monitor).
QRect KeepInside(const QRect& wanted, const QRect& available);
// Reads the placement (defaults: the window's geometry) and keeps it on the window's screen.
void LoadFormPlacement(QWidget* window);   // section = the window's objectName()
void SaveFormPlacement(QWidget* window);

QString InputLogPath();      // DataDir + "input.log": the workstation's input log
