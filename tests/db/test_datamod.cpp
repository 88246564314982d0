/*
 * Tests the Tdm data module against DbFixture's temporary Firebird database. Connecting must fail
 * fast and leave nothing open, and reconnecting must close the old connection and its datasets.
 * The password check must compare the entry with the stored scrambled value and end its
 * transaction. Meter names must round-trip as "key=name" lines, and the lookup datasets must show
 * joined names and display texts. Each check that reads through a dataset also checks that the
 * dataset is closed afterwards, so no attachment keeps reading a table later tests drop.
 */
#include "support/db/DbFixture.h"
#include "common/Scramble.h"

#include <QElapsedTimer>

namespace {

class DataModule : public DbFixture {};

// Builds PSW values as the program stores them, so test rows match what CheckPassword compares
// against.
QString Scrambled(QString s)
{
    ScramblePassword(s);
    return s;
}

} // namespace

// Has no fixture and no database: each bad name must return false within 15 seconds and leave db
// closed.
TEST(DataModuleConnect, FailsCleanlyAndQuickly)
{
    const QString names[] = {
        "",                                   // no name at all
        "/tmp/vz-no-such-folder/missing.fdb",  // no file
        QString("127.0.0.1/%1:/tmp/x.fdb").arg(fbtest::TempDatabase::unusedLoopbackPort()), // no server there
    };
    for (const QString& name : names) {
        Tdm dm;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(dm.ConnectDatabase(name)) << name.toStdString();
        EXPECT_FALSE(dm.db.isOpen()) << name.toStdString();
        EXPECT_LT(timer.elapsed(), 15000) << name.toStdString();
    }
}

TEST_F(DataModule, ConnectClosesThePreviousConnection)
{
    connect();
    // A failed connect after a good one leaves nothing open, not the old connection; a good name
    // then connects again.
    EXPECT_FALSE(tdm->ConnectDatabase("/tmp/vz-no-such-folder/missing.fdb"));
    EXPECT_FALSE(tdm->db.isOpen());
    EXPECT_TRUE(tdm->ConnectDatabase(db->name()));
}

// Quoted makes the value a SQL literal, so a quote in either form of the password cannot end the
// string early.
TEST_F(DataModule, CheckPassword)
{
    // User 11's stored value holds a quote once scrambled or not: both must survive.
    db->exec("INSERT INTO USERS (IDUSER, NAME, PSW) VALUES (11, 'Иванова А.П.', " + Quoted(Scrambled("ab'c")) + ")");
    // A NULL password is matched only by an empty entry: case 12 accepts "" and rejects a single
    // space.
    db->exec("INSERT INTO USERS (IDUSER, NAME, PSW) VALUES (12, 'O''Neil', NULL)");
    db->exec("INSERT INTO USERS (IDUSER, NAME, PSW) VALUES (13, 'Петров С.Н.', " + Quoted(Scrambled("пароль1")) + ")");
    connect();
    struct Case { int id; const char* password; bool accepted; const char* name; };
    // The match is exact in letter case and trailing spaces. name is set only on success and keeps
    // "keep" otherwise, including for an unknown id such as 99.
    const Case cases[] = {
        {11, "ab'c", true, "Иванова А.П."},
        {11, "AB'C", false, "keep"},
        {11, "ab'c ", false, "keep"},
        {11, "", false, "keep"},
        {12, "", true, "O'Neil"},
        {12, " ", false, "keep"},
        {13, "пароль1", true, "Петров С.Н."},
        {99, "", false, "keep"},
    };
    for (const Case& c : cases) {
        QString name = "keep";
        EXPECT_EQ(tdm->CheckPassword(c.id, QString::fromUtf8(c.password), name), c.accepted)
            << c.id << " " << c.password;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.id << " " << c.password;
        // Each check must end its own write transaction, whatever the outcome.
        EXPECT_FALSE(tdm->trnwDb.active());
    }
}

TEST_F(DataModule, CheckPasswordWithoutUsersTable)
{
    // A database created without the USERS table: CheckPassword returns false instead of throwing,
    // and leaves name alone.
    db = std::make_unique<TestDb>(false);
    connect();
    QString name = "keep";
    EXPECT_FALSE(tdm->CheckPassword(1, "", name));
    EXPECT_EQ(name, "keep");
    EXPECT_FALSE(tdm->trnwDb.active());
}

TEST_F(DataModule, ReadAndWriteMeters)
{
    connect();
    // ReadMeters empties the list before filling it, so a stale "x" does not survive an empty
    // table.
    QStringList lines = {"x"};
    EXPECT_TRUE(tdm->ReadMeters(lines));
    EXPECT_TRUE(lines.isEmpty());

    const QString longName = QString(31, QChar(u'Ж'));
    // Key 0 asks for a new row. The name is split off at the first '=' only, so "a=b'c" stays
    // whole, and 31 letters are cut to 30. New keys come from the generator, which starts at 10,
    // so they run 11, 12, 13, and each line is rewritten with its key.
    lines = {"0=Блик 1", "0=a=b'c", "0=" + longName};
    EXPECT_TRUE(tdm->WriteMeters(lines));
    EXPECT_EQ(lines, QStringList({"11=Блик 1", "12=a=b'c", "13=" + longName.left(30)}));
    EXPECT_FALSE(tdm->dsBeliznomer.isOpen());
    EXPECT_EQ(db->rows("SELECT ID, NAME FROM BL_BELIZNOMERS ORDER BY ID"),
              QVector<QVariantList>({{11, QString("Блик 1")}, {12, QString("a=b'c")}, {13, longName.left(30)}}));

    // The same names write nothing; a changed name is updated; a key that no row has gets a
    // new row and a rewritten line.
    const QString versions = "SELECT ID, RDB$RECORD_VERSION FROM BL_BELIZNOMERS ORDER BY ID";
    const auto before = db->rows(versions);
    lines = {"11=Блик 1", "12=a=b'c"};
    EXPECT_TRUE(tdm->WriteMeters(lines));
    EXPECT_EQ(db->rows(versions), before);

    db->exec("DELETE FROM BL_BELIZNOMERS WHERE ID = 13");
    // Key 13 no longer has a row, so that line is inserted as new, takes the next generator value
    // 14, and is rewritten.
    lines = {"12=Блик 2", "13=Блик 3"};
    EXPECT_TRUE(tdm->WriteMeters(lines));
    EXPECT_EQ(lines, QStringList({"12=Блик 2", "14=Блик 3"}));

    EXPECT_TRUE(tdm->ReadMeters(lines));
    // ReadMeters promises no order, so the lines are sorted before comparing.
    lines.sort();
    EXPECT_EQ(lines, QStringList({"11=Блик 1", "12=Блик 2", "14=Блик 3"}));
    EXPECT_FALSE(tdm->dsBeliznomer.isOpen());
}

