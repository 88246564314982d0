// A second program writing a settings file, for the tests of writers that meet:
//   ini_writer FILE PREFIX COUNT write    COUNT single writes of keys PREFIX1..PREFIXCOUNT
//   ini_writer FILE PREFIX COUNT update   the same keys, two at a time in one IniUpdate
//   ini_writer FILE PREFIX 1 hold         one key in an update, "holding" on stdout, then waits
// Exits 0 when every write went through, 1 at the first that failed (its message on stderr).
#include "platform/ini/IniFile.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const char* mode = argv[4];
    const QString section = QStringLiteral("Writers");
    try {
        if (std::strcmp(mode, "write") == 0) {
            for (int i = 1; i <= count; ++i) {
                ini::IniFile ini(path);
                ini.writeInteger(section, prefix + QString::number(i), i);
            }
        } else if (std::strcmp(mode, "update") == 0) {
            for (int i = 1; i <= count; i += 2) {
                ini::IniFile ini(path);
                ini::IniUpdate update(ini);
                for (int k = i; k <= count && k < i + 2; ++k)
                    ini.writeInteger(section, prefix + QString::number(k), k);
                update.commit();
            }
        } else if (std::strcmp(mode, "hold") == 0) {
            ini::IniFile ini(path);
            ini::IniUpdate update(ini);
            ini.writeInteger(section, prefix + QStringLiteral("1"), 1);
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        } else {
            return 2;
        }
    } catch (const ini::IniError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
