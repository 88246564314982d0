/*
 * Exercises the Tdm data module against a fresh database: probe kind texts, inserting a
 * measurement, retiring and replacing shift averages, and the current-period filter on dsData's
 * query. The Store fixture seeds the users, both grades, meter and recipient that BL_DATA's
 * foreign keys need. Its insert helper passes a fixed recipient, user, sample time and whiteness
 * to InsertMeasurement and checks after every call, whether it succeeded or not, that the write
 * transaction trnwDb was left closed. Retired rows are never deleted: they only get DT_DELETE set,
 * which is why live() filters on DT_DELETE IS NULL.
 */
#include "support/db/DbFixture.h"
#include "common/globals.h"
#include "platform/codec/Cp1251.h"

namespace {

// Grades 11 and 12, meter 31, recipient 21, user 14: every key differs from every other value
// passed, so that a parameter sent to the wrong column shows.
constexpr int kMeter = 31, kRecipient = 21, kUser = 14;

class Store : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        connect();
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')");
        db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (14, 'Иванова')");
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
        db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Первый сорт')");
        db->exec("INSERT INTO BL_BELIZNOMERS (ID, NAME) VALUES (31, 'Блик 1')");
        db->exec("INSERT INTO BL_RECIPIENTS (ID, NAME) VALUES (21, 'Хлебозавод')");
    }
    // Every call uses the same sample time, recipient, user and whiteness 55.25, so only the
    // arguments a test varies differ between rows.
    bool insert(int kind, int silo, int grade, int period, const QString& comment = "ok",
                int meter = kMeter, QString* errorOut = nullptr)
    {
        QString error;
        const bool ok = tdm->InsertMeasurement(kind, silo, probeTime, grade, kRecipient, kUser, meter, 55.25,
                                               comment, period, error);
        if (errorOut)
            *errorOut = error;
        EXPECT_FALSE(tdm->trnwDb.active());
        return ok;
    }
    // Counts only rows not yet retired.
    int live(const QString& where = "1 = 1") { return count("BL_DATA WHERE DT_DELETE IS NULL AND " + where); }

    const QDateTime probeTime{QDate(2024, 3, 5), QTime(9, 30, 15)};
};

} // namespace

TEST(ProbeKind, Texts)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Контрольное"}, {1, "Среднее за смену"}, {2, "Технологическое"}, {3, "Отгрузка"},
        {4, "???"},         {5, "Выбой"},            {-1, "???"},            {6, "???"},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(ProbeKindText(kind), QString::fromUtf8(text)) << kind;
    EXPECT_EQ(Tdm::dsDataPROBE_TYPEGetText(QVariant()), "");
    EXPECT_EQ(Tdm::dsReport1PROBE_TYPEGetText(QVariant()), "");
    EXPECT_EQ(Tdm::dsReport1PROBE_TYPEGetText(QVariant(4)), "???");
    EXPECT_EQ(Tdm::dsDataPROBE_TYPEGetText(QVariant(0)), "Контрольное");
}

