#include "FbError.h"
#include "FbInternal.h"
#include "FbValues.h"

#include <ibase.h>

#include <vector>

namespace fb {

FbError::FbError(const QString& message, int sqlCode, long gdsCode, const QList<long>& gdsCodes)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode),
      m_gdsCode(gdsCode), m_gdsCodes(gdsCodes)
{
    if (m_gdsCodes.isEmpty() && gdsCode != 0)
        m_gdsCodes.append(gdsCode);
}

FbError::FbError(const QString& message, const FbError& cause)
    : FbError(message, cause.sqlCode(), cause.gdsCode(), cause.gdsCodes())
{
}

bool FbError::isConnectionLostCode(long gdsCode)
{
    switch (gdsCode) {
    case isc_network_error:        // Unable to complete network request to host
    case isc_net_read_err:         // Error reading data from the connection
    case isc_net_write_err:        // Error writing data to the connection
    case isc_net_connect_err:      // Failed to establish a connection
    case isc_net_lookup_err:       // Failed to locate host machine
    case isc_net_server_shutdown:  // the server is shut down
    case isc_conn_lost:            // Connection lost to pipe server
    case isc_lost_db_connection:   // Connection lost to database
    case isc_connect_reject:       // connection rejected by remote interface
    case isc_att_shutdown:         // connection shutdown
    case isc_shutdown:             // database shutdown
    case isc_shutinprog:           // database shutdown in progress
    case isc_bad_db_handle:        // the attachment died with the connection
        return true;
    default:
        return false;
    }
}

bool FbError::connectionLost() const
{
    for (long code : m_gdsCodes)
        if (isConnectionLostCode(code))
            return true;
    return false;
}

namespace detail {

Firebird::IMaster* master()
{
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Status::Status() : m_status(master()->getStatus()), m_wrap(m_status) {}

Status::~Status()
{
    m_status->dispose();
}

FbError toFbError(Firebird::IStatus* status, const QString& charset)
{
    std::vector<char> buf(4096);
    const unsigned len = util()->formatStatus(buf.data(), unsigned(buf.size()), status);
    const QByteArray raw(buf.data(), int(qMin<size_t>(len, buf.size())));
    // Our data in the message (values, exception texts) comes in the connection charset; a
    // file name the client library could not open comes as the file system spells it (UTF-8).
    QString text = QString::fromUtf8(raw);
    if (text.contains(QChar::ReplacementCharacter))
        text = decodeText(raw.constData(), int(raw.size()), charset);
    text = text.trimmed();
    const intptr_t* errors = status->getErrors();
    QList<long> codes;
    std::vector<ISC_STATUS> vec;
    for (const intptr_t* p = errors; p; ) {
        // Copy the vector up to its terminator so that the legacy sqlcode lookup can read it,
        // and keep every error code: the one that says why (a lost connection) may be a later one.
        const intptr_t tag = *p;
        vec.push_back(ISC_STATUS(tag));
        if (tag == isc_arg_end)
            break;
        if (tag == isc_arg_gds)
            codes.append(long(p[1]));
        vec.push_back(ISC_STATUS(p[1]));
        if (tag == isc_arg_cstring) {            // length, then the text
            vec.push_back(ISC_STATUS(p[2]));
            p += 3;
        } else {
            p += 2;
        }
    }
    const long gds = codes.isEmpty() ? 0 : codes.first();
    const int sqlCode = vec.empty() ? 0 : int(isc_sqlcode(vec.data()));
    if (text.isEmpty())
        text = QStringLiteral("Ошибка Firebird (код %1)").arg(gds);
    return FbError(text, sqlCode, gds, codes);
}

FbError toFbError(const Firebird::FbException& e, const QString& charset)
{
    return toFbError(e.getStatus(), charset);
}

} // namespace detail
} // namespace fb
