// chart DBNAME --from T --to T --grade ID [--kind K] [--silo N] [--base-from T --base-to T]
// --format png|pdf|csv -o FILE: the whiteness control chart of the "Динамика белизны" window
// without a window, from the same query, statistics and drawing.
#include "CommandLine.h"
#include "Commands.h"

#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "stats/WhitenessChart.h"
#include "stats/WhitenessExport.h"

#include <climits>

namespace {

const QString kCommand = QStringLiteral("chart");

QString usage()
{
    return QStringLiteral(
        "Использование: verizoriviz-admin chart ИМЯ_БАЗЫ --from \"дд.ММ.гггг чч:мм:сс\" --to \"дд.ММ.гггг чч:мм:сс\"\n"
        "         --grade ID [--kind K[,K...]|all] [--silo N]\n"
        "         [--base-from \"дд.ММ.гггг чч:мм:сс\" --base-to \"дд.ММ.гггг чч:мм:сс\"]\n"
        "         --format png|pdf|csv -o ФАЙЛ\n"
        "Контрольная карта белизны сорта (окно \"Динамика белизны\") в файл: рисунок, страница PDF\n"
        "или точки в CSV. Период включает оба конца и отбирается по дате взятия пробы.\n"
        "  --kind      типы измерений: 0 контрольное, 1 среднее за смену, 2 технологическое,\n"
        "              3 отгрузка, через запятую, или all; по умолчанию 0,1\n"
        "  --silo      только этот силос\n"
        "  --base-from, --base-to  контрольные границы по этому периоду, а не по показанным точкам\n"
        "Код выхода: 0 — успех, 1 — ошибка базы данных или файла, 2 — неверные параметры.\n");
}

// An argument error thrown by the helpers below and caught once in cmdChart, which turns it into
// exit code 2 with the usage.
struct Bad {
    QString reason;
};

// Parses the trimmed text in the one fixed format; the error quotes the text as given.
QDateTime moment(const QString& option, const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid())
        throw Bad{QStringLiteral("%1: неверная дата «%2», нужна в виде дд.ММ.гггг чч:мм:сс").arg(option, text)};
    return dt;
}

// Bounds are inclusive, and toInt also fails on text beyond int's range; for example "--grade 0"
// is refused because its minimum is 1.
int number(const QString& option, const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        throw Bad{QStringLiteral("%1: ожидается целое число от %2 до %3, а не «%4»").arg(option).arg(min).arg(max).arg(text)};
    return v;
}

// "all" in any letter case gives an empty list; otherwise every comma-separated item must be 0..3,
// duplicates are dropped keeping first order ("1,0,1" gives 1,0), and an empty item such as the
// tail of "0," fails.
QVector<int> kinds(const QString& text)
{
    if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return {};
    QVector<int> out;
    for (const QString& k : text.split(u',')) {
        const int v = number(QStringLiteral("--kind"), k, 0, 3);
        if (!out.contains(v))
            out << v;
    }
    return out;
}

} // namespace

