/*
 * Checks FbStatement, which binds parameters by name, executes SQL on a connection and
 * transaction, and reads the current row by name or index, with fetch advancing. The tests cover
 * every column type of table T round-tripping with and without NULL, byte-exact WIN1251 text,
 * repeated and persistent parameters, defaults when there is no row, and numeric rounding. They
 * also cover server errors and their Russian texts, invalid dates bound as NULL, daylight-saving
 * gap timestamps, a failed prepare, and characters Windows-1251 cannot hold.
 */
#include "support/fb/FbFixture.h"

#include "platform/codec/Cp1251.h"
#include "platform/fb/FbInternal.h"

using namespace fb;

namespace {

// Binds every column of T once.
const char* kInsertAll =
    "INSERT INTO T (ID, SI, BI, NUM, DBL, FL, VC, CH, TS, D, TM, BL) "
    "VALUES (:ID, :SI, :BI, :NUM, :DBL, :FL, :VC, :CH, :TS, :D, :TM, :BL)";

} // namespace

TEST_F(FbFixture, EveryTypeRoundTripsIncludingNull)
{
    const QDateTime ts(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    FbStatement st(*db, *tr);
    st.setSql(kInsertAll);
    st.setInt("ID", 1);
    st.setInt("SI", -32768);
    // This value is 2^53 + 1, which a double cannot hold exactly, so the check shows BIGINT is not
    // passed through a double.
    st.setInt64("BI", Q_INT64_C(9007199254740993));
    st.setDouble("NUM", -123.45);
    st.setDouble("DBL", 1.0 / 3);
    st.setDouble("FL", 0.5);
    st.setString("VC", QStringLiteral("Ёлка ё"));
    st.setString("CH", "ab");
    st.setDateTime("TS", ts);
    st.setValue("D", QDate(1999, 12, 31));
    st.setValue("TM", QTime(7, 8, 9));
    st.setString("BL", QStringLiteral("Длинный текст ").repeated(3000));
    st.execute();
    // One parameter name appears in every position, so a single setNull covers all eleven columns.
    st.setSql("INSERT INTO T (ID, SI, BI, NUM, DBL, FL, VC, CH, TS, D, TM, BL) VALUES (:ID, "
              ":N, :N, :N, :N, :N, :N, :N, :N, :N, :N, :N)");
    st.setInt("ID", 2);
    st.setNull("N");
    st.execute();
    tr->commit();

    st.setSql("SELECT SI, BI, NUM, DBL, FL, VC, CH, TS, D, TM, BL FROM T WHERE ID = :ID");
    st.setInt("ID", 1);
    st.execute();
    ASSERT_TRUE(st.hasRow());
    EXPECT_EQ(st.value("SI"), QVariant(-32768));
    EXPECT_EQ(st.value("BI").toLongLong(), Q_INT64_C(9007199254740993));
    // NUMERIC columns read back as double.
    EXPECT_EQ(st.value("NUM").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(st.asDouble("NUM"), -123.45);
    EXPECT_DOUBLE_EQ(st.asDouble("DBL"), 1.0 / 3);
    EXPECT_DOUBLE_EQ(st.asDouble("FL"), 0.5);
    EXPECT_EQ(st.asString("VC"), QStringLiteral("Ёлка ё"));
    EXPECT_EQ(st.asString("CH"), "ab   "); // CHAR comes padded, as the server gives it
    EXPECT_EQ(st.asDateTime("TS"), ts);
    EXPECT_EQ(st.value("D").toDate(), QDate(1999, 12, 31));
    EXPECT_EQ(st.value("TM").toTime(), QTime(7, 8, 9));
    EXPECT_EQ(st.asString("BL"), QStringLiteral("Длинный текст ").repeated(3000));
    EXPECT_FALSE(st.fetch());

    st.setInt("ID", 2);
    st.execute();
    ASSERT_TRUE(st.hasRow());
    // Every column of row 2 is NULL. For a NULL, asInt gives 0 and asString gives "".
    for (int i = 0; i < st.fieldCount(); ++i) {
        SCOPED_TRACE(st.fieldName(i).toStdString());
        EXPECT_TRUE(st.isNull(i));
        EXPECT_EQ(st.asInt(i), 0);
        EXPECT_EQ(st.asString(i), "");
    }
    tr->commit();
}

TEST_F(FbFixture, CyrillicAndQuotesStoredByteExact)
{
    const QString text = QStringLiteral("Д'Арк \"№1\" :X");
    FbStatement st(*db, *tr);
    st.setSql("INSERT INTO T (ID, VC, BL) VALUES (1, :V, 'мука')");
    st.setString("V", text.left(10));
    st.execute();
    // OCTET_LENGTH counts bytes. Each of the 10 characters, including Cyrillic letters and №, is
    // one WIN1251 byte, so the result is 10.
    st.setSql("SELECT VC, OCTET_LENGTH(VC), CAST(VC AS VARCHAR(10) CHARACTER SET OCTETS), "
              "OCTET_LENGTH(BL) FROM T WHERE VC = :V");
    st.setString("V", text.left(10));
    st.execute();
    ASSERT_TRUE(st.hasRow());
    EXPECT_EQ(st.asString(0), text.left(10));
    EXPECT_EQ(st.asInt(1), 10);
    EXPECT_EQ(st.value(2).toByteArray(), cp1251::encode(text.left(10)));
    // The literal has four letters and is stored as four bytes.
    EXPECT_EQ(st.asInt(3), 4); // a literal in the statement text travels in WIN1251 too
}

TEST_F(FbFixture, RepeatedNamesAndPersistentParameters)
{
    FbStatement st(*db, *tr);
    // Names are matched without case, and repeats collapse into one. paramNames lists them
    // upper-cased in the order first seen.
    st.setSql("INSERT INTO T (ID, SI, BI) VALUES (:id, :v, :V + :Id)");
    EXPECT_EQ(st.paramNames(), QStringList({"ID", "V"}));
    st.setInt("ID", 1);
    st.setInt("v", 10);
    st.execute();
    st.setInt("ID", 2); // V is kept
    st.execute();
    EXPECT_EQ(st.rowsAffected(), 1);
    // An unknown parameter name throws.
    EXPECT_THROW(st.setInt("NOPE", 1), FbError);

    // Both rows hold SI 10, so two rows are affected.
    st.setSql("UPDATE T SET SI = SI + 1 WHERE SI = :V");
    st.setInt("V", 10);
    st.execute();
    EXPECT_EQ(st.rowsAffected(), 2);

    st.setSql("SELECT ID AS KEY_ID, BI FROM T ORDER BY ID");
    st.execute();
    EXPECT_EQ(st.fieldName(0), "KEY_ID");
    EXPECT_EQ(st.fieldIndex("key_id"), 0);
    // BI was V + ID: 10 + 1 = 11, then 10 + 2 = 12. The first row is current right after execute,
    // with no fetch.
    EXPECT_EQ(st.asInt("BI"), 11);
    EXPECT_TRUE(st.fetch());
    EXPECT_EQ(st.asInt("BI"), 12);
    // fetchedCount counts rows actually read and does not grow on a failed fetch.
    EXPECT_EQ(st.fetchedCount(), 2);
    EXPECT_FALSE(st.fetch());
    EXPECT_FALSE(st.hasRow());
    EXPECT_EQ(st.fetchedCount(), 2);
}

TEST_F(FbFixture, MissingRowReadsAsZeroOrEmpty)
{
    FbStatement st(*db, *tr);
    st.setSql("SELECT ID, VC, TS FROM T WHERE ID = -1");
    st.execute();
    EXPECT_FALSE(st.hasRow());
    EXPECT_EQ(st.fetchedCount(), 0);
    EXPECT_EQ(st.asInt("ID"), 0);
    EXPECT_EQ(st.asString("VC"), "");
    EXPECT_TRUE(st.value("TS").isNull());
    EXPECT_FALSE(st.asDateTime("TS").isValid());
    // An unknown field name also reads as 0 rather than throwing.
    EXPECT_EQ(st.asInt("NO_SUCH_FIELD"), 0);
}

TEST_F(FbFixture, NumericRoundsToItsScale)
{
    // NUMERIC(5,2) rounds to two places, symmetrically for negatives: 1.236 becomes 1.24 and
    // -1.236 becomes -1.24. 999.994 becomes 999.99, which still fits five digits.
    struct { double in; double out; } cases[] = {{1.234, 1.23}, {1.236, 1.24}, {-1.236, -1.24}, {12.5, 12.5}, {999.994, 999.99}};
    FbStatement st(*db, *tr);
    for (const auto& c : cases) {
        st.setSql("SELECT CAST(:X AS NUMERIC(5,2)) FROM RDB$DATABASE");
        st.setDouble("X", c.in);
        st.execute();
        EXPECT_DOUBLE_EQ(st.asDouble(st.fieldName(0)), c.out) << c.in;
    }
    st.setSql("INSERT INTO T (ID, NUM) VALUES (1, :X)");
    st.setString("X", "2.5"); // a text for a number: the server converts it
    st.execute();
    // 1000.00 needs six digits.
    st.setDouble("X", 1000.0); // does not fit NUMERIC(5,2)
    EXPECT_THROW(st.execute(), FbError);
}

TEST_F(FbFixture, TooLongTextIsTheServersErrorNotACut)
{
    tdb->runScript({QStringLiteral("CREATE EXCEPTION E_BUSY 'Запись занята другим пользователем'")});
    FbStatement st(*db, *tr);
    st.setSql("INSERT INTO T (ID, VC) VALUES (1, :VC)");
    // The text is longer than VC. The server must reject it, not the client cut it.
    st.setString("VC", QStringLiteral("Одиннадцать"));
    try {
        st.execute();
        FAIL() << "a text longer than the column was accepted";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains("string right truncation")) << e.what();
    }
    // The failed transaction is rolled back before tr is used again.
    tr->rollback();
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T").toLongLong(), 0);

    // Texts the server sends about our data arrive in WIN1251 and read as Russian.
    st.setSql("EXECUTE BLOCK AS BEGIN EXCEPTION E_BUSY; END");
    try {
        st.execute();
        FAIL() << "no exception";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Запись занята другим пользователем"))) << e.what();
    }
    tr->rollback();
}

TEST_F(FbFixture, InvalidDatesAndTimesGoAsNull)
{
    FbStatement st(*db, *tr);
    st.setSql("INSERT INTO T (ID, TS, D, TM) VALUES (1, :TS, :D, :TM)");
    // Invalid date, datetime and time values are bound as NULL.
    st.setDateTime("TS", QDateTime());
    st.setValue("D", QDate());
    st.setValue("TM", QTime());
    st.execute();
    tr->commit();
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T WHERE TS IS NULL AND D IS NULL AND TM IS NULL").toInt(), 1);
}

// Wall-clock times the server holds exist even where local time skips an hour.
TEST_F(FbFixture, TimestampsInADaylightSavingGapKeepTheirFields)
{
    ScopedTimeZone tz("Europe/Berlin");
    const QDate day(2024, 3, 31);
    ASSERT_FALSE(QDateTime(day, QTime(2, 30)).isValid()) << "no Europe/Berlin zone data";
    tdb->runScript({"INSERT INTO T (ID, TS) VALUES (1, '2024-03-31 02:30:00')",
                    "INSERT INTO T (ID, TS) VALUES (2, '2024-03-31 03:30:00')"});
    FbStatement st(*db, *tr);
    st.setSql("SELECT TS FROM T ORDER BY ID");
    st.execute();
    // A gap time keeps its date and time fields even though local time has no such instant.
    const QDateTime gap = st.asDateTime("TS");
    ASSERT_TRUE(gap.isValid());
    EXPECT_EQ(gap.date(), day);
    EXPECT_EQ(gap.time(), QTime(2, 30));
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.asDateTime("TS"), QDateTime(day, QTime(3, 30))); // local time elsewhere
    EXPECT_EQ(st.asDateTime("TS").timeSpec(), Qt::LocalTime);

    // Written back, both as read and as a caller builds it, the fields stay.
    st.setSql("INSERT INTO T (ID, TS) VALUES (:ID, :TS)");
    st.setInt("ID", 3);
    // Both the value read and a caller-built QDateTime for the gap store 02:30, so rows 1, 3 and 4
    // match.
    st.setDateTime("TS", gap);
    st.execute();
    st.setInt("ID", 4);
    st.setDateTime("TS", QDateTime(day, QTime(2, 30)));
    st.execute();
    tr->commit();
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T WHERE TS = '2024-03-31 02:30:00'").toInt(), 3);
}

