/*
 * Checks FbDataset, a cached set of rows loaded by a select and written back row by row through
 * insert, update, delete and refresh statements. DatasetTest builds a DATA table that references
 * MUKA, seeds three rows and sets a generator. The dataset reads through rtr and posts through
 * wtr, and a second connection, other, sees only what was committed. The tests follow a dataset
 * through open, edit or append, post or cancel, and close. They cover typed fields and display
 * text, rollback on failure, text limits, locate, lookup and calculated fields, refresh, filter
 * rewriting and rows deleted elsewhere. They also cover daylight-saving gaps, who ends the read
 * transaction, and a second table written by the same post.
 */
#include "support/fb/FbFixture.h"

#include "platform/fb/FbDataset.h"

#include <QSignalSpy>

using namespace fb;

namespace {

// The select is kept line by line so a single line can be replaced. The last line is a SQL comment
// that acts as a slot for a filter, and the refresh SQL appends its AND clause after that line.
const QStringList kSelect = {
    "SELECT", "ID,", "DT,", "MUKA_ID,", "VAL,", "COMMENTS", "FROM", "DATA", "WHERE", "(1 = 1)", "/*Filter*/"};

} // namespace

// A journal-like table with a reference book, seeded with three rows, and a dataset over it.
class DatasetTest : public FbFixture {
protected:
    void SetUp() override
    {
        FbFixture::SetUp();
        // The generator starts at 10, so the first appended row draws ID 11. Row 3 is NULL in
        // every column except COMMENTS, which exercises empty display text and null lookups.
        tdb->runScript({
            "CREATE TABLE MUKA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30))",
            "CREATE TABLE DATA (ID INTEGER NOT NULL PRIMARY KEY, DT TIMESTAMP, "
            "MUKA_ID INTEGER REFERENCES MUKA (ID), VAL NUMERIC(5,2), COMMENTS VARCHAR(200))",
            "CREATE GENERATOR GEN_DATA_ID",
            "SET GENERATOR GEN_DATA_ID TO 10",
            "INSERT INTO MUKA VALUES (1, 'Высший сорт')",
            "INSERT INTO MUKA VALUES (2, 'Первый сорт')",
            "INSERT INTO DATA VALUES (1, '2024-03-01 08:15:30', 1, 1.5, 'первая')",
            "INSERT INTO DATA VALUES (2, '2024-03-01 09:00:00', 2, 62.25, NULL)",
            "INSERT INTO DATA VALUES (3, NULL, NULL, NULL, 'третья')",
        });
        // Reading and writing use separate transactions, so committing a post does not depend on
        // the read transaction.
        rtr = std::make_unique<FbTransaction>(*db);
        wtr = std::make_unique<FbTransaction>(*db);
        ds = std::make_unique<FbDataset>(*db);
        ds->setReadTransaction(rtr.get());
        ds->setWriteTransaction(wtr.get());
        ds->setSelectSql(kSelect);
        ds->setInsertSql("INSERT INTO DATA (ID, DT, MUKA_ID, VAL, COMMENTS) "
                         "VALUES (:ID, :DT, :MUKA_ID, :VAL, :COMMENTS)");
        ds->setUpdateSql("UPDATE DATA SET ID = :ID, DT = :DT, MUKA_ID = :MUKA_ID, VAL = :VAL, "
                         "COMMENTS = :COMMENTS WHERE ID = :OLD_ID");
        ds->setDeleteSql("DELETE FROM DATA WHERE ID = :OLD_ID");
        // The result reads as WHERE (1 = 1) followed by the filter comment and then AND DATA.ID =
        // :OLD_ID, so a refresh matches one row by its old key.
        ds->setRefreshSql(kSelect.join('\n') + "\nAND DATA.ID = :OLD_ID");
        ds->setGenerator("GEN_DATA_ID");
        // A second attachment, so checks see only data that was committed.
        other = connectAgain();
    }

    // The dataset goes first because it points at both transactions, and everything goes before
    // the fixture closes db.
    void TearDown() override
    {
        ds.reset();
        wtr.reset();
        rtr.reset();
        other.reset();
        FbFixture::TearDown();
    }

