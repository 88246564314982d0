// verizoriviz-admin: the technician's command-line tool.
#include "CommandLine.h"
#include "Commands.h"

#include <QCoreApplication>
#include <QApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

namespace {

// Printed for --help and after a missing or unknown command.
const char* const kUsage =
    "Использование: verizoriviz-admin КОМАНДА [ПАРАМЕТРЫ]\n"
    "  decode [--chunk N] [ФАЙЛ]       показания из записанного потока белизномера, по одному в строке\n"
    "  meter-sim (--device ПУТЬ | --pty ССЫЛКА) [--form text|cyrillic|binary[,...]]\n"
    "            [--value V]... [--every СЕКУНДЫ] [--count N] [--chunk N] [--noise] [--drop-unread]\n"
    "                                  белизномер \"Блик\" на последовательной линии\n"
    "  init-db ИМЯ_БАЗЫ [--demo]       создаёт новую базу данных рабочего места и проверяет её\n"
    "  check-db [--repair] ИМЯ_БАЗЫ    показывает, что есть в базе данных и чего в ней не хватает;\n"
    "                                  с --repair сначала достраивает её, как рабочее место\n"
    "  report ИМЯ_БАЗЫ --from T --to T [--kind K] [--grade ID] [--silo N] [--recipient ID]\n"
    "         [--user ID] [--order ПОЛЕ[:desc],...] [--template ФАЙЛ] [--format F] -o ФАЙЛ\n"
    "                                  отчёт окна \"Общая\" в файл\n"
    "  queue show|flush ПРОФИЛЬ_ИЛИ_ФАЙЛ_НАСТРОЕК\n"
    "                                  измерения, сохранённые рабочим местом без базы данных:\n"
    "                                  перечислить или записать в базу\n"
    "  chart ИМЯ_БАЗЫ --from T --to T --grade ID [--kind K] [--silo N]\n"
    "        --format png|pdf|csv -o ФАЙЛ\n"
    "                                  контрольная карта белизны сорта в файл\n"
    "\n"
    "verizoriviz-admin КОМАНДА --help описывает команду.\n"
    "Код выхода: 0 — успех, 1 — ошибка или найденная нехватка, 2 — неверные параметры.\n";

} // namespace

int main(int argc, char** argv)
{
    // Reports lay out text with fonts, which takes a GUI application, and the chart is drawn by
    // chart widgets, which take a widget one; a scheduled run has no display, so these run on
    // the offscreen platform unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    // Only argv[1] is checked, and before any application object exists, because the application
    // class must be chosen before it is constructed.
    const bool report = argc > 1 && std::strcmp(argv[1], "report") == 0;
    const bool chart = argc > 1 && std::strcmp(argv[1], "chart") == 0;
    if (report || chart) {
        // A QT_QPA_PLATFORM that is already set wins, so a run with a display can still use it.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (chart)
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Arguments are taken from the application, not from argv, because Qt's GUI application
    // classes remove the Qt options they handle. mid(1) drops the program name.
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return cli::badArguments(QString(), QStringLiteral("не задана команда"), QString::fromUtf8(kUsage));
    // takeFirst leaves only the command's own arguments, which are then passed to its handler.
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
    if (command == QLatin1String("report"))
        return cmdReport(args);
    if (command == QLatin1String("queue"))
        return cmdQueue(args);
    if (command == QLatin1String("chart"))
        return cmdChart(args);
    // An unknown command goes through badArguments, which the usage text lists as exit code 2.
    return cli::badArguments(QString(), QStringLiteral("неизвестная команда %1").arg(command),
                             QString::fromUtf8(kUsage));
}
