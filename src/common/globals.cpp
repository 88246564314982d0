/*
 * Holds the process-wide paths, connection and session settings, shift timetable and meter list,
 * plus helpers built on them. SetupPaths must run first: IniFilePath, ReportsPath and InputLogPath
 * only join its folders, and the placement helpers read and write the settings file found there.
 * The shift helpers turn a moment into a period code, and a shift back into a time span, using the
 * timetable that ReadShiftTable loads.
 */
#include "globals.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

QString AppDir;
QString IniFileName;
QString ReportsDir;
QString ConfigDir;
QString DataDir;
TConnectSettings ConnectSettings;
TSessionState SessionState;
TShiftTable ShiftTable;
TMeterList* MeterList = nullptr;

QString ProfileNameProblem(const QString& profile)
{
    if (profile.isEmpty())
        return {};
    // A name containing ".." anywhere is refused, "a..b" included, and so is "." on its own.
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
    // The profile is checked before any global is set, so a bad name leaves every path as it was.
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
        // "wb.exe" gives "wb.ini". A name without a dot, or whose only dot is its first character,
        // keeps the whole name: ".x" gives ".x.ini".
        IniFileName = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
        ReportsDir = QStringLiteral("Reports/");
    } else {
        // A profile keeps its own settings and reports; "lab2.cfg" gives "lab2.cfg.ini".
        IniFileName = profile + QStringLiteral(".ini");
        ReportsDir = QStringLiteral("Reports/") + profile + u'/';
    }

    // An installed copy's folder may be writable to root, who must not fill /usr/bin with
    // settings and logs: the shipped templates beside it mark it as not ours.
    const QString shared = SharedReportsDir(AppDir);
    // An existing settings file beside the executable always decides for portable. Otherwise the
    // folder counts as portable only when it is writable and no shipped templates lie beside it.
    const bool portable = QFileInfo::exists(AppDir + IniFileName)
                          || (QFileInfo(AppDir).isWritable() && !QFileInfo::exists(shared));
    if (portable) {
        ConfigDir = AppDir;
        DataDir = AppDir;
        if (!profile.isEmpty())
            QDir().mkpath(DataDir + ReportsDir);
        return;
    }

    const auto userFolder = [](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location) + QStringLiteral("/verizoriviz/");
    };
    ConfigDir = userFolder(QStandardPaths::GenericConfigLocation);
    DataDir = userFolder(QStandardPaths::GenericDataLocation);
    // The settings file is written on its first change; its folder must be there by then.
    QDir().mkpath(ConfigDir);
    const QString reports = DataDir + ReportsDir;
    // Templates are copied only when the report folder has just been made, so an existing folder,
    // and any reports changed in it, are left alone.
    if (!QFileInfo::exists(reports) && QDir().mkpath(reports)) {
        const QDir from(shared);
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), reports + name);
    }
}

QString IniFilePath()
{
    return ConfigDir + IniFileName;
}

QString ReportsPath()
{
    return DataDir + ReportsDir;
}

QString SharedReportsDir(const QString& appDir)
{
    return QDir::cleanPath(appDir + QStringLiteral("/../share/verizoriviz/Reports")) + u'/';
}

int PeriodCode(const QDateTime& moment)
{
    const QTime t = moment.time();
    QDate day = moment.date();
    // Clamped so that Start is never read past its four entries, whatever Count holds.
    const int count = qBound(1, ShiftTable.Count, 4);
    int shift;
    // With starts at 8:00 and 20:00, a moment at 07:30 belongs to shift 2 of the previous day,
    // 10:00 to shift 1, and 21:00 to shift 2.
    if (ShiftTable.Start[0] > t) {
        // Before the first start of the day: the last shift of the day before is still on.
        day = day.addDays(-1);
        shift = count;
    } else {
        shift = 1;
        while (shift < count && !(ShiftTable.Start[shift] > t))
            ++shift;
    }
    // day*10 + shift is at most 314, so it fits in the three digits below month*1000; month
    // likewise fits in the two digits below year*100000. Codes therefore sort by year, month, day
    // and then shift.
    return day.year() * 100000 + day.month() * 1000 + day.day() * 10 + shift;
}

QRect FirstPlacement(const QSize& designSize, const QRect& available)
{
    // A margin around it on a laptop's screen; on a large one, roomy without filling it.
    const QSize roomy(qMax(designSize.width(), qMin(available.width() - 40, 1400)),
                      qMax(designSize.height(), qMin(available.height() - 60, 900)));
    QRect r(QPoint(0, 0), roomy.boundedTo(available.size()));
    r.moveCenter(available.center());
    return r;
}

QRect KeepInside(const QRect& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    QRect r(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    // right() is left+width-1, hence the +1. The size was bounded first, so the upper limit never
    // falls below the lower one.
    r.moveLeft(qBound(available.left(), r.left(), available.right() + 1 - r.width()));
    r.moveTop(qBound(available.top(), r.top(), available.bottom() + 1 - r.height()));
    return r;
}

TShiftTable ReadShiftTable(const ini::IniFile& ini)
{
    const QString smena = QStringLiteral("Smena");
    TShiftTable table;
    int count = ini.readInteger(smena, QStringLiteral("Count"), 1);
    if (count < 1 || count > 4)
        count = 1;
    table.Count = count;
    for (int i = 0; i < count; ++i)
        table.Start[i] = ini.readTime(smena, QStringLiteral("Number_%1").arg(i + 1), QTime(0, 0));
    return table;
}

std::optional<TPeriod> ShiftPeriod(const TShiftTable& table, const QDate& day, int shift)
{
    const int count = qBound(1, table.Count, 4);
    if (shift < 1 || shift > count || !day.isValid())
        return std::nullopt;
    // The starts must rise strictly; otherwise a shift could end before it begins.
    for (int i = 1; i < count; ++i)
        if (!(table.Start[i - 1] < table.Start[i]))
            return std::nullopt;
    TPeriod p;
    p.begin = QDateTime(day, table.Start[shift - 1]);
    // With starts at 8:00 and 20:00, shift 2 runs from 20:00 to 8:00 the next day.
    p.end = shift < count ? QDateTime(day, table.Start[shift]) : QDateTime(day.addDays(1), table.Start[0]);
    return p;
}

TPeriod DayPeriod(const TShiftTable& table, const QDate& day)
{
    return {QDateTime(day, table.Start[0]), QDateTime(day.addDays(1), table.Start[0])};
}

void LoadFormPlacement(QWidget* window)
{
    const ini::IniFile ini(IniFilePath());
    const QString section = window->objectName();
    const QRect g = window->geometry();
    // Each default is the current geometry, so a window with no saved section keeps its place and
    // is only pulled inside its screen.
    const int left = ini.readInteger(section, QStringLiteral("Left"), g.x());
    const int top = ini.readInteger(section, QStringLiteral("Top"), g.y());
    const int width = ini.readInteger(section, QStringLiteral("Width"), g.width());
    const int height = ini.readInteger(section, QStringLiteral("Height"), g.height());
    QRect placement(left, top, width, height);
    if (const QScreen* screen = window->screen())
        placement = KeepInside(placement, screen->availableGeometry());
    window->setGeometry(placement);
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
    return DataDir + QStringLiteral("input.log");
}
