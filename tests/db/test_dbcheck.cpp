/*
 * Tests the schema check that runs on every successful connect. It must build the workstation's
 * tables, keys, triggers, indexes, generators and seed rows in an empty database. A second run
 * must change nothing. It must adapt to what an existing database already holds: a missing USERS
 * table, a privilege row that is already there, a view named like one of its tables, indexes made
 * by others, and a grades table without a primary key. Each test changes db through direct SQL
 * before or between connect() calls, then reads the system tables to see what the check did.
 */
#include "support/db/DbFixture.h"
#include "db/DBCheck.h"
#include "db/SchemaReport.h"

#include <QStringList>

namespace {

// System table names are padded CHAR columns, hence the trim. The sort makes comparisons
// independent of row order.
QStringList Names(TestDb& db, const QString& sql)
{
    QStringList out;
    for (const QVariantList& r : db.rows(sql))
        out << r.value(0).toString().trimmed();
    out.sort();
    return out;
}

// type is spliced into the SQL literal; the results are limited to constraints on tables whose
// names start with BL_.
QStringList Constraints(TestDb& db, const QString& type)
{
    return Names(db, "SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = '"
                         + type + "' AND RDB$RELATION_NAME STARTING WITH 'BL_'");
}

// The Part's tables, each with a generator and an insert trigger.
const QStringList kOwnTables = {"BL_BELIZNOMERS", "BL_DATA", "BL_MUKA_SORT", "BL_RECIPIENTS"};

class SchemaCheck : public DbFixture {};

} // namespace

TEST_F(SchemaCheck, FreshDatabaseGetsEverything)
{
    connect();
    // RDB$VIEW_BLR is NULL only for tables, so views are left out.
    EXPECT_EQ(Names(*db, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'BL_' "
                         "AND RDB$VIEW_BLR IS NULL"),
              QStringList({"BL_BELIZNOMERS", "BL_DATA", "BL_GRADE_LIMITS", "BL_MUKA_SORT", "BL_RECIPIENTS"}));
    EXPECT_EQ(Constraints(*db, "PRIMARY KEY"),
              QStringList({"PK_BL_BELIZNOMERS", "PK_BL_DATA", "PK_BL_GRADE_LIMITS", "PK_BL_MUKA_SORT",
                           "PK_BL_RECIPIENTS"}));
    EXPECT_EQ(Constraints(*db, "FOREIGN KEY"),
              QStringList({"FK_BL_DATA_BELIZNOMER", "FK_BL_DATA_MUKA", "FK_BL_DATA_RECIPIENT", "FK_BL_DATA_USER",
                           "FK_BL_GRADE_LIMITS_MUKA"}));
    // Type 1 is a before-insert trigger in Firebird, and only active ones are counted.
    EXPECT_EQ(Names(*db, "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH 'BL_' "
                         "AND RDB$TRIGGER_TYPE = 1 AND RDB$TRIGGER_INACTIVE = 0"),
              QStringList({"BL_BELIZNOMERS_BI", "BL_DATA_BI", "BL_MUKA_SORT_BI", "BL_RECIPIENTS_BI"}));
    EXPECT_EQ(Names(*db, "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'IDX_BL_DATA'"),
              QStringList({"IDX_BL_DATA_DT", "IDX_BL_DATA_GRADE_PROBE", "IDX_BL_DATA_PERIOD"}));
    // Every generator starts at 10, so the first key a trigger assigns is 11.
    for (const QString& t : kOwnTables)
        EXPECT_EQ(db->scalar("SELECT GEN_ID(GEN_" + t + "_ID, 0) FROM RDB$DATABASE").toInt(), 10) << t.toStdString();

    EXPECT_EQ(db->rows("SELECT ID, NAME, DESCR, ADDR FROM BL_RECIPIENTS"),
              QVector<QVariantList>({{1, QString("внутренний"), QVariant(), QVariant()}}));
    // Exactly five privilege rows, with the ids LoadPrivileges expects.
    EXPECT_EQ(db->rows("SELECT IDPRIV, NAME, INFO FROM PRIVILEGS ORDER BY IDPRIV"),
              QVector<QVariantList>({
                  {6, QString("USERS"), QString("Список пользователей")},
                  {7, QString("REPORTS"), QString("Отчёты")},
                  {20, QString("BL_RECIPIENT"), QString("Справочник получателей (белизномеры)")},
                  {21, QString("BL_MUKA_SORT"), QString("Справочник сортов муки (белизномеры)")},
                  {22, QString("BL_BEL_EDIT"), QString("Настройка белизномеров (белизномеры)")},
              }));

    // The first row a trigger numbers gets key 11 in every table.
    db->exec("INSERT INTO USERS (IDUSER, NAME) VALUES (1, 'Supervisor')");
    db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('m')");
    db->exec("INSERT INTO BL_BELIZNOMERS (NAME) VALUES ('b')");
    db->exec("INSERT INTO BL_RECIPIENTS (NAME) VALUES ('r')");
    db->exec("INSERT INTO BL_DATA (DT, DT_PROBE, MUKA_SORT_ID, BELIZNOMER_ID, RECIPIENT_ID, USER_ID) "
             "VALUES (CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 11, 11, 11, 1)");
    for (const QString& t : kOwnTables)
        EXPECT_EQ(db->scalar("SELECT MAX(ID) FROM " + t).toInt(), 11) << t.toStdString();
}