TEST_F(Store, InsertStoresEveryColumn)
{
    // Quotes, apostrophe, ё and № must survive the database's single-byte code page.
    const QString comment = "Проба с \"кавычками\" и 'апострофом', ёЁ №";
    // DT is set at insert time, not taken from the caller, so it is checked against a window one
    // second wide on either side of the call.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(insert(pkOtgruz, 7, 12, 202403051, comment));
    const auto rows = db->rows("SELECT ID, DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, RECIPIENT_ID, "
                               "USER_ID, BELIZNOMER_ID, BELIZNA, COMMENTS, DT_DELETE, PERIOD, "
                               "CAST(COMMENTS AS VARCHAR(200) CHARACTER SET OCTETS) FROM BL_DATA");
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& r = rows[0];
    // In a fresh database the first BL_DATA key is 11, as the later tests here also assume.
    EXPECT_EQ(r[0].toInt(), 11);
    EXPECT_GE(r[1].toDateTime(), before);
    EXPECT_LE(r[1].toDateTime(), QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(r[2].toDateTime(), probeTime);
    EXPECT_EQ(r[3].toInt(), pkOtgruz);
    EXPECT_EQ(r[4].toInt(), 12);
    EXPECT_EQ(r[5].toInt(), 7);
    EXPECT_EQ(r[6].toInt(), kRecipient);
    EXPECT_EQ(r[7].toInt(), kUser);
    EXPECT_EQ(r[8].toInt(), kMeter);
    EXPECT_DOUBLE_EQ(r[9].toDouble(), 55.25);
    EXPECT_EQ(r[10].toString(), comment);
    EXPECT_TRUE(r[11].isNull());
    EXPECT_EQ(r[12].toInt(), 202403051);
    EXPECT_EQ(r[13].toByteArray(), cp1251::encode(comment)); // stored in the database's code page
}

TEST_F(Store, InsertFailuresLeaveNoRow)
{
    QString error;
    // 201 characters exceed the 200-character COMMENTS column, and the failure comes with an error
    // text.
    EXPECT_FALSE(insert(pkControl, 1, 11, 202403051, QString(201, 'x'), kMeter, &error));
    EXPECT_FALSE(error.isEmpty());
    // Meter 99 does not exist, so the foreign key refuses the row and its name appears in the
    // error.
    EXPECT_FALSE(insert(pkControl, 1, 11, 202403051, "ok", 99, &error));
    EXPECT_TRUE(error.contains("FK_BL_DATA_BELIZNOMER")) << error.toStdString();
    // Neither failed insert left a row behind.
    EXPECT_EQ(count("BL_DATA"), 0);
    EXPECT_TRUE(insert(pkControl, 1, 11, 202403051, QString(200, u'ж'))); // the column's full width
    EXPECT_EQ(count("BL_DATA"), 1);
}

TEST_F(Store, CountAndRetireShiftAverages)
{
    const int p = 202403051;
    // Two matching live averages (keys 11 and 12), then rows that each differ from them in exactly
    // one of kind, silo, grade or period.
    ASSERT_TRUE(insert(pkShiftAverage, 3, 11, p));
    ASSERT_TRUE(insert(pkShiftAverage, 3, 11, p));
    ASSERT_TRUE(insert(pkControl, 3, 11, p));        // another kind
    ASSERT_TRUE(insert(pkShiftAverage, 4, 11, p));   // another silo
    ASSERT_TRUE(insert(pkShiftAverage, 3, 12, p));   // another grade
    ASSERT_TRUE(insert(pkShiftAverage, 3, 11, p + 1)); // another shift
    // A retired average with the same keys must not be counted or retired again.
    db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, SILOS_NUM, PERIOD, DT_DELETE) "
             "VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 1, 11, 3, 202403051, CURRENT_TIMESTAMP)");

    int n = -1;
    QString error;
    EXPECT_TRUE(tdm->CountShiftAverages(3, 11, p, n, error));
    // Only the two live rows with this silo, grade, period and the shift-average kind are counted.
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(tdm->CountShiftAverages(9, 11, p, n, error));
    EXPECT_EQ(n, 0);

    EXPECT_TRUE(tdm->DeleteShiftAverages(9, 11, p, error)); // nothing matches: still a success
    // The six rows inserted through the helper are all still live.
    EXPECT_EQ(live(), 6);

    // Retires keys 11 and 12: four rows stay live and three are retired, the hand-inserted one
    // included.
    EXPECT_TRUE(tdm->DeleteShiftAverages(3, 11, p, error));
    EXPECT_EQ(live(), 4);
    EXPECT_EQ(count("BL_DATA WHERE DT_DELETE IS NOT NULL"), 3);
    // Both rows retired by one call share a single DT_DELETE moment.
    EXPECT_EQ(db->scalar("SELECT COUNT(DISTINCT DT_DELETE) FROM BL_DATA WHERE PERIOD = 202403051 AND "
                         "SILOS_NUM = 3 AND MUKA_SORT_ID = 11 AND PROBE_TYPE = 1 AND ID IN (11, 12)").toInt(), 1);
    EXPECT_TRUE(tdm->CountShiftAverages(3, 11, p, n, error));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(tdm->trnwDb.active());
}

