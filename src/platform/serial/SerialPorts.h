#pragma once
// Serial ports numbered 1..255, over QSerialPort. A port is opened on a device name, set up from
// item indices of the usual line-settings lists, and reports received data through a callback
// that is given the port number. Reads never block: they take what has arrived. A device that
// goes away while open (a USB adapter pulled out, the other end of a pseudo-terminal closed) is
// closed and reported once through portLost. The layer knows nothing about what is on the line.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSerialPort;

namespace serial {

constexpr int FirstPort = 1;
constexpr int LastPort = 255;

// The baud rates, data bits, stop bits and parities by list index.
const QList<qint32>& BaudRates();       // 20 rates, 50 .. 921600; index 12 is 9600
const QList<int>& DataBitsList();       // 5, 6, 7, 8
const QList<int>& StopBitsList();       // 1, 2
int ParityCount();                      // none, even, odd, mark, space

// The device a port number stands for when the settings name none: /dev/ttyS<N-1> on Linux,
// COM<N> on Windows.
QString DefaultDeviceName(int port);
// The device of a port: key "COM<N>" of section "Ports" of the settings file, else the default.
QString DeviceName(const QString& iniPath, int port);

class PortSet : public QObject {
    Q_OBJECT
public:
    using ReceiveCallback = std::function<void(int port)>;

    explicit PortSet(QObject* parent = nullptr);
    ~PortSet() override;   // closes every port

    // Each returns false (and the system's reason in *error when given) on failure.
    bool open(int port, const QString& device, QString* error = nullptr);
    bool setLine(int port, int baudIndex, int dataIndex, int stopIndex, int parityIndex,
                 QString* error = nullptr);
    // Time-outs of a waiting read, in ms. The reads of this layer never wait; the values are
    // checked and kept so that a port is set up the same way wherever it runs.
    bool setReadTimeouts(int port, int totalMs, int intervalMs);
    // The callback runs whenever data has arrived on the port (and on notifyWaiting).
    bool setReceiveCallback(int port, ReceiveCallback callback);

    bool isOpen(int port) const;
    qint64 bytesWaiting(int port) const;          // 0 for a port that is not open
    int read(int port, char* buffer, int max);    // at most max bytes; never waits; -1: not open
    void close(int port);                         // a port that is not open: nothing
    void closeAll();
    QList<int> openPorts() const;

    // Runs the receive callback once for every open port that still holds unread data, for a
    // reader that had to leave notifications unanswered for a while.
    void notifyWaiting();

signals:
    // The device went away; the port is closed by the time this arrives (queued).
    void portLost(int port, const QString& reason);

private:
    struct Port;
    Port* find(int port) const;
    void onError(int port);

    std::map<int, std::unique_ptr<Port>> m_ports;
};

} // namespace serial
