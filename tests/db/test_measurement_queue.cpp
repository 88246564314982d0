// Measurements kept on the workstation and filed later: the record holds every value of the
// row; filing is in order, each record once (also after dying between commit and removal); a
// refused record stays with the server's reason; a queued shift average meets a live one with
// the question; a lost connection stops the run and keeps the rest (a server of the test's own,
// stopped and started again).
#include "support/db/DbFixture.h"

#include "db/MeasurementQueue.h"
#include "support/fb/PrivateServer.h"

#include <QTemporaryDir>

#include <memory>

using Answer = MeasurementQueue::Answer;

namespace {

// The first two grades inserted without an ID get keys 11 and 12 in a fresh database, and the
// tests rely on that; the meter, recipient and user keys are inserted explicitly by Seed.
constexpr int kMeter = 31, kRecipient = 21, kUser = 14, kGrade = 11, kOtherGrade = 12;

// Inserts exactly the rows the queued readings point at, so a reading with these keys files
// without a foreign-key refusal.
void Seed(TestDb& db)
{
    db.exec("INSERT INTO USERS (IDUSER, NAME) VALUES (14, 'Иванова')");
    db.exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
    db.exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')");
    db.exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (31, 'Блик 1')");
    db.exec("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (21, 'Хлебозавод')");
}

// A measurement filed at "Ok" some minutes ago; each has its own moment.
QueuedMeasurement Reading(int n, int kind = pkControl, int grade = kGrade)
{
    QueuedMeasurement m;
    // Each reading gets its own "Ok" moment n * 61001 ms after 10:00, e.g. n = 1 gives
    // 10:01:01.001 and n = 2 gives 10:02:02.002; the distinct DT values are what the
    // lost-connection test counts to prove that no record was written twice.
    m.dt = QDateTime(QDate(2024, 3, 5), QTime(10, 0)).addMSecs(n * 61001);
    // All shift averages share the midnight sample time, so two of them with the same grade, silo
    // and period meet each other; other kinds differ by n seconds.
    m.probeTime = kind == pkShiftAverage ? QDateTime(QDate(2024, 3, 5), QTime(0, 0))
                                         : QDateTime(QDate(2024, 3, 5), QTime(9, 30)).addSecs(n);
    m.probeKind = kind;
    m.silosNum = kind == pkTechno ? 0 : 7;
    m.mukaSortId = grade;
    // Only a shipment carries the seeded recipient 21; the other kinds use 1.
    m.recipientId = kind == pkOtgruz ? kRecipient : 1;
    m.userId = kUser;
    m.meterId = kMeter;
    // The float sum is passed through columnWhiteness so the record holds the value the column
    // will return, e.g. n = 3 gives 55.11.
    m.belizna = QueuedMeasurement::columnWhiteness(54.0 + n * 0.37f);
    m.comments = QStringLiteral("проба %1").arg(n);
    m.period = 202403051;
    m.meterName = QStringLiteral("Блик 1");
    return m;
}

// Every test gets a seeded database and a queue file inside its own temporary directory, so no
// queue survives between tests.
class Queued : public DbFixture {
protected:
    QTemporaryDir dir;
    std::unique_ptr<MeasurementQueue> queue;

    void SetUp() override
    {
        DbFixture::SetUp();
        connect();
        Seed(*db);
        queue = std::make_unique<MeasurementQueue>(MeasurementQueue::pathBeside(dir.filePath("lab.ini")));
    }
    // The callback is called only when a record needs a decision; it counts its calls into *asked
    // when given and always returns the same answer, Later by default.
    MeasurementQueue::FlushResult flush(Answer answer = Answer::Later, int* asked = nullptr)
    {
        return queue->flush(*tdm, [=](const PendingMeasurement&) {
            if (asked)
                ++*asked;
            return answer;
        });
    }
    // Counts BL_DATA rows matching the clause, retired ones included unless the clause excludes
    // them.
    int rows(const QString& where = "1 = 1") { return count("BL_DATA WHERE " + where); }
};

} // namespace

