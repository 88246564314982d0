#pragma once
// The receive notification of the serial port service: posted to the main window with the
// port number, as the window message WM_METERDATA.
#include <QEvent>

constexpr QEvent::Type WM_METERDATA = QEvent::Type(1025);   // WM_USER + 1

class TMeterDataEvent : public QEvent {
public:
    explicit TMeterDataEvent(int port) : QEvent(WM_METERDATA), WParam(port) {}
    const qintptr WParam;      // the port number
    const qintptr LParam = 0;
};
