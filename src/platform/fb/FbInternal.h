#pragma once
// Shared by the layer's own sources only: the master interface, a status object that is
// always disposed, and the conversion of client-library errors into FbError. How values travel
// is in FbValues.h.
#include "FbError.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace fb::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status wrapper that throws Firebird::FbException and disposes its status object.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &m_wrap; }
    Firebird::ThrowStatusWrapper* get() { return &m_wrap; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrap;
};

// The error's message as fb_interpret gives it, decoded from the connection charset.
FbError toFbError(const Firebird::FbException& e, const QString& charset);
FbError toFbError(Firebird::IStatus* status, const QString& charset);

// A timestamp as the server holds it (wall-clock fields, no zone) in local time, or, where local
// time skips those fields (a daylight-saving gap), in UTC with the same fields.
QDateTime wallClock(const QDate& date, const QTime& time);

// What a test puts on a connection to make preparing fail once the server has accepted a
// statement (FbConnection::setPrepareProbe).
class PrepareProbe {
public:
    virtual ~PrepareProbe() = default;
    virtual void accepted() = 0;                 // may throw
};

// Releases an interface quietly (after a failed commit/detach/free/close).
template <class T>
void releaseQuietly(T*& iface) noexcept
{
    if (iface) {
        iface->release();
        iface = nullptr;
    }
}

} // namespace fb::detail