TEST(QueuedMeasurementRecord, PayloadHoldsEveryValueAndRefusesWhatIsNotOne)
{
    QueuedMeasurement m = Reading(3, pkOtgruz);
    // Quote, backslash and CR LF are the characters the JSON payload must escape to round-trip the
    // comment.
    m.comments = QStringLiteral("кавычки \" и \\ и перевод\r\nстроки");
    m.userName = QStringLiteral("Иванова");
    QString error;
    // The whole record, user name included, must come back equal to what was written.
    EXPECT_EQ(QueuedMeasurement::fromPayload(m.toPayload(), error), m) << error.toStdString();

    const struct {
        QByteArray payload;
        const char* says;
    } bad[] = {
        {"not json", "не читается"},
        {"[1, 2]", "не читается"},
        {R"({"format": 2})", "формата 2"},
        {QByteArray(m.toPayload()).replace("\"silos_num\":7", "\"silos_num\":7.5"), "silos_num"},
        {QByteArray(m.toPayload()).replace("\"dt\":\"2024-03-05T", "\"dt\":\"2024-13-05T"), "dt"},
        {QByteArray(m.toPayload()).replace("\"belizna\":", "\"x\":"), "belizna"},
    };
    for (const auto& b : bad) {
        // Cleared so that each check sees only the message produced for this payload.
        error.clear();
        EXPECT_FALSE(QueuedMeasurement::fromPayload(b.payload, error)) << b.payload.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(b.says))) << error.toStdString();
    }
    // 54.3f widened to double is not exactly 54.3; columnWhiteness must map it back to the decimal
    // value.
    EXPECT_DOUBLE_EQ(QueuedMeasurement::columnWhiteness(double(54.3f)), 54.3);
    // The settings file's extension is matched regardless of case and replaced by ".queue.sqlite";
    // in the next case only the last suffix is replaced.
    EXPECT_EQ(MeasurementQueue::pathBeside("/opt/lab/lab2.INI"), "/opt/lab/lab2.queue.sqlite");
    EXPECT_EQ(MeasurementQueue::pathBeside("/opt/lab/lab2.cfg.ini"), "/opt/lab/lab2.cfg.queue.sqlite");
}

TEST_F(Queued, FilesEveryValueInOrderWithTheMomentOfOk)
{
    // No shift average here, so no question is asked and the default Later answer never matters.
    const QueuedMeasurement kinds[] = {Reading(1, pkControl), Reading(2, pkTechno), Reading(3, pkOtgruz)};
    for (const QueuedMeasurement& m : kinds)
        queue->add(m);
    const auto r = flush();
    EXPECT_EQ(r.filed, 3);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.remaining, 0);
    EXPECT_EQ(queue->count(), 0);

    const auto got = db->rows("SELECT DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, USER_ID, "
                              "BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD FROM BL_DATA ORDER BY ID");
    ASSERT_EQ(got.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QueuedMeasurement& m = kinds[i];
        const QVariantList& row = got[i];
        EXPECT_EQ(row[0].toDateTime(), m.dt);        // the moment of "Ok", not of filing
        EXPECT_EQ(row[1].toDateTime(), m.probeTime);
        EXPECT_EQ(row[2].toInt(), m.probeKind);
        EXPECT_EQ(row[3].toInt(), m.mukaSortId);
        EXPECT_EQ(row[4].toInt(), m.silosNum);
        EXPECT_EQ(row[5].toInt(), m.recipientId);
        EXPECT_EQ(row[6].toInt(), m.userId);
        EXPECT_EQ(row[7].toInt(), m.meterId);
        // Compared with the value columnWhiteness already produced for the record, so no float
        // rounding shows.
        EXPECT_DOUBLE_EQ(row[8].toDouble(), m.belizna);
        EXPECT_EQ(row[9].toString(), m.comments);
        // A filed measurement is live: DT_DELETE stays null.
        EXPECT_TRUE(row[10].isNull());
        EXPECT_EQ(row[11].toInt(), m.period);
    }
}

