// meter-sim: acts as a "Блик" meter on a serial line (a device, or a pseudo-terminal whose
// slave side is reached through a symbolic link), sending readings at a steady pace.
#include "CommandLine.h"
#include "Commands.h"

#include "instrument/DecimalText.h"
#include "platform/codec/Cp1251.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextStream>

#include <cerrno>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

enum class Form { Text, Cyrillic, Binary };

struct Options {
    QString device;
    QString ptyLink;
    std::vector<Form> forms{Form::Text};   // taken in turn, one per reading
    std::vector<float> values;
    double every = 5.0;
    long long count = 0;
    int chunk = 0; // 0: each reading in one write
    bool noise = false;
    bool dropUnread = false; // a pseudo-terminal nobody reads keeps only the newest reading
    bool onEnter = false;    // the first reading at once, each further one on a line of input
};

const char* const kUsage =
    "Использование: verizoriviz-admin meter-sim (--device ПУТЬ | --pty ССЫЛКА)\n"
    "         [--form text|cyrillic|binary[,...]] [--value V]... [--every СЕКУНДЫ]\n"
    "         [--count N] [--chunk N] [--noise] [--drop-unread] [--on-enter]\n"
    "Работает как белизномер \"Блик\" на последовательной линии: шлёт показания через равные\n"
    "промежутки и печатает по строке на каждое.\n"
    "  --device ПУТЬ     писать в это устройство (порт, файл)\n"
    "  --pty ССЫЛКА      создать псевдотерминал и ссылку на его сторону для рабочего места;\n"
    "                    прежняя ссылка заменяется, только если ведёт в /dev/pts/\n"
    "  --form F[,F...]   вид показаний по очереди: text (\"= 54.3 y.e.\"), cyrillic (\"у.е.\"),\n"
    "                    binary (кадр из 7 байт); по умолчанию text\n"
    "  --value V[,V...]  значения по очереди (десятичная точка); по умолчанию 54.3\n"
    "  --every СЕКУНДЫ   промежуток, 0..86400; по умолчанию 5\n"
    "  --count N         сколько показаний послать (0 — без конца)\n"
    "  --chunk N         писать показание частями по N байт\n"
    "  --noise           перед показанием — случайный шум\n"
    "  --drop-unread     псевдотерминал, который никто не читает, хранит только новое показание\n"
    "  --on-enter        первое показание сразу, каждое следующее - по нажатию Enter (строке\n"
    "                    на стандартном вводе) вместо --every; конец ввода - больше ни одного\n"
    "Останавливается по Ctrl+C или SIGTERM и убирает ссылку.\n"
    "Код выхода: 0 — успех, 1 — линия не открыта, 2 — неверные параметры.\n";

int usageError(const QString& message)
{
    return cli::badArguments(QStringLiteral("meter-sim"), message, QString::fromUtf8(kUsage));
}

int failure(const QString& message)
{
    return cli::failed(QStringLiteral("meter-sim"), message);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray shortestText(float value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, int(r.ptr - buf));
}

QByteArray frameFor(float value, bool* sendable)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray frame(1, char(0x02));
    int sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int b = int((bits >> shift) & 0xFF);
        sum += b;
        frame.append(char(b));
    }
    // A sum that is a multiple of 256 would need the checksum 256, which no byte holds.
    *sendable = sum % 256 != 0;
    frame.append(char(256 - sum % 256));
    frame.append(char(0x03));
    return frame;
}

QByteArray readingBytes(Form form, float value)
{
    switch (form) {
    case Form::Text:
        return "= " + shortestText(value) + " y.e.\r\n";
    case Form::Cyrillic:
        return "= " + shortestText(value) + "\x20\xF3\x2E\xE5\x2E\r\n";
    case Form::Binary: {
        bool sendable;
        return frameFor(value, &sendable);
    }
    }
    return {};
}

// Bytes that can never form, alone or with the reading after them, "= ", a unit marker or a
// valid frame: no '=', no blank, no ETX; at most one STX, at the very start, followed by at
// least six more noise bytes, so the frame it opens fails inside the noise. Zero bytes only
// before a frame: in the text form they would cut off the chunk's text.
QByteArray makeNoise(std::mt19937& rng, Form form)
{
    std::uniform_int_distribution<int> lengthDist(8, 12);
    std::uniform_int_distribution<int> byteDist(0, 255);
    const int length = lengthDist(rng);
    QByteArray noise;
    noise.reserve(length);
    if (byteDist(rng) % 2)
        noise.append(char(0x02));
    while (noise.size() < length) {
        const int b = byteDist(rng);
        if (b == 0x02 || b == 0x03 || b == ' ' || b == '=' || (b == 0 && form != Form::Binary))
            continue;
        noise.append(char(b));
    }
    return noise;
}

