// verizoriviz-admin: the technician's command-line tool.
#include "Commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <cstdio>

namespace {

void usage()
{
    std::fputs(
        "usage: verizoriviz-admin COMMAND [ARGS]\n"
        "  decode [--chunk N] [FILE]      readings in a captured meter stream, one per line\n"
        "  meter-sim (--device PATH | --pty LINK) [--form text|cyrillic|binary]\n"
        "            [--value V]... [--every SECONDS] [--count N] [--chunk N] [--noise]\n"
        "                                 acts as a \"Блик\" meter on a serial line\n"
        "  init-db DBNAME [--demo]        creates a new database for the workstation\n"
        "  check-db DBNAME                connects as the workstation does and lists the schema\n"
        "  report DBNAME --from T --to T [--kind K] [--grade ID] [--silo N] [--recipient ID]\n"
        "         [--user ID] [--order FIELD[:desc],...] [--template FILE] [--format F] -o FILE\n"
        "                                 the report of the \"Общая\" window as a file\n",
        stderr);
}

} // namespace

int main(int argc, char** argv)
{
    // Reports lay out text with fonts, which takes a GUI application; a scheduled report has no
    // display, so it runs on the offscreen platform unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "report") == 0) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString command = args.takeFirst();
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
    usage();
    return 2;
}