    QVariant otherSees(const QString& sql) { return scalar(*other, sql); }

    std::unique_ptr<FbTransaction> rtr, wtr;
    std::unique_ptr<FbDataset> ds;
    std::unique_ptr<FbConnection> other;
};

TEST_F(DatasetTest, OpenHoldsAllRowsTypedAndDisplayed)
{
    QSignalSpy opened(ds.get(), &FbDataset::opened);
    QSignalSpy reset(ds.get(), &FbDataset::rowsReset);
    ds->open();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(rtr->active()); // started by open, so ended by it once all rows are read
    ASSERT_EQ(ds->rowCount(), 3);
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_EQ(ds->state(), FbDataset::State::Browse);

    const auto& f = ds->fields();
    ASSERT_EQ(ds->fieldCount(), 5);
    EXPECT_EQ(f[0].kind, FieldKind::Integer);
    EXPECT_EQ(f[1].kind, FieldKind::Timestamp);
    EXPECT_EQ(f[3].kind, FieldKind::Numeric);
    EXPECT_EQ(f[3].scale, 2);
    EXPECT_EQ(f[4].kind, FieldKind::Text);
    EXPECT_EQ(f[4].size, 200);
    // Field names are matched without regard to case.
    EXPECT_EQ(ds->fieldIndex("comments"), 4);

    EXPECT_EQ(ds->displayText(0, 0), "1");
    // Timestamps display as dd.MM.yyyy HH:mm:ss and numerics keep their scale, so 1.5 shows as
    // 1.50. A NULL shows as an empty string.
    EXPECT_EQ(ds->displayText(0, 1), "01.03.2024 08:15:30");
    EXPECT_EQ(ds->displayText(0, 3), "1.50");
    EXPECT_EQ(ds->displayText(1, 3), "62.25");
    EXPECT_EQ(ds->displayText(0, 4), QStringLiteral("первая"));
    EXPECT_EQ(ds->displayText(2, 1), "");
    EXPECT_TRUE(ds->value(1, "COMMENTS").isNull());

    ds->close();
    EXPECT_FALSE(ds->isOpen());
    // Close empties the cache and leaves no current row (-1).
    EXPECT_EQ(ds->rowCount(), 0);
    EXPECT_EQ(ds->currentRow(), -1);
}

TEST_F(DatasetTest, InsertUpdateDeleteAreCommittedAtOnce)
{
    ds->open();
    QSignalSpy inserted(ds.get(), &FbDataset::rowInserted);
    QSignalSpy removed(ds.get(), &FbDataset::rowRemoved);
    QSignalSpy states(ds.get(), &FbDataset::stateChanged);

    ds->append();
    EXPECT_EQ(ds->state(), FbDataset::State::Insert);
    EXPECT_EQ(inserted.count(), 1);
    // Text with a decimal comma is parsed into the numeric field and rounded to scale 2: 12.345
    // becomes 12.35, as both displayText and the other connection show.
    ds->setValue("VAL", "12,345");
    ds->setValue("COMMENTS", QStringLiteral("новая"));
    ds->setValue("DT", QDateTime(QDate(2024, 3, 2), QTime(10, 0)));
    ds->post();
    EXPECT_EQ(ds->state(), FbDataset::State::Browse);
    // A successful post commits wtr at once, so the other connection sees the row immediately.
    EXPECT_FALSE(wtr->active());
    EXPECT_EQ(ds->value("ID"), QVariant(11)); // drawn from the generator before the insert
    EXPECT_EQ(ds->displayText(ds->currentRow(), 3), "12.35");
    EXPECT_EQ(otherSees("SELECT COMMENTS FROM DATA WHERE ID = 11 AND VAL = 12.35").toString(),
              QStringLiteral("новая"));

    // The key itself may change: the update finds the row by its old key.
    ASSERT_TRUE(ds->locate("ID", 1));
    // The update's WHERE uses :OLD_ID, so ID can change to 100 while the row is still found by its
    // original key 1.
    ds->edit();
    ds->setValue("ID", 100);
    ds->setValue("MUKA_ID", 2);
    ds->post();
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 100 AND MUKA_ID = 2").toInt(), 1);
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 1").toInt(), 0);

    ASSERT_TRUE(ds->locate("ID", 2));
    // Remove deletes the row and commits. The cache drops from 4 rows (3 seeded plus the insert)
    // to 3.
    ds->remove();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(ds->rowCount(), 3);
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 2").toInt(), 0);
    EXPECT_FALSE(ds->locate("ID", 2));
    // At least four state changes come from the append and the edit (Insert, Browse, Edit,
    // Browse).
    EXPECT_GE(states.count(), 4);
}