QByteArray describe(Form form, const QByteArray& reading)
{
    if (form == Form::Binary) {
        return reading.toHex(' ').toUpper();
    }
    QString text = cp1251::decode(reading);
    text.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"));
    return '"' + text.toUtf8() + '"';
}

// Sleeps until the moment; false when a stop signal came first. The stop signals are blocked
// except inside ppoll, so none can slip in between the check and the sleep.
bool sleepUntil(Clock::time_point until, const sigset_t& waitMask)
{
    for (;;) {
        if (stopRequested)
            return false;
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        ppoll(nullptr, 0, &ts, &waitMask);
    }
}

// Waits for a line on standard input (an Enter in the terminal). Lines typed ahead each count
// once. False when a stop signal came first; at the end of input it waits for that signal.
class EnterKey {
public:
    bool wait(const sigset_t& waitMask)
    {
        for (;;) {
            if (stopRequested)
                return false;
            if (m_lines > 0) {
                --m_lines;
                return true;
            }
            pollfd p{STDIN_FILENO, POLLIN, 0};
            const int ready = ppoll(m_eof ? nullptr : &p, m_eof ? 0 : 1, nullptr, &waitMask);
            if (ready <= 0 || m_eof)
                continue;
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_eof = true;   // no more readings; the line stays until stopped
                continue;
            }
            m_lines += int(std::count(buf, buf + n, '\n'));
        }
    }

private:
    int m_lines = 0;
    bool m_eof = false;
};

// Writes everything within the time limit. A line that takes no bytes (nobody reading,
// buffer full) or reports an error fails this reading only.
bool writeAll(int fd, const char* data, size_t size, Clock::time_point deadline,
              const sigset_t& waitMask, QString* error, size_t* written)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            *written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || stopRequested) {
            *error = QStringLiteral("линия не принимает данных (никто не читает?)");
            return false;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd p{fd, POLLOUT, 0};
        ppoll(&p, 1, &ts, &waitMask);
    }
    return true;
}

