// check-db [--repair] DBNAME: lists what the database holds of the workstation's schema, one
// line per kind of object, and names what is missing. Without --repair it only looks (an
// administrator may look at a production database without changing it); with --repair it first
// connects as the workstation does, whose self-check builds what is missing.
#include "CommandLine.h"
#include "Commands.h"

#include "db/SchemaReport.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QTextStream>
#include <QVector>

namespace {

QVector<QStringList> Rows(fb::FbConnection& db, const QString& sql)
{
    fb::FbTransaction tr(db, {QStringLiteral("read"), QStringLiteral("read_committed"),
                              QStringLiteral("rec_version"), QStringLiteral("nowait")});
    fb::FbStatement st(db, tr);
    st.setSql(sql);
    st.execute();
    QVector<QStringList> rows;
    for (bool row = st.hasRow(); row; row = st.fetch()) {
        QStringList r;
        for (int i = 0; i < st.fieldCount(); ++i)
            r << st.asString(i).trimmed();
        rows << r;
    }
    st.close();
    tr.commit();
    return rows;
}

// Puts the values for %1..%9 in one pass, so that a value holding "%2" stays as it is.
QString Filled(const QString& pattern, const QStringList& values)
{
    QString item;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                item += values.at(n - 1);
                ++i;
                continue;
            }
        }
        item += c;
    }
    return item;
}

QString Joined(const QVector<QStringList>& rows, const QString& pattern)
{
    QStringList items;
    for (const QStringList& r : rows)
        items << Filled(pattern, r);
    return items.isEmpty() ? QStringLiteral("нет") : items.join(QStringLiteral(", "));
}

} // namespace

namespace {

const char* const kUsage =
    "Использование: verizoriviz-admin check-db [--repair] ИМЯ_БАЗЫ\n"
    "Подключается к базе данных рабочего места, перечисляет её таблицы (с числом строк),\n"
    "генераторы, триггеры, индексы, внутреннего получателя, привилегии и измерения и называет\n"
    "всё, чего в ней не хватает. Без --repair в базе ничего не меняется.\n"
    "  --repair   сначала выполнить самопроверку рабочего места: создать недостающие таблицы,\n"
    "             ключи, генераторы, триггеры, индексы и начальные строки\n"
    "Код выхода: 0 — всё на месте, 1 — чего-то не хватает или подключиться не удалось,\n"
    "2 — неверные параметры.\n";

} // namespace