TEST_F(DatasetTest, FailedPostRollsBackAndKeepsTheEdit)
{
    ds->open();
    ds->append();
    ds->setValue("MUKA_ID", 99); // no such grade: the foreign key fails
    ds->setValue("COMMENTS", QStringLiteral("не пройдёт"));
    // The failed post rolls back wtr, stays in Insert and keeps every value set, so the caller can
    // correct MUKA_ID and post again.
    EXPECT_THROW(ds->post(), FbError);
    EXPECT_EQ(ds->state(), FbDataset::State::Insert);
    EXPECT_FALSE(wtr->active());
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("не пройдёт"));
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA").toInt(), 3);

    ds->setValue("MUKA_ID", 1);
    ds->post();
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA").toInt(), 4);

    // Moving to another row posts a pending edit first.
    ASSERT_TRUE(ds->locate("ID", 3));
    ds->edit();
    ds->setValue("VAL", 7);
    ASSERT_TRUE(ds->setCurrentRow(0));
    EXPECT_EQ(ds->state(), FbDataset::State::Browse);
    EXPECT_EQ(otherSees("SELECT VAL FROM DATA WHERE ID = 3").toDouble(), 7.0);

    // Cancel puts the row back.
    ds->edit();
    ds->setValue("COMMENTS", "x");
    ds->cancel();
    // After setCurrentRow(0) the current row is ID 1, and cancel restores its stored comment.
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("первая"));
    // setValue is refused outside Edit or Insert.
    EXPECT_THROW(ds->setValue("COMMENTS", "y"), FbError); // not editing
}

TEST_F(DatasetTest, TextsAreCutToSizeAndEmptyIsNull)
{
    // A size set before open overrides the column's length. Seven characters are cut to five by
    // setValue itself, before any post.
    ds->setFieldSize("COMMENTS", 5);
    ds->open();
    ds->edit();
    ds->setValue("COMMENTS", QStringLiteral("Абвгдеж"));
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("Абвгд"));
    ds->post();
    EXPECT_EQ(otherSees("SELECT COMMENTS FROM DATA WHERE ID = 1").toString(), QStringLiteral("Абвгд"));
    ds->edit();
    // Empty text is stored as NULL.
    ds->setValue("COMMENTS", "");
    ds->post();
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 1 AND COMMENTS IS NULL").toInt(), 1);

    // Without a set size, the column's declared length.
    FbDataset muka(*db);
    muka.setReadTransaction(rtr.get());
    muka.setWriteTransaction(wtr.get());
    muka.setSelectSql({"SELECT ID, NAME FROM MUKA"});
    muka.setUpdateSql("UPDATE MUKA SET NAME = :NAME WHERE ID = :OLD_ID");
    muka.open();
    muka.edit();
    // The 40 characters are cut to NAME's declared 30.
    muka.setValue("NAME", QString(40, QChar(0x0416)));
    muka.post();
    EXPECT_EQ(otherSees("SELECT CHAR_LENGTH(NAME) FROM MUKA WHERE ID = 1").toInt(), 30);
    muka.append();
    EXPECT_THROW(muka.post(), FbError); // no insert statement
    // Cancel discards the appended row, so the count returns to the two seeded grades.
    muka.cancel();
    EXPECT_EQ(muka.rowCount(), 2);
}

