// init-db and check-db through the built tool, against real databases.
#include "common/globals.h"
#include "db/datamod.h"

#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct AdminRun {
    int code;
    QString out, err;
};

AdminRun Admin(const QStringList& args, const QStringList& runAs = {},
              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (runAs.isEmpty())
        p.start(QStringLiteral(VZ_ADMIN_EXE), args);
    else
        p.start(runAs.first(), runAs.mid(1) + QStringList{QStringLiteral(VZ_ADMIN_EXE)} + args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("timed out")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

int Scalar(Tdm& dm, const QString& sql)
{
    dm.Query.setSql(sql);
    dm.Query.execute();
    const int v = dm.Query.asInt(0);
    dm.Query.close();
    dm.trnwDb.commit();
    return v;
}

} // namespace

TEST(AdminInitDb, CreatesChecksAndRefusesExisting)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("lab.fdb");
    AdminRun r = Admin({"init-db", name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    {
        Tdm dm;   // a name that looks like a placeholder is shown as it is
        ASSERT_TRUE(dm.ConnectDatabase(name));
        dm.Query.setSql("CREATE INDEX \"IX%2\" ON USERS (NAME)");
        dm.Query.execute();
        dm.trnwDb.commit();
    }

    r = Admin({"check-db", name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("BL_DATA (0)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("USERS (0)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("GEN_BL_DATA_ID=10")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("BL_DATA_BI (BL_DATA)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("IDX_BL_DATA_PERIOD (BL_DATA.PERIOD)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("IX%2 (USERS.NAME)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("получатель 1: \"внутренний\"")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("привилегии: 6 USERS, 7 REPORTS, 20 BL_RECIPIENT, 21 BL_MUKA_SORT, 22 BL_BEL_EDIT"))
        << r.out.toStdString();

    r = Admin({"init-db", name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(name)) << r.err.toStdString();

    r = Admin({"check-db", dir.filePath("missing.fdb")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("missing.fdb")) << r.err.toStdString();
    EXPECT_GT(r.err.size(), 60) << "the server's reason is missing: " << r.err.toStdString();

}

// One language and one convention: usage in Russian, --help on stdout with 0, bad arguments
// on stderr with 2.
TEST(Admin, UsageHelpAndExitCodes)
{
    const struct {
        QStringList args;
        int code;
        const char* says; // in the output of the code's stream
    } cases[] = {
        {{}, 2, "не задана команда"},
        {{"--help"}, 0, "Использование: verizoriviz-admin КОМАНДА"},
        {{"frobnicate"}, 2, "неизвестная команда frobnicate"},
        {{"init-db"}, 2, "нужно одно имя базы данных"},
        {{"init-db", "a.fdb", "b.fdb"}, 2, "нужно одно имя базы данных"},
        {{"init-db", "--demo", "--bogus", "a.fdb"}, 2, "неизвестный параметр --bogus"},
        {{"init-db", "--help"}, 0, "Использование: verizoriviz-admin init-db ИМЯ_БАЗЫ [--demo]"},
        {{"check-db"}, 2, "нужно одно имя базы данных"},
        {{"check-db", "--repair=yes", "a.fdb"}, 2, "не принимает значения"},
        {{"check-db", "-h"}, 0, "Использование: verizoriviz-admin check-db [--repair] ИМЯ_БАЗЫ"},
        {{"report", "--help"}, 0, "Использование: verizoriviz-admin report ИМЯ_БАЗЫ --from"},
        {{"report", "lab.fdb", "-h"}, 0, "Использование: verizoriviz-admin report ИМЯ_БАЗЫ --from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const AdminRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code);
        const QString& text = c.code == 0 ? r.out : r.err;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains("Код выхода: 0")) << text.toStdString();
        EXPECT_FALSE(text.contains("usage")) << text.toStdString();
    }
}

// check-db only looks: it names what is missing, exits 1 and changes nothing; --repair runs
// the workstation's self-check first and names what even that could not make.
TEST(AdminCheckDb, ReportsWithoutChangingAndRepairsOnRequest)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("lab.fdb");
    ASSERT_EQ(Admin({"init-db", name}).code, 0);
    auto exec = [&](const QString& sql) {
        Tdm dm;
        dm.db.setDatabaseName(name);
        dm.db.open();
        dm.Query.setSql(sql);
        dm.trnwDb.start();
        dm.Query.execute();
        dm.trnwDb.commit();
    };
    auto count = [&](const QString& sql) {
        Tdm dm;
        dm.db.setDatabaseName(name);
        dm.db.open();
        return Scalar(dm, sql);
    };
    exec("DELETE FROM PRIVILEGS WHERE IDPRIV = 7");
    exec("DELETE FROM BL_RECIPIENTS WHERE ID = 1");
    exec("ALTER INDEX IDX_BL_DATA_PERIOD INACTIVE");
    exec("DROP TRIGGER BL_DATA_BI");
    exec("DROP GENERATOR GEN_USERS_ID");

    AdminRun r = Admin({"check-db", name});
    EXPECT_EQ(r.code, 1);
    for (const char* item : {"строка PRIVILEGS IDPRIV=7 (REPORTS)", "строка BL_RECIPIENTS ID=1", "индекс BL_DATA (PERIOD)",
                             "триггер BL_DATA_BI", "генератор GEN_USERS_ID"}) {
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(item))) << item << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(item))) << item << "\n" << r.err.toStdString();
    }
    EXPECT_FALSE(r.out.contains("таблица")) << r.out.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRIVILEGS"), 4);  // nothing was changed
    EXPECT_EQ(count("SELECT COUNT(*) FROM BL_RECIPIENTS"), 0);

    // The self-check puts back the rows and the index, not a trigger of an existing table.
    r = Admin({"check-db", "--repair", "--", name});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("триггер BL_DATA_BI")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("PRIVILEGS")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("индекс")) << r.err.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRIVILEGS"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BL_RECIPIENTS WHERE ID = 1"), 1);

    exec("CREATE TRIGGER BL_DATA_BI FOR BL_DATA ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
         "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_BL_DATA_ID, 1); END");
    exec("CREATE GENERATOR GEN_USERS_ID");
    r = Admin({"check-db", name});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("не хватает: ничего")) << r.out.toStdString();
}

