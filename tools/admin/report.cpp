// report DBNAME --from "dd.MM.yyyy HH:mm:ss" --to "..." [filters] --format pdf -o FILE: the
// report of the "Общая" window, without a window, for a scheduled daily report. The same
// dataset, filter, ordering, variables, template and engine as the window. In place of the two
// moments, --day and --shift name a day or one of its shifts by the shift timetable, and
// --settings takes the database and the timetable from a workstation's settings file.
#include "CommandLine.h"
#include "Commands.h"

#include "common/globals.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/ini/IniFile.h"
#include "platform/report/export/ExporterRegistry.h"
#include "reports/Rep1Query.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Thrown while checking arguments. In the parsing block it is caught to print the message plus the
// usage and return 2. From `nameOf`, after the database is open, it still returns 2 but without
// the usage text.
struct UsageError {
    QString text;
};

// The format list and the sortable fields are filled in at call time from the exporter registry
// and `Rep1SortableFields`, so the help always matches what is registered.
QString usageText()
{
    return QStringLiteral(
        "Использование: verizoriviz-admin report ИМЯ_БАЗЫ --from \"дд.ММ.гггг чч:мм:сс\" --to \"дд.ММ.гггг чч:мм:сс\"\n"
        "  или: verizoriviz-admin report [ИМЯ_БАЗЫ] [--settings ФАЙЛ] --day today|yesterday|дд.ММ.гггг [--shift N]\n"
        "  [--kind 0..3] [--grade ID] [--silo N] [--recipient ID] [--user ID]\n"
        "  [--order ПОЛЕ[:desc],...] [--template ФАЙЛ] [--format %1] -o ФАЙЛ\n"
        "  поля для --order: %2\n"
        "Код выхода: 0 — отчёт записан, 1 — ошибка, 2 — неверные параметры.\n")
        .arg(report::ExporterRegistry::standard().formats().join(u'|'),
             Rep1SortableFields().join(QStringLiteral(", ")));
}

// The pattern is strict and requires seconds, so a value written only to the minute is invalid and
// rejected. Only surrounding whitespace is trimmed.
QDateTime parseMoment(const QString& option, const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    if (!dt.isValid())
        throw UsageError{QStringLiteral("%1: неверная дата «%2», нужна в виде дд.ММ.гггг чч:мм:сс")
                             .arg(option, text)};
    return dt;
}

// `today` and `yesterday` are matched case-sensitively against the current local date. Any other
// value is parsed as `d.M.yyyy`, which also accepts one-digit days and months.
QDate parseDay(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("today"))
        return QDate::currentDate();
    if (t == QLatin1String("yesterday"))
        return QDate::currentDate().addDays(-1);
    const QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--day: неверный день «%1», нужен today, yesterday или дд.ММ.гггг").arg(text)};
    return d;
}

int parseInt(const QString& option, const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        throw UsageError{QStringLiteral("%1: ожидается целое число от %2 до %3, а не «%4»")
                             .arg(option).arg(min).arg(max).arg(text)};
    return v;
}

// The name shown for a key in a lookup list, as the window's list would show it.
QString nameOf(fb::FbDataset& list, const QString& keyField, const QString& option, const QString& id)
{
    if (id.isEmpty())
        return Rep1AllText;
    // A linear scan comparing keys as strings, which works because the filter ids were stored as
    // `QString::number` of the parsed value. The first matching row wins.
    for (int r = 0; r < list.rowCount(); ++r)
        if (list.value(r, keyField).toString() == id)
            return list.value(r, QStringLiteral("NAME")).toString();
    throw UsageError{QStringLiteral("%1: в базе нет записи с кодом %2").arg(option, id)};
}

} // namespace

