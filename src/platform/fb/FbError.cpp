#include "FbError.h"
#include "FbInternal.h"
#include "FbValues.h"

#include <ibase.h>

#include <vector>

namespace fb {

FbError::FbError(const QString& message, int sqlCode, long gdsCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode),
      m_gdsCode(gdsCode)
{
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
    long gds = 0;
    if (errors && errors[0] == isc_arg_gds)
        gds = long(errors[1]);
    std::vector<ISC_STATUS> vec;
    for (const intptr_t* p = errors; p; ) {
        // Copy the vector up to its terminator so that the legacy sqlcode lookup can read it.
        const intptr_t tag = *p;
        vec.push_back(ISC_STATUS(tag));
        if (tag == isc_arg_end)
            break;
        vec.push_back(ISC_STATUS(p[1]));
        p += 2;
    }
    const int sqlCode = vec.empty() ? 0 : int(isc_sqlcode(vec.data()));
    if (text.isEmpty())
        text = QStringLiteral("Ошибка Firebird (код %1)").arg(gds);
    return FbError(text, sqlCode, gds);
}

FbError toFbError(const Firebird::FbException& e, const QString& charset)
{
    return toFbError(e.getStatus(), charset);
}

} // namespace detail
} // namespace fb
