/*
 * Tests the program-wide helpers: SetupPaths, which takes the settings file name and report folder
 * from the executable name and an optional profile argument; ProfileNameProblem, which refuses
 * unsafe profile names; PeriodCode, which files a moment under a day and shift from ShiftTable;
 * ShiftPeriod and DayPeriod, which must agree with PeriodCode; and InputLogFile, which appends
 * lines to the input log. The tests change globals (AppDir, IniFileName, ReportsDir, DataDir,
 * ShiftTable), so each case sets the ones it reads, and PeriodCodeTest restores the default shift
 * table after each test.
 */
#include "common/InputLog.h"
#include "common/globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(SetupPaths, ProfileSelectsSettingsFileAndReportFolder)
{
    // Only a trailing ".exe" is dropped from the executable name ("lab.v2.exe" gives
    // "lab.v2.ini"). A profile is used whole, dots included ("lab2.cfg" gives "lab2.cfg.ini").
    // Arguments after the first are ignored, and an empty profile counts as none.
    const struct { QStringList args; const char* exe; const char* ini; const char* reports;
                   bool folderMade; } cases[] = {
        {{"prog"}, "verizoriviz.exe", "verizoriviz.ini", "Reports/", false},
        {{"prog"}, "verizoriviz", "verizoriviz.ini", "Reports/", false},
        {{"prog"}, "lab.v2.exe", "lab.v2.ini", "Reports/", false},
        {{"prog", "lab2"}, "verizoriviz", "lab2.ini", "Reports/lab2/", true},
        {{"prog", "lab2.cfg", "extra"}, "verizoriviz", "lab2.cfg.ini", "Reports/lab2.cfg/", true},
        {{"prog", ""}, "verizoriviz", "verizoriviz.ini", "Reports/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir dir;
        SetupPaths(dir.filePath(c.exe), c.args);
        EXPECT_EQ(AppDir, dir.path() + "/");
        EXPECT_EQ(IniFileName, c.ini);
        EXPECT_EQ(ReportsDir, c.reports);
        EXPECT_EQ(IniFilePath(), dir.path() + "/" + c.ini);
        // SetupPaths creates the Reports folder only for a named profile; the shared "Reports/"
        // folder is left uncreated.
        EXPECT_EQ(QDir(dir.path() + "/Reports").exists(), c.folderMade);
        if (c.folderMade) {
            EXPECT_TRUE(QDir(AppDir + ReportsDir).exists());
        }
        // Working out the paths never writes the settings file.
        EXPECT_FALSE(QFile::exists(IniFilePath()));
    }
}

// A profile name that would lead out of the program folder is refused before anything is made.
TEST(SetupPaths, ProfileNameIsOnePlainName)
{
    // The refused names cover both kinds of separator, parent references, a lone dot, a trailing
    // "..", and an absolute path.
    for (const char* name : {"../prof/x", "a/b", "..", ".", "a\\b", "..\\x", "x..", "/tmp/x"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString exe = dir.filePath("app/verizoriviz");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("app")));
        EXPECT_FALSE(ProfileNameProblem(name).isEmpty());
        try {
            SetupPaths(exe, {"prog", name});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(name))) << e.what();
        }
        // After a refusal the temporary folder still holds only "app", and "app" is empty, so no
        // profile folder or file was made.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"app"});
        EXPECT_TRUE(QDir(dir.filePath("app")).isEmpty());
    }
    // Cyrillic letters, spaces, inner dots and a leading dot are all accepted, as is the empty
    // name.
    for (const char* name : {"", "lab2", "lab2.cfg", "Лаборатория 2", ".hidden"})
        EXPECT_EQ(ProfileNameProblem(name), QString()) << name;
}

class PeriodCodeTest : public ::testing::Test {
protected:
    // ShiftTable is global, so resetting it lets Globals.StartEmpty and the other tests see the
    // default table of one shift starting at midnight.
    void TearDown() override { ShiftTable = TShiftTable(); }
    static void shifts(std::initializer_list<QTime> starts)
    {
        ShiftTable = TShiftTable();
        ShiftTable.Count = int(starts.size());
        int i = 0;
        for (const QTime& t : starts)
            ShiftTable.Start[i++] = t;
    }
    static QDateTime at(int y, int mo, int d, int h, int mi)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi));
    }
};

TEST_F(PeriodCodeTest, OneShiftAtMidnightIsTheMomentsOwnDay)
{
    shifts({QTime(0, 0)});
    // The code is year*100000 + month*1000 + day*10 + shift number, so 6 March 2024 in shift 1
    // gives 202403061.
    EXPECT_EQ(PeriodCode(at(2024, 3, 6, 0, 0)), 202403061);
    EXPECT_EQ(PeriodCode(at(2024, 12, 31, 23, 59)), 202412311);
}

TEST_F(PeriodCodeTest, TwoShiftsAcrossMidnightYearEndAndLeapDay)
{
    shifts({QTime(8, 0), QTime(20, 0)});
    const struct { QDateTime moment; int code; } cases[] = {
        {at(2024, 3, 6, 7, 59), 202403052},
        {at(2024, 3, 6, 8, 0), 202403061},
        {at(2024, 3, 6, 19, 59), 202403061},
        {at(2024, 3, 6, 20, 0), 202403062},
        {at(2024, 3, 6, 23, 30), 202403062},
        {at(2025, 1, 1, 5, 0), 202412312},
        {at(2024, 2, 29, 12, 0), 202402291},
        {at(2024, 3, 1, 7, 0), 202402292},
        {QDateTime(QDate(2024, 3, 6), QTime(7, 59, 59, 999)), 202403052},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment.toString().toStdString());
        EXPECT_EQ(PeriodCode(c.moment), c.code);
    }
}

