/*
 * Implements the serial layer: fixed lists of line settings that setLine turns from indices into
 * QSerialPort values, a device-name lookup in the settings file, and a PortSet that keeps one Port
 * record per open port number in a map. open creates the QSerialPort as a child of the set and
 * wires readyRead to the port's callback and resource or read errors to onError; both handlers
 * look the port up by number on each signal, so a port closed in between is simply skipped.
 * onError marks the record lost, closes the port and posts portLost through the event loop.
 */
#include "platform/serial/SerialPorts.h"

#include "platform/ini/IniFile.h"

#include <QPointer>
#include <QSerialPort>

namespace serial {

const QList<qint32>& BaudRates()
{
    // setLine takes an index into this list, so the order is part of every stored setting: index
    // 12 gives 9600, and inserting a rate would shift every index after it.
    static const QList<qint32> rates = {50,    75,    110,   134,    150,    300,    600,
                                        1200,  1800,  2400,  4800,   7200,   9600,   19200,
                                        38400, 57600, 115200, 230400, 460800, 921600};
    return rates;
}

const QList<int>& DataBitsList()
{
    static const QList<int> bits = {5, 6, 7, 8};
    return bits;
}

const QList<int>& StopBitsList()
{
    static const QList<int> bits = {1, 2};
    return bits;
}

int ParityCount()
{
    // Must equal the length of the parities table in setLine, since it is the bound checked before
    // that table is indexed.
    return 5;
}

QString DefaultDeviceName(int port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Port numbers start at 1 and ttyS devices at 0, so port 1 maps to /dev/ttyS0, while on
    // Windows port 1 stays COM1.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QString DeviceName(const QString& iniPath, int port)
{
    // The file is read anew on every call; a key that is missing, empty or only spaces falls back
    // to the default device name.
    const ini::IniFile ini(iniPath);
    const QString device = ini.readString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(port),
                                          QString()).trimmed();
    return device.isEmpty() ? DefaultDeviceName(port) : device;
}

struct PortSet::Port {
    QPointer<QSerialPort> device;
    ReceiveCallback callback;
    // Kept only; read never consults either value.
    int readTotalMs = 0;
    int readIntervalMs = 0;
    bool lost = false;   // gone; reads give nothing
};

PortSet::PortSet(QObject* parent) : QObject(parent) {}

PortSet::~PortSet()
{
    closeAll();
}

// The pointer is owned by the map and dies when close erases that port, so it must not be held
// across anything that may close the port.
PortSet::Port* PortSet::find(int port) const
{
    const auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : it->second.get();
}

bool PortSet::open(int port, const QString& device, QString* error)
{
    if (port < FirstPort || port > LastPort) {
        if (error)
            *error = QStringLiteral("номер порта вне 1..255");
        return false;
    }
    // Checks run as range, then duplicate, then the system open; only the last needs an object,
    // which is deleted on failure so nothing is left behind.
    if (find(port)) {
        if (error)
            *error = QStringLiteral("порт уже открыт");
        return false;
    }
    auto* sp = new QSerialPort(this);
    sp->setPortName(device);
    if (!sp->open(QIODevice::ReadWrite)) {
        if (error)
            *error = sp->errorString();
        delete sp;
        return false;
    }
    auto entry = std::make_unique<Port>();
    entry->device = sp;
    // Captures the number, not the record, so a signal arriving after the port was closed finds
    // nothing and calls nothing.
    connect(sp, &QSerialPort::readyRead, this, [this, port] {
        Port* p = find(port);
        if (p && !p->lost && p->callback)
            p->callback(port);
    });
    connect(sp, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        // A device that went away shows as a resource error, or (a pseudo-terminal whose other
        // end closed) as reads that keep failing; either way the port is finished.
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
            onError(port);
    });
    // Stored only after a successful open, so find never returns a port that failed to open.
    m_ports[port] = std::move(entry);
    return true;
}