TEST_F(DatasetTest, LocateConvertsToTheFieldType)
{
    ds->open();
    QSignalSpy moved(ds.get(), &FbDataset::currentRowChanged);
    // The value is converted to the field's type: "2" matches integer ID 2 and 1.5 matches numeric
    // VAL. Text must be equal in full. A value that cannot be converted, or an unknown field,
    // returns false without moving.
    EXPECT_TRUE(ds->locate("ID", "2"));
    EXPECT_EQ(ds->currentRow(), 1);
    EXPECT_TRUE(ds->locate("val", 1.5));
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_TRUE(ds->locate("COMMENTS", QStringLiteral("третья")));
    EXPECT_EQ(ds->currentRow(), 2);
    EXPECT_FALSE(ds->locate("COMMENTS", QStringLiteral("третья ")));
    EXPECT_FALSE(ds->locate("COMMENTS", QStringLiteral("треть"))); // a prefix is not the value
    EXPECT_FALSE(ds->locate("ID", "abc"));
    EXPECT_FALSE(ds->locate("NOPE", 1));
    EXPECT_EQ(ds->currentRow(), 2);
    // Only successful locates move the row: 0 to 1, 1 to 0, 0 to 2, giving three signals.
    EXPECT_EQ(moved.count(), 3);
}

// A name one character longer than its column matches no row, not the row holding its start.
TEST_F(DatasetTest, LocateComparesTheWholeText)
{
    // This dataset has no write transaction, since it only reads.
    FbDataset muka(*db);
    muka.setReadTransaction(rtr.get());
    muka.setSelectSql({"SELECT ID, NAME FROM MUKA"});
    tdb->runScript({"INSERT INTO MUKA VALUES (3, '" + QString(30, QChar(0x0416)) + "')"});
    muka.open();
    ASSERT_EQ(muka.fields()[1].size, 30);
    // The failed locate leaves the current row at 0.
    EXPECT_FALSE(muka.locate("NAME", QString(31, QChar(0x0416))));
    EXPECT_EQ(muka.currentRow(), 0);
    EXPECT_TRUE(muka.locate("NAME", QString(30, QChar(0x0416))));
    EXPECT_EQ(muka.value("ID").toInt(), 3);
}

// A post with text the database cannot hold fails naming the character and keeps the edit.
TEST_F(DatasetTest, PostRefusesTextWindows1251CannotHold)
{
    ds->open();
    ds->edit();
    // € has a Windows-1251 byte, so only ½ is named in the error.
    ds->setValue("COMMENTS", QStringLiteral("цена 5 € за \u00bd кг"));
    try {
        ds->post();
        ADD_FAILURE() << "posted";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("«\u00bd» (U+00BD)"))) << e.message().toStdString();
    }
    // The edit survives the refusal and nothing reaches the database.
    EXPECT_EQ(ds->state(), FbDataset::State::Edit);
    EXPECT_EQ(otherSees("SELECT COMMENTS FROM DATA WHERE ID = 1").toString(), QStringLiteral("первая"));
    ds->setValue("COMMENTS", QStringLiteral("цена 5 € за кг"));
    ds->post();
    EXPECT_EQ(otherSees("SELECT COMMENTS FROM DATA WHERE ID = 1").toString(), QStringLiteral("цена 5 € за кг"));
}

