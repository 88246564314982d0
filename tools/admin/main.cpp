// verizoriviz-admin: the technician's command-line tool.
#include "CommandLine.h"
#include "Commands.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char* const kUsage =
    "Использование: verizoriviz-admin КОМАНДА [ПАРАМЕТРЫ]\n"
    "  decode [--chunk N] [ФАЙЛ]       показания из записанного потока белизномера, по одному в строке\n"
    "  meter-sim (--device ПУТЬ | --pty ССЫЛКА) [--form text|cyrillic|binary]\n"
    "            [--value V]... [--every СЕКУНДЫ] [--count N] [--chunk N] [--noise]\n"
    "                                  белизномер \"Блик\" на последовательной линии\n"
    "  init-db ИМЯ_БАЗЫ [--demo]       создаёт новую базу данных рабочего места и проверяет её\n"
    "  check-db [--repair] ИМЯ_БАЗЫ    показывает, что есть в базе данных и чего в ней не хватает;\n"
    "                                  с --repair сначала достраивает её, как рабочее место\n"
    "\n"
    "verizoriviz-admin КОМАНДА --help описывает команду.\n"
    "Код выхода: 0 — успех, 1 — ошибка или найденная нехватка, 2 — неверные параметры.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return cli::badArguments(QString(), QStringLiteral("не задана команда"), QString::fromUtf8(kUsage));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help"))
        return cli::help(QString::fromUtf8(kUsage));
    if (command == QLatin1String("decode"))
        return cmdDecode(args);
    if (command == QLatin1String("meter-sim"))
        return cmdMeterSim(args);
    if (command == QLatin1String("init-db"))
        return cmdInitDb(args);
    if (command == QLatin1String("check-db"))
        return cmdCheckDb(args);
    return cli::badArguments(QString(), QStringLiteral("неизвестная команда %1").arg(command),
                             QString::fromUtf8(kUsage));
}