TEST_F(Store, ReplaceShiftAverage)
{
    const int p = 202403052;
    QString error;
    ASSERT_TRUE(insert(pkShiftAverage, 5, 11, p));
    ASSERT_TRUE(insert(pkShiftAverage, 5, 12, p)); // another grade's average stays
    const QDateTime secondProbe = probeTime.addSecs(3600);
    // Retires the live average 11 and inserts 13 with the new values; grade 12's average is
    // untouched.
    ASSERT_TRUE(tdm->ReplaceShiftAverage(5, secondProbe, 11, kRecipient, kUser, kMeter, 60.5, "второе", p, error))
        << error.toStdString();
    EXPECT_EQ(db->rows("SELECT ID, BELIZNA, COMMENTS, PROBE_TYPE, SILOS_NUM, MUKA_SORT_ID, RECIPIENT_ID, USER_ID, "
                       "BELIZNOMER_ID, PERIOD, DT_PROBE FROM BL_DATA WHERE DT_DELETE IS NULL AND MUKA_SORT_ID = 11"),
              QVector<QVariantList>({{13, 60.5, QString("второе"), 1, 5, 11, kRecipient, kUser, kMeter, p, secondProbe}}));
    EXPECT_EQ(count("BL_DATA WHERE DT_DELETE IS NOT NULL AND ID = 11"), 1);
    EXPECT_EQ(live(), 2);

    // An insert that fails leaves the earlier average live.
    error.clear();
    // The insert fails on meter 99, and the retirement done in the same call is undone with it,
    // leaving 13 live.
    EXPECT_FALSE(tdm->ReplaceShiftAverage(5, probeTime, 11, kRecipient, kUser, 99, 61.0, "третье", p, error));
    EXPECT_TRUE(error.contains("FK_BL_DATA_BELIZNOMER")) << error.toStdString();
    EXPECT_EQ(db->rows("SELECT ID FROM BL_DATA WHERE DT_DELETE IS NULL AND MUKA_SORT_ID = 11"),
              QVector<QVariantList>({{13}}));
    // The shift-average transaction is not left open after the failure.
    EXPECT_FALSE(tdm->trnwShiftAverage.active());

    // An unknown grade takes no lock and fails on its key.
    EXPECT_FALSE(tdm->ReplaceShiftAverage(5, probeTime, 77, kRecipient, kUser, kMeter, 61.0, "", p, error));
    // Nothing was retired by the failed call.
    EXPECT_EQ(live(), 2);
}

TEST_F(Store, CurrentPeriodFilter)
{
    // A fixed moment, one second before a shift change, and the timetable put back afterwards.
    const TShiftTable saved = ShiftTable;
    // The destructor puts the saved timetable back even when an assertion ends the test early.
    struct Restore {
        const TShiftTable& table;
        ~Restore() { ShiftTable = table; }
    } restore{saved};
    // Two shifts starting at 8:00 and 20:00; the moment 19:59:59 still falls in the morning shift,
    // whose period the test calls now.
    ShiftTable.Count = 2;
    ShiftTable.Start[0] = QTime(8, 0);
    ShiftTable.Start[1] = QTime(20, 0);
    const QDateTime moment(QDate(2024, 3, 5), QTime(19, 59, 59));
    const int now = 202403051;
    ASSERT_TRUE(insert(pkControl, 1, 11, now));
    ASSERT_TRUE(insert(pkControl, 1, 11, 202403052));

    // Called twice, yet the filter line appears once: a second call replaces the marked line
    // instead of appending another.
    tdm->SetCurrentPeriodFilter(moment);
    tdm->SetCurrentPeriodFilter(moment);
    const QStringList lines = tdm->dsData.selectSql();
    EXPECT_EQ(lines.filter("/*Filter*/").size(), 1);
    EXPECT_EQ(lines.last(), QString("/*Filter*/ and (period = %1)").arg(now));
    EXPECT_EQ(lines.size(), 19);
    // The call opens the dataset, and only the row of the current period is shown.
    ASSERT_TRUE(tdm->dsData.isOpen());
    ASSERT_EQ(tdm->dsData.rowCount(), 1);
    EXPECT_EQ(tdm->dsData.value(0, "PERIOD").toInt(), now);

    // Without the marker nothing changes, not even the open state.
    QStringList plain = lines;
    // Dropping the last line removes the marker, and the dataset is closed first so its open state
    // can be checked afterwards.
    plain.removeLast();
    tdm->dsData.close();
    tdm->dsData.setSelectSql(plain);
    tdm->SetCurrentPeriodFilter(moment);
    EXPECT_EQ(tdm->dsData.selectSql(), plain);
    // Without the marker the call neither edits the query nor opens the dataset.
    EXPECT_FALSE(tdm->dsData.isOpen());
}