TEST_F(DatasetTest, LookupCalculatedAndGetTextFields)
{
    FbTransaction mtr(*db);
    FbDataset muka(*db);
    muka.setReadTransaction(&mtr);
    muka.setSelectSql({"SELECT ID, NAME FROM MUKA", "--ORDER BY NAME"});
    // MUKA_NAME takes ds's MUKA_ID, finds the muka row whose ID equals it, and yields that row's
    // NAME. ds->open opens muka.
    ds->addLookupField("MUKA_NAME", "MUKA_ID", &muka, "ID", "NAME");
    // The calculated value comes from the row index, so row 2 gives 3.
    ds->addCalculatedField("NUM", [](int row) { return row + 1; });
    // The handler replaces displayText for VAL: NULL shows as "нет" and 1.5 shows as "1.5%".
    ds->setGetTextHandler("VAL", [](const QVariant& v, int) {
        return v.isNull() ? QStringLiteral("нет") : QStringLiteral("%1%").arg(v.toDouble());
    });
    ds->open();
    EXPECT_TRUE(muka.isOpen()); // opened by the lookup
    const int name = ds->fieldIndex("MUKA_NAME");
    // Added fields follow the five selected ones, so the lookup sits at index 5.
    ASSERT_EQ(name, 5);
    EXPECT_EQ(ds->fields()[name].kind, FieldKind::Lookup);
    EXPECT_EQ(ds->value(0, name).toString(), QStringLiteral("Высший сорт"));
    EXPECT_EQ(ds->value(1, "MUKA_NAME").toString(), QStringLiteral("Первый сорт"));
    // Row 3 has a NULL MUKA_ID, so its lookup is NULL.
    EXPECT_TRUE(ds->value(2, name).isNull());
    EXPECT_EQ(ds->value(2, "NUM"), QVariant(3));
    EXPECT_EQ(ds->displayText(2, ds->fieldIndex("VAL")), QStringLiteral("нет"));
    EXPECT_EQ(ds->displayText(0, ds->fieldIndex("VAL")), QStringLiteral("1.5%"));
}

TEST_F(DatasetTest, RefreshRowRereadsOrDropsTheRow)
{
    ds->open();
    FbTransaction t(*other);
    FbStatement s(*other, t);
    s.setSql("UPDATE DATA SET COMMENTS = 'изменена' WHERE ID = 1");
    s.execute();
    s.setSql("DELETE FROM DATA WHERE ID = 2");
    s.execute();
    t.commit();

    QSignalSpy changed(ds.get(), &FbDataset::rowChanged);
    QSignalSpy removed(ds.get(), &FbDataset::rowRemoved);
    // refreshRow rereads the current row through the refresh SQL. A row found again is replaced
    // and emits rowChanged, and a row no longer found is dropped and emits rowRemoved.
    ds->refreshRow();
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("изменена"));
    EXPECT_EQ(changed.count(), 1);

    ASSERT_TRUE(ds->locate("ID", 2));
    ds->refreshRow();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(ds->rowCount(), 2);
    EXPECT_FALSE(ds->locate("ID", 2));
}

TEST_F(DatasetTest, ReopenAfterRewritingTheFilterLine)
{
    ds->open();
    ASSERT_EQ(ds->rowCount(), 3);
    // The filter slot gains a condition with a parameter. Only row 2 passes, with 62.25 > 2; row 1
    // holds 1.5 and row 3 is NULL.
    ds->setSelectLine(int(kSelect.size()) - 1, "/*Filter*/ and VAL > :MINVAL");
    ds->setParam("MINVAL", 2);
    ds->reopen();
    ASSERT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(ds->value("ID"), QVariant(2));
    EXPECT_EQ(ds->selectSql().last(), "/*Filter*/ and VAL > :MINVAL");
}

TEST_F(DatasetTest, ClosingTheConnectionClosesItAndAnotherDatabaseShowsItsRows)
{
    ds->open();
    ASSERT_EQ(ds->rowCount(), 3);
    QSignalSpy closed(ds.get(), &FbDataset::closed);
    // Closing the connection closes the datasets on it, emitting closed and clearing their rows.
    db->close();
    EXPECT_FALSE(ds->isOpen());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(ds->rowCount(), 0);

    fbtest::TempDatabase b;
    b.runScript({
        "CREATE TABLE DATA (ID INTEGER NOT NULL PRIMARY KEY, DT TIMESTAMP, MUKA_ID INTEGER, "
        "VAL NUMERIC(5,2), COMMENTS VARCHAR(200))",
        "INSERT INTO DATA VALUES (7, NULL, NULL, 7, 'из второй')",
    });
    // The same connection object is pointed at another database, and the dataset reopens there
    // without being set up again.
    db->setDatabaseName(b.name());
    db->open();
    ds->open();
    ASSERT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(ds->value("COMMENTS"), QVariant("из второй"));
    db->close(); // before b is dropped
}