// A statement the server accepted but that could not be described is not left half-prepared.
TEST_F(FbFixture, FailedPrepareLeavesNothingBehind)
{
    FbStatement st(*db, *tr);
    st.setSql("SELECT ID FROM T WHERE ID = :ID");
    st.setInt("ID", 1);
    // The connection calls the probe after the server accepts a prepare, and throwing from it
    // makes the description step fail.
    struct FailingProbe : fb::detail::PrepareProbe {
        void accepted() override { throw FbError(QStringLiteral("сбой описания")); }
    } probe;
    db->setPrepareProbe(&probe);
    EXPECT_THROW(st.execute(), FbError);
    db->setPrepareProbe(nullptr);
    tdb->runScript({"INSERT INTO T (ID) VALUES (1)"});
    tr->commit();
    // The next execute prepares from scratch and keeps the bound ID of 1.
    st.execute();
    ASSERT_TRUE(st.hasRow());
    EXPECT_EQ(st.asInt("ID"), 1);
}

// The database stores Windows-1251: a character it has no byte for is refused by name, in a
// plain parameter and in a blob alike, instead of turning into "?".
TEST_F(FbFixture, TextWindows1251CannotHoldIsRefusedByName)
{
    const struct {
        QString text;
        QString named; // empty when held
    } cases[] = {
        {QStringLiteral("5 €"), {}},
        {QStringLiteral("caf\u00e9"), QStringLiteral("«\u00e9» (U+00E9)")},
        {QStringLiteral("\u00bd л"), QStringLiteral("«\u00bd» (U+00BD)")},
        {QStringLiteral("\u4e2d"), QStringLiteral("«\u4e2d» (U+4E2D)")},
        {QStringLiteral("ok \U0001F600"), QStringLiteral("«\U0001F600» (U+1F600)")},
    };
    // Gives each insert its own key across all cases and both columns.
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        for (const char* column : {"VC", "BL"}) {
            FbStatement st(*db, *tr);
            st.setSql(QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, :V)").arg(column));
            st.setInt("ID", ++id);
            st.setString("V", c.text);
            if (c.named.isEmpty()) {
                st.execute();
                tr->commit();
                EXPECT_EQ(scalar(*db, QStringLiteral("SELECT %1 FROM T WHERE ID = %2").arg(column).arg(id)).toString(),
                          c.text);
                continue;
            }
            try {
                st.execute();
                ADD_FAILURE() << "accepted";
            } catch (const FbError& e) {
                EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("Windows-1251"))) << e.message().toStdString();
            }
            // Discards the failed insert so the next case starts clean.
            tr->rollbackQuietly();
        }
    }
    // Only the € case is held, once per column, so two rows remain.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM T").toInt(), 2);
}