TEST_F(SchemaCheck, SecondRunChangesNothing)
{
    connect();
    db->exec("INSERT INTO BL_MUKA_SORT (NAME) VALUES ('m')");
    // RDB$FORMAT goes up with each change to a table's metadata, so equal formats prove the second
    // run altered nothing.
    const auto before = db->rows("SELECT RDB$RELATION_NAME, RDB$FORMAT FROM RDB$RELATIONS ORDER BY 1");
    tdm.reset();
    connect();
    EXPECT_EQ(db->rows("SELECT RDB$RELATION_NAME, RDB$FORMAT FROM RDB$RELATIONS ORDER BY 1"), before);
    EXPECT_EQ(count("BL_RECIPIENTS"), 1);
    EXPECT_EQ(count("PRIVILEGS"), 5);
    // The generator is not reset: after one insert it stays at 11.
    EXPECT_EQ(db->scalar("SELECT GEN_ID(GEN_BL_MUKA_SORT_ID, 0) FROM RDB$DATABASE").toInt(), 11);
    // Three indexes of its own, one for each of the four foreign keys, and one for the primary
    // key.
    EXPECT_EQ(count("RDB$INDICES WHERE RDB$RELATION_NAME = 'BL_DATA'"), 3 + 4 + 1); // ours, FKs, PK
}

TEST_F(SchemaCheck, WithoutUsersTheUserKeyIsMissingAndStaysMissing)
{
    // A database without USERS: the connect still succeeds, and only the foreign key to USERS is
    // left out.
    db = std::make_unique<TestDb>(false);
    connect();
    EXPECT_TRUE(tdm->db.isOpen());
    EXPECT_EQ(Constraints(*db, "FOREIGN KEY"),
              QStringList({"FK_BL_DATA_BELIZNOMER", "FK_BL_DATA_MUKA", "FK_BL_DATA_RECIPIENT",
                           "FK_BL_GRADE_LIMITS_MUKA"}));
    EXPECT_EQ(count("BL_RECIPIENTS"), 1); // seeds that do not need the missing tables still go in

    db->exec("CREATE TABLE USERS (IDUSER INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(64))");
    tdm.reset();
    connect();
    // Creating USERS later does not bring the key back at the next connect: there are still four.
    EXPECT_EQ(Constraints(*db, "FOREIGN KEY").size(), 4);
}

TEST_F(SchemaCheck, ForeignPrivilegeRowStays)
{
    // An existing row with id 6 is kept as it stands, and it is not added again: the total is
    // still five.
    db->exec("INSERT INTO PRIVILEGS (IDPRIV, NAME, INFO) VALUES (6, 'ADMIN', 'their own')");
    connect();
    EXPECT_EQ(db->rows("SELECT NAME, INFO FROM PRIVILEGS WHERE IDPRIV = 6"),
              QVector<QVariantList>({{QString("ADMIN"), QString("their own")}}));
    EXPECT_EQ(count("PRIVILEGS"), 5);
}

TEST_F(SchemaCheck, ViewNamedLikeOurTableIsNoTable)
{
    // A view named BL_DATA does not stop the connect, and the check leaves it in place without
    // building the table.
    db->exec("CREATE VIEW BL_DATA (ID) AS SELECT 1 FROM RDB$DATABASE");
    connect();
    EXPECT_TRUE(tdm->db.isOpen());
    // TableExists counts only user tables, in any letter case, and skips views and system tables.
    EXPECT_FALSE(TableExists(tdm->Query, "BL_DATA"));
    EXPECT_TRUE(TableExists(tdm->Query, "bl_muka_sort")); // any letter case
    EXPECT_FALSE(TableExists(tdm->Query, "RDB$RELATIONS")); // system tables do not count
    EXPECT_EQ(count("RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BL_DATA' AND RDB$VIEW_BLR IS NOT NULL"), 1);
    EXPECT_EQ(count("PRIVILEGS"), 5);
    EXPECT_FALSE(tdm->trnwDb.active());
}