void makeRaw(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

bool parseValues(const QString& arg, std::vector<float>* values, QString* error)
{
    for (const QString& piece : arg.split(QLatin1Char(','))) {
        const QByteArray text = piece.trimmed().toLatin1();
        const std::optional<float> v = text.isEmpty() ? std::nullopt : decimal::parseSingle(text);
        if (!v) {
            *error = QStringLiteral("неверное значение \"%1\" (нужно десятичное число с точкой)").arg(piece);
            return false;
        }
        values->push_back(*v);
    }
    return true;
}

// Returns 0 when the options are good, else the exit code after a message; -1 after --help.
int parseOptions(const QStringList& args, Options* o)
{
    const QList<cli::Option> known = {
        {QStringLiteral("--device"), true}, {QStringLiteral("--pty"), true},   {QStringLiteral("--form"), true},
        {QStringLiteral("--value"), true},  {QStringLiteral("--every"), true}, {QStringLiteral("--count"), true},
        {QStringLiteral("--chunk"), true},  {QStringLiteral("--noise")},       {QStringLiteral("--drop-unread")},
        {QStringLiteral("--on-enter")},
    };
    cli::Parsed a;
    QString reason;
    if (!cli::parse(args, known, a, reason))
        return usageError(reason);
    if (a.help) {
        cli::help(QString::fromUtf8(kUsage));
        return -1;
    }
    if (!a.operands.isEmpty())
        return usageError(QStringLiteral("лишний параметр %1").arg(a.operands.first()));
    o->device = a.value(QStringLiteral("--device"));
    o->ptyLink = a.value(QStringLiteral("--pty"));
    if (a.has(QStringLiteral("--form"))) {
        o->forms.clear();
        for (const QString& f : a.options.value(QStringLiteral("--form")).constLast().split(QLatin1Char(','))) {
            if (f == QLatin1String("text"))
                o->forms.push_back(Form::Text);
            else if (f == QLatin1String("cyrillic"))
                o->forms.push_back(Form::Cyrillic);
            else if (f == QLatin1String("binary"))
                o->forms.push_back(Form::Binary);
            else
                return usageError(QStringLiteral("неизвестный вид показаний \"%1\"").arg(f));
        }
    }
    for (const QString& v : a.options.value(QStringLiteral("--value"))) {
        QString error;
        if (!parseValues(v, &o->values, &error))
            return usageError(error);
    }
    if (a.has(QStringLiteral("--every"))) {
        bool ok = false;
        o->every = a.value(QStringLiteral("--every")).toDouble(&ok);
        if (!ok || !std::isfinite(o->every) || o->every < 0 || o->every > 86400)
            return usageError(QStringLiteral("после --every нужно число секунд от 0 до 86400"));
    }
    if (a.has(QStringLiteral("--count"))) {
        bool ok = false;
        o->count = a.value(QStringLiteral("--count")).toLongLong(&ok);
        if (!ok || o->count < 0)
            return usageError(QStringLiteral("после --count нужно целое число, 0 или больше"));
    }
    if (a.has(QStringLiteral("--chunk"))) {
        bool ok = false;
        o->chunk = a.value(QStringLiteral("--chunk")).toInt(&ok);
        if (!ok || o->chunk <= 0)
            return usageError(QStringLiteral("после --chunk нужно целое число байт больше 0"));
    }
    o->noise = a.has(QStringLiteral("--noise"));
    o->dropUnread = a.has(QStringLiteral("--drop-unread"));
    o->onEnter = a.has(QStringLiteral("--on-enter"));
    if (o->onEnter && a.has(QStringLiteral("--every")))
        return usageError(QStringLiteral("--on-enter и --every исключают друг друга"));
    if (o->device.isEmpty() == o->ptyLink.isEmpty())
        return usageError(QStringLiteral("нужно одно из двух: --device или --pty"));
    if (o->values.empty())
        o->values.push_back(54.3f);
    if (std::find(o->forms.begin(), o->forms.end(), Form::Binary) != o->forms.end()) {
        for (float v : o->values) {
            bool sendable;
            frameFor(v, &sendable);
            if (!sendable)
                return usageError(QStringLiteral("значение %1 нельзя послать кадром: сумма его четырёх "
                                                 "байт кратна 256, а такую контрольную сумму байт "
                                                 "не выразит")
                                      .arg(QString::fromLatin1(shortestText(v))));
        }
    }
    return 0;
}

// The line the simulator writes to, and what it must undo at exit.
struct Line {
    int fd = -1;         // written to
    int slaveFd = -1;    // pseudo-terminal: our own hold on the slave side
    QByteArray linkPath; // pseudo-terminal: the link we made
    QByteArray slaveName;

    ~Line()
    {
        if (!linkPath.isEmpty()) {
            // Remove the link only while it is still ours.
            char target[4096];
            const ssize_t n = ::readlink(linkPath.constData(), target, sizeof target - 1);
            if (n >= 0 && QByteArray(target, int(n)) == slaveName)
                ::unlink(linkPath.constData());
        }
        if (slaveFd >= 0)
            ::close(slaveFd);
        if (fd >= 0)
            ::close(fd);
    }

    // Bytes written but not yet taken by the other side, or 0 when that cannot be known.
    int pending() const
    {
        int n = 0;
        if (slaveFd >= 0)
            return ::ioctl(slaveFd, FIONREAD, &n) == 0 ? n : 0;
        if (isatty(fd))
            return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : 0;
        return 0;
    }
};

// 0 when the line is open; otherwise the exit code, the reason printed.
int openDevice(const QString& path, Line* line)
{
    const QByteArray p = QFile::encodeName(path);
    line->fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->fd < 0)
        return failure(QStringLiteral("не удалось открыть %1: %2").arg(path, systemError()));
    if (isatty(line->fd))
        makeRaw(line->fd);
    return 0;
}

// Where a symbolic link points, or nothing when path is no link.
std::optional<QByteArray> linkTarget(const QByteArray& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    if (n < 0 || size_t(n) >= sizeof target)
        return std::nullopt;
    return QByteArray(target, int(n));
}

// A name directly inside /dev/pts, where ptsname() puts a pseudo-terminal's slave side.
bool isPtyName(const QByteArray& name)
{
    static const QByteArray prefix("/dev/pts/");
    if (!name.startsWith(prefix))
        return false;
    const QByteArray rest = name.mid(prefix.size());
    return !rest.isEmpty() && rest != "." && rest != ".." && !rest.contains('/');
}

// 0 when the line is open; otherwise the exit code, the reason printed. A link left at LINK by
// an earlier run (pointing at a pseudo-terminal, which may be gone) is replaced; anything else
// there is someone else's and stays.
int openPty(const QString& link, Line* line)
{
    const QByteArray linkPath = QFile::encodeName(link);
    struct stat st;
    if (::lstat(linkPath.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return usageError(QStringLiteral("%1 уже есть и это не символическая ссылка; не заменяю").arg(link));
        const std::optional<QByteArray> target = linkTarget(linkPath);
        if (!target || !isPtyName(*target))
            return usageError(QStringLiteral("%1 — ссылка не на псевдотерминал (%2); не заменяю")
                                  .arg(link, target ? QString::fromLocal8Bit(*target) : systemError()));
        ::unlink(linkPath.constData());
    }
    line->fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->fd < 0 || ::grantpt(line->fd) != 0 || ::unlockpt(line->fd) != 0) {
        return failure(QStringLiteral("не удалось создать псевдотерминал: %1").arg(systemError()));
    }
    const char* name = ::ptsname(line->fd);
    if (!name) {
        return failure(QStringLiteral("не удалось узнать имя псевдотерминала: %1").arg(systemError()));
    }
    line->slaveName = name;
    // Holding the slave open keeps its raw settings between readers and keeps the master from
    // failing with EIO while nobody listens; what is sent meanwhile waits in the line.
    line->slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->slaveFd < 0) {
        return failure(QStringLiteral("не удалось открыть %1: %2").arg(QString::fromLocal8Bit(name), systemError()));
    }
    makeRaw(line->slaveFd);
    ::fcntl(line->fd, F_SETFL, ::fcntl(line->fd, F_GETFL) | O_NONBLOCK);
    if (::symlink(name, linkPath.constData()) != 0) {
        return failure(QStringLiteral("не удалось создать ссылку %1: %2").arg(link, systemError()));
    }
    line->linkPath = linkPath;
    return 0;
}

} // namespace

