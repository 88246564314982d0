// queue show|flush PROFILE_OR_SETTINGS_FILE: the measurements a workstation kept while its
// database was away, listed or filed without the window (for a technician).
#include "CommandLine.h"
#include "Commands.h"

#include "db/MeasurementQueue.h"
#include "db/datamod.h"
#include "platform/fb/FbError.h"
#include "platform/ini/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

namespace {

// Help text for `queue`, printed on `--help` and after bad arguments. The exit codes it states
// match what `show` and `flush` return: `cli::Ok` only when nothing is left in the queue,
// `cli::Failed` otherwise, and `badArguments` for wrong operands.
const char* const kUsage =
    "Использование: verizoriviz-admin queue show|flush ПРОФИЛЬ_ИЛИ_ФАЙЛ_НАСТРОЕК\n"
    "Измерения, которые рабочее место сохранило у себя, пока база данных была недоступна.\n"
    "Они хранятся рядом с файлом настроек: lab2.ini -> lab2.queue.sqlite.\n"
    "  show    перечисляет их по порядку, с причиной отказа базы данных, если он был\n"
    "  flush   записывает их в базу данных из файла настроек (ключ DBName раздела Main),\n"
    "          каждое в своей транзакции и не более одного раза; \"Среднее за смену\", для\n"
    "          которого в базе уже есть действующая запись, остаётся ждать ответа оператора\n"
    "          в окне рабочего места\n"
    "ПРОФИЛЬ - имя профиля (файл ПРОФИЛЬ.ini в папке программы); иначе путь к файлу .ini.\n"
    "Код выхода: 0 - очередь пуста после команды, 1 - в ней остались записи или произошла\n"
    "ошибка, 2 - неверные параметры.\n";

// An argument counts as a path if it ends in `.ini` (any case) or contains a slash or backslash,
// and is then made absolute as given, without adding `.ini`. Otherwise it is a profile name, so
// `lab2` becomes `lab2.ini` in the executable's directory.
QString settingsFileOf(const QString& arg)
{
    const bool isFile = arg.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)
                        || arg.contains(QLatin1Char('/')) || arg.contains(QLatin1Char('\\'));
    if (isFile)
        return QFileInfo(arg).absoluteFilePath();
    return QDir(QCoreApplication::applicationDirPath()).filePath(arg + QStringLiteral(".ini"));
}

