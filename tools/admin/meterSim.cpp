// meter-sim: acts as a "Блик" meter on a serial line (a device, or a pseudo-terminal whose
// slave side is reached through a symbolic link), sending readings at a steady pace.
#include "Commands.h"

#include "instrument/DecimalText.h"
#include "platform/codec/Cp1251.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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
};

int usageError(const QString& message)
{
    std::fprintf(stderr,
                 "meter-sim: %s\n"
                 "usage: verizoriviz-admin meter-sim (--device PATH | --pty LINK)\n"
                 "         [--form text|cyrillic|binary[,...]] [--value V]... [--every SECONDS]\n"
                 "         [--count N] [--chunk N] [--noise] [--drop-unread]\n",
                 qPrintable(message));
    return 2;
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
            *error = QStringLiteral("the line takes no data (nobody reading?)");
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
            *error = QStringLiteral("bad value '%1' (a decimal number with '.' is expected)").arg(piece);
            return false;
        }
        values->push_back(*v);
    }
    return true;
}

// Returns 0 when the options are good, else the exit code after a message.
int parseOptions(const QStringList& args, Options* o)
{
    auto needValue = [&](int i) { return i + 1 < args.size(); };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == QLatin1String("--device") || a == QLatin1String("--pty")
            || a == QLatin1String("--form") || a == QLatin1String("--value")
            || a == QLatin1String("--every") || a == QLatin1String("--count")
            || a == QLatin1String("--chunk");
        if (takesValue && !needValue(i))
            return usageError(QStringLiteral("%1 needs a value").arg(a));
        if (a == QLatin1String("--device")) {
            o->device = args[++i];
        } else if (a == QLatin1String("--pty")) {
            o->ptyLink = args[++i];
        } else if (a == QLatin1String("--form")) {
            o->forms.clear();
            for (const QString& f : args[++i].split(QLatin1Char(','))) {
                if (f == QLatin1String("text"))
                    o->forms.push_back(Form::Text);
                else if (f == QLatin1String("cyrillic"))
                    o->forms.push_back(Form::Cyrillic);
                else if (f == QLatin1String("binary"))
                    o->forms.push_back(Form::Binary);
                else
                    return usageError(QStringLiteral("unknown form '%1'").arg(f));
            }
        } else if (a == QLatin1String("--value")) {
            QString error;
            if (!parseValues(args[++i], &o->values, &error))
                return usageError(error);
        } else if (a == QLatin1String("--every")) {
            bool ok = false;
            o->every = args[++i].toDouble(&ok);
            if (!ok || !std::isfinite(o->every) || o->every < 0 || o->every > 86400)
                return usageError(QStringLiteral("--every needs seconds from 0 to 86400"));
        } else if (a == QLatin1String("--count")) {
            bool ok = false;
            o->count = args[++i].toLongLong(&ok);
            if (!ok || o->count < 0)
                return usageError(QStringLiteral("--count needs a whole number, 0 or more"));
        } else if (a == QLatin1String("--chunk")) {
            bool ok = false;
            o->chunk = args[++i].toInt(&ok);
            if (!ok || o->chunk <= 0)
                return usageError(QStringLiteral("--chunk needs a whole number of bytes above 0"));
        } else if (a == QLatin1String("--noise")) {
            o->noise = true;
        } else if (a == QLatin1String("--drop-unread")) {
            o->dropUnread = true;
        } else {
            return usageError(QStringLiteral("unknown argument '%1'").arg(a));
        }
    }
    if (o->device.isEmpty() == o->ptyLink.isEmpty())
        return usageError(QStringLiteral("give exactly one of --device and --pty"));
    if (o->values.empty())
        o->values.push_back(54.3f);
    if (std::find(o->forms.begin(), o->forms.end(), Form::Binary) != o->forms.end()) {
        for (float v : o->values) {
            bool sendable;
            frameFor(v, &sendable);
            if (!sendable)
                return usageError(QStringLiteral("value %1 cannot be sent as a frame: its four bytes "
                                                 "sum to a multiple of 256, which the checksum "
                                                 "cannot express")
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

bool openDevice(const QString& path, Line* line)
{
    const QByteArray p = QFile::encodeName(path);
    line->fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->fd < 0) {
        std::fprintf(stderr, "meter-sim: cannot open %s: %s\n", p.constData(), std::strerror(errno));
        return false;
    }
    if (isatty(line->fd))
        makeRaw(line->fd);
    return true;
}

bool openPty(const QString& link, Line* line)
{
    const QByteArray linkPath = QFile::encodeName(link);
    struct stat st;
    if (::lstat(linkPath.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "meter-sim: %s exists and is not a symbolic link; not replacing it\n",
                         linkPath.constData());
            return false;
        }
        ::unlink(linkPath.constData()); // stale link of an earlier run
    }
    line->fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->fd < 0 || ::grantpt(line->fd) != 0 || ::unlockpt(line->fd) != 0) {
        std::fprintf(stderr, "meter-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(line->fd);
    if (!name) {
        std::fprintf(stderr, "meter-sim: cannot name the pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    line->slaveName = name;
    // Holding the slave open keeps its raw settings between readers and keeps the master from
    // failing with EIO while nobody listens; what is sent meanwhile waits in the line.
    line->slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->slaveFd < 0) {
        std::fprintf(stderr, "meter-sim: cannot open %s: %s\n", name, std::strerror(errno));
        return false;
    }
    makeRaw(line->slaveFd);
    ::fcntl(line->fd, F_SETFL, ::fcntl(line->fd, F_GETFL) | O_NONBLOCK);
    if (::symlink(name, linkPath.constData()) != 0) {
        std::fprintf(stderr, "meter-sim: cannot create the link %s: %s\n", linkPath.constData(),
                     std::strerror(errno));
        return false;
    }
    line->linkPath = linkPath;
    return true;
}

} // namespace

int cmdMeterSim(const QStringList& args)
{
    Options o;
    if (const int rc = parseOptions(args, &o))
        return rc;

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
    if (!(o.ptyLink.isEmpty() ? openDevice(o.device, &line) : openPty(o.ptyLink, &line)))
        return 1;
    if (!line.linkPath.isEmpty())
        std::fprintf(stderr, "meter-sim: %s -> %s\n", line.linkPath.constData(), line.slaveName.constData());

    std::mt19937 rng{std::random_device{}()};
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.every));
    const auto chunkPause = std::chrono::milliseconds(20);
    auto next = Clock::now();
    long long sent = 0;
    for (size_t index = 0; !stopRequested && (o.count == 0 || sent < o.count); ++index, next += period) {
        if (!sleepUntil(next, waitMask))
            break;
        // Like a real line whose port nobody has open: what was not taken is gone, so a
        // workstation that connects late gets the newest reading, not a backlog.
        QByteArray dropped;
        if (o.dropUnread && line.slaveFd >= 0) {
            if (const int unread = line.pending(); unread > 0) {
                ::tcflush(line.slaveFd, TCIFLUSH);
                dropped = " (" + QByteArray::number(unread) + " unread bytes dropped)";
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
                error = QStringLiteral("stopped");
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
                error += QStringLiteral("; the unread line was emptied");
            } else {
                QString rest;
                size_t more = 0;
                if (writeAll(line.fd, all.constData() + written, size_t(all.size()) - written,
                             Clock::now() + std::chrono::hours(24), waitMask, &rest, &more)) {
                    ok = true;
                }
            }
        }
        QByteArray report = (ok ? "sent " : "not sent ") + describe(form, reading);
        if (!noise.isEmpty())
            report += " after " + QByteArray::number(noise.size()) + " noise bytes";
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