int cmdMeterSim(const QStringList& args)
{
    Options o;
    if (const int rc = parseOptions(args, &o))
        return rc < 0 ? int(cli::Ok) : rc;

    // Stop signals are taken only while sleeping (see sleepUntil).
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    Line line;
    if (const int rc = o.ptyLink.isEmpty() ? openDevice(o.device, &line) : openPty(o.ptyLink, &line))
        return rc;
    if (!line.linkPath.isEmpty())
        cli::err() << QStringLiteral("meter-sim: %1 -> %2\n").arg(QString::fromLocal8Bit(line.linkPath),
                                                                  QString::fromLocal8Bit(line.slaveName))
                   << Qt::flush;

    std::mt19937 rng{std::random_device{}()};
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.every));
    const auto chunkPause = std::chrono::milliseconds(20);
    auto next = Clock::now();
    long long sent = 0;
    EnterKey enter;
    for (size_t index = 0; !stopRequested && (o.count == 0 || sent < o.count); ++index, next += period) {
        if (o.onEnter && index > 0) {
            if (!enter.wait(waitMask))
                break;
        } else if (!sleepUntil(next, waitMask)) {
            break;
        }
        // Like a real line whose port nobody has open: what was not taken is gone, so a
        // workstation that connects late gets the newest reading, not a backlog.
        QByteArray dropped;
        if (o.dropUnread && line.slaveFd >= 0) {
            if (const int unread = line.pending(); unread > 0) {
                ::tcflush(line.slaveFd, TCIFLUSH);
                dropped = " (сброшено непрочитанных байт: " + QByteArray::number(unread) + ")";
            }
        }
        const Form form = o.forms[index % o.forms.size()];
        const QByteArray reading = readingBytes(form, o.values[index % o.values.size()]);
        const QByteArray noise = o.noise ? makeNoise(rng, form) : QByteArray();
        const QByteArray all = noise + reading;
        const int step = o.chunk > 0 ? o.chunk : int(all.size());
        QString error;
        bool ok = true;
        size_t written = 0;
        for (qsizetype at = 0; ok && at < all.size(); at += step) {
            if (at > 0 && !sleepUntil(Clock::now() + chunkPause, waitMask)) {
                ok = false;
                error = QStringLiteral("остановлено");
                break;
            }
            ok = writeAll(line.fd, all.constData() + at, size_t(qMin<qsizetype>(step, all.size() - at)),
                          Clock::now() + std::chrono::seconds(1), waitMask, &error, &written);
        }
        if (!ok && written > 0 && written < size_t(all.size())) {
            // A piece of a reading left on the line would be glued to the next one. A device
            // takes the rest as it drains; a pseudo-terminal nobody reads is emptied instead.
            if (line.slaveFd >= 0) {
                ::tcflush(line.slaveFd, TCIFLUSH);
                error += QStringLiteral("; непрочитанное на линии сброшено");
            } else {
                QString rest;
                size_t more = 0;
                if (writeAll(line.fd, all.constData() + written, size_t(all.size()) - written,
                             Clock::now() + std::chrono::hours(24), waitMask, &rest, &more)) {
                    ok = true;
                }
            }
        }
        QByteArray report = (ok ? "отправлено " : "не отправлено ") + describe(form, reading);
        if (!noise.isEmpty())
            report += " после " + QByteArray::number(noise.size()) + " байт шума";
        if (!ok)
            report += ": " + error.toLocal8Bit();
        report += dropped;
        std::printf("%s\n", report.constData());
        std::fflush(stdout);
        if (ok)
            ++sent;
        if (next < Clock::now() - period)
            next = Clock::now(); // a blocked line must not cause a burst of readings later
    }

    // Give a reader a moment to take the last readings before the line goes away.
    const auto lingerEnd = Clock::now() + std::chrono::seconds(3);
    while (!stopRequested && Clock::now() < lingerEnd) {
        if (!sleepUntil(Clock::now() + chunkPause, waitMask) || line.pending() == 0)
            break;
    }
    return 0;
}