TEST_F(SchemaCheck, IndexesAddedToAnExistingDataTable)
{
    db->exec("CREATE TABLE BL_DATA (ID INTEGER NOT NULL, DT TIMESTAMP NOT NULL, PERIOD INTEGER, "
             "MUKA_SORT_ID INTEGER, DT_PROBE TIMESTAMP)");
    // The check must judge the indexes already on BL_DATA. The descending PERIOD index does not
    // count. THEIR_DT counts, because DT comes first, so IDX_BL_DATA_DT is not made. An index on
    // the grade column alone is not enough, so IDX_BL_DATA_GRADE_PROBE is made.
    db->exec("CREATE DESC INDEX SOME_PERIOD_DESC ON BL_DATA (PERIOD)"); // descending: no help
    db->exec("CREATE INDEX THEIR_DT ON BL_DATA (DT, PERIOD)");         // DT first: enough
    // Ours, left inactive (as a restore without indexes leaves it): it must work again.
    db->exec("CREATE INDEX IDX_BL_DATA_PERIOD ON BL_DATA (PERIOD)");
    // The check must make the inactive index active again rather than create another one.
    db->exec("ALTER INDEX IDX_BL_DATA_PERIOD INACTIVE");
    db->exec("CREATE INDEX THEIR_GRADE ON BL_DATA (MUKA_SORT_ID)");              // grade alone: not enough
    connect();
    EXPECT_EQ(Names(*db, "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'BL_DATA'"),
              QStringList({"IDX_BL_DATA_GRADE_PROBE", "IDX_BL_DATA_PERIOD", "SOME_PERIOD_DESC", "THEIR_DT",
                           "THEIR_GRADE"}));
    EXPECT_TRUE(IndexOnColumnExists(tdm->Query, "BL_DATA", "period"));
    EXPECT_TRUE(IndexOnColumnExists(tdm->Query, "BL_DATA", "dt"));
    // Nothing here indexes ID, because this BL_DATA table has no primary key.
    EXPECT_FALSE(IndexOnColumnExists(tdm->Query, "BL_DATA", "ID"));
    EXPECT_TRUE(IndexOnColumnsExists(tdm->Query, "BL_DATA", {"muka_sort_id", "dt_probe"}));
    EXPECT_TRUE(IndexOnColumnsExists(tdm->Query, "BL_DATA", {"DT"}));
    // Columns must match in index order: (DT_PROBE, MUKA_SORT_ID) is not satisfied by the
    // (MUKA_SORT_ID, DT_PROBE) index.
    EXPECT_FALSE(IndexOnColumnsExists(tdm->Query, "BL_DATA", {"DT_PROBE", "MUKA_SORT_ID"})); // order matters
}

// The grades' norms: made beside an existing schema at the next connect, gone with their grade,
// never with the lower limit above the upper; and made whole or not at all, so a grades table
// that cannot be referenced yet leaves nothing half-made to block a later attempt.
TEST_F(SchemaCheck, GradeLimitsFollowTheirGrade)
{
    // Without a primary key on BL_MUKA_SORT, BL_GRADE_LIMITS cannot reference it. The table is not
    // made, and MissingSchema reports it.
    db->exec("CREATE TABLE BL_MUKA_SORT (ID INTEGER NOT NULL, NAME VARCHAR(30))"); // no primary key yet
    connect();
    EXPECT_EQ(count("RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BL_GRADE_LIMITS'"), 0);
    EXPECT_TRUE(MissingSchema(tdm->db).contains("таблица BL_GRADE_LIMITS"));

    tdm.reset();
    // Once the key exists, the next connect makes the norms table.
    db->exec("ALTER TABLE BL_MUKA_SORT ADD CONSTRAINT PK_BL_MUKA_SORT PRIMARY KEY (ID)");
    connect();
    ASSERT_EQ(count("RDB$RELATIONS WHERE RDB$RELATION_NAME = 'BL_GRADE_LIMITS'"), 1);
    EXPECT_FALSE(MissingSchema(tdm->db).join('\n').contains("BL_GRADE_LIMITS"));

    db->exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (11, 'Высший сорт')");
    db->exec("INSERT INTO BL_MUKA_SORT (ID, NAME) VALUES (12, 'Первый сорт')");
    db->exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX) VALUES (11, 54, 60.5)");
    db->exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID, BELIZNA_MIN) VALUES (12, 36)");
    // The foreign key rejects a grade that does not exist, and the check rejects an upper limit of
    // 53 below a lower limit of 54.
    EXPECT_ANY_THROW(db->exec("INSERT INTO BL_GRADE_LIMITS (MUKA_SORT_ID) VALUES (13)"));  // no such grade
    EXPECT_ANY_THROW(db->exec("UPDATE BL_GRADE_LIMITS SET BELIZNA_MAX = 53 WHERE MUKA_SORT_ID = 11"));
    // Deleting grade 11 removes its norms with it, leaving only grade 12 with no upper limit.
    db->exec("DELETE FROM BL_MUKA_SORT WHERE ID = 11");
    EXPECT_EQ(db->rows("SELECT MUKA_SORT_ID, BELIZNA_MIN, BELIZNA_MAX FROM BL_GRADE_LIMITS"),
              QVector<QVariantList>({{12, 36.0, QVariant()}}));
}
