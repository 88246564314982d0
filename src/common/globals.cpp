#include "globals.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

QString AppDir;
QString IniFileName;
QString ReportsDir;
TConnectSettings ConnectSettings;
TSessionState SessionState;
TShiftTable ShiftTable;
TMeterList* MeterList = nullptr;

QString ProfileNameProblem(const QString& profile)
{
    if (profile.isEmpty())
        return {};
    bool bad = profile == QLatin1String(".") || profile.contains(u'/') || profile.contains(u'\\')
               || profile.contains(QLatin1String(".."));
#ifdef Q_OS_WIN
    bad = bad || profile.contains(u':');   // "C:name" is a path on the drive's current folder
#endif
    if (!bad)
        return {};
    return QStringLiteral("Недопустимое имя профиля «%1»: профиль — это одно имя, без «/», «\\» и «..», "
                          "например lab2.")
        .arg(profile);
}

void SetupPaths(const QString& executablePath, const QStringList& arguments)
{
    const QString problem = ProfileNameProblem(arguments.size() > 1 ? arguments.at(1) : QString());
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    const QFileInfo exe(executablePath);
    AppDir = exe.absolutePath();
    if (!AppDir.endsWith(u'/'))
        AppDir += u'/';

    const QString profile = arguments.size() > 1 ? arguments.at(1) : QString();
    if (profile.isEmpty()) {
        // The executable's name with its last extension replaced.
        const QString name = exe.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        IniFileName = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
        ReportsDir = QStringLiteral("Reports/");
    } else {
        // A profile keeps its own settings and reports; "lab2.cfg" gives "lab2.cfg.ini".
        IniFileName = profile + QStringLiteral(".ini");
        ReportsDir = QStringLiteral("Reports/") + profile + u'/';
        QDir().mkpath(AppDir + ReportsDir);
    }
}

QString IniFilePath()
{
    return AppDir + IniFileName;
}

int PeriodCode(const QDateTime& moment)
{
    const QTime t = moment.time();
    QDate day = moment.date();
    const int count = qBound(1, ShiftTable.Count, 4);
    int shift;
    if (ShiftTable.Start[0] > t) {
        // Before the first start of the day: the last shift of the day before is still on.
        day = day.addDays(-1);
        shift = count;
    } else {
        shift = 1;
        while (shift < count && !(ShiftTable.Start[shift] > t))
            ++shift;
    }
    return day.year() * 100000 + day.month() * 1000 + day.day() * 10 + shift;
}

void LoadFormPlacement(QWidget* window)
{
    const ini::IniFile ini(IniFilePath());
    const QString section = window->objectName();
    const QRect g = window->geometry();
    const int left = ini.readInteger(section, QStringLiteral("Left"), g.x());
    const int top = ini.readInteger(section, QStringLiteral("Top"), g.y());
    const int width = ini.readInteger(section, QStringLiteral("Width"), g.width());
    const int height = ini.readInteger(section, QStringLiteral("Height"), g.height());
    window->setGeometry(left, top, width, height);
}

void SaveFormPlacement(QWidget* window)
{
    ini::IniFile ini(IniFilePath());
    ini::IniUpdate update(ini);
    const QString section = window->objectName();
    const QRect g = window->geometry();
    ini.writeInteger(section, QStringLiteral("Left"), g.x());
    ini.writeInteger(section, QStringLiteral("Top"), g.y());
    ini.writeInteger(section, QStringLiteral("Width"), g.width());
    ini.writeInteger(section, QStringLiteral("Height"), g.height());
    update.commit();
}

QString InputLogPath()
{
    return AppDir + QStringLiteral("input.log");
}
