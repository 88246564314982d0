// verizoriviz-admin chart through the built tool on a demo database: a picture and a PDF page
// of the chart, and every kind of bad argument with its message and exit code.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ProcRun {
    int code;
    QString out, err;
};

// Runs a program and returns its exit code and its output read as UTF-8. After two minutes the
// process is killed and the result carries code -1 with "timed out" in err, which fails any case
// that expects 0, 1 or 2.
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

// VZ_ADMIN_EXE is a compile-time string naming the built tool's path.
ProcRun Admin(const QStringList& args)
{
    return Exec(QStringLiteral(VZ_ADMIN_EXE), args);
}

class AdminChart : public ::testing::Test {
protected:
    // The whole suite shares one demo database, made once in a folder that lives until
    // TearDownTestSuite; when init-db fails, the assertion reports its stderr.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        db = dir->filePath(QStringLiteral("demo.fdb"));
        const ProcRun r = Admin({QStringLiteral("init-db"), db, QStringLiteral("--demo")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // The demo's readings lie within the last days; grade 11 is its top grade.
    static QStringList Chart(const QStringList& more)
    {
        // The period runs from 2000 to 2100, so every reading falls inside it whatever day the
        // test runs; the caller's arguments come after the fixed ones.
        return QStringList{QStringLiteral("chart"), db, QStringLiteral("--from"), QStringLiteral("01.01.2000 00:00:00"),
                           QStringLiteral("--to"), QStringLiteral("01.01.2100 00:00:00")}
               + more;
    }
    // These are static so both tests share the folder and the database; dir is a pointer so the
    // suite hooks can create and delete it.
    static QTemporaryDir* dir;
    static QString db;
};

QTemporaryDir* AdminChart::dir = nullptr;
QString AdminChart::db;

} // namespace

TEST_F(AdminChart, WritesThePictureAndThePage)
{
    const QString png = dir->filePath(QStringLiteral("chart.png"));
    ProcRun r = Admin(Chart({"--grade", "11", "--kind", "all", "--format", "png", "-o", png}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(png + QStringLiteral(": точек "))) << r.out.toStdString();
    // The picture is expected to be 1600 by 1000 pixels.
    EXPECT_EQ(QImage(png).size(), QSize(1600, 1000));

    const QString pdf = dir->filePath(QStringLiteral("chart.pdf"));
    r = Admin(Chart({"--grade", "11", "--kind", "0,1", "--silo", "1", "--format", "pdf", "-o", pdf}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // pdftotext writes the page's text to stdout. simplified collapses line breaks and runs of
    // spaces, so the subtitle still matches when the layout splits it.
    const ProcRun text = Exec(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Динамика белизны: «Высший сорт»"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.simplified().contains(QStringLiteral("тип измерения: Контрольное и среднее за смену; силос: 1")))
        << text.out.toStdString();

    // Limits over a base period name it on the page.
    r = Admin(Chart({"--grade", "11", "--base-from", "01.01.2000 00:00:00", "--base-to", "01.01.2100 00:00:00",
                     "--format", "pdf", "-o", pdf}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Without -layout, the period line is searched in the plain text.
    EXPECT_TRUE(Exec(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out.contains(
        QStringLiteral("Границы по: периоду 01.01.2000 – 01.01.2100")));
}

TEST_F(AdminChart, BadArgumentsAndFailuresSayWhy)
{
    const QString out = dir->filePath(QStringLiteral("x.csv"));
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // Each case holds the arguments, the exit code and a phrase: 0 is help on stdout, 2 a bad
    // argument, and 1 a database or file failure, both of these on stderr. The second case leaves
    // out --from and --to.
    const Case cases[] = {
        {{"chart", "--help"}, 0, "Использование: verizoriviz-admin chart ИМЯ_БАЗЫ"},
        {{"chart", db, "--grade", "11", "--format", "csv", "-o", out}, 2, "нужны оба конца периода"},
        {Chart({"--format", "csv", "-o", out}), 2, "не указан сорт: --grade ID"},
        {Chart({"--grade", "x", "--format", "csv", "-o", out}), 2, "--grade: ожидается целое число"},
        {Chart({"--grade", "11", "--kind", "7", "--format", "csv", "-o", out}), 2, "--kind: ожидается целое число от 0 до 3"},
        {Chart({"--grade", "11", "--format", "xlsx", "-o", out}), 2, "--format: неизвестный формат «xlsx»"},
        {Chart({"--grade", "11", "--format", "csv"}), 2, "не указан файл: -o ФАЙЛ"},
        {Chart({"--grade", "11", "--base-from", "01.01.2000 00:00:00", "--format", "csv", "-o", out}), 2,
         "базовый период задают оба"},
        {{"chart", db, "--from", "31.12.2020 00:00:00", "--to", "01.01.2020 00:00:00", "--grade", "11", "--format",
          "csv", "-o", out}, 2, "начало периода позже его конца"},
        {{"chart", db, "--from", "2020-01-01", "--to", "01.01.2021 00:00:00", "--grade", "11", "--format", "csv", "-o",
          out}, 2, "--from: неверная дата «2020-01-01»"},
        {Chart({"--grade", "999", "--format", "csv", "-o", out}), 2, "--grade: в базе нет сорта с кодом 999"},
        {{"chart", dir->filePath("missing.fdb"), "--from", "01.01.2000 00:00:00", "--to", "01.01.2100 00:00:00",
          "--grade", "11", "--format", "csv", "-o", out}, 1, "не удалось подключиться"},
        {Chart({"--grade", "11", "--format", "csv", "-o", dir->filePath("no/such/folder/x.csv")}), 1,
         "Не удалось записать файл"},
    };
    for (const Case& c : cases) {
        const ProcRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        // The stream is chosen by the expected code, not the actual one, so a wrong code also
        // makes the phrase be looked for in the wrong stream.
        const QString& text = c.code == 0 ? r.out : r.err;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << c.says << "\n" << text.toStdString();
    }
}
