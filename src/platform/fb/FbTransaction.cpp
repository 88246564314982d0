/*
 * Maps transaction option names to Firebird parameter-block tags and drives one ITransaction
 * handle through start, commit and rollback. Names are checked when they are set, but the
 * parameter block is rebuilt from them on every start(). The object registers with its connection
 * when constructed, and unregisters when destroyed after rolling back quietly. A null m_tra means
 * not active: commit and rollback clear it only after the server call succeeds, and the quiet
 * paths give it up on failure.
 */
#include "FbTransaction.h"
#include "FbConnection.h"
#include "FbInternal.h"

using namespace Firebird;

namespace fb {

using detail::Status;

namespace {

struct TpbItem {
    const char* name;
    unsigned char tag;
};

const TpbItem kItems[] = {
    {"write", isc_tpb_write},
    {"read", isc_tpb_read},
    {"nowait", isc_tpb_nowait},
    {"wait", isc_tpb_wait},
    {"read_committed", isc_tpb_read_committed},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"concurrency", isc_tpb_concurrency},
    {"consistency", isc_tpb_consistency},
};

QString bareName(const QString& param)
{
    // Trims and lower-cases the name, then drops the eight-character "isc_tpb_" prefix, so "
    // ISC_TPB_Write " becomes "write".
    QString n = param.trimmed().toLower();
    if (n.startsWith(QLatin1String("isc_tpb_")))
        n = n.mid(8);
    return n;
}

// Returns the tag for a plain name, 0 for "lock_timeout=N" (timeout set), throws otherwise.
unsigned char parseItem(const QString& param, int* lockTimeout)
{
    const QString n = bareName(param);
    for (const TpbItem& item : kItems) {
        if (n == QLatin1String(item.name))
            return item.tag;
    }
    if (n.startsWith(QLatin1String("lock_timeout"))) {
        const int eq = n.indexOf(QLatin1Char('='));
        bool ok = false;
        // An '=' at position 0 or no '=' at all leaves ok false, so a bare "lock_timeout" throws;
        // "lock_timeout = 15" gives eq 13 and v 15.
        const int v = eq > 0 ? n.mid(eq + 1).trimmed().toInt(&ok) : 0;
        // The text left of '=' must be exactly "lock_timeout", so "lock_timeoutx=5" is refused, as
        // is a negative count.
        if (ok && v >= 0 && n.left(eq).trimmed() == QLatin1String("lock_timeout")) {
            *lockTimeout = v;
            return 0;
        }
    }
    throw FbError(QStringLiteral("Неизвестный параметр транзакции: %1").arg(param));
}

} // namespace

FbTransaction::FbTransaction(FbConnection& db, const QStringList& params) : m_db(db)
{
    // Validation comes before registration, so a constructor that throws on a bad name never
    // leaves a registration behind.
    setParams(params);
    m_db.registerTransaction(this);
}

FbTransaction::~FbTransaction()
{
    rollbackQuietly();
    m_db.unregisterTransaction(this);
}

QStringList FbTransaction::defaultParams()
{
    return {QStringLiteral("write"), QStringLiteral("nowait"), QStringLiteral("read_committed"),
            QStringLiteral("rec_version")};
}

void FbTransaction::setParams(const QStringList& params)
{
    // The timeout is discarded here: the loop only validates, and m_params changes only when every
    // name parses, so a bad list keeps the previous one.
    int timeout = -1;
    for (const QString& p : params)
        parseItem(p, &timeout);
    m_params = params;
}

QStringList FbTransaction::params() const
{
    return m_params;
}

void FbTransaction::start()
{
    if (m_tra)
        return;
    if (!m_db.isOpen())
        throw FbError(QStringLiteral("Нет соединения с базой данных"));
    // Copied before the try block so that the catch handler can convert the error with it.
    const QString charset = m_db.params().charset;
    IXpbBuilder* tpb = nullptr;
    try {
        Status st;
        tpb = detail::util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        int timeout = -1;
        // The first pass finds a lock timeout anywhere in the list, so the second can drop
        // "nowait" even when it comes first: {"nowait","lock_timeout=5"} yields wait plus
        // lock_timeout 5.
        for (const QString& p : m_params)
            parseItem(p, &timeout);
        bool waitInserted = false;
        for (const QString& p : m_params) {
            const unsigned char tag = parseItem(p, &timeout);
            if (tag == isc_tpb_nowait && timeout >= 0)
                continue; // a lock time-out means waiting
            if (tag == isc_tpb_wait)
                waitInserted = true;
            // A tag of 0 is the lock_timeout entry, which is written after the loop rather than
            // here.
            if (tag)
                tpb->insertTag(&st, tag);
        }
        if (timeout >= 0) {
            if (!waitInserted)
                tpb->insertTag(&st, isc_tpb_wait);
            // With several lock_timeout entries, the last one parsed supplies the value.
            tpb->insertInt(&st, isc_tpb_lock_timeout, timeout);
        }
        m_tra = m_db.attachment()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
        tpb->dispose();
    } catch (const FbException& e) {
        if (tpb)
            tpb->dispose();
        throw detail::toFbError(e, charset);
    } catch (...) {
        if (tpb)
            tpb->dispose();
        throw;
    }
}

void FbTransaction::commit()
{
    if (!m_tra)
        return;
    try {
        Status st;
        m_tra->commit(&st);
        // Cleared only after the commit succeeds; if it throws, the handle stays and active()
        // still reports true.
        m_tra = nullptr;
    } catch (const FbException& e) {
        // Still active: the caller rolls back.
        throw detail::toFbError(e, m_db.params().charset);
    }
}

void FbTransaction::rollback()
{
    if (!m_tra)
        return;
    try {
        Status st;
        m_tra->rollback(&st);
        m_tra = nullptr;
    } catch (const FbException& e) {
        // A transaction whose rollback fails is lost with its attachment: let go of it.
        detail::releaseQuietly(m_tra);
        throw detail::toFbError(e, m_db.params().charset);
    }
}

void FbTransaction::rollbackQuietly() noexcept
{
    if (!m_tra)
        return;
    try {
        Status st;
        m_tra->rollback(&st);
        m_tra = nullptr;
    } catch (...) {
        // Every failure is swallowed here to keep the noexcept promise the destructor and
        // connectionClosing rely on.
        detail::releaseQuietly(m_tra);
    }
}

bool FbTransaction::active() const
{
    return m_tra != nullptr;
}

FbConnection& FbTransaction::connection() const
{
    return m_db;
}

ITransaction* FbTransaction::handle() const
{
    return m_tra;
}

void FbTransaction::connectionClosing() noexcept
{
    rollbackQuietly();
}

} // namespace fb