// A fixed day-first pattern, so the listing looks the same whatever the system locale.
QString moment(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Builds one `; `-separated line per queued entry. For a readable entry, each id is printed as
// `name (id)`, or as the bare id when the name is empty; for example, meter name `B1` with id 7
// prints `B1 (7)`. An entry whose measurement could not be read shows only its damage text.
QString describe(const PendingMeasurement& p)
{
    QStringList parts;
    // Only `queuedAt` is converted to local time; `dt` and `probeTime` are printed as stored.
    parts << QStringLiteral("№ %1, сохранено %2").arg(p.seq).arg(moment(p.queuedAt.toLocalTime()));
    if (const auto& m = p.measurement) {
        auto named = [](const QString& name, int id) {
            return name.isEmpty() ? QString::number(id) : QStringLiteral("%1 (%2)").arg(name).arg(id);
        };
        parts << QStringLiteral("\"Ok\" %1").arg(moment(m->dt))
              << ProbeKindText(m->probeKind)
              << QStringLiteral("проба %1").arg(moment(m->probeTime))
              << QStringLiteral("белизна %1").arg(QString::number(m->belizna, 'f', 2))
              << QStringLiteral("белизномер %1").arg(named(m->meterName, m->meterId))
              << QStringLiteral("пользователь %1").arg(named(m->userName, m->userId))
              << QStringLiteral("сорт %1").arg(named(m->gradeName, m->mukaSortId))
              << QStringLiteral("силос %1").arg(m->silosNum)
              << QStringLiteral("получатель %1").arg(named(m->recipientName, m->recipientId))
              << QStringLiteral("смена %1").arg(m->period);
        if (!m->comments.isEmpty())
            parts << QStringLiteral("комментарий \"%1\"").arg(m->comments);
    } else {
        parts << QStringLiteral("ПОВРЕЖДЕНА: %1").arg(p.damage);
    }
    // The refusal is printed only next to a readable measurement, so a damaged entry shows just
    // its damage.
    if (!p.refusal.isEmpty() && p.measurement)
        parts << QStringLiteral("отказ базы данных: %1").arg(p.refusal);
    return parts.join(QStringLiteral("; "));
}

// Lists the queue without writing anything. It returns `Failed` whenever entries remain, so a
// script can tell that something is still unfiled. A `QueueError` while opening or reading becomes
// a failure message.
int show(const QString& command, const QString& queuePath)
{
    QTextStream& out = cli::out();
    // A missing queue file is reported as an empty queue without opening it.
    if (!QFileInfo::exists(queuePath)) {
        out << QStringLiteral("Очередь пуста (файла %1 нет)").arg(queuePath) << '\n';
        return cli::Ok;
    }
    try {
        MeasurementQueue q(queuePath);
        // Damage notes go to stderr, so stdout holds only the listing and the count.
        for (const QString& d : q.damage())
            cli::err() << d << '\n';
        const QList<PendingMeasurement> all = q.pending();
        for (const PendingMeasurement& p : all)
            out << describe(p) << '\n';
        out << QStringLiteral("Не записано в базу: %1").arg(all.size()) << '\n';
        return all.isEmpty() ? cli::Ok : cli::Failed;
    } catch (const queue::QueueError& e) {
        return cli::failed(command, e.message());
    }
}

int flush(const QString& command, const QString& settingsFile, const QString& queuePath)
{
    QTextStream& out = cli::out();
    if (!QFileInfo::exists(queuePath)) {
        out << QStringLiteral("Очередь пуста (файла %1 нет)").arg(queuePath) << '\n';
        return cli::Ok;
    }
    // The empty default means an absent key and a blank value both end at the check below, before
    // the queue is opened.
    const QString dbName = ini::IniFile(settingsFile).readString(QStringLiteral("Main"), QStringLiteral("DBName"), QString());
    if (dbName.trimmed().isEmpty())
        return cli::failed(command, QStringLiteral("в файле настроек %1 не указана база данных (DBName)").arg(settingsFile));
    try {
        MeasurementQueue q(queuePath);
        for (const QString& d : q.damage())
            cli::err() << d << '\n';
        Tdm dm;
        try {
            dm.db.setDatabaseName(dbName);
            // Connection errors are caught here rather than by the outer handler, so the message
            // can also say how many entries are still queued (`q.count()`).
            dm.db.open();
        } catch (const fb::FbError& e) {
            return cli::failed(command, QStringLiteral("не удалось подключиться к %1: %2; не записано в базу: %3")
                                            .arg(dbName, e.message()).arg(q.count()));
        }
        // Nobody is at the workstation to answer about a shift average: it waits for them.
        const MeasurementQueue::FlushResult r =
            q.flush(dm, [](const PendingMeasurement&) { return MeasurementQueue::Answer::Later; });
        // Checked first: when another program holds the queue, no counts are printed.
        if (r.busy)
            return cli::failed(command, QStringLiteral("очередь %1 сейчас записывает другая программа").arg(queuePath));
        out << QStringLiteral("записано: %1; уже были в базе: %2; отказано: %3; ждут ответа оператора: %4; "
                              "повреждены: %5")
                   .arg(r.filed).arg(r.alreadyFiled).arg(r.refused).arg(r.waiting).arg(r.damaged)
            << '\n';
        // The queue is re-read after flushing, so this lists only what is still left, including
        // shift averages waiting for the operator.
        for (const PendingMeasurement& p : q.pending())
            out << describe(p) << '\n';
        out << QStringLiteral("Не записано в базу: %1").arg(r.remaining) << '\n';
        // When writing stopped part-way, the counts and leftovers above are still printed before
        // the failure is returned.
        if (r.stopped)
            return cli::failed(command, QStringLiteral("запись прервана: %1").arg(r.error));
        return r.remaining == 0 ? cli::Ok : cli::Failed;
    } catch (const queue::QueueError& e) {
        return cli::failed(command, e.message());
    }
}

} // namespace

// Parses with no options, then needs exactly two operands: the action and the profile or settings
// file. The settings file must exist even for `show`, because the queue path is derived from it by
// `MeasurementQueue::pathBeside`. Argument errors return through `badArguments`; a missing
// settings file returns through `failed`.
int cmdQueue(const QStringList& args)
{
    const QString command = QStringLiteral("queue");
    const QString usage = QString::fromUtf8(kUsage);
    cli::Parsed a;
    QString reason;
    if (!cli::parse(args, {}, a, reason))
        return cli::badArguments(command, reason, usage);
    if (a.help)
        return cli::help(usage);
    // Also rejects an empty second operand, such as `queue show ""`.
    if (a.operands.size() != 2 || a.operands[1].isEmpty())
        return cli::badArguments(command, QStringLiteral("нужны действие (show или flush) и профиль или файл настроек"), usage);
    const QString action = a.operands[0];
    if (action != QLatin1String("show") && action != QLatin1String("flush"))
        return cli::badArguments(command, QStringLiteral("неизвестное действие %1").arg(action), usage);
    const QString settingsFile = settingsFileOf(a.operands[1]);
    if (!QFileInfo::exists(settingsFile))
        return cli::failed(command, QStringLiteral("нет файла настроек %1").arg(settingsFile));
    const QString queuePath = MeasurementQueue::pathBeside(settingsFile);
    return action == QLatin1String("show") ? show(command, queuePath) : flush(command, settingsFile, queuePath);
}
