// verizoriviz-admin: the technician's command-line tool.
#include "Commands.h"

#include <QCoreApplication>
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
        "  check-db DBNAME                connects as the workstation does and lists the schema\n",
        stderr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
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
    usage();
    return 2;
}