int cmdChart(const QStringList& args)
{
    // Every option takes a value; -o and --output are two names for the output file.
    const QList<cli::Option> known = {
        {QStringLiteral("--from"), true},      {QStringLiteral("--to"), true},
        {QStringLiteral("--grade"), true},     {QStringLiteral("--kind"), true},
        {QStringLiteral("--silo"), true},      {QStringLiteral("--base-from"), true},
        {QStringLiteral("--base-to"), true},   {QStringLiteral("--format"), true},
        {QStringLiteral("-o"), true},          {QStringLiteral("--output"), true},
    };
    cli::Parsed p;
    QString dbName;
    // A code of 0 or more means the help or an argument error has already been printed.
    if (const int code = cli::parseDatabaseCommand(args, known, kCommand, usage(), p, dbName); code >= 0)
        return code;

    WhitenessFilter filter;
    std::optional<BasePeriod> base;
    QString format, output;
    try {
        // Repeated options use only their first value: "--from A --from B" takes A.
        if (!p.has(QStringLiteral("--from")) || !p.has(QStringLiteral("--to")))
            throw Bad{QStringLiteral("нужны оба конца периода: --from и --to")};
        filter.from = moment(QStringLiteral("--from"), p.value(QStringLiteral("--from")));
        filter.to = moment(QStringLiteral("--to"), p.value(QStringLiteral("--to")));
        // Equal ends are allowed, giving a period of one moment.
        if (filter.from > filter.to)
            throw Bad{QStringLiteral("начало периода позже его конца")};
        if (!p.has(QStringLiteral("--grade")))
            throw Bad{QStringLiteral("не указан сорт: --grade ID")};
        filter.gradeId = number(QStringLiteral("--grade"), p.value(QStringLiteral("--grade")), 1, INT_MAX);
        // Without --kind, the first entry of WhitenessKindChoices supplies the kinds.
        filter.kinds = p.has(QStringLiteral("--kind")) ? kinds(p.value(QStringLiteral("--kind")))
                                                       : WhitenessKindChoices().first().kinds;
        if (p.has(QStringLiteral("--silo")))
            filter.silo = number(QStringLiteral("--silo"), p.value(QStringLiteral("--silo")), INT_MIN, INT_MAX);
        // Giving just one of the two base-period ends is an error.
        if (p.has(QStringLiteral("--base-from")) != p.has(QStringLiteral("--base-to")))
            throw Bad{QStringLiteral("базовый период задают оба: --base-from и --base-to")};
        if (p.has(QStringLiteral("--base-from"))) {
            base = BasePeriod{moment(QStringLiteral("--base-from"), p.value(QStringLiteral("--base-from"))),
                              moment(QStringLiteral("--base-to"), p.value(QStringLiteral("--base-to")))};
            if (base->from > base->to)
                throw Bad{QStringLiteral("начало базового периода позже его конца")};
        }
        // A missing --format gives an empty string, which is not in the list and gets its own
        // message.
        format = p.value(QStringLiteral("--format"));
        if (!WhitenessExportFormats().contains(format))
            throw Bad{format.isEmpty() ? QStringLiteral("не указан формат: --format png|pdf|csv")
                                       : QStringLiteral("--format: неизвестный формат «%1»").arg(format)};
        // When both names are given, -o wins over --output.
        output = p.has(QStringLiteral("-o")) ? p.value(QStringLiteral("-o")) : p.value(QStringLiteral("--output"));
        if (output.isEmpty())
            throw Bad{QStringLiteral("не указан файл: -o ФАЙЛ")};
    } catch (const Bad& b) {
        return cli::badArguments(kCommand, b.reason, usage());
    }

    // The database is opened only after all arguments pass, so bad arguments never connect.
    Tdm dm;
    if (!dm.ConnectDatabase(dbName)) {
        QString reason = QStringLiteral("причина неизвестна");
        // ConnectDatabase gives only true or false, so a bare connection with the same parameters
        // is tried just to catch the server's message; if it opens, the reason stays unknown.
        try {
            fb::FbConnection probe;
            probe.setParams(dm.db.params());
            probe.setDatabaseName(dbName);
            probe.open();
        } catch (const fb::FbError& e) {
            reason = e.message();
        }
        return cli::failed(kCommand, QStringLiteral("не удалось подключиться к %1: %2").arg(dbName, reason));
    }

    WhitenessChart chart;
    try {
        dm.RefreshMukaList();
        // An unknown grade id is reported as a bad argument (exit 2), not as a failure, and no
        // chart is loaded.
        if (!dm.dsMukaList.locate(QStringLiteral("ID"), filter.gradeId))
            return cli::badArguments(kCommand, QStringLiteral("--grade: в базе нет сорта с кодом %1").arg(filter.gradeId),
                                     usage());
        // The name is read before the list's dataset is closed.
        const QString gradeName = dm.dsMukaList.value(QStringLiteral("NAME")).toString();
        dm.dsMukaList.close();
        chart = LoadWhitenessChart(dm.db, filter, base);
        // Set after loading, so the grade's name from the list is what the export shows.
        chart.gradeName = gradeName;
    } catch (const fb::FbError& e) {
        return cli::failed(kCommand, e.message());
    }

    QString error;
    if (!ExportWhiteness(chart, format, output, &error))
        return cli::failed(kCommand, error);
    // A summary on standard output: the file, the number of readings and the number marked.
    cli::out() << QStringLiteral("%1: точек %2, отмечено %3\n").arg(output).arg(chart.readings.size()).arg(chart.marked.size());
    return cli::Ok;
}
