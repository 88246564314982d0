// check-db [--repair] DBNAME: lists what the database holds of the workstation's schema, one
// line per kind of object, and names what is missing. Without --repair it only reads, in one
// read-only transaction (an administrator may look at a production database: its data and schema
// stay as they are; the attachment itself moves the transaction counters in the file's header);
// with --repair it first connects as the workstation does, whose self-check builds what is missing.
#include "CommandLine.h"
#include "Commands.h"

#include "db/SchemaReport.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"

#include <QTextStream>
#include <QVector>

namespace {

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

const char* const kUsage =
    "Использование: verizoriviz-admin check-db [--repair] ИМЯ_БАЗЫ\n"
    "Подключается к базе данных рабочего места, перечисляет её таблицы (с числом строк),\n"
    "генераторы, триггеры, индексы, внутреннего получателя, привилегии и измерения и называет\n"
    "всё, чего в ней не хватает. Без --repair данные и схема базы не меняются.\n"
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
        const SchemaOverview o = ReadSchemaOverview(dm.db);
        QStringList tableItems;
        for (const SchemaOverview::Table& t : o.tables)
            tableItems << (t.rows ? QStringLiteral("%1 (%2)").arg(t.name).arg(*t.rows) : t.name + QStringLiteral(" НЕТ"));
        out << QStringLiteral("таблицы (строк): ") << tableItems.join(QStringLiteral(", ")) << '\n';
        out << QStringLiteral("генераторы: ") << Joined(o.generators, QStringLiteral("%1=%2")) << '\n';
        out << QStringLiteral("триггеры: ") << Joined(o.triggers, QStringLiteral("%1 (%2)")) << '\n';
        out << QStringLiteral("индексы: ") << Joined(o.indexes, QStringLiteral("%1 (%2.%3)")) << '\n';
        out << QStringLiteral("получатель 1: ")
            << (o.internalRecipient ? QLatin1Char('"') + *o.internalRecipient + QLatin1Char('"') : QStringLiteral("НЕТ"))
            << '\n';
        out << QStringLiteral("привилегии: ")
            << (o.privileges ? Joined(*o.privileges, QStringLiteral("%1 %2")) : QStringLiteral("таблицы PRIVILEGS НЕТ"))
            << '\n';
        if (o.measurements)
            out << QStringLiteral("измерения (вид: всего/действующих): ")
                << Joined(*o.measurements, QStringLiteral("%1: %2/%3")) << '\n';
        const QStringList& missing = o.missing;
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
