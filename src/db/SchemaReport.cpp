/*
 * The Firebird system catalogue is read to find what of the workstation's schema is missing and to
 * build an overview for display. Rows is the single query runner: it executes, fetches every row
 * as right-trimmed text and closes. Column reduces that output to a set of dot-joined rows, and
 * Single reduces it to one value. Missing collects the catalogue sets once, then checks the table
 * list, BL_DATA's references and indexes, the internal recipient and the privilege rows against
 * them, adding one Russian line per gap. ReadSchemaOverview calls Missing last inside its own
 * snapshot transaction, so the missing list describes the same moment as the counts.
 */
#include "db/SchemaReport.h"

#include "platform/fb/FbConnection.h"
#include "platform/fb/FbIdentifier.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QSet>

namespace {

// The catalogue pads its names with spaces on the right; a leading space is part of a name.
QString RightTrimmed(const QString& text)
{
    // For example, "BL_DATA   " becomes "BL_DATA", while " X" keeps its leading space.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Every row of a query as texts; none when it gives no row.
QVector<QStringList> Rows(fb::FbStatement& st, const QString& sql)
{
    st.setSql(sql);
    st.execute();
    QVector<QStringList> rows;
    // hasRow reports whether execute produced a first row; fetch moves on and returns false after
    // the last one.
    for (bool row = st.hasRow(); row; row = st.fetch()) {
        QStringList r;
        for (int i = 0; i < st.fieldCount(); ++i)
            r << RightTrimmed(st.asString(i));
        rows << r;
    }
    // The statement is closed before returning so the same statement can take the next query.
    st.close();
    return rows;
}

// Names as the catalogue holds them: "users" in quotes is not the table USERS.
QSet<QString> Column(fb::FbStatement& st, const QString& sql)
{
    QSet<QString> set;
    for (const QStringList& r : Rows(st, sql))
        set.insert(r.join(QLatin1Char('.')));
    return set;
}

// The one value of a query that gives one row of one column, or none.
std::optional<QString> Single(fb::FbStatement& st, const QString& sql)
{
    const QVector<QStringList> rows = Rows(st, sql);
    // Only the first column of the first row is used, and any further rows are ignored.
    if (rows.isEmpty() || rows.first().isEmpty())
        return std::nullopt;
    return rows.first().first();
}

// A null key skips the primary-key check, a null generator skips the generator check, and
// `trigger` asks for a before-insert trigger on the table.
struct OwnTable {
    const char* name;
    const char* key;     // primary key column
    const char* generator;
    bool trigger;        // fills the key from the generator before an insert
};

// This order is also the order of the missing lines and of the overview's table list.
const OwnTable kTables[] = {
    {"BL_MUKA_SORT", "ID", "GEN_BL_MUKA_SORT_ID", true},
    {"BL_BELIZNOMERS", "ID", "GEN_BL_BELIZNOMERS_ID", true},
    {"BL_RECIPIENTS", "ID", "GEN_BL_RECIPIENTS_ID", true},
    {"BL_DATA", "ID", "GEN_BL_DATA_ID", true},
    {"USERS", "IDUSER", "GEN_USERS_ID", false},
    {"PRIVILEGS", "IDPRIV", nullptr, false},
    {"USERPRIV", nullptr, nullptr, false},
    {"BL_GRADE_LIMITS", "MUKA_SORT_ID", nullptr, false},
};

// BL_DATA's references: column and the table it points at.
const char* const kDataReferences[][2] = {
    {"BELIZNOMER_ID", "BL_BELIZNOMERS"},
    {"MUKA_SORT_ID", "BL_MUKA_SORT"},
    {"RECIPIENT_ID", "BL_RECIPIENTS"},
    {"USER_ID", "USERS"},
};

const struct {
    int id;
    const char* name;
} kPrivileges[] = {{6, "USERS"}, {7, "REPORTS"}, {20, "BL_RECIPIENT"}, {21, "BL_MUKA_SORT"}, {22, "BL_BEL_EDIT"}};

// What is missing, read through a statement whose transaction is running.
QStringList Missing(fb::FbStatement& st)
{
    QStringList missing;
    // Views and system relations are left out, so a view named like one of the tables does not
    // count as that table.
    const QSet<QString> tables = Column(st, QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"));
    const QSet<QString> generators = Column(st, QStringLiteral(
        "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    // Primary keys by table and column, whatever their constraint is called.
    const QSet<QString> primaryKeys = Column(st, QStringLiteral(
        "SELECT C.RDB$RELATION_NAME, S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
        "WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
    // Foreign keys of BL_DATA as column and referenced table.
    const QSet<QString> references = Column(st, QStringLiteral(
        "SELECT S.RDB$FIELD_NAME, P.RDB$RELATION_NAME FROM RDB$RELATION_CONSTRAINTS C "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
        "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
        "JOIN RDB$RELATION_CONSTRAINTS P ON P.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
        "WHERE C.RDB$RELATION_NAME = 'BL_DATA' AND C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
    // Tables with an active before-insert trigger of their own.
    const QSet<QString> triggered = Column(st, QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_TYPE = 1 "
        "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    // First columns of the active ascending column indexes of BL_DATA.
    const QSet<QString> indexed = Column(st, QStringLiteral(
        "SELECT S.RDB$FIELD_NAME FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "WHERE I.RDB$RELATION_NAME = 'BL_DATA' AND S.RDB$FIELD_POSITION = 0 "
        "AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
        "AND I.RDB$EXPRESSION_BLR IS NULL"));
    // The same indexes with their first two columns, for the control chart's grade and time.
    const QSet<QString> indexedPairs = Column(st, QStringLiteral(
        "SELECT S.RDB$FIELD_NAME, T.RDB$FIELD_NAME FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND S.RDB$FIELD_POSITION = 0 "
        "JOIN RDB$INDEX_SEGMENTS T ON T.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND T.RDB$FIELD_POSITION = 1 "
        "WHERE I.RDB$RELATION_NAME = 'BL_DATA' "
        "AND COALESCE(I.RDB$INDEX_TYPE, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
        "AND I.RDB$EXPRESSION_BLR IS NULL"));

    // Key and trigger checks run only for tables that exist, so an absent table gives one table
    // line instead of several. Its generator is still checked: with BL_DATA absent, "таблица
    // BL_DATA" can be followed by "генератор GEN_BL_DATA_ID".
    for (const OwnTable& t : kTables) {
        const QString table = QString::fromLatin1(t.name);
        const bool present = tables.contains(table);
        if (!present)
            missing << QStringLiteral("таблица %1").arg(table);
        if (present && t.key && !primaryKeys.contains(table + QLatin1Char('.') + QLatin1String(t.key)))
            missing << QStringLiteral("первичный ключ %1 (%2)").arg(table, QLatin1String(t.key));
        if (t.generator && !generators.contains(QLatin1String(t.generator)))
            missing << QStringLiteral("генератор %1").arg(QLatin1String(t.generator));
        // The line names a "_BI" trigger, but any active before-insert trigger of the table's own
        // satisfies the check, whatever it is called.
        if (present && t.trigger && !triggered.contains(table))
            missing << QStringLiteral("триггер %1_BI").arg(table);
    }
    if (tables.contains(QStringLiteral("BL_DATA"))) {
        for (const auto& ref : kDataReferences) {
            // Each expected reference is looked up as "column.table", for example "USER_ID.USERS",
            // matching how `references` joins its two columns.
            if (!references.contains(QLatin1String(ref[0]) + QLatin1Char('.') + QLatin1String(ref[1])))
                missing << QStringLiteral("внешний ключ BL_DATA (%1) → %2")
                               .arg(QLatin1String(ref[0]), QLatin1String(ref[1]));
        }
        // `indexed` holds only first columns, so any index that begins with PERIOD or with DT
        // satisfies these checks, whatever columns follow.
        for (const char* column : {"PERIOD", "DT"}) {
            if (!indexed.contains(QLatin1String(column)))
                missing << QStringLiteral("индекс BL_DATA (%1)").arg(QLatin1String(column));
        }
        // The two columns must be first and second in this order; an index on (DT_PROBE,
        // MUKA_SORT_ID) does not count.
        if (!indexedPairs.contains(QStringLiteral("MUKA_SORT_ID.DT_PROBE")))
            missing << QStringLiteral("индекс BL_DATA (MUKA_SORT_ID, DT_PROBE)");
    }
    // The internal recipient row is looked for only when its table exists.
    if (tables.contains(QStringLiteral("BL_RECIPIENTS"))
        && Rows(st, QStringLiteral("SELECT 1 FROM BL_RECIPIENTS WHERE ID = 1")).isEmpty())
        missing << QStringLiteral("строка BL_RECIPIENTS ID=1 (внутренний получатель)");
    if (tables.contains(QStringLiteral("PRIVILEGS"))) {
        const QSet<QString> privileges = Column(st, QStringLiteral("SELECT IDPRIV FROM PRIVILEGS"));
        for (const auto& p : kPrivileges) {
            // Ids are compared as text, so the id 7 is matched against the string "7" read from
            // the catalogue.
            if (!privileges.contains(QString::number(p.id)))
                missing << QStringLiteral("строка PRIVILEGS IDPRIV=%1 (%2)").arg(p.id).arg(QLatin1String(p.name));
        }
    }
    return missing;
}

} // namespace

QStringList MissingSchema(fb::FbConnection& db)
{
    // A read-only, read-committed transaction with nowait is used, so a lock held by another
    // connection makes the read fail at once instead of waiting.
    fb::FbTransaction tr(db, {QStringLiteral("read"), QStringLiteral("read_committed"),
                              QStringLiteral("rec_version"), QStringLiteral("nowait")});
    fb::FbStatement st(db, tr);
    try {
        tr.start();
        QStringList missing = Missing(st);
        tr.commit();
        return missing;
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
}

SchemaOverview ReadSchemaOverview(fb::FbConnection& db)
{
    // One snapshot: every line of the report describes the same moment of the database.
    fb::FbTransaction tr(db, {QStringLiteral("read"), QStringLiteral("concurrency"), QStringLiteral("nowait")});
    fb::FbStatement st(db, tr);
    SchemaOverview o;
    try {
        tr.start();
        const QSet<QString> tables = Column(st, QStringLiteral(
            "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"));
        for (const OwnTable& t : kTables) {
            const QString table = QString::fromLatin1(t.name);
            // A table starts with no row count, which marks it as absent. A present table whose
            // count query gives no value gets 0.
            SchemaOverview::Table item{table, std::nullopt};
            if (tables.contains(table)) {
                const std::optional<QString> count = Single(
                    st, QStringLiteral("SELECT COUNT(*) FROM %1").arg(fb::quotedIdentifier(table)));
                item.rows = count ? count->toLongLong() : 0;
            }
            o.tables << item;
        }

        // Each generator is read with a separate query, and "?" stands in when that query gives no
        // value.
        for (const QStringList& r : Rows(st, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                                                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                                            "ORDER BY RDB$GENERATOR_NAME"))) {
            const std::optional<QString> value = Single(
                st, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(fb::quotedIdentifier(r.first())));
            o.generators << QStringList{r.first(), value.value_or(QStringLiteral("?"))};
        }

        o.triggers = Rows(st, QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME FROM RDB$TRIGGERS "
                                             "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$TRIGGER_INACTIVE = 0 "
                                             "ORDER BY RDB$TRIGGER_NAME"));
        o.indexes = Rows(st, QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, S.RDB$FIELD_NAME "
                                            "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                                            "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                            "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND S.RDB$FIELD_POSITION = 0 "
                                            "ORDER BY I.RDB$RELATION_NAME, I.RDB$INDEX_NAME"));
        if (tables.contains(QStringLiteral("BL_RECIPIENTS")))
            o.internalRecipient = Single(st, QStringLiteral("SELECT NAME FROM BL_RECIPIENTS WHERE ID = 1"));
        if (tables.contains(QStringLiteral("PRIVILEGS")))
            o.privileges = Rows(st, QStringLiteral("SELECT IDPRIV, NAME FROM PRIVILEGS ORDER BY IDPRIV"));
        // For each probe type there are three columns: the type, all its rows, and the rows whose
        // DT_DELETE is null (COUNT of a column skips nulls).
        if (tables.contains(QStringLiteral("BL_DATA")))
            o.measurements = Rows(st, QStringLiteral("SELECT PROBE_TYPE, COUNT(*), COUNT(*) - COUNT(DT_DELETE) "
                                                     "FROM BL_DATA GROUP BY PROBE_TYPE ORDER BY PROBE_TYPE"));
        // Missing reads through the same statement, and therefore the same snapshot, as the lines
        // above.
        o.missing = Missing(st);
        tr.commit();
    } catch (...) {
        // On any failure the transaction is rolled back and the error rethrown, so a partly filled
        // overview is never returned.
        tr.rollbackQuietly();
        throw;
    }
    return o;
}