TEST_F(DataModule, ReadMetersLetsErrorsThroughAndCloses)
{
    connect();
    // The attachment is closed first, because one that has read a table keeps others from dropping
    // it. BL_DATA goes before BL_BELIZNOMERS, which it references.
    tdm->db.close();
    db->exec("DROP TABLE BL_DATA");
    db->exec("DROP TABLE BL_BELIZNOMERS");
    tdm->db.open(); // without the self-check, which would create the table again
    QStringList lines = {"x"};
    // The error is passed to the caller, yet the list is still emptied and the dataset closed.
    EXPECT_ANY_THROW(tdm->ReadMeters(lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(tdm->dsBeliznomer.isOpen());
}

TEST_F(DataModule, DataLookupsAndTexts)
{
    connect();
    db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')");
    db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('Высший сорт')");
    db->exec("INSERT INTO BL_BELIZNOMERS (NAME) VALUES ('Блик 1')");
    db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, USER_ID, BELIZNOMER_ID, RECIPIENT_ID) "
             "VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, NULL, 11, 1, 11, 1)");
    db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, MUKA_SORT_ID, USER_ID, BELIZNOMER_ID, RECIPIENT_ID) "
             "VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 1, 11, 1, 11, 1)");
    // This row has DT_DELETE set, so dsData must leave it out and show two rows, not three.
    db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, PROBE_TYPE, DT_DELETE) "
             "VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 2, CURRENT_TIMESTAMP)"); // withdrawn

    fb::FbDataset& ds = tdm->dsData;
    ds.open();
    ASSERT_EQ(ds.rowCount(), 2);
    const int type = ds.fieldIndex("PROBE_TYPE");
    // A NULL PROBE_TYPE shows as empty text; type 1 shows its name.
    EXPECT_EQ(ds.displayText(0, type), "");
    EXPECT_EQ(ds.displayText(1, type), "Среднее за смену");
    EXPECT_EQ(ds.value(1, "MUKA_SORT_NAME").toString(), "Высший сорт");
    EXPECT_EQ(ds.value(1, "USER_NAME").toString(), "Supervisor");

    tdm->dsReport1.open();
    ASSERT_EQ(tdm->dsReport1.rowCount(), 2);
    EXPECT_EQ(tdm->dsReport1.selectSql().size(), 23);
    // "num" numbers the report rows from 1, so the second row shows "2".
    EXPECT_EQ(tdm->dsReport1.displayText(1, tdm->dsReport1.fieldIndex("num")), "2");
    EXPECT_EQ(tdm->dsReport1.displayText(0, tdm->dsReport1.fieldIndex("PROBE_TYPE")), "");
    EXPECT_EQ(tdm->dsReport1.value(0, "BEL_NAME").toString(), "Блик 1");
}

TEST_F(DataModule, ReconnectingShowsTheNewDatabasesLookups)
{
    auto seed = [](TestDb& t, const char* user) {
        t.exec(QStringLiteral("INSERT INTO USERS (IDUSER, NAME) VALUES (1, '%1')").arg(QLatin1String(user)));
        t.exec("INSERT INTO BL_DATA (DT, DT_PROBE, USER_ID) VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 1)");
    };
    TestDb other;
    {
        // The inner scope makes the self-check's Tdm detach as soon as the tables exist in the
        // other database.
        Tdm selfCheck; // creates the workstation's tables in the other database
        ASSERT_TRUE(selfCheck.ConnectDatabase(other.name()));
    }
    connect();
    seed(*db, "Ivanov");
    seed(other, "Petrov");
    tdm->dsData.open();
    ASSERT_EQ(tdm->dsData.rowCount(), 1);
    EXPECT_EQ(tdm->dsData.value(0, "USER_NAME").toString(), "Ivanov");

    // Connecting elsewhere closes every dataset, so the next open shows the new database's lookup
    // names, not cached ones.
    ASSERT_TRUE(tdm->ConnectDatabase(other.name()));
    EXPECT_FALSE(tdm->dsData.isOpen());
    EXPECT_FALSE(tdm->dsUsers.isOpen());
    tdm->dsData.open();
    ASSERT_EQ(tdm->dsData.rowCount(), 1);
    EXPECT_EQ(tdm->dsData.value(0, "USER_NAME").toString(), "Petrov");
    // other is destroyed at the end of this body, before the fixture's tdm, so tdm must detach
    // first.
    tdm.reset(); // detach before the other database is dropped
}
