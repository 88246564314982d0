// verizoriviz-admin decode and meter-sim, run as the technician runs them.
#include "instrument/Beliznomer.h"
#include "common/InputLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The VZ_ADMIN environment variable, when set and non-empty, overrides the built-in VZ_ADMIN_EXE
// path, so the tests can run against another build of the tool.
QString adminPath()
{
    const QString fromEnv = qEnvironmentVariable("VZ_ADMIN");
    return fromEnv.isEmpty() ? QStringLiteral(VZ_ADMIN_EXE) : fromEnv;
}

// An exitCode of -1 covers three cases: the process never started, it was killed after the
// timeout, or it ended by a signal. out and err stay empty in the first two.
struct AdminRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tool runs once from workDir, with input on its stdin, and the result is collected. The start
// wait is 5 s and the finish wait is 20 s.
AdminRun runAdmin(const QStringList& args, const QString& workDir = QString(), const QByteArray& input = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(adminPath(), args);
    AdminRun r;
    if (!p.waitForStarted(5000))
        return r;
    // Closing the write channel right after writing gives the tool end-of-file on stdin. Without
    // it, a tool reading stdin would wait until the 20 s timeout.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        // A tool that hangs is killed and then reaped before returning, so no running process
        // outlives the test.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Noise, a frame of 5.0, a Latin text reading and a Cyrillic one.
const QByteArray stream = QByteArray("\x41\x02\x40\xA0\x00\x00\x20\x03", 8)
    + "xx= 54.3 y.e.\r\n= 7 \xF3.\xE5.\r\n";

struct DecodeCase {
    const char* name;
    // The capture file's path is appended last, after whatever options the case supplies.
    QStringList args; // FILE is appended
    QByteArray out;
};

// gtest prints a failing parameter through this operator, so a failure shows the case name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c)
{
    return os << c.name;
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, PrintsEachCompletedReading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("capture.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stream);
    f.close();

    // The working directory is set to the temporary folder, so a log written to the current
    // directory would show up there and be caught below.
    const AdminRun r = runAdmin(GetParam().args + QStringList{file}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, GetParam().out);
    // The parser's log went to a folder of its own, not the working folder nor the program's.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("input.log"))));
    // The folder of the executable itself is checked as well.
    EXPECT_FALSE(QFile::exists(QFileInfo(adminPath()).absolutePath() + QStringLiteral("/input.log")));
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, DecodeTest,
    ::testing::Values(
        // By default in chunks of 256 bytes, as the workstation reads a port: a reading that
        // follows another in the same chunk is printed too.
        DecodeCase{"Default", {QStringLiteral("decode")}, "5\n54.3\n7\n"},
        DecodeCase{"ByteByByte", {QStringLiteral("decode"), QStringLiteral("--chunk"), QStringLiteral("1")},
                   "5\n54.3\n7\n"},
        DecodeCase{"ChunksOfTwo", {QStringLiteral("decode"), QStringLiteral("--chunk"), QStringLiteral("2")},
                   "5\n54.3\n7\n"},
        DecodeCase{"ChunksOfEight", {QStringLiteral("decode"), QStringLiteral("--chunk"), QStringLiteral("8")},
                   "5\n54.3\n7\n"},
        DecodeCase{"OptionsEnded", {QStringLiteral("decode"), QStringLiteral("--")}, "5\n54.3\n7\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is really named "--chunk". After "--" the tool must treat that name as a path and not
// as an option. The relative name resolves because the working directory is the temporary folder.
TEST(Decode, FileNamedLikeAnOptionAfterDoubleDash)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("--chunk")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stream);
    f.close();
    const AdminRun r = runAdmin({QStringLiteral("decode"), QStringLiteral("--"), QStringLiteral("--chunk")},
                                dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("5\n54.3\n7\n"));
}

TEST(AdminTools, HelpInRussianAndExitCodes)
{
    // Each subcommand must print its Russian usage text to stdout with exit 0 and nothing on
    // stderr. An unknown option must give exit 2 with a message naming it.
    for (const char* command : {"decode", "meter-sim"}) {
        const AdminRun help = runAdmin({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(QString::fromUtf8(help.out).startsWith("Использование: verizoriviz-admin ")) << command;
        EXPECT_TRUE(help.err.isEmpty()) << command;
        const AdminRun bad = runAdmin({QString::fromLatin1(command), QStringLiteral("--bogus")});
        EXPECT_EQ(bad.exitCode, 2) << command;
        EXPECT_TRUE(QString::fromUtf8(bad.err).contains("неизвестный параметр --bogus")) << bad.err.constData();
    }
    // A file that cannot be opened is a runtime failure and gives exit 1, not the usage code 2.
    const AdminRun missing = runAdmin({QStringLiteral("decode"), QStringLiteral("/nonexistent/x.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(missing.err).contains("не удалось открыть /nonexistent/x.bin")) << missing.err.constData();
}

// With no file operand the capture comes from stdin, here in chunks of 3 bytes, and still yields
// the same three readings.
TEST(Decode, ReadsStandardInput)
{
    const AdminRun r = runAdmin({QStringLiteral("decode"), QStringLiteral("--chunk"), QStringLiteral("3")},
                           QString(), stream);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("5\n54.3\n7\n"));
}

TEST(Decode, BadArgumentsAndMissingFile)
{
    // These are rejected as usage errors: --chunk with no value, a chunk of zero, a non-numeric
    // chunk, an unknown option, and two file operands.
    const QList<QStringList> bad = {
        {QStringLiteral("--chunk")},
        {QStringLiteral("--chunk"), QStringLiteral("0")},
        {QStringLiteral("--chunk"), QStringLiteral("x"), QStringLiteral("f")},
        {QStringLiteral("--bogus")},
        {QStringLiteral("a"), QStringLiteral("b")},
    };
    for (const QStringList& args : bad) {
        const AdminRun r = runAdmin(QStringList{QStringLiteral("decode")} + args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    const AdminRun missing = runAdmin({QStringLiteral("decode"), QStringLiteral("/nonexistent/capture.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("/nonexistent/capture.bin")) << missing.err.constData();
}

// ---- meter-sim on a pseudo-terminal --------------------------------------------------------

struct SimCase {
    const char* name;
    // Extra options for the case, appended after the fixed command line.
    QStringList args;
};

std::ostream& operator<<(std::ostream& os, const SimCase& c)
{
    return os << c.name;
}

class MeterSimTest : public ::testing::TestWithParam<SimCase> {};

TEST_P(MeterSimTest, TwoReadingsArriveThroughTheLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("meter"));
    // A link left by an earlier run is replaced.
    ASSERT_EQ(::symlink("/dev/pts/nonexistent", QFile::encodeName(link).constData()), 0);

    QProcess sim;
    // Both readings are sent 0.1 s apart, and then the simulator stops after the count of two.
    sim.start(adminPath(), QStringList{QStringLiteral("meter-sim"), QStringLiteral("--pty"), link,
                                       QStringLiteral("--value"), QStringLiteral("54.3,5"),
                                       QStringLiteral("--every"), QStringLiteral("0.1"),
                                       QStringLiteral("--count"), QStringLiteral("2")}
                           + GetParam().args);
    ASSERT_TRUE(sim.waitForStarted(5000));

    using Clock = std::chrono::steady_clock;
    // One 10-second deadline covers waiting for the link and reading both values.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while (fd < 0 && Clock::now() < deadline) {
        // The link is opened only once its target has changed from the stale one. Opening the old
        // target would fail, and the loop would keep retrying every 10 ms. O_NOCTTY keeps the
        // terminal from becoming the test's controlling terminal.
        if (QFileInfo(link).symLinkTarget() != QLatin1String("/dev/pts/nonexistent"))
            fd = ::open(QFile::encodeName(link).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            ::usleep(10000);
    }
    ASSERT_GE(fd, 0) << "the link never led to a terminal";
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode turns off line buffering and carriage-return/newline translation, so the parser
    // receives the bytes exactly as written.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);

    QTemporaryDir logDir;
    InputLogFile log(logDir.filePath(QStringLiteral("input.log")));
    TBelBlik meter;
    std::vector<float> readings;
    while (readings.size() < 2 && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A poll that times out after 100 ms, or fails, just rechecks the deadline.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A zero or negative read means end of file or an error, and ends the wait.
        if (n <= 0)
            break;
        // Hand the bytes over in small pieces, as a busy port would.
        for (ssize_t at = 0; at < n; at += 5)
            if (meter.ParseInput(buf + at, int(qMin<ssize_t>(5, n - at)), log))
                readings.push_back(meter.FLastResult);
    }
    ::close(fd);

    // The values must arrive in the order given to --value, and be exactly equal as floats.
    EXPECT_EQ(readings, (std::vector<float>{54.3f, 5.0f}));
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
    // The simulator prints one "sent" line per reading it sends.
    const QList<QByteArray> lines = sim.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.startsWith("отправлено ")) << line.constData();
    // When it finishes, the simulator removes the link it made.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link outlived the simulator";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MeterSimTest,
    ::testing::Values(SimCase{"Text", {}},
                      SimCase{"Cyrillic", {QStringLiteral("--form"), QStringLiteral("cyrillic"),
                                           QStringLiteral("--noise")}},
                      SimCase{"BinaryNoisyChunked", {QStringLiteral("--form"), QStringLiteral("binary"),
                                                     QStringLiteral("--noise"), QStringLiteral("--chunk"),
                                                     QStringLiteral("3")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeterSim, OnEnterSendsTheFirstReadingAtOnceAndThenOnePerLine)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    // With --on-enter, the first reading goes out at once. Each newline on the simulator's stdin
    // sends the next one, and the count of four ends the run.
    sim.start(adminPath(), {QStringLiteral("meter-sim"), QStringLiteral("--pty"), link, QStringLiteral("--on-enter"),
                            QStringLiteral("--value"), QStringLiteral("50,51,52,53"), QStringLiteral("--count"),
                            QStringLiteral("4")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    using Clock = std::chrono::steady_clock;
    int fd = -1;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); fd < 0 && Clock::now() < deadline;) {
        // No stale link exists here, so the link's mere existence shows that the simulator has
        // made it.
        if (QFileInfo(link).isSymLink())
            fd = ::open(QFile::encodeName(link).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            ::usleep(10000);
    }
    ASSERT_GE(fd, 0) << "the link never led to a terminal";
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);

    QTemporaryDir logDir;
    InputLogFile log(logDir.filePath(QStringLiteral("input.log")));
    TBelBlik meter;
    // The readings that arrive within the time.
    const auto readFor = [&](std::chrono::milliseconds time, size_t enough) {
        std::vector<float> got;
        for (const auto deadline = Clock::now() + time; got.size() < enough && Clock::now() < deadline;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0 && meter.ParseInput(buf, int(n), log))
                got.push_back(meter.FLastResult);
        }
        return got;
    };
    EXPECT_EQ(readFor(std::chrono::seconds(5), 1), std::vector<float>{50.0f});
    // Nothing more until asked.
    EXPECT_EQ(readFor(std::chrono::milliseconds(700), 1), std::vector<float>{});
    sim.write("\n");
    ASSERT_TRUE(sim.waitForBytesWritten(5000));
    EXPECT_EQ(readFor(std::chrono::seconds(5), 1), std::vector<float>{51.0f});
    sim.write("\n\n");   // typed ahead: two more, and the count of four is reached
    ASSERT_TRUE(sim.waitForBytesWritten(5000));
    ASSERT_TRUE(sim.waitForFinished(10000));
    ::close(fd);
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
    // Four "sent" lines confirm that all four readings went out, including the two typed ahead.
    EXPECT_EQ(sim.readAllStandardOutput().count("отправлено "), 4);
}

TEST(MeterSim, StopsOnTerminateAndRemovesTheLink)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    // No count is given, so the simulator sends every 0.05 s until it is stopped.
    sim.start(adminPath(), {QStringLiteral("meter-sim"), QStringLiteral("--pty"), link,
                            QStringLiteral("--every"), QStringLiteral("0.05")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000)); // the first reading has been sent
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The simulator gets SIGTERM. It must handle the signal by exiting normally with code 0 and
    // removing its link, not die from it.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(MeterSim, RefusesBadArgumentsAndForeignFiles)
{
    // These must be refused with usage code 2: no arguments, --device together with --pty, an
    // unknown form, a non-numeric value, a negative interval, a zero chunk, and --on-enter
    // together with --every.
    const QList<QStringList> bad = {
        {},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--pty"), QStringLiteral("x")},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--form"), QStringLiteral("morse")},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--value"), QStringLiteral("5x")},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--every"), QStringLiteral("-1")},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--chunk"), QStringLiteral("0")},
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--on-enter"), QStringLiteral("--every"),
         QStringLiteral("5")},
        // 0.0 has four zero bytes: no checksum byte can make that frame valid.
        {QStringLiteral("--device"), QStringLiteral("/dev/null"), QStringLiteral("--form"), QStringLiteral("binary"),
         QStringLiteral("--value"), QStringLiteral("0")},
    };
    for (const QStringList& args : bad) {
        const AdminRun r = runAdmin(QStringList{QStringLiteral("meter-sim")} + args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    // A regular file at the --pty path must be refused and left exactly as it was.
    const AdminRun r = runAdmin({QStringLiteral("meter-sim"), QStringLiteral("--pty"), file, QStringLiteral("--count"),
                            QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 2);
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep me"));

    // A link at LINK is replaced only when it points at a pseudo-terminal, as one left by an
    // earlier run does (its terminal may be gone); any other link is someone else's.
    const struct {
        const char* target;
        int code;
    } links[] = {
        {"notes.txt", 2},
        {"/etc/hostname", 2},
        {"/dev/pts/", 2},
        {"/dev/pts/..", 2},
        {"/dev/pts/../../etc/hostname", 2},
        {"/dev/ptmx", 2},
        {"/dev/pts/987654", 0},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.target);
        const QString link = dir.filePath(QStringLiteral("meter"));
        // Any link from the previous case is removed first, so that QFile::link can create the new
        // one.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(QString::fromUtf8(c.target), link));
        const AdminRun run = runAdmin({QStringLiteral("meter-sim"), QStringLiteral("--pty"), link,
                                       QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--every"),
                                       QStringLiteral("0")});
        // For a rejected link, the link must still point where it did, and the message on stderr
        // must name its path.
        EXPECT_EQ(run.exitCode, c.code) << run.err.toStdString();
        if (c.code != 0) {
            std::error_code ec;
            // Only a link to a numbered pseudo-terminal, such as /dev/pts/987654, is taken over.
            // The run then sends one reading with no delay and exits 0.
            EXPECT_EQ(std::filesystem::read_symlink(link.toStdString(), ec).string(), c.target);
            EXPECT_TRUE(run.err.contains(link.toUtf8())) << run.err.toStdString();
        } else {
            EXPECT_FALSE(QFileInfo(link).isSymLink());   // ours at the end, and removed
        }
    }

    // A device path that does not exist is a runtime failure and gives exit 1.
    const AdminRun missing = runAdmin({QStringLiteral("meter-sim"), QStringLiteral("--device"),
                                  dir.filePath(QStringLiteral("no-such-port")), QStringLiteral("--count"),
                                  QStringLiteral("1")});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(MeterSim, WritesReadingsToADevice)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("line"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The two --value options join into the list 1.5, -2, 300. A count of four goes past the
    // list's end, so the fourth reading is 1.5 again. The noisy binary frames are then read back
    // with decode.
    const AdminRun sim = runAdmin({QStringLiteral("meter-sim"), QStringLiteral("--device"), file,
                              QStringLiteral("--form"), QStringLiteral("binary"), QStringLiteral("--value"),
                              QStringLiteral("1.5"), QStringLiteral("--value"), QStringLiteral("-2,3e2"),
                              QStringLiteral("--every"), QStringLiteral("0"), QStringLiteral("--count"),
                              QStringLiteral("4"), QStringLiteral("--noise")});
    ASSERT_EQ(sim.exitCode, 0) << sim.err.constData();
    const AdminRun decoded = runAdmin({QStringLiteral("decode"), QStringLiteral("--chunk"), QStringLiteral("7"), file});
    // 3e2 is printed as 300, and whole numbers are printed with no decimal part.
    EXPECT_EQ(decoded.out, QByteArray("1.5\n-2\n300\n1.5\n"));
}

} // namespace

namespace {

// A pseudo-terminal nobody reads fills up; a reading that no longer fits whole must not leave a
// piece of itself on the line, or the next reading would be glued to it.
TEST(MeterSim, ATimedOutWriteLeavesNoPieceOfAReading)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess sim;
    // The value repeats with no delay and a huge count, so the terminal's buffer fills while
    // nobody reads.
    sim.start(adminPath(), {QStringLiteral("meter-sim"), QStringLiteral("--pty"), link,
                            QStringLiteral("--value"), QStringLiteral("12345.678"), QStringLiteral("--every"),
                            QStringLiteral("0"), QStringLiteral("--count"), QStringLiteral("100000")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QByteArray out;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The simulator's report containing "сброшено" shows that at least one write has already timed
    // out on the full line.
    while (!out.contains("сброшено") && Clock::now() < deadline) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("сброшено")) << "the line never filled";
    // Read what the line holds now: whole readings only.
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    QByteArray data;
    // Reading stops after five empty reads in a row, about 100 ms of silence, or after 200000
    // bytes. Readings written while the buffer drains are still whole ones.
    for (int idle = 0; idle < 5;) {
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, int(n));
            idle = 0;
        } else {
            ++idle;
            ::usleep(20000);
        }
        if (data.size() > 200000)
            break;
    }
    ::close(fd);
    sim.terminate();
    sim.waitForFinished(5000);
    const QByteArray reading("= 12345.678 y.e.\r\n");
    ASSERT_FALSE(data.isEmpty());
    // Each text reading here is 18 bytes. The captured data must be an exact number of them, and
    // each must match byte for byte.
    EXPECT_EQ(data.size() % reading.size(), 0);
    EXPECT_EQ(data, reading.repeated(data.size() / reading.size()));
}

TEST(MeterSim, FormsTakenInTurn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("line"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The forms alternate per reading, starting again from the first: 80.5 as text, 79.25 as a
    // binary frame, 81 as text.
    const AdminRun sim = runAdmin({QStringLiteral("meter-sim"), QStringLiteral("--device"), file,
                                   QStringLiteral("--form"), QStringLiteral("text,binary"), QStringLiteral("--value"),
                                   QStringLiteral("80.5,79.25,81"), QStringLiteral("--every"), QStringLiteral("0"),
                                   QStringLiteral("--count"), QStringLiteral("3")});
    ASSERT_EQ(sim.exitCode, 0) << sim.err.constData();
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    QByteArray expected = "= 80.5 y.e.\r\n";
    const float v = 79.25f;
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    expected += QByteArray("\x02\x42\x9E\x80\x00", 5);
    // The checksum byte is 256 minus the byte sum modulo 256: 0x42 + 0x9E + 0x80 = 352, 352 mod
    // 256 = 96, and 256 − 96 = 160.
    expected += char(256 - (0x42 + 0x9E + 0x80) % 256);
    expected += char(0x03);
    // 81 is written without a decimal part.
    expected += "= 81 y.e.\r\n";
    EXPECT_EQ(check.readAll(), expected);
}

} // namespace
