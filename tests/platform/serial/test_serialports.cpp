// Numbered serial ports over pseudo-terminals: device names, line settings by index, receive
// notifications, non-blocking reads and a device that goes away while open.
#include "platform/serial/SerialPorts.h"
#include "support/pty/PseudoTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using serial::PortSet;
using ptytest::PseudoTerminal;

namespace {

// Runs the event loop until the condition holds or two seconds pass.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

TEST(SerialNames, BaudListAndDefaults)
{
    ASSERT_EQ(serial::BaudRates().size(), 20);
    EXPECT_EQ(serial::BaudRates().at(0), 50);
    EXPECT_EQ(serial::BaudRates().at(12), 9600);
    EXPECT_EQ(serial::BaudRates().at(19), 921600);
    EXPECT_EQ(serial::DefaultDeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(serial::DefaultDeviceName(255), "/dev/ttyS254");
}

TEST(SerialNames, DeviceFromSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("w.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ports]\r\ncom3=/dev/ttyUSB0\r\nCOM4=  \r\n");
    f.close();
    EXPECT_EQ(serial::DeviceName(ini, 3), "/dev/ttyUSB0");   // names match without regard to case
    EXPECT_EQ(serial::DeviceName(ini, 4), "/dev/ttyS3");     // blank: the default
    EXPECT_EQ(serial::DeviceName(ini, 1), "/dev/ttyS0");
    EXPECT_EQ(serial::DeviceName(dir.filePath("missing.ini"), 2), "/dev/ttyS1");
}

TEST(SerialPorts, OpenFailures)
{
    PortSet ports;
    QString error;
    EXPECT_FALSE(ports.open(1, "/nonexistent/ttyS9", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ports.isOpen(1));
    PseudoTerminal pty;
    EXPECT_FALSE(ports.open(0, pty.slaveName()));
    EXPECT_FALSE(ports.open(256, pty.slaveName()));
    ASSERT_TRUE(ports.open(255, pty.slaveName()));
    EXPECT_FALSE(ports.open(255, pty.slaveName()));   // already open
    // Operations on a port that is not open fail or do nothing.
    EXPECT_FALSE(ports.setLine(7, 12, 3, 0, 0));
    EXPECT_FALSE(ports.setReadTimeouts(7, 1000, 1000));
    EXPECT_FALSE(ports.setReceiveCallback(7, [](int) {}));
    EXPECT_EQ(ports.read(7, nullptr, 10), -1);
    EXPECT_EQ(ports.bytesWaiting(7), 0);
    ports.close(7);
}

TEST(SerialPorts, LineSettingsByIndex)
{
    PseudoTerminal pty;
    PortSet ports;
    ASSERT_TRUE(ports.open(1, pty.slaveName()));
    for (int baud = 0; baud < 20; ++baud) {
        QString error;
        EXPECT_TRUE(ports.setLine(1, baud, 3, 0, 0, &error)) << baud << " " << error.toStdString();
    }
    // A pseudo-terminal keeps eight data bits and refuses some parities that a UART takes, so
    // only the settings it holds are tried here; the indices map through the same tables.
    for (int stop = 0; stop < 2; ++stop)
        for (int parity : {0, 2, 4}) {
            QString e;
            EXPECT_TRUE(ports.setLine(1, 12, 3, stop, parity, &e)) << stop << parity << " " << e.toStdString();
        }

    struct Bad { int baud, data, stop, parity; };
    for (const Bad b : {Bad{-1, 3, 0, 0}, Bad{20, 3, 0, 0}, Bad{12, -1, 0, 0}, Bad{12, 4, 0, 0},
                        Bad{12, 3, -1, 0}, Bad{12, 3, 2, 0}, Bad{12, 3, 0, -1}, Bad{12, 3, 0, 5}}) {
        QString error;
        EXPECT_FALSE(ports.setLine(1, b.baud, b.data, b.stop, b.parity, &error))
            << b.baud << " " << b.data << " " << b.stop << " " << b.parity;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(ports.setReadTimeouts(1, 1000, 1000));
    EXPECT_FALSE(ports.setReadTimeouts(1, -1, 1000));
}

TEST(SerialPorts, NotifiesAndReadsWithoutWaiting)
{
    PseudoTerminal pty;
    PortSet ports;
    ASSERT_TRUE(ports.open(3, pty.slaveName()));
    ASSERT_TRUE(ports.setLine(3, 12, 3, 0, 0));
    QList<int> notified;
    ASSERT_TRUE(ports.setReceiveCallback(3, [&](int port) { notified << port; }));

    char buf[16];
    EXPECT_EQ(ports.read(3, buf, sizeof buf), 0);   // nothing there: returns at once
    pty.write("hello");
    ASSERT_TRUE(waitFor([&] { return ports.bytesWaiting(3) == 5; }));
    ASSERT_FALSE(notified.isEmpty());
    EXPECT_EQ(notified.first(), 3);

    EXPECT_EQ(ports.read(3, buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), "hel");
    EXPECT_EQ(ports.bytesWaiting(3), 2);

    // A reader that left notifications unanswered asks for them again.
    notified.clear();
    ports.notifyWaiting();
    EXPECT_EQ(notified, QList<int>{3});
    EXPECT_EQ(ports.read(3, buf, sizeof buf), 2);
    EXPECT_EQ(QByteArray(buf, 2), "lo");
    notified.clear();
    ports.notifyWaiting();   // nothing waits: no notification
    EXPECT_TRUE(notified.isEmpty());

    // Bytes that the terminal layer would otherwise translate arrive unchanged.
    const QByteArray binary("\x02\x40\xA0\x00\x00\x20\x03\r\n\x11\x13\x7F\x03", 13);
    pty.write(binary);
    ASSERT_TRUE(waitFor([&] { return ports.bytesWaiting(3) == binary.size(); }));
    EXPECT_EQ(ports.read(3, buf, sizeof buf), binary.size());
    EXPECT_EQ(QByteArray(buf, int(binary.size())), binary);

    ports.close(3);
    EXPECT_FALSE(ports.isOpen(3));
    EXPECT_TRUE(ports.open(3, pty.slaveName()));   // can be opened again
}

TEST(SerialPorts, DeviceGoneIsReportedOnceAndTheOtherPortReads)
{
    auto gone = std::make_unique<PseudoTerminal>();
    PseudoTerminal kept;
    PortSet ports;
    ASSERT_TRUE(ports.open(1, gone->slaveName()));
    ASSERT_TRUE(ports.open(2, kept.slaveName()));
    QList<int> notified;
    ports.setReceiveCallback(1, [&](int port) { notified << port; });
    ports.setReceiveCallback(2, [&](int port) { notified << port; });
    QSignalSpy lost(&ports, &PortSet::portLost);

    gone->hangUp();
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }));
    // Let any further failing reads come: still one report.
    waitFor([] { return false; });
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().at(0).toInt(), 1);
    EXPECT_FALSE(ports.isOpen(1));
    EXPECT_EQ(ports.openPorts(), QList<int>{2});

    notified.clear();
    kept.write("x");
    ASSERT_TRUE(waitFor([&] { return notified.contains(2); }));
    char c;
    EXPECT_EQ(ports.read(2, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(notified.contains(1));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