// Dying after the commit and before the record left the queue: the next run finds the row and
// only takes the record out.
TEST_F(Queued, RecordWhoseRowIsAlreadyFiledIsNotWrittenAgain)
{
    // The second reading is a shift average so that the rerun must tell its own committed row from
    // a rival average.
    for (int i = 1; i <= 3; ++i)
        queue->add(Reading(i, i == 2 ? pkShiftAverage : pkControl));
    // The hook runs after a record's row is committed and before the record is removed; throwing
    // at the second leaves record 1 gone, record 2's row committed but the record still queued,
    // and record 3 untouched.
    queue->store().setBeforeRemoveHook([](qint64 seq) {
        if (seq == 2)
            throw std::runtime_error("the workstation died here");
    });
    EXPECT_THROW(flush(), std::runtime_error);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(queue->count(), 2);

    queue->store().setBeforeRemoveHook({});
    int asked = 0;
    // Replace would retire a rival average if the question were asked, so a wrong match would show
    // as a retired row.
    const auto r = flush(Answer::Replace, &asked);
    // Record 2 is only taken out of the queue and record 3 is written.
    EXPECT_EQ(r.alreadyFiled, 1);
    EXPECT_EQ(r.filed, 1);
    EXPECT_EQ(asked, 0);                         // its own row is not a rival average
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(rows("DT_DELETE IS NULL"), 3);
}

TEST_F(Queued, RefusedRecordStaysWithTheReasonUntilEditedAndLaterOnesGoOn)
{
    // Grade 99 has no BL_MUKA_SORT row, so the server refuses the insert on its foreign key.
    queue->add(Reading(1, pkControl, 99));        // a grade deleted meanwhile
    queue->add(Reading(2));
    // A refusal does not stop the run: the following record is still filed.
    auto r = flush();
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(r.filed, 1);
    EXPECT_EQ(r.remaining, 1);
    QList<PendingMeasurement> left = queue->pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].measurement->mukaSortId, 99);
    // The kept reason is the server's text, naming the violated constraint.
    EXPECT_TRUE(left[0].refusal.contains("FK_BL_DATA_MUKA")) << left[0].refusal.toStdString();

    r = flush();                                  // refused again, nothing else happens
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(rows(), 1);

    QueuedMeasurement fixed = *left[0].measurement;
    fixed.mukaSortId = kOtherGrade;
    // Editing replaces the stored record and clears its refusal, so the next flush tries it again.
    queue->edit(left[0].seq, fixed);
    EXPECT_TRUE(queue->pending()[0].refusal.isEmpty());
    r = flush();
    EXPECT_EQ(r.filed, 1);
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(rows("MUKA_SORT_ID = 12"), 1);
}

TEST_F(Queued, DamagedRecordIsKeptAndReported)
{
    queue->add(Reading(1));
    // Appended straight to the store, bypassing add; a payload with only a format number cannot be
    // read back as a measurement.
    queue->store().append("{\"format\": 1}");
    queue->add(Reading(3));
    const auto r = flush();
    // The readings before and after the damaged record are both filed; the damaged one stays with
    // no measurement and a reason.
    EXPECT_EQ(r.filed, 2);
    EXPECT_EQ(r.damaged, 1);
    const QList<PendingMeasurement> left = queue->pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_FALSE(left[0].measurement);
    EXPECT_TRUE(left[0].refusal.contains("повреждена")) << left[0].refusal.toStdString();
}

