// verizoriviz-admin queue show|flush as a process, against a server of the test's own: every
// record filed exactly once however often the tool is killed (at random moments, and between a
// commit and the removal of its record); nothing lost while the server is down.
#include "support/db/TestDb.h"
#include "db/MeasurementQueue.h"
#include "db/datamod.h"
#include "support/fb/PrivateServer.h"
#include "platform/ini/IniFile.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// crashed is true when the process ended by a signal, including the kill that this helper sends.
struct AdminRun {
    int code;
    bool crashed;
    QString out, err;
};

// Runs the tool; with killAfterMs >= 0 it is killed (SIGKILL) after that long if still running.
AdminRun Admin(const QStringList& args, int killAfterMs = -1,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VZ_ADMIN_EXE), args);
    // A killAfterMs of 0 becomes 1 ms. Without a kill time the wait is 120 s, and a process still
    // running after either wait is killed with SIGKILL.
    const bool finished = p.waitForFinished(killAfterMs >= 0 ? qMax(killAfterMs, 1) : 120000);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), p.exitStatus() == QProcess::CrashExit, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class AdminQueue : public ::testing::Test {
protected:
    fbtest::PrivateServer server;
    std::unique_ptr<TestDb> db;
    QTemporaryDir dir;
    QString ini;

    // The rows for user 14 and meter 31 are the ones that the queued readings refer to. The ini
    // file's DBName points the tool at this test database.
    void SetUp() override
    {
        db = std::make_unique<TestDb>(true, server.host(), server.folder());
        {
            Tdm dm;
            ASSERT_TRUE(dm.ConnectDatabase(db->name()));
        }
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (14, 'Иванова')");
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
        db->exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (31, 'Блик 1')");
        ini = dir.filePath("lab.ini");
        ini::IniFile(ini).writeString("Main", "DBName", db->name());
    }
    void TearDown() override
    {
        // The server is started again before the database is released, because a test may have
        // stopped it.
        server.start();
        db.reset();
    }
    // Readings are 1001 ms apart, so they have distinct times in the same order and ORDER BY DT
    // matches n. n divisible by 4 is technological. n = 5 is the shift average, with a midnight
    // probe time. Every other n is control, with a probe time of 9:00 plus n minutes.
    static QueuedMeasurement Reading(int n)
    {
        QueuedMeasurement m;
        m.dt = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).addMSecs(n * 1001);
        m.probeKind = n % 4 == 0 ? pkTechno : n == 5 ? pkShiftAverage : pkControl;
        m.probeTime = m.probeKind == pkShiftAverage ? QDateTime(QDate(2024, 3, 5), QTime(0, 0))
                                                    : QDateTime(QDate(2024, 3, 5), QTime(9, 0)).addSecs(n * 60);
        m.silosNum = 3;
        m.mukaSortId = 11;
        m.userId = 14;
        m.meterId = 31;
        m.belizna = QueuedMeasurement::columnWhiteness(50 + n * 0.25);
        m.comments = QStringLiteral("№%1").arg(n);
        m.period = 202403051;
        m.meterName = QStringLiteral("Блик 1");
        return m;
    }
    // The count of records left in the queue file beside the ini file.
    int queued() { return MeasurementQueue(MeasurementQueue::pathBeside(ini)).count(); }
};

} // namespace

TEST_F(AdminQueue, FilesEveryRecordExactlyOnceHoweverOftenItIsKilled)
{
    constexpr int total = 20;
    {
        MeasurementQueue q(MeasurementQueue::pathBeside(ini));
        for (int n = 1; n <= total; ++n)
            q.add(Reading(n));
    }
    // show exits 1 while records are still unwritten. It lists each of the 20 records and gives
    // the unwritten count.
    AdminRun r = Admin({"queue", "show", ini});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.out.count("белизномер Блик 1 (31)"), total) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Среднее за смену")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Не записано в базу: 20")) << r.out.toStdString();

    // Killed between a commit and the removal of its record.
    QProcessEnvironment fault = QProcessEnvironment::systemEnvironment();
    fault.insert("VZ_QUEUE_FAULT", "kill-before-remove");
    // With this fault the tool dies after committing the first record but before removing it. The
    // database then holds one row while all 20 records stay queued.
    r = Admin({"queue", "flush", ini}, -1, fault);
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_DATA").toInt(), 1);
    EXPECT_EQ(queued(), total);

    // Killed at random moments.
    for (int round = 0; round < 6 && queued() > 0; ++round)
        Admin({"queue", "flush", ini}, int(QRandomGenerator::global()->bounded(30, 600)));

    r = Admin({"queue", "flush", ini});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Не записано в базу: 0")) << r.out.toStdString();
    EXPECT_EQ(queued(), 0);

    const auto rows = db->rows("SELECT DT, DT_PROBE, PROBE_TYPE, COMMENTS FROM BL_DATA ORDER BY DT");
    // Exactly 20 rows means the record already committed before the fault was not filed a second
    // time.
    ASSERT_EQ(rows.size(), total);
    for (int n = 1; n <= total; ++n) {
        const QueuedMeasurement m = Reading(n);
        EXPECT_EQ(rows[n - 1][0].toDateTime(), m.dt) << n;
        EXPECT_EQ(rows[n - 1][1].toDateTime(), m.probeTime) << n;
        EXPECT_EQ(rows[n - 1][2].toInt(), m.probeKind) << n;
        EXPECT_EQ(rows[n - 1][3].toString(), m.comments) << n;
    }
}

TEST_F(AdminQueue, ServerDownKeepsTheQueueAndSaysWhy)
{
    MeasurementQueue(MeasurementQueue::pathBeside(ini)).add(Reading(1));
    server.stop();
    // With the server down, flush fails with exit 1, gives the reason and the unwritten count, and
    // keeps the record.
    AdminRun r = Admin({"queue", "flush", ini});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("не удалось подключиться")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("не записано в базу: 1")) << r.err.toStdString();
    EXPECT_EQ(queued(), 1);

    server.start();
    r = Admin({"queue", "flush", ini});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(queued(), 0);
    // The test's own connection broke when the server stopped, so it is reopened before the count
    // is checked.
    db->reconnect();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_DATA").toInt(), 1);
}

TEST(AdminQueueArguments, UsageAndMissingFiles)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("empty.ini");
    // An empty DBName lets show succeed on an empty queue without any database.
    ini::IniFile(ini).writeString("Main", "DBName", "");
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"queue"}, 2, "нужны действие"},
        {{"queue", "show"}, 2, "нужны действие"},
        {{"queue", "purge", ini}, 2, "неизвестное действие purge"},
        {{"queue", "show", dir.filePath("missing.ini")}, 1, "нет файла настроек"},
        {{"queue", "show", ini}, 0, "Очередь пуста"},
        {{"queue", "--help"}, 0, "queue show|flush"},
    };
    for (const auto& c : cases) {
        const AdminRun r = Admin(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.says))) << (r.out + r.err).toStdString();
    }
    // With a record and no database named, flush refuses.
    MeasurementQueue(MeasurementQueue::pathBeside(ini)).add(QueuedMeasurement{});
    const AdminRun r = Admin({"queue", "flush", ini});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("DBName")) << r.err.toStdString();
}