TEST_F(DatasetTest, ChangingARowDeletedElsewhereFails)
{
    ds->open();
    FbTransaction t(*other);
    FbStatement s(*other, t);
    s.setSql("DELETE FROM DATA WHERE ID IN (1, 2)");
    s.execute();
    t.commit();

    // Row 1 was deleted elsewhere, so the update touches no row. That is reported as an error,
    // with wtr rolled back, the state still Edit and the value kept.
    ds->edit();
    ds->setValue("COMMENTS", QStringLiteral("правка"));
    try {
        ds->post();
        FAIL() << "an update of no row was taken as success";
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Запись изменена или удалена другим пользователем"));
    }
    EXPECT_EQ(ds->state(), FbDataset::State::Edit);
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("правка"));
    EXPECT_FALSE(wtr->active());
    ds->cancel();

    ASSERT_TRUE(ds->locate("ID", 2));
    // Removing a row deleted elsewhere also fails and keeps the cached row current.
    EXPECT_THROW(ds->remove(), FbError);
    EXPECT_FALSE(wtr->active());
    EXPECT_EQ(ds->rowCount(), 3);
    EXPECT_EQ(ds->value("ID"), QVariant(2));
}

TEST_F(DatasetTest, BlankDatesAreNullAndGapTimesWork)
{
    // 02:30 on 31 March 2024 does not exist in local Berlin time. The assert confirms the zone
    // data is present, so the gap is real.
    ScopedTimeZone tz("Europe/Berlin");
    const QDateTime gapLocal(QDate(2024, 3, 31), QTime(2, 30));
    ASSERT_FALSE(gapLocal.isValid()) << "no Europe/Berlin zone data";
    tdb->runScript({"UPDATE DATA SET DT = '2024-03-31 02:30:00' WHERE ID = 3"});
    ds->open();
    EXPECT_EQ(ds->displayText(2, 1), "31.03.2024 02:30:00");
    // An invalid local QDateTime still matches the stored wall-clock time.
    ASSERT_TRUE(ds->locate("DT", gapLocal));
    EXPECT_EQ(ds->currentRow(), 2);
    ds->edit();
    ds->setValue("COMMENTS", QStringLiteral("та же"));
    // Posting another field must write DT back unchanged.
    ds->post();
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 3 AND DT = '2024-03-31 02:30:00'").toInt(), 1);

    // Both "" and blanks set DT to NULL. The refresh restores a timestamp, so the second pass
    // starts from a non-null value.
    for (const char* blank : {"", "  "}) {
        ASSERT_TRUE(ds->locate("ID", 1));
        ds->edit();
        ds->setValue("DT", blank);
        EXPECT_TRUE(ds->value("DT").isNull());
        ds->post();
        EXPECT_EQ(otherSees("SELECT COUNT(*) FROM DATA WHERE ID = 1 AND DT IS NULL").toInt(), 1);
        tdb->runScript({"UPDATE DATA SET DT = CURRENT_TIMESTAMP WHERE ID = 1"});
        ds->refreshRow();
    }
    ds->edit();
    // Text that is not a date is refused.
    EXPECT_THROW(ds->setValue("DT", "завтра"), FbError);
    ds->cancel();
}