// Names in the catalogue are another application's to choose: check-db reads each as a name,
// shows the report, and never moves a generator, whatever the name says in SQL.
TEST(AdminCheckDb, ReadsAnyCatalogueNameAndChangesNothing)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("lab.fdb");
    ASSERT_EQ(Admin({"init-db", name}).code, 0);
    auto exec = [&](const QString& sql) {
        Tdm dm;
        dm.db.setDatabaseName(name);
        dm.db.open();
        dm.Query.setSql(sql);
        dm.trnwDb.start();
        dm.Query.execute();
        dm.trnwDb.commit();
    };
    // Every generator and its value, each read by its name in quotes.
    auto generators = [&] {
        Tdm dm;
        dm.db.setDatabaseName(name);
        dm.db.open();
        QStringList names;
        dm.Query.setSql("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
        dm.Query.execute();
        for (bool row = dm.Query.hasRow(); row; row = dm.Query.fetch())
            names << dm.Query.asString(0).trimmed();
        dm.Query.close();
        QStringList values;
        for (const QString& g : names)
            values << g + '=' + QString::number(Scalar(dm, QString("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE")
                                                               .arg(QString(g).replace('"', "\"\""))));
        values.sort();
        return values.join(", ").toStdString();
    };
    exec("CREATE SEQUENCE X");

    const struct {
        const char* sql;     // makes the name
        const char* undo;    // takes it away again
        const char* shows;   // in the report
        int code;
    } cases[] = {
        {"CREATE SEQUENCE \"lower\"", "DROP SEQUENCE \"lower\"", "lower=0", 0},
        {"CREATE SEQUENCE \"seq-1\"", "DROP SEQUENCE \"seq-1\"", "seq-1=0", 0},
        {"CREATE SEQUENCE \"a\"\"b\"", "DROP SEQUENCE \"a\"\"b\"", "a\"b=0", 0},
        // Unquoted, this one added 9 to GEN_USERS_ID on every look ...
        {"CREATE SEQUENCE \"GEN_USERS_ID,9)+GEN_ID(X\"", "DROP SEQUENCE \"GEN_USERS_ID,9)+GEN_ID(X\"",
         "GEN_USERS_ID,9)+GEN_ID(X=0", 0},
        // ... and this one selected from a table with no row.
        {"CREATE SEQUENCE \"X,0)FROM RDB$FILES--\"", "DROP SEQUENCE \"X,0)FROM RDB$FILES--\"",
         "X,0)FROM RDB$FILES--=0", 0},
        // A table named in lower case is not the workstation's table of that name.
        {"DROP TABLE USERPRIV; CREATE TABLE \"userpriv\" (ID INTEGER)", "", "USERPRIV НЕТ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        exec("SET GENERATOR GEN_USERS_ID TO 12");
        for (const QString& sql : QString::fromUtf8(c.sql).split("; "))
            exec(sql);
        const std::string before = generators();
        const AdminRun r = Admin({"check-db", name});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.shows))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("GEN_USERS_ID=12,")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.code == 0 ? "не хватает: ничего" : "не хватает: таблица USERPRIV"))
            << r.out.toStdString();
        EXPECT_EQ(generators(), before);
        if (*c.undo)
            exec(QString::fromUtf8(c.undo));
    }
}