// A queued shift average meets the rule of the dialog when it is filed.
TEST_F(Queued, ShiftAverageMeetingALiveOneAsksTheQuestion)
{
    // Per case: whether a live average exists first, the callback's answer, the expected number of
    // questions, the live old rows afterwards, the live queued rows filed, and records left in the
    // queue.
    const struct {
        const char* what;
        bool liveBefore;
        Answer answer;
        int asked, liveOldAfter, queuedFiled, leftInQueue;
    } cases[] = {
        {"none live: filed without a question", false, Answer::DoNotFile, 0, 0, 1, 0},
        {"live one, No: nothing written, the record leaves", true, Answer::DoNotFile, 1, 1, 0, 0},
        {"live one, Yes: the old one retired, the queued one filed", true, Answer::Replace, 1, 0, 1, 0},
        {"live one, nobody to answer: it waits", true, Answer::Later, 1, 1, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table and an empty queue, discarding records one by one
        // by the sequence number of the first pending.
        db->exec("DELETE FROM BL_DATA");
        while (queue->count() > 0)
            queue->discard(queue->pending()[0].seq);
        // A live shift average with the same grade, silo and period as the queued one, with probe
        // type 1.
        if (c.liveBefore)
            db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                     "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, PERIOD) VALUES ('2024-03-05 08:00', "
                     "'2024-03-05 00:00', 1, 11, 7, 1, 14, 31, 50, 'old', 202403051)");
        // ++n gives each case's reading its own comment, by which its filed row is found.
        const QueuedMeasurement m = Reading(++n, pkShiftAverage);
        queue->add(m);
        int asked = 0;
        const auto r = flush(c.answer, &asked);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(rows("COMMENTS = 'old' AND DT_DELETE IS NULL"), c.liveOldAfter);
        EXPECT_EQ(rows("COMMENTS = " + Quoted(m.comments) + " AND DT_DELETE IS NULL"), c.queuedFiled);
        EXPECT_EQ(queue->count(), c.leftInQueue);
        // Only a record held back by Later counts as waiting.
        EXPECT_EQ(r.waiting, c.answer == Answer::Later && c.liveBefore ? 1 : 0);
        EXPECT_EQ(rows("COMMENTS = 'old'"), c.liveBefore ? 1 : 0); // retired, never deleted
    }
}

TEST_F(Queued, AnotherProcessFilingTheQueueMeansWaitingForIt)
{
    queue->add(Reading(1));
    // The claim is held until the end of the test, so a second queue on the same file finds it
    // busy and files nothing.
    const auto claim = queue->store().tryClaim();
    ASSERT_TRUE(claim);
    MeasurementQueue second(queue->path());
    const auto r = second.flush(*tdm, {});
    EXPECT_TRUE(r.busy);
    EXPECT_EQ(r.remaining, 1);
    EXPECT_EQ(rows(), 0);
}

// Through a server of the test's own, stopped and started again by its process id.
TEST(QueuedThroughServer, LostConnectionStopsTheRunAndKeepsTheRest)
{
    fbtest::PrivateServer server;
    auto db = std::make_unique<TestDb>(true, server.host(), server.folder());
    QTemporaryDir dir;
    // Here the queue file is named directly rather than derived from a settings path.
    MeasurementQueue queue(dir.filePath("lab.queue.sqlite"));
    Tdm dm;
    ASSERT_TRUE(dm.ConnectDatabase(db->name()));
    Seed(*db);

    // Nothing to reach: every record stays, none is marked refused.
    for (int i = 1; i <= 4; ++i)
        queue.add(Reading(i));
    // With the server down the run stops at the first record and reports an error; a lost
    // connection is not a refusal, so no record gets a reason.
    server.stop();
    auto r = queue.flush(dm, {});
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.filed + r.refused, 0);
    EXPECT_EQ(r.remaining, 4);
    for (const PendingMeasurement& p : queue.pending())
        EXPECT_TRUE(p.refusal.isEmpty()) << p.refusal.toStdString();

    // Back, and gone again in the middle of a run: what was committed is out, the rest waits.
    server.start();
    // The data module's connection broke with the server, so it is closed and opened again after
    // the restart.
    dm.db.close();
    dm.db.open();
    // The server stops after record 2's row is committed; the local record is still removed, and
    // record 3 then fails on the connection and stops the run.
    queue.store().setBeforeRemoveHook([&](qint64 seq) {
        if (seq == 2)
            server.stop();
    });
    r = queue.flush(dm, {});
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.filed, 2);
    EXPECT_EQ(r.remaining, 2);

    queue.store().setBeforeRemoveHook({});
    server.start();
    dm.db.close();
    dm.db.open();
    r = queue.flush(dm, {});
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.filed, 2);
    EXPECT_EQ(r.remaining, 0);
    // The test database's own connection was also dropped by the stop and has to be re-established
    // before counting.
    db->reconnect();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM BL_DATA").toInt(), 4);
    // Four distinct DT values across four rows prove that no reading was filed twice over the
    // three runs.
    EXPECT_EQ(db->scalar("SELECT COUNT(DISTINCT DT) FROM BL_DATA").toInt(), 4);
    // The data module's connection is closed before the test database is released.
    dm.db.close();
    db.reset();
}