TEST_F(DatasetTest, ReadTransactionEndsAfterOpenUnlessTheCallerStartedIt)
{
    FbTransaction mtr(*db);
    FbDataset muka(*db);
    muka.setReadTransaction(&mtr);
    muka.setSelectSql({"SELECT ID, NAME FROM MUKA"});
    ds->addLookupField("MUKA_NAME", "MUKA_ID", &muka, "ID", "NAME");
    ds->open();
    // Open started rtr, and the lookup's open started mtr, so each was ended once its rows were
    // read. The lookup values stay readable.
    EXPECT_FALSE(rtr->active());
    EXPECT_FALSE(mtr.active());
    EXPECT_EQ(ds->value(0, "MUKA_NAME").toString(), QStringLiteral("Высший сорт"));

    tdb->runScript({"UPDATE DATA SET COMMENTS = 'снова' WHERE ID = 1"});
    // refreshRow also starts and ends rtr itself when rtr is inactive.
    ds->refreshRow();
    EXPECT_EQ(ds->value("COMMENTS").toString(), QStringLiteral("снова"));
    EXPECT_FALSE(rtr->active());

    // A transaction the caller started is left active by reopen and refreshRow.
    rtr->start();
    ds->reopen();
    EXPECT_TRUE(rtr->active()); // the caller's to end
    ds->refreshRow();
    EXPECT_TRUE(rtr->active());
    rtr->commit();

    // Blobs are read while the rows are fetched.
    tdb->runScript({QStringLiteral("INSERT INTO T (ID, BL) VALUES (1, '%1')").arg(QString(40000, QChar(0x0416)))});
    // rtr has ended after open, yet the 40000-character blob is readable, so blob contents are
    // fetched during open.
    FbDataset blobs(*db);
    blobs.setReadTransaction(rtr.get());
    blobs.setSelectSql({"SELECT ID, BL FROM T"});
    blobs.open();
    EXPECT_FALSE(rtr->active());
    EXPECT_EQ(blobs.value(0, "BL").toString(), QString(40000, QChar(0x0416)));
}

// A dataset over a join writes its second table in the same transaction: when that write
// fails, the first is rolled back too; a check before the post refuses a row without writing.
TEST_F(DatasetTest, SecondTableIsWrittenWithTheFirstOrNotAtAll)
{
    tdb->runScript({"CREATE TABLE NOTE (DATA_ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(5))"});
    // After the main statement, this runs in the same wtr with the row's values as parameters, so
    // a failure here also undoes the DATA write.
    ds->setAfterWriteSql("UPDATE OR INSERT INTO NOTE (DATA_ID, TXT) VALUES (:ID, :COMMENTS) MATCHING (DATA_ID)");
    // The check runs before any statement. Throwing refuses the post, and the exception reaches
    // the caller unchanged.
    ds->setBeforePost([](const FbDataset& d) {
        if (d.value("VAL").toDouble() < 0)
            throw FbError(QStringLiteral("Отрицательное значение"));
    });
    ds->open();

    ASSERT_TRUE(ds->locate("ID", 1));
    ds->edit();
    ds->setValue("VAL", 2.5);
    ds->setValue("COMMENTS", QStringLiteral("слишком длинная")); // too long for NOTE.TXT
    // NOTE.TXT holds five characters, so the second write fails and the DATA update rolls back
    // with it.
    EXPECT_THROW(ds->post(), FbError);
    EXPECT_EQ(ds->state(), FbDataset::State::Edit);
    EXPECT_EQ(otherSees("SELECT VAL FROM DATA WHERE ID = 1").toDouble(), 1.5);
    EXPECT_EQ(otherSees("SELECT COUNT(*) FROM NOTE").toInt(), 0);

    ds->setValue("COMMENTS", QStringLiteral("ок"));
    ds->post();
    EXPECT_EQ(otherSees("SELECT VAL FROM DATA WHERE ID = 1").toDouble(), 2.5);
    EXPECT_EQ(otherSees("SELECT TXT FROM NOTE WHERE DATA_ID = 1").toString(), QStringLiteral("ок"));

    // The appended row's generated ID is what the after-write statement uses as DATA_ID.
    ds->append();
    ds->setValue("MUKA_ID", 1);
    ds->setValue("COMMENTS", QStringLiteral("нов"));
    ds->post();
    const int id = ds->value("ID").toInt();
    EXPECT_EQ(otherSees(QStringLiteral("SELECT TXT FROM NOTE WHERE DATA_ID = %1").arg(id)).toString(),
              QStringLiteral("нов"));

    ds->edit();
    ds->setValue("VAL", -1);
    try {
        ds->post();
        ADD_FAILURE() << "the check did not refuse the row";
    } catch (const FbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Отрицательное значение"));
    }
    EXPECT_EQ(ds->state(), FbDataset::State::Edit);
    EXPECT_FALSE(wtr->active());
    // The refused row's VAL was never written and is still NULL.
    EXPECT_TRUE(otherSees(QStringLiteral("SELECT VAL FROM DATA WHERE ID = %1").arg(id)).isNull());
}
