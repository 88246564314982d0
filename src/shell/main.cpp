// The program block: the application, the main window first, then the data module, and the
// message loop until the main window closes. A termination signal or the end of the desktop
// session closes the main window the normal way, so that its shutdown steps run.
#include "common/Messages.h"
#include "common/globals.h"
#include "shell/Form1.h"
#include "db/datamod.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

// Only writes a byte: everything else happens on the main thread when the byte is read.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &byte, 1);
}

void watchTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[1], &byte, 1);
        if (Form1)
            Form1->closeUnattended();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
#else
// Windows ends a desktop program through the session manager and the last window's close,
// which main() already follows; there are no termination signals to watch.
void watchTerminationSignals(QApplication&) {}
#endif

// A profile name that would lead out of the program folder ends the program before any file of
// it is read or made. The text goes to the error output and, where someone can see one, to a box.
bool refuseProfileName(const QStringList& arguments)
{
    const QString problem = ProfileNameProblem(arguments.size() > 1 ? arguments.at(1) : QString());
    if (problem.isEmpty())
        return false;
    std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ShowError(problem);
    return true;
}

const char* const kUsage =
    "Использование: verizoriviz [ПРОФИЛЬ]\n"
    "Рабочее место лаборатории: показания белизномеров \"Блик\", журнал смены, справочники\n"
    "и отчёты над общей базой данных Firebird.\n"
    "\n"
    "  ПРОФИЛЬ     имя набора настроек: файл настроек ПРОФИЛЬ.ini и папка отчётов\n"
    "              Reports/ПРОФИЛЬ/; без него - verizoriviz.ini и Reports/\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n"
    "\n"
    "Файл настроек, журнал ввода input.log и папка отчётов лежат рядом с программой, если там\n"
    "уже есть файл настроек или в эту папку можно писать; иначе файл настроек лежит в\n"
    "~/.config/verizoriviz/, а input.log и Reports/ - в ~/.local/share/verizoriviz/\n"
    "(папка отчётов при первом запуске получает поставляемый шаблон).\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before any window: these work without a display (and feed the manual page).
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("verizoriviz %s\n", VZ_VERSION);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/verizoriviz-48.png")));
    QApplication::setQuitOnLastWindowClosed(true);
    // Qt's own dialogs (print, page set-up, files, message box buttons) speak the operators'
    // language; without the translation files they stay in English.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    if (refuseProfileName(QApplication::arguments()))
        return 2;
    watchTerminationSignals(app);

    auto* mainWindow = new TForm1;   // its creation does not touch the data module
    dm = new Tdm;

    // The desktop session is ending: close the main window as the operator would.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        if (Form1 && Form1->isVisible())
            Form1->closeUnattended();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        if (Form1 && Form1->isVisible())
            Form1->closeUnattended();
    });

    mainWindow->show();
    const int rc = app.exec();

    delete mainWindow;   // placement, panel width, ports, meters
    delete dm;           // the connection goes last
    dm = nullptr;
    return rc;
}