bool PortSet::setLine(int port, int baudIndex, int dataIndex, int stopIndex, int parityIndex,
                      QString* error)
{
    Port* p = find(port);
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!p || p->lost)
        return fail(QStringLiteral("порт не открыт"));
    if (baudIndex < 0 || baudIndex >= BaudRates().size())
        return fail(QStringLiteral("код скорости %1 вне списка").arg(baudIndex));
    if (dataIndex < 0 || dataIndex >= DataBitsList().size())
        return fail(QStringLiteral("код битов данных %1 вне списка").arg(dataIndex));
    if (stopIndex < 0 || stopIndex >= StopBitsList().size())
        return fail(QStringLiteral("код стоповых битов %1 вне списка").arg(stopIndex));
    if (parityIndex < 0 || parityIndex >= ParityCount())
        return fail(QStringLiteral("код четности %1 вне списка").arg(parityIndex));

    // These tables follow the order of the lists and of ParityCount: parity index 3 gives mark,
    // data index 0 gives five bits.
    static const QSerialPort::DataBits dataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                     QSerialPort::Data7, QSerialPort::Data8};
    static const QSerialPort::StopBits stopBits[] = {QSerialPort::OneStop, QSerialPort::TwoStop};
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                   QSerialPort::OddParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    QSerialPort* sp = p->device;
    // The chain stops at the first setter that fails, leaving earlier settings applied and
    // errorString describing the failing one; flow control is always turned off.
    const bool ok = sp->setBaudRate(BaudRates().at(baudIndex)) && sp->setDataBits(dataBits[dataIndex])
        && sp->setStopBits(stopBits[stopIndex]) && sp->setParity(parities[parityIndex])
        && sp->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok)
        return fail(sp->errorString());
    return true;
}

bool PortSet::setReadTimeouts(int port, int totalMs, int intervalMs)
{
    Port* p = find(port);
    // Negative values are refused; zero is accepted.
    if (!p || p->lost || totalMs < 0 || intervalMs < 0)
        return false;
    p->readTotalMs = totalMs;
    p->readIntervalMs = intervalMs;
    return true;
}

bool PortSet::setReceiveCallback(int port, ReceiveCallback callback)
{
    Port* p = find(port);
    if (!p || p->lost)
        return false;
    p->callback = std::move(callback);
    return true;
}

bool PortSet::isOpen(int port) const
{
    const Port* p = find(port);
    return p && !p->lost;
}

qint64 PortSet::bytesWaiting(int port) const
{
    const Port* p = find(port);
    return p && !p->lost && p->device ? p->device->bytesAvailable() : 0;
}

int PortSet::read(int port, char* buffer, int max)
{
    Port* p = find(port);
    if (!p || p->lost || !p->device)
        return -1;
    // A non-positive max and a failing device read both give 0, so only -1 means the port is not
    // open.
    if (max <= 0)
        return 0;
    const qint64 n = p->device->read(buffer, max);
    return n < 0 ? 0 : int(n);
}

void PortSet::close(int port)
{
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return;
    // Copied before erase, since erasing destroys the record that holds the pointer.
    QPointer<QSerialPort> sp = it->second->device;
    m_ports.erase(it);
    if (sp) {
        // Disconnecting from this drops both handlers wired in open, so no late signal of this
        // device reaches the set.
        sp->disconnect(this);
        sp->close();
        // The port may be closing from inside one of its own signals.
        sp->deleteLater();
    }
}

void PortSet::closeAll()
{
    // close erases the entry, so taking begin each time ends the loop; ports close in ascending
    // number order.
    while (!m_ports.empty())
        close(m_ports.begin()->first);
}

QList<int> PortSet::openPorts() const
{
    QList<int> ports;
    for (const auto& [number, p] : m_ports) {
        if (!p->lost)
            ports << number;
    }
    return ports;
}

void PortSet::notifyWaiting()
{
    // Works on a copy of the numbers and looks each port up again, since a callback may close
    // ports while the loop runs.
    for (int port : openPorts()) {
        Port* p = find(port);
        if (p && p->callback && p->device && p->device->bytesAvailable() > 0)
            p->callback(port);
    }
}

void PortSet::onError(int port)
{
    Port* p = find(port);
    if (!p || p->lost)
        return;   // one report per loss, however many reads fail
    p->lost = true;
    // The reason is read before close, which erases the record and schedules the device for
    // deletion.
    const QString reason = p->device ? p->device->errorString() : QString();
    // Closed at once, so that a failing device cannot keep the event loop spinning; the report
    // comes from the event loop, not from inside the port's own notification.
    close(port);
    QMetaObject::invokeMethod(this, [this, port, reason] { emit portLost(port, reason); },
                              Qt::QueuedConnection);
}

} // namespace serial