TEST_F(PeriodCodeTest, FourShifts)
{
    shifts({QTime(0, 0), QTime(6, 0), QTime(12, 0), QTime(18, 0)});
    const struct { int h, m, shift; } cases[] = {
        {0, 0, 1}, {5, 59, 1}, {6, 0, 2}, {11, 59, 2}, {12, 0, 3}, {17, 59, 3}, {18, 0, 4},
        {23, 59, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(PeriodCode(at(2023, 10, 15, c.h, c.m)), 202310150 + c.shift) << c.h << ":" << c.m;
}

TEST_F(PeriodCodeTest, ThreeShiftsStartingAtSix)
{
    shifts({QTime(6, 0), QTime(14, 0), QTime(22, 0)});
    // 05:59 on 1 Jan 2023 is before the 06:00 start, so it files under 31 Dec 2022, shift 3.
    EXPECT_EQ(PeriodCode(at(2023, 1, 1, 5, 59)), 202212313);
    EXPECT_EQ(PeriodCode(at(2023, 1, 1, 22, 0)), 202301013);
    EXPECT_EQ(PeriodCode(at(2023, 1, 1, 13, 59)), 202301011);
}

// A day's shift covers exactly the moments that PeriodCode files under that day and shift.
TEST_F(PeriodCodeTest, ShiftAndDayPeriodsAgreeWithThePeriodCode)
{
    const std::initializer_list<QTime> tables[] = {
        {QTime(0, 0)},
        {QTime(8, 0), QTime(20, 0)},
        {QTime(6, 0), QTime(14, 0), QTime(22, 0)},
        {QTime(0, 0), QTime(6, 0), QTime(12, 0), QTime(18, 30)},
    };
    for (const auto& starts : tables) {
        shifts(starts);
        for (const QDate day : {QDate(2023, 12, 31), QDate(2024, 2, 29)}) {
            SCOPED_TRACE(QStringLiteral("%1 shifts, %2").arg(ShiftTable.Count).arg(day.toString()).toStdString());
            // This is the same formula with the shift digit left at 0, so dayCode + n is the
            // expected code of shift n.
            const int dayCode = day.year() * 100000 + day.month() * 1000 + day.day() * 10;
            for (int n = 1; n <= ShiftTable.Count; ++n) {
                const std::optional<TPeriod> p = ShiftPeriod(ShiftTable, day, n);
                ASSERT_TRUE(p);
                EXPECT_EQ(PeriodCode(p->begin), dayCode + n);
                // The period end is exclusive: one second before it still files under shift n,
                // while the end itself files under the next shift.
                EXPECT_EQ(PeriodCode(p->end.addSecs(-1)), dayCode + n);
                EXPECT_NE(PeriodCode(p->end), dayCode + n);
            }
            const TPeriod whole = DayPeriod(ShiftTable, day);
            EXPECT_EQ(whole.begin, ShiftPeriod(ShiftTable, day, 1)->begin);
            EXPECT_EQ(whole.end, ShiftPeriod(ShiftTable, day, ShiftTable.Count)->end);
            // Shift numbers run from 1 to Count; 0 and Count + 1 give no period.
            EXPECT_FALSE(ShiftPeriod(ShiftTable, day, 0));
            EXPECT_FALSE(ShiftPeriod(ShiftTable, day, ShiftTable.Count + 1));
        }
    }
    // Starts out of order give no shift rather than a period that ends before it begins.
    shifts({QTime(20, 0), QTime(8, 0)});
    EXPECT_FALSE(ShiftPeriod(ShiftTable, QDate(2024, 3, 1), 1));
}

TEST(InputLogFile, AppendsOneLinePerCall)
{
    QTemporaryDir dir;
    DataDir = dir.path() + "/";
    InputLogFile log(InputLogPath());
    log.write("A");
    log.write("");
    QFile f(dir.filePath("input.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each write appends its text followed by CRLF, so an empty write leaves a bare CRLF.
    EXPECT_EQ(f.readAll(), QByteArray("A\r\n\r\n"));
    f.close();
    log.write("\xc1\xeb\xe8\xea 98.5");  // Windows-1251 bytes go through as they are
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A write made after the file was read back appends to the earlier lines instead of replacing
    // them.
    EXPECT_EQ(f.readAll(), QByteArray("A\r\n\r\n\xc1\xeb\xe8\xea 98.5\r\n"));
}

TEST(InputLogFile, FailureNamesTheFile)
{
    QTemporaryDir dir;
    // The folder does not exist, so the write cannot open the log and the error message ends with
    // the full log path.
    DataDir = dir.path() + "/missing/";
    try {
        InputLogFile(InputLogPath()).write("x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Не удалось записать журнал ввода " + dir.path() + "/missing/input.log");
    }
}

TEST(Globals, StartEmpty)
{
    // The values are those the globals hold before any setup runs.
    EXPECT_EQ(MeterList, nullptr);
    EXPECT_FALSE(SessionState.Connected);
    EXPECT_FALSE(ConnectSettings.FastConnectEnable);
    EXPECT_EQ(ShiftTable.Count, 1);
    EXPECT_EQ(ShiftTable.Start[0], QTime(0, 0));
}

} // namespace