int cmdCheckDb(const QStringList& args)
{
    const QString command = QStringLiteral("check-db");
    const QString usage = QString::fromUtf8(kUsage);
    cli::Parsed a;
    QString name;
    if (const int code = cli::parseDatabaseCommand(args, {{QStringLiteral("--repair")}}, command, usage, a, name); code >= 0)
        return code;
    const bool repair = a.has(QStringLiteral("--repair"));
    QTextStream& out = cli::out();

    Tdm dm;
    QString connectError;
    if (repair) {
        if (!dm.ConnectDatabase(name))
            connectError = QStringLiteral("причина неизвестна");
    } else {
        try {
            dm.db.setDatabaseName(name);
            dm.db.open();
        } catch (const fb::FbError& e) {
            connectError = e.message();
        }
    }
    if (!connectError.isEmpty()) {
        // The data module keeps the reason to itself; ask the server once more for it.
        try {
            fb::FbConnection probe;
            probe.setParams(dm.db.params());
            probe.setDatabaseName(name);
            probe.open();
        } catch (const fb::FbError& e) {
            connectError = e.message();
        }
        return cli::failed(command, QStringLiteral("не удалось подключиться к %1: %2").arg(name, connectError));
    }

    try {
        static const char* const tables[] = {"BL_MUKA_SORT", "BL_BELIZNOMERS", "BL_RECIPIENTS", "BL_DATA",
                                             "USERS",        "PRIVILEGS",      "USERPRIV"};
        const QVector<QStringList> existing = Rows(
            dm.db, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                  "WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0"));
        QStringList present;
        for (const QStringList& r : existing)
            present << r.first().toUpper();
        QStringList tableItems;
        for (const char* t : tables) {
            const QString table = QString::fromLatin1(t);
            if (present.contains(table))
                tableItems << QStringLiteral("%1 (%2)").arg(
                    table, Rows(dm.db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).first().first());
            else
                tableItems << table + QStringLiteral(" НЕТ");
        }
        out << QStringLiteral("таблицы (строк): ") << tableItems.join(QStringLiteral(", ")) << '\n';

        QStringList generators;
        for (const QStringList& r : Rows(dm.db, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS "
                                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                                               "ORDER BY RDB$GENERATOR_NAME")))
            generators << r.first() + QLatin1Char('=')
                              + Rows(dm.db, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(r.first()))
                                    .first()
                                    .first();
        out << QStringLiteral("генераторы: ")
            << (generators.isEmpty() ? QStringLiteral("нет") : generators.join(QStringLiteral(", "))) << '\n';

        out << QStringLiteral("триггеры: ")
            << Joined(Rows(dm.db, QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME FROM RDB$TRIGGERS "
                                                 "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$TRIGGER_INACTIVE = 0 "
                                                 "ORDER BY RDB$TRIGGER_NAME")),
                      QStringLiteral("%1 (%2)"))
            << '\n';

        out << QStringLiteral("индексы: ")
            << Joined(Rows(dm.db, QStringLiteral(
                                      "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, S.RDB$FIELD_NAME "
                                      "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                                      "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                      "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND S.RDB$FIELD_POSITION = 0 "
                                      "ORDER BY I.RDB$RELATION_NAME, I.RDB$INDEX_NAME")),
                      QStringLiteral("%1 (%2.%3)"))
            << '\n';

        const QVector<QStringList> recipient =
            present.contains(QStringLiteral("BL_RECIPIENTS"))
                ? Rows(dm.db, QStringLiteral("SELECT NAME FROM BL_RECIPIENTS WHERE ID = 1"))
                : QVector<QStringList>();
        out << QStringLiteral("получатель 1: ")
            << (recipient.isEmpty() ? QStringLiteral("НЕТ") : QLatin1Char('"') + recipient.first().first() + QLatin1Char('"'))
            << '\n';

        out << QStringLiteral("привилегии: ")
            << (present.contains(QStringLiteral("PRIVILEGS"))
                    ? Joined(Rows(dm.db, QStringLiteral("SELECT IDPRIV, NAME FROM PRIVILEGS ORDER BY IDPRIV")),
                             QStringLiteral("%1 %2"))
                    : QStringLiteral("таблицы PRIVILEGS НЕТ"))
            << '\n';

        if (present.contains(QStringLiteral("BL_DATA")))
            out << QStringLiteral("измерения (вид: всего/действующих): ")
                << Joined(Rows(dm.db, QStringLiteral("SELECT PROBE_TYPE, COUNT(*), COUNT(*) - COUNT(DT_DELETE) "
                                                     "FROM BL_DATA GROUP BY PROBE_TYPE ORDER BY PROBE_TYPE")),
                          QStringLiteral("%1: %2/%3"))
                << '\n';
        const QStringList missing = MissingSchema(dm.db);
        out << QStringLiteral("не хватает: ")
            << (missing.isEmpty() ? QStringLiteral("ничего") : missing.join(QStringLiteral(", "))) << '\n';
        out.flush();
        if (!missing.isEmpty())
            return cli::failed(command, repair ? QStringLiteral("после самопроверки в базе данных %1 не хватает: %2")
                                                     .arg(name, missing.join(QStringLiteral(", ")))
                                               : QStringLiteral("в базе данных %1 не хватает: %2 "
                                                                "(check-db --repair достроит её)")
                                                     .arg(name, missing.join(QStringLiteral(", "))));
    } catch (const fb::FbError& e) {
        return cli::failed(command, QStringLiteral("ошибка при чтении схемы: %1").arg(e.message()));
    }
    return cli::Ok;
}