// Embedded use is every account's, not root's alone: an unprivileged account makes a database
// with the tool and opens it again. Its engine has a lock folder of its own, as every account
// on a shared machine needs (an engine run as root hands the files of its lock folder to the
// firebird account). CI runs as root, so the tool runs as "nobody" there.
TEST(AdminInitDb, WorksForAnUnprivilegedAccount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList runAs;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path().toLocal8Bit().constData(), 65534, 65534), 0);
        runAs = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD_LOCK", dir.filePath("lock"));
    env.insert("HOME", dir.path());
    const QString name = dir.filePath("lab.fdb");
    AdminRun r = Admin({"init-db", name}, runAs, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    r = Admin({"check-db", name}, runAs, env);
    EXPECT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("GEN_BL_MUKA_SORT_ID=10")) << r.out.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(name.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid() == 0 ? 65534u : geteuid());
}

TEST(AdminInitDb, DemoLaboratory)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("demo.fdb");
    const AdminRun r = Admin({"init-db", name, "--demo"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    Tdm dm;
    ASSERT_TRUE(dm.ConnectDatabase(name));
    QString user;
    EXPECT_TRUE(dm.CheckPassword(1, "", user));
    EXPECT_EQ(user, "Supervisor");
    EXPECT_TRUE(dm.CheckPassword(11, "lab1", user));
    EXPECT_EQ(user, "Иванова А.П.");
    EXPECT_FALSE(dm.CheckPassword(11, "", user));

    QStringList meters;
    dm.ReadMeters(meters);
    EXPECT_EQ(meters, QStringList({"11=Блик 1"}));
    EXPECT_EQ(Scalar(dm, "SELECT COUNT(*) FROM BL_MUKA_SORT"), 4);
    EXPECT_GE(Scalar(dm, "SELECT COUNT(*) FROM BL_RECIPIENTS"), 3);
    EXPECT_GE(Scalar(dm, "SELECT COUNT(*) FROM USERPRIV"), 2);
    for (int kind : {pkControl, pkShiftAverage, pkTechno, pkOtgruz})
        EXPECT_GT(Scalar(dm, QString("SELECT COUNT(*) FROM BL_DATA WHERE PROBE_TYPE = %1").arg(kind)), 0) << kind;
    // Every row shows in the report: its meter, grade, recipient and operator exist.
    dm.dsReport1.open();
    EXPECT_EQ(dm.dsReport1.rowCount(), Scalar(dm, "SELECT COUNT(*) FROM BL_DATA"));
    // One live shift average per shift, grade and silo.
    EXPECT_EQ(Scalar(dm, "SELECT COUNT(*) FROM (SELECT PERIOD FROM BL_DATA WHERE PROBE_TYPE = 1 AND "
                         "DT_DELETE IS NULL GROUP BY PERIOD, MUKA_SORT_ID, SILOS_NUM HAVING COUNT(*) > 1)"),
              0);
    EXPECT_EQ(Scalar(dm, "SELECT COUNT(*) FROM BL_DATA WHERE MUKA_SORT_ID = 11 AND (BELIZNA < 54 OR BELIZNA > 65)"), 0);

    // PERIOD is the shift code of the moment of filing on a timetable of 8:00 and 20:00, worked
    // out here by hand rather than by the function init-db used: 8:00-19:59 is shift 1 of its
    // day, 20:00-23:59 shift 2 of its day, 0:00-7:59 shift 2 of the day before.
    auto expected = [](const QDateTime& dt) {
        QDate day = dt.date();
        const int hour = dt.time().hour();
        int shift = 2;
        if (hour < 8)
            day = day.addDays(-1);
        else if (hour < 20)
            shift = 1;
        return day.year() * 100000 + day.month() * 1000 + day.day() * 10 + shift;
    };
    EXPECT_EQ(expected(QDateTime(QDate(2024, 3, 1), QTime(7, 59))), 202402292);
    EXPECT_EQ(expected(QDateTime(QDate(2024, 12, 31), QTime(20, 0))), 202412312);
    dm.Query.setSql("SELECT DT, PERIOD FROM BL_DATA");
    dm.Query.execute();
    int checked = 0;
    for (bool row = dm.Query.hasRow(); row; row = dm.Query.fetch(), ++checked)
        ASSERT_EQ(dm.Query.asInt("PERIOD"), expected(dm.Query.asDateTime("DT")))
            << dm.Query.asDateTime("DT").toString().toStdString();
    dm.Query.close();
    dm.trnwDb.commit();
    EXPECT_GT(checked, 50);
}

TEST(AdminInitDb, ThroughServer)
{
    const QString host = qEnvironmentVariable("VZ_TEST_SERVER");
    if (host.isEmpty())
        GTEST_SKIP() << "VZ_TEST_SERVER is not set: no Firebird server to test against";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)); // the server creates the file
    const QString name = host + ':' + dir.filePath("lab.fdb");
    AdminRun r = Admin({"init-db", name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = Admin({"check-db", name});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("GEN_BL_MUKA_SORT_ID=10")) << r.out.toStdString();
    fb::ConnectParams p;
    p.password = QString::fromLatin1(Tdm::ServerPassword);
    fb::FbConnection::dropDatabase(name, p);
}