// Runs in phases. First it parses arguments, resolves the settings file and the period, and picks
// the exporter; any problem there returns 2 with the usage. Then it checks the template, connects,
// resolves captions, and applies the order and the filter to `dsReport1`. Finally it loads the
// template, sets variables, prepares, closes the dataset and exports, with runtime failures
// returning 1.
int cmdReport(const QStringList& argsIn)
{
    QTextStream err(stderr);
    QString dbName, templateFile, format = QStringLiteral("pdf"), output;
    Rep1Filter filter;
    Rep1Captions captions;
    QVector<Rep1SortKey> order;
    bool haveFrom = false, haveTo = false;
    std::optional<QDate> day;
    int shift = 0;   // 0: the whole day
    QString settingsFile;
    report::Exporter* exporter = nullptr;
    try {
        QStringList args = argsIn;
        // Arguments are consumed in order: a bare word is the database name (only one is allowed),
        // and every dash option takes the next argument as its value. An earlier bad argument
        // therefore fails before a later `--help` is seen.
        while (!args.isEmpty()) {
            const QString a = args.takeFirst();
            if (a == QLatin1String("--help") || a == QLatin1String("-h"))
                return cli::help(usageText());
            if (!a.startsWith(u'-')) {
                if (!dbName.isEmpty())
                    throw UsageError{QStringLiteral("лишний аргумент «%1»").arg(a)};
                dbName = a;
                continue;
            }
            // This runs before the option name is checked, so an unknown option given last is
            // reported as missing its value.
            if (args.isEmpty())
                throw UsageError{QStringLiteral("%1: нет значения").arg(a)};
            const QString v = args.takeFirst();
            if (a == QLatin1String("--from")) {
                filter.periodBeg = parseMoment(a, v);
                haveFrom = true;
            } else if (a == QLatin1String("--to")) {
                filter.periodEnd = parseMoment(a, v);
                haveTo = true;
            } else if (a == QLatin1String("--day")) {
                day = parseDay(v);
            } else if (a == QLatin1String("--shift")) {
                shift = parseInt(a, v, 1, 4);
            } else if (a == QLatin1String("--settings")) {
                settingsFile = v;
            } else if (a == QLatin1String("--kind")) {
                // The value is stored plus one, so `--kind 0` becomes index 1. The same index
                // later picks the caption from `Rep1ProbeTypeItems`.
                filter.probeTypeIndex = parseInt(a, v, 0, 3) + 1;
            } else if (a == QLatin1String("--grade")) {
                // Ids must be positive and are stored as canonical decimal strings, so ` 007`
                // becomes `7`.
                filter.mukaId = QString::number(parseInt(a, v, 1, INT_MAX));
            } else if (a == QLatin1String("--recipient")) {
                filter.recipientId = QString::number(parseInt(a, v, 1, INT_MAX));
            } else if (a == QLatin1String("--user")) {
                filter.userId = QString::number(parseInt(a, v, 1, INT_MAX));
            } else if (a == QLatin1String("--silo")) {
                // Any int is accepted for the silo, including zero and negatives.
                filter.silosNum = parseInt(a, v, INT_MIN, INT_MAX);
            } else if (a == QLatin1String("--order")) {
                // Items are `FIELD` or `FIELD:asc|desc`. Field names are upper-cased, empty items
                // are skipped, and sorting is descending only with `desc`. For example,
                // `f1:DESC,f2` gives (F1, descending) then (F2, ascending), provided both are
                // sortable fields. A repeated `--order` appends to the list.
                for (const QString& item : v.split(u',', Qt::SkipEmptyParts)) {
                    const QStringList parts = item.trimmed().split(u':');
                    const QString field = parts[0].trimmed().toUpper();
                    if (!Rep1SortableFields().contains(field)
                        || parts.size() > 2
                        || (parts.size() == 2 && parts[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) != 0
                            && parts[1].compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0))
                        throw UsageError{QStringLiteral("--order: неверный элемент «%1»").arg(item)};
                    order.append({field, parts.size() == 2 && parts[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0});
                }
            } else if (a == QLatin1String("--template")) {
                templateFile = v;
            } else if (a == QLatin1String("--format")) {
                format = v;
            } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
                output = v;
            } else {
                throw UsageError{QStringLiteral("неизвестный параметр «%1»").arg(a)};
            }
        }
        // Without `--settings`, the default-constructed timetable is used for `--day` and
        // `--shift`.
        TShiftTable timetable;
        if (!settingsFile.isEmpty()) {
            if (!QFileInfo(settingsFile).isFile())
                throw UsageError{QStringLiteral("--settings: нет файла настроек «%1»").arg(settingsFile)};
            const ini::IniFile ini(settingsFile);
            if (ini.readFailed())
                throw UsageError{QStringLiteral("--settings: не удалось прочитать файл настроек «%1»").arg(settingsFile)};
            // A database named on the command line takes precedence over `[Main] DBName`.
            if (dbName.isEmpty())
                dbName = ini.readString(QStringLiteral("Main"), QStringLiteral("DBName"), QString());
            timetable = ReadShiftTable(ini);
        }
        if (dbName.isEmpty())
            throw UsageError{settingsFile.isEmpty()
                                 ? QStringLiteral("не указана база данных")
                                 : QStringLiteral("не указана база данных, и в файле настроек %1 нет [Main] DBName")
                                       .arg(settingsFile)};
        // Checked after the settings are read, so mixing the two ways of giving a period is
        // rejected whichever order the options came in.
        if ((day || shift) && (haveFrom || haveTo))
            throw UsageError{QStringLiteral("период задают либо --from и --to, либо --day и --shift")};
        if (day || shift) {
            // A shift without a day is today's.
            const QDate when = day.value_or(QDate::currentDate());
            // Starts from the whole day, and is replaced below when a shift is chosen.
            TPeriod period = DayPeriod(timetable, when);
            if (shift) {
                const std::optional<TPeriod> p = ShiftPeriod(timetable, when, shift);
                // `ShiftPeriod` returns nothing for two reasons, told apart here. A shift number
                // above `Count` (for example, `--shift 3` with two shifts) gets the first message;
                // any other failure is blamed on shift starts out of order.
                if (!p && shift > timetable.Count)
                    throw UsageError{QStringLiteral("--shift: смены %1 нет, в расписании смен %2 (%3)")
                                         .arg(shift)
                                         .arg(timetable.Count)
                                         .arg(settingsFile.isEmpty() ? QStringLiteral("без --settings — одна смена с 0:00")
                                                                     : settingsFile)};
                if (!p)
                    throw UsageError{QStringLiteral("--shift: начала смен в разделе [Smena] файла %1 идут не по порядку")
                                         .arg(settingsFile)};
                period = *p;
            }
            filter.periodBeg = period.begin;
            filter.periodEnd = period.end;
            haveFrom = haveTo = true;
        }
        // Catches a period given by only one of `--from` and `--to`.
        if (!haveFrom || !haveTo)
            throw UsageError{QStringLiteral("нужны оба конца периода: --from и --to (или --day)")};
        if (output.isEmpty())
            throw UsageError{QStringLiteral("не указан файл отчёта: -o ФАЙЛ")};
        // The exporter is looked up now, so an unknown format is rejected before the database is
        // touched.
        exporter = report::ExporterRegistry::standard().find(format);
        if (!exporter)
            throw UsageError{QStringLiteral("--format: неизвестный формат «%1»").arg(format)};
    } catch (const UsageError& e) {
        err << QStringLiteral("report: ") << e.text << '\n' << usageText();
        return 2;
    }

    // The default template path depends on `SetupPaths` being given the executable's path first.
    if (templateFile.isEmpty()) {
        SetupPaths(QCoreApplication::applicationFilePath(), {});
        templateFile = Rep1TemplateFile();
    }
    // The window shows an empty report when its template is missing; a scheduled job would
    // deliver empty files for ever, so here it is an error, found before anything is opened.
    if (!QFileInfo(templateFile).isFile()) {
        err << QStringLiteral("report: нет файла шаблона «%1»\n").arg(templateFile);
        return 1;
    }

    Tdm dm;
    // `ConnectDatabase` gives no reason, so a second connection with the same parameters is opened
    // only to capture the `FbError` text. If that probe succeeds, the reason stays "unknown".
    if (!dm.ConnectDatabase(dbName)) {
        QString reason = QStringLiteral("причина неизвестна");
        try {
            fb::FbConnection probe;
            probe.setParams(dm.db.params());
            probe.setDatabaseName(dbName);
            probe.open();
        } catch (const fb::FbError& e) {
            reason = e.message();
        }
        err << QStringLiteral("report: не удалось подключиться к %1: %2\n").arg(dbName, reason);
        return 1;
    }

    report::PreparedReport prepared;
    QString error;
    try {
        // The lists the window's pickers show, for the names of the chosen entries.
        dm.RefreshMukaList();
        dm.dsRecipientsList.reopen();
        dm.dsUserList.reopen();
        // `value()` yields an empty caption instead of failing when the index is outside the list.
        captions.probeType = Rep1ProbeTypeItems().value(filter.probeTypeIndex);
        captions.mukaName = nameOf(dm.dsMukaList, QStringLiteral("ID"), QStringLiteral("--grade"), filter.mukaId);
        captions.recipient = nameOf(dm.dsRecipientsList, QStringLiteral("ID"), QStringLiteral("--recipient"),
                                    filter.recipientId);
        captions.user = nameOf(dm.dsUserList, QStringLiteral("IDUSER"), QStringLiteral("--user"), filter.userId);
        // An empty caption when no silo filter was given.
        captions.silosNum = filter.silosNum ? QString::number(*filter.silosNum) : QString();

        SetRep1OrderLine(dm.dsReport1, order);
        ApplyRep1Filter(dm.dsReport1, filter);
    } catch (const UsageError& e) {
        err << QStringLiteral("report: ") << e.text << '\n';
        return 2;
    } catch (const fb::FbError& e) {
        err << QStringLiteral("report: ") << e.message() << '\n';
        return 1;
    }

    if (!LoadRep1Template(templateFile, dm.frxReport, &error)) {
        err << QStringLiteral("report: ") << error << '\n';
        return 1;
    }
    SetRep1Variables(dm.frxReport, filter, captions);
    if (!PrepareRep1(dm.frxReport, dm.dsReport1, &prepared, &error)) {
        err << QStringLiteral("report: ") << error << '\n';
        return 1;
    }
    // The row count is read before the dataset is closed, for the summary line.
    const int rows = dm.dsReport1.rowCount();
    dm.dsReport1.close();
    // Exporting works only from the prepared pages, which is why the dataset could already be
    // closed.
    if (!exporter->exportTo(prepared, output, &error)) {
        err << QStringLiteral("report: ") << error << '\n';
        return 1;
    }
    // The summary goes to stdout and every error to stderr, so a scheduled job can keep the two
    // apart.
    QTextStream(stdout) << QStringLiteral("%1: строк %2, страниц %3\n")
                               .arg(output)
                               .arg(rows)
                               .arg(prepared.pageCount());
    return 0;
}
