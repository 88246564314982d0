// verizoriviz-admin report on a real demo database: the PDF's text read back with pdftotext,
// the filters, the shipped template's layout, a quoted recipient, and the failures.
#include "db/datamod.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The exit code and the output of one finished process, with both streams decoded as UTF-8.
struct ProcRun {
    int code;
    QString out, err;
};

// Waits up to 120 seconds. On a timeout it kills the process and waits again so the child is
// reaped, then returns code -1 with "timed out" as the error text, so the failed assertion shows
// why.
ProcRun Exec(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Runs the admin tool at the path the build passes in as VZ_ADMIN_EXE.
ProcRun Admin(const QStringList& args)
{
    return Exec(QStringLiteral(VZ_ADMIN_EXE), args);
}

// With -layout, pdftotext keeps the cells of a printed row on one line, which the row pattern in
// the layout test relies on; "-" sends the text to standard output. A non-zero exit is recorded as
// a failure, but the text is still returned.
QString PdfText(const QString& file)
{
    const ProcRun r = Exec(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return r.out;
}

// A period wide enough to take every row of the demo database.
const QStringList kWholeRange = {QStringLiteral("--from"), QStringLiteral("01.01.2000 00:00:00"),
                                 QStringLiteral("--to"), QStringLiteral("01.01.2100 00:00:00")};

// One demo database is built per suite and shared by every test. The tests only read it through
// the tool, each writing its own output file into the same temporary folder.
class ReportCli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is created on the heap so it outlives each test until TearDownTestSuite
        // deletes it, which also removes the folder and its files.
        dir = new QTemporaryDir;
        db = dir->filePath(QStringLiteral("demo.fdb"));
        // An ASSERT inside SetUpTestSuite only leaves this function; the tests still run and then
        // fail on the missing database.
        const ProcRun r = Admin({QStringLiteral("init-db"), db, QStringLiteral("--demo")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        Tdm dm;
        ASSERT_TRUE(dm.ConnectDatabase(db));
        // A recipient name with double quotes and an apostrophe (doubled for SQL) checks that the
        // title prints the name as stored.
        dm.Query.setSql(QStringLiteral("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (901, 'ООО \"Хлеб\" O''Brien')"));
        dm.Query.execute();
        // Copies the grade, user and device of the first existing row into one extra row with
        // probe type 3, silo 9 and recipient 901, so a filter on these values selects exactly this
        // row.
        dm.Query.setSql(QStringLiteral(
            "INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
            "BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) SELECT FIRST 1 '01.02.2001 10:00:00', '01.02.2001 09:30:00', 3, "
            "MUKA_SORT_ID, 9, 901, USER_ID, BELIZNOMER_ID, 55.5, 'особая', 200102011 FROM BL_DATA"));
        dm.Query.execute();
        // Uses the same inner joins as the report and skips deleted rows, so a row missing any
        // reference is not counted; the result is what a report over the whole range should list.
        dm.Query.setSql(QStringLiteral(
            "SELECT COUNT(*) FROM BL_DATA D JOIN BL_BELIZNOMERS B ON D.BELIZNOMER_ID = B.ID "
            "JOIN BL_MUKA_SORT M ON D.MUKA_SORT_ID = M.ID JOIN BL_RECIPIENTS R ON D.RECIPIENT_ID = R.ID "
            "JOIN USERS U ON D.USER_ID = U.IDUSER WHERE D.DT_DELETE IS NULL"));
        dm.Query.execute();
        listed = dm.Query.asInt(0);
        dm.Query.close();
        // Committed so that the tool, running in other processes, sees the inserted rows.
        dm.trnwDb.commit();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder with the database and every report written
        // into it.
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static QString db;
    static int listed;   // live rows with every reference set: what a report over all time lists
};

QTemporaryDir* ReportCli::dir = nullptr;
QString ReportCli::db;
int ReportCli::listed = 0;

} // namespace

TEST_F(ReportCli, DemoReportAsPdfShowsTheShippedLayout)
{
    const QString pdf = dir->filePath(QStringLiteral("all.pdf"));
    const ProcRun r = Admin(QStringList{QStringLiteral("report"), db} + kWholeRange
                        + QStringList{QStringLiteral("--order"), QStringLiteral("DT"), QStringLiteral("-o"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // More than 50 rows, so the report runs over several pages and the page numbering can be
    // checked.
    ASSERT_GT(listed, 50);
    // The tool's standard output gives the row count as "строк N,"; the comma keeps, for example,
    // 5 from matching 50.
    EXPECT_TRUE(r.out.contains(QStringLiteral("строк %1,").arg(listed))) << r.out.toStdString();
    const QString text = PdfText(pdf);
    for (const char* s : {"ЗАО ЛЕНТОР", "Verizoriviz", "Отчёт по работе белизномеров",
                          "Период с 01.01.2000 00:00:00 по 01.01.2100 00:00:00",
                          "Тип измерения: (Все). Получатель: (Все).", "Тип муки: (Все). Оператор: (Все).",
                          "Номер силоса: .", "Дата взятия", "Дата записи", "Тип измерения", "Тип муки", "№сил",
                          "Получатель", "Оператор", "Комментарий", "Белизна", "01.02.2001 09:30", "55,50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    // Each page's footer holds "стр. " once, so the count is the number of pages; the first and
    // last page must then read "стр. 1 из N" and "стр. N из N".
    const int pages = int(text.count(QStringLiteral("стр. ")));
    EXPECT_GE(pages, 4);
    EXPECT_TRUE(text.contains(QStringLiteral("стр. 1 из %1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("стр. %1 из %1").arg(pages)));
    // Ordered by the time of recording, the early row is number 1.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n\\s*1\\s+01\\.02\\.2001 09:30\\s+01\\.02\\.2001 10:00\\s+Отгрузка"))))
        << text.left(2000).toStdString();
}

TEST_F(ReportCli, FiltersAndTheirNamesInTheTitle)
{
    const QString pdf = dir->filePath(QStringLiteral("one.pdf"));
    ProcRun r = Admin(QStringList{QStringLiteral("report"), db} + kWholeRange
                  + QStringList{QStringLiteral("--recipient"), QStringLiteral("901"), QStringLiteral("--kind"),
                                QStringLiteral("3"), QStringLiteral("--silo"), QStringLiteral("9"),
                                QStringLiteral("-o"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only the inserted row has recipient 901, kind 3 and silo 9, so exactly one row is listed.
    EXPECT_TRUE(r.out.contains(QStringLiteral("строк 1,"))) << r.out.toStdString();
    const QString text = PdfText(pdf);
    // The title shows the filter's names, not its keys: kind 3 appears as its name and recipient
    // 901 with its quotes as stored, with the apostrophe no longer doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("Тип измерения: Отгрузка. Получатель: ООО \"Хлеб\" O'Brien.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Номер силоса: 9.")));
    EXPECT_TRUE(text.contains(QStringLiteral("стр. 1 из 1")));

    // An end before the start: the title and no rows.
    r = Admin({QStringLiteral("report"), db, QStringLiteral("--from"), QStringLiteral("02.01.2000 00:00:00"),
               QStringLiteral("--to"), QStringLiteral("01.01.2000 00:00:00"), QStringLiteral("-o"), pdf});
    // A reversed period is not an error: the tool exits with 0 and writes a report.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString empty = PdfText(pdf);
    EXPECT_TRUE(empty.contains(QStringLiteral("Отчёт по работе белизномеров")));
    // With no rows the column header is not printed at all, only the title.
    EXPECT_FALSE(empty.contains(QStringLiteral("Дата взятия")));
}

// A workstation's settings file: the test database and two shifts, 8:00 and 20:00.
static QString WriteSettings(const QString& path, const QString& dbName)
{
    // Creates the parent folders for nested paths such as lab/ or .config/verizoriviz/. Returns an
    // empty string if the file cannot be opened, which callers can check.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Written with CRLF line ends and in the local 8-bit encoding, in the layout of a Windows INI
    // file.
    f.write(QStringLiteral("[Main]\r\nDBName=%1\r\n[Smena]\r\nCount=2\r\nNumber_1=8:00:00\r\nNumber_2=20:00:00\r\n")
                .arg(dbName)
                .toLocal8Bit());
    return path;
}

TEST_F(ReportCli, DayAndShiftByTheTimetableOfASettingsFile)
{
    const QString settings = WriteSettings(dir->filePath(QStringLiteral("lab/verizoriviz.ini")), db);
    // The cases show how the period is formed. Without --settings a day runs from midnight to
    // midnight. With the two-shift timetable a day runs from 8:00 to 8:00 the next morning, shift
    // 1 from 8:00 to 20:00, and shift 2 from 20:00 to 8:00 the next morning, so it misses a row
    // recorded at 10:00. A one-digit day and month are accepted.
    const QString pdf = dir->filePath(QStringLiteral("day.pdf"));
    // The special row was recorded on 01.02.2001 at 10:00, in the day shift.
    const struct { QStringList args; const char* period; int rows; } cases[] = {
        {{db, QStringLiteral("--day"), QStringLiteral("01.02.2001")},
         "Период с 01.02.2001 00:00:00 по 02.02.2001 00:00:00", 1},
        {{QStringLiteral("--settings"), settings, QStringLiteral("--day"), QStringLiteral("1.2.2001")},
         "Период с 01.02.2001 08:00:00 по 02.02.2001 08:00:00", 1},
        {{QStringLiteral("--settings"), settings, QStringLiteral("--day"), QStringLiteral("01.02.2001"),
          QStringLiteral("--shift"), QStringLiteral("1")},
         "Период с 01.02.2001 08:00:00 по 01.02.2001 20:00:00", 1},
        {{QStringLiteral("--settings"), settings, QStringLiteral("--day"), QStringLiteral("01.02.2001"),
          QStringLiteral("--shift"), QStringLiteral("2")},
         "Период с 01.02.2001 20:00:00 по 02.02.2001 08:00:00", 0},
        {{QStringLiteral("--settings"), settings, QStringLiteral("--day"), QStringLiteral("31.01.2001"),
          QStringLiteral("--shift"), QStringLiteral("2")},
         "Период с 31.01.2001 20:00:00 по 01.02.2001 08:00:00", 0},
    };
    for (const auto& c : cases) {
        // Labels any failure with the arguments of the case that produced it.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Recipient 901 narrows every case to the one inserted row, so the expected count is
        // either 1 or 0.
        const ProcRun r = Admin(QStringList{QStringLiteral("report")} + c.args
                                + QStringList{QStringLiteral("--recipient"), QStringLiteral("901"),
                                              QStringLiteral("-o"), pdf});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("строк %1,").arg(c.rows))) << r.out.toStdString();
        EXPECT_TRUE(PdfText(pdf).contains(QString::fromUtf8(c.period))) << c.period;
    }
}

// docs/scheduled-report.md: its cron line and its systemd unit's command, run as cron and
// systemd would run them, write yesterday's PDF by the settings file's timetable.
TEST_F(ReportCli, ScheduledReportCommandsOfTheDocsWork)
{
    // VZ_SOURCE_DIR comes from the build, so the test reads the docs file as it is checked in.
    QFile docFile(QStringLiteral(VZ_SOURCE_DIR "/docs/scheduled-report.md"));
    ASSERT_TRUE(docFile.open(QIODevice::ReadOnly));
    const QString doc = QString::fromUtf8(docFile.readAll());
    // Returns the first capture group of the first match, or an empty string; MultilineOption
    // makes ^ and $ match at each line of the document.
    const auto lineOf = [&doc](const QString& pattern) {
        const QRegularExpressionMatch m =
            QRegularExpression(pattern, QRegularExpression::MultilineOption).match(doc);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    const QString home = dir->filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/reports"));
    ASSERT_FALSE(WriteSettings(home + QStringLiteral("/.config/verizoriviz/verizoriviz.ini"), db).isEmpty());

    // cron: "\%" is a "%"; systemd: "%h" is the home folder, "%%" a "%".
    QString cron = lineOf(QStringLiteral("^30 6 \\* \\* \\* (.+)$"));
    // cron needs each % escaped with a backslash; the escape is removed to get the command cron
    // actually runs.
    cron.replace(QStringLiteral("\\%"), QStringLiteral("%"));
    QString unit = lineOf(QStringLiteral("^ExecStart=(.+)$"));
    unit.replace(QStringLiteral("%h"), home).replace(QStringLiteral("%%"), QStringLiteral("%"));
    // The one-shift command is found as a docs line that starts with the tool's report command and
    // includes --shift 2.
    QString shift = lineOf(QStringLiteral("^(verizoriviz-admin report .* --shift 2 .*)$"));
    ASSERT_FALSE(cron.isEmpty());
    ASSERT_FALSE(unit.isEmpty());
    ASSERT_FALSE(shift.isEmpty());

    // The expected periods follow from today's date: the day shift and the night shift of
    // yesterday both end at 8:00 today.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QString dayPeriod = QStringLiteral("Период с %1 08:00:00 по %2 08:00:00")
                                  .arg(yesterday.toString(QStringLiteral("dd.MM.yyyy")),
                                       QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    const QString nightPeriod = QStringLiteral("Период с %1 20:00:00 по %2 08:00:00")
                                    .arg(yesterday.toString(QStringLiteral("dd.MM.yyyy")),
                                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    const QString work = dir->filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    // The cron and systemd commands both write yesterday's ISO-dated file into home/reports; the
    // shift command writes night.pdf, a path taken relative to the working folder.
    const struct { const char* name; QString command; QString file; QString period; } runs[] = {
        {"cron", cron, home + QStringLiteral("/reports/") + yesterday.toString(Qt::ISODate) + QStringLiteral(".pdf"), dayPeriod},
        {"systemd", unit, home + QStringLiteral("/reports/") + yesterday.toString(Qt::ISODate) + QStringLiteral(".pdf"), dayPeriod},
        {"one shift", shift, work + QStringLiteral("/night.pdf"), nightPeriod},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Removed first, so the existence check proves that this run wrote the file.
        QFile::remove(run.file);
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(VZ_ADMIN_EXE)).absolutePath() + u':'
                                               + env.value(QStringLiteral("PATH")));
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(work);
        // Runs through /bin/sh -c, so the line's quoting and command substitutions work as they do
        // under cron and systemd.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), run.command});
        ASSERT_TRUE(sh.waitForFinished(120000));
        ASSERT_EQ(sh.exitCode(), 0) << run.command.toStdString() << "\n" << sh.readAllStandardError().constData();
        ASSERT_TRUE(QFile::exists(run.file)) << run.file.toStdString();
        EXPECT_TRUE(PdfText(run.file).contains(run.period)) << run.period.toStdString();
    }
}

TEST_F(ReportCli, BadArgumentsAndFailures)
{
    const QString pdf = dir->filePath(QStringLiteral("bad.pdf"));
    // Each case gives its extra arguments, the exit code it expects and a text the error output
    // must contain.
    struct Case { QStringList args; int code; QString words; };
    const QString bad = dir->filePath(QStringLiteral("bad.fr3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Well-formed XML with an unknown element on its third line; the tool must fail with exit code
    // 1 and name the file and that line.
    f.write("<report>\n<band type=\"MasterData\">\n<oops/>\n</band>\n</report>\n");
    f.close();
    // Bad input gives exit code 2 and names the bad value or option: an impossible date, a missing
    // time, kind 5, an order with extra SQL, an unknown format, an unknown grade, a bad or unknown
    // day, a day given together with a range, shift 2 with a one-shift timetable, and a missing
    // settings file. Only the broken template, a failure at run time, gives 1.
    const Case cases[] = {
        {{QStringLiteral("--from"), QStringLiteral("31.02.2026 00:00:00"), QStringLiteral("--to"), QStringLiteral("01.03.2026 00:00:00")}, 2, QStringLiteral("31.02.2026")},
        {{QStringLiteral("--from"), QStringLiteral("01.02.2026")}, 2, QStringLiteral("--from")},
        {kWholeRange + QStringList{QStringLiteral("--kind"), QStringLiteral("5")}, 2, QStringLiteral("--kind")},
        {kWholeRange + QStringList{QStringLiteral("--order"), QStringLiteral("BELIZNA;DROP")}, 2, QStringLiteral("--order")},
        {kWholeRange + QStringList{QStringLiteral("--format"), QStringLiteral("doc")}, 2, QStringLiteral("doc")},
        {kWholeRange + QStringList{QStringLiteral("--grade"), QStringLiteral("999")}, 2, QStringLiteral("999")},
        {kWholeRange + QStringList{QStringLiteral("--template"), bad}, 1, QStringLiteral("bad.fr3, строка 3")},
        {{QStringLiteral("--day"), QStringLiteral("31.02.2026")}, 2, QStringLiteral("31.02.2026")},
        {{QStringLiteral("--day"), QStringLiteral("tomorrow")}, 2, QStringLiteral("--day")},
        {kWholeRange + QStringList{QStringLiteral("--day"), QStringLiteral("today")}, 2, QStringLiteral("--day")},
        {{QStringLiteral("--day"), QStringLiteral("today"), QStringLiteral("--shift"), QStringLiteral("2")}, 2,
         QStringLiteral("--shift")},   // the timetable without --settings has one shift
        {{QStringLiteral("--settings"), dir->filePath(QStringLiteral("none.ini")), QStringLiteral("--day"),
          QStringLiteral("today")}, 2, QStringLiteral("none.ini")},
    };
    // Every case uses the same output path and none may create it, so a file left by any case also
    // fails the checks of the cases after it.
    for (const Case& c : cases) {
        const ProcRun r = Admin(QStringList{QStringLiteral("report"), db} + c.args + QStringList{QStringLiteral("-o"), pdf});
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.words)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // A folder that cannot be written: a message, no file.
    const ProcRun r = Admin(QStringList{QStringLiteral("report"), db} + kWholeRange
                        + QStringList{QStringLiteral("-o"), QStringLiteral("/proc/no/such/report.pdf")});
    // A path whose folder cannot be created is a failure at run time (exit code 1), and the
    // message names the file.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("report.pdf"))) << r.err.toStdString();
    // A database file that does not exist also gives exit code 1, and the message names it.
    const ProcRun dbFail = Admin(QStringList{QStringLiteral("report"), dir->filePath(QStringLiteral("none.fdb"))} + kWholeRange
                             + QStringList{QStringLiteral("-o"), pdf});
    EXPECT_EQ(dbFail.code, 1);
    EXPECT_TRUE(dbFail.err.contains(QStringLiteral("none.fdb")));
    // A settings file that names no database, and no database given.
    const QString noDb = dir->filePath(QStringLiteral("nodb.ini"));
    QFile ini(noDb);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The settings file has only a [Smena] section and no [Main] DBName, and the command gives no
    // database either, so the tool stops with a usage error that names DBName.
    ini.write("[Smena]\r\nCount=2\r\n");
    ini.close();
    const ProcRun noDbRun = Admin({QStringLiteral("report"), QStringLiteral("--settings"), noDb, QStringLiteral("--day"),
                                   QStringLiteral("today"), QStringLiteral("-o"), pdf});
    EXPECT_EQ(noDbRun.code, 2);
    EXPECT_TRUE(noDbRun.err.contains(QStringLiteral("DBName"))) << noDbRun.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

// Unlike the window, the tool does not deliver an empty report when its template is missing:
// a scheduled job would send empty files for ever.
TEST_F(ReportCli, MissingTemplateFailsAndWritesNothing)
{
    // Asks for CSV, so the check covers the tool giving up on the missing template for a data
    // format too, not only for PDF.
    const QString out = dir->filePath(QStringLiteral("blank.csv"));
    const QString missing = dir->filePath(QStringLiteral("nothere.fr3"));
    const ProcRun r = Admin(QStringList{QStringLiteral("report"), db} + kWholeRange
                        + QStringList{QStringLiteral("--template"), missing, QStringLiteral("--format"),
                                      QStringLiteral("csv"), QStringLiteral("-o"), out});
    EXPECT_EQ(r.code, 1);
    // The message quotes the full template path in guillemets.
    EXPECT_TRUE(r.err.contains(QStringLiteral("нет файла шаблона «%1»").arg(missing))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}
