#include "db/DBCheck.h"

#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QMap>
#include <QStringList>

namespace {

// Start, set the text, execute, commit; on any error roll back and give false.
bool ExecStatement(fb::FbStatement& query, const QString& sql)
{
    fb::FbTransaction& tr = query.transaction();
    try {
        tr.start();
        query.setSql(sql);
        query.execute();
        query.close();
        tr.commit();
        return true;
    } catch (...) {
        tr.rollbackQuietly();
        return false;
    }
}

QString TriggerSql(const QString& table, const QString& generator)
{
    return QStringLiteral("CREATE OR ALTER TRIGGER %1_BI FOR %1 ACTIVE BEFORE INSERT POSITION 0 "
                          "AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(%2, 1); END")
        .arg(table, generator);
}

// Table, primary key, generator at 10 and insert trigger of one of our reference tables, or
// of BL_DATA with its foreign keys between key and generator.
void CreateOwnTable(fb::FbStatement& query, const QString& table, const QString& columns,
                    const QStringList& foreignKeys = {})
{
    const QString generator = QStringLiteral("GEN_%1_ID").arg(table);
    ExecStatement(query, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
    ExecStatement(query, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT PK_%1 PRIMARY KEY (ID)").arg(table));
    for (const QString& fk : foreignKeys)
        ExecStatement(query, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2").arg(table, fk));
    ExecStatement(query, QStringLiteral("CREATE GENERATOR %1").arg(generator));
    ExecStatement(query, QStringLiteral("SET GENERATOR %1 TO 10").arg(generator));
    ExecStatement(query, TriggerSql(table, generator));
}

void EnsureRecipient(fb::FbStatement& query, int key, const QString& name)
{
    fb::FbTransaction& tr = query.transaction();
    try {
        tr.start();
        query.setSql(QStringLiteral("select id, name from bl_recipients where id = ") + QString::number(key));
        query.execute();
        const int found = query.asInt(0); // no row reads as 0
        query.close();
        if (found != key) {
            query.setSql(QStringLiteral("insert into bl_recipients (ID, NAME) values (:IDUSER, :NAME)"));
            query.setInt(QStringLiteral("IDUSER"), key);
            query.setString(QStringLiteral("NAME"), name);
            query.execute();
        }
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
    }
}

void EnsurePrivilege(fb::FbStatement& query, int key, const QString& name, const QString& info)
{
    fb::FbTransaction& tr = query.transaction();
    try {
        tr.start();
        query.setSql(QStringLiteral("SELECT COUNT(*) FROM PRIVILEGS WHERE IDPRIV=") + QString::number(key));
        query.execute();
        const int count = query.asInt(0);
        query.close();
        if (count == 0) {
            query.setSql(QStringLiteral(
                "INSERT INTO PRIVILEGS (IDPRIV, NAME, INFO) VALUES (:IDPRIV, :NAME, :INFO)"));
            query.setInt(QStringLiteral("IDPRIV"), key);
            query.setString(QStringLiteral("NAME"), name);
            query.setString(QStringLiteral("INFO"), info);
            query.execute();
        }
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
    }
}

// The journal reads one shift (PERIOD) and the report a span of days (DT); without these a
// table of a few years' readings is scanned whole.
void EnsureDataIndex(fb::FbStatement& query, const QString& column)
{
    if (IndexOnColumnExists(query, QStringLiteral("BL_DATA"), column))
        return;
    // Our own index may be there but inactive (a restore without indexes): then it is switched
    // on, since creating it again fails on its name.
    if (!ExecStatement(query, QStringLiteral("CREATE ASC INDEX IDX_BL_DATA_%1 ON BL_DATA (%1)").arg(column)))
        ExecStatement(query, QStringLiteral("ALTER INDEX IDX_BL_DATA_%1 ACTIVE").arg(column));
}

// The control chart reads one grade over a span of sample times, in time order: with an index
// on both it reads just those rows, already ordered, instead of every row of the grade.
void EnsureGradeTimeIndex(fb::FbStatement& query)
{
    if (IndexOnColumnsExists(query, QStringLiteral("BL_DATA"), {QStringLiteral("MUKA_SORT_ID"), QStringLiteral("DT_PROBE")}))
        return;
    if (!ExecStatement(query, QStringLiteral("CREATE ASC INDEX IDX_BL_DATA_GRADE_PROBE ON BL_DATA (MUKA_SORT_ID, DT_PROBE)")))
        ExecStatement(query, QStringLiteral("ALTER INDEX IDX_BL_DATA_GRADE_PROBE ACTIVE"));
}

} // namespace

bool TableExists(fb::FbStatement& query, const QString& table)
{
    fb::FbTransaction& tr = query.transaction();
    try {
        QStringList names;
        tr.start();
        query.setSql(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                    "WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"));
        query.execute();
        for (bool row = query.hasRow(); row; row = query.fetch())
            names << query.asString(0).trimmed();
        query.close();
        tr.commit();
        return names.contains(table, Qt::CaseInsensitive);
    } catch (...) {
        tr.rollbackQuietly();
        return false;
    }
}

bool IndexOnColumnExists(fb::FbStatement& query, const QString& table, const QString& column)
{
    return IndexOnColumnsExists(query, table, {column});
}

bool IndexOnColumnsExists(fb::FbStatement& query, const QString& table, const QStringList& columns)
{
    fb::FbTransaction& tr = query.transaction();
    try {
        tr.start();
        // The active ascending column indexes of the table, each as its segments in order.
        query.setSql(QStringLiteral(
            "SELECT I.RDB$INDEX_NAME, S.RDB$FIELD_NAME FROM RDB$INDICES I "
            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "WHERE I.RDB$RELATION_NAME = :TABLE_NAME "
            "AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0 "
            "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND I.RDB$EXPRESSION_BLR IS NULL "
            "ORDER BY I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION"));
        query.setString(QStringLiteral("TABLE_NAME"), table.toUpper());
        query.execute();
        QMap<QString, QStringList> indexes;
        for (bool row = query.hasRow(); row; row = query.fetch())
            indexes[query.asString(0).trimmed()] << query.asString(1).trimmed();
        query.close();
        tr.commit();
        QStringList wanted;
        for (const QString& c : columns)
            wanted << c.toUpper();
        for (const QStringList& segments : indexes)
            if (segments.mid(0, wanted.size()) == wanted)
                return true;
        return false;
    } catch (...) {
        tr.rollbackQuietly();
        return false;
    }
}

void CheckSchema(fb::FbStatement& query)
{
    if (!TableExists(query, QStringLiteral("BL_MUKA_SORT")))
        CreateOwnTable(query, QStringLiteral("BL_MUKA_SORT"),
                       QStringLiteral("ID INTEGER NOT NULL, NAME VARCHAR(30)"));
    if (!TableExists(query, QStringLiteral("BL_BELIZNOMERS")))
        CreateOwnTable(query, QStringLiteral("BL_BELIZNOMERS"),
                       QStringLiteral("ID INTEGER NOT NULL, NAME VARCHAR(30)"));
    if (!TableExists(query, QStringLiteral("BL_RECIPIENTS")))
        CreateOwnTable(query, QStringLiteral("BL_RECIPIENTS"),
                       QStringLiteral("ID INTEGER NOT NULL, NAME VARCHAR(30), DESCR VARCHAR(250), "
                                      "ADDR VARCHAR(250)"));
    if (!TableExists(query, QStringLiteral("BL_DATA")))
        CreateOwnTable(query, QStringLiteral("BL_DATA"),
                       QStringLiteral("ID INTEGER NOT NULL, DT TIMESTAMP NOT NULL, "
                                      "DT_PROBE TIMESTAMP NOT NULL, PROBE_TYPE INTEGER, "
                                      "MUKA_SORT_ID INTEGER, SILOS_NUM INTEGER, "
                                      "RECIPIENT_ID INTEGER, USER_ID INTEGER, "
                                      "BELIZNOMER_ID INTEGER, BELIZNA DECIMAL(5,2), "
                                      "COMMENTS VARCHAR(200), DT_DELETE TIMESTAMP, PERIOD INTEGER"),
                       {QStringLiteral("FK_BL_DATA_BELIZNOMER FOREIGN KEY (BELIZNOMER_ID) "
                                       "REFERENCES BL_BELIZNOMERS (ID)"),
                        QStringLiteral("FK_BL_DATA_MUKA FOREIGN KEY (MUKA_SORT_ID) "
                                       "REFERENCES BL_MUKA_SORT (ID)"),
                        QStringLiteral("FK_BL_DATA_RECIPIENT FOREIGN KEY (RECIPIENT_ID) "
                                       "REFERENCES BL_RECIPIENTS (ID)"),
                        QStringLiteral("FK_BL_DATA_USER FOREIGN KEY (USER_ID) "
                                       "REFERENCES USERS (IDUSER)")});

    // The grades' whiteness norms: a table of ours beside the grades, which takes a grade's norm
    // with the grade. One statement, so it is made whole or not at all (and tried again at the
    // next connect, for instance when the grades table could not be made).
    if (!TableExists(query, QStringLiteral("BL_GRADE_LIMITS")))
        ExecStatement(query, QStringLiteral(
            "CREATE TABLE BL_GRADE_LIMITS (MUKA_SORT_ID INTEGER NOT NULL, "
            "BELIZNA_MIN DECIMAL(5,2), BELIZNA_MAX DECIMAL(5,2), "
            "CONSTRAINT PK_BL_GRADE_LIMITS PRIMARY KEY (MUKA_SORT_ID), "
            "CONSTRAINT FK_BL_GRADE_LIMITS_MUKA FOREIGN KEY (MUKA_SORT_ID) "
            "REFERENCES BL_MUKA_SORT (ID) ON DELETE CASCADE, "
            "CONSTRAINT CHK_BL_GRADE_LIMITS CHECK (BELIZNA_MIN IS NULL OR BELIZNA_MAX IS NULL "
            "OR BELIZNA_MIN <= BELIZNA_MAX))"));

    EnsureDataIndex(query, QStringLiteral("PERIOD"));
    EnsureDataIndex(query, QStringLiteral("DT"));
    EnsureGradeTimeIndex(query);

    EnsureRecipient(query, 1, QStringLiteral("внутренний"));

    EnsurePrivilege(query, 20, QStringLiteral("BL_RECIPIENT"),
                    QStringLiteral("Справочник получателей (белизномеры)"));
    EnsurePrivilege(query, 21, QStringLiteral("BL_MUKA_SORT"),
                    QStringLiteral("Справочник сортов муки (белизномеры)"));
    EnsurePrivilege(query, 22, QStringLiteral("BL_BEL_EDIT"),
                    QStringLiteral("Настройка белизномеров (белизномеры)"));
    EnsurePrivilege(query, 6, QStringLiteral("USERS"), QStringLiteral("Список пользователей"));
    EnsurePrivilege(query, 7, QStringLiteral("REPORTS"), QStringLiteral("Отчёты"));
}
