/*
 * Holds one Firebird attachment, together with the lists of the transactions, statements and
 * datasets that register with it. open() builds a parameter block and attaches through the
 * dispatcher. close() first closes the registered datasets, then tells the statements and
 * transactions, and only then detaches. The static create and drop calls work on their own
 * short-lived attachments. Client-library exceptions leave this file as FbError, decoded in the
 * connection charset.
 */
#include "FbConnection.h"
#include "FbDataset.h"
#include "FbInternal.h"
#include "FbStatement.h"
#include "FbTransaction.h"
#include "FbValues.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

using namespace Firebird;

namespace fb {

using detail::Status;

// The three lists only point at objects that add and remove themselves; the connection never
// deletes them.
struct FbConnection::Impl {
    QString name;
    ConnectParams params;
    IAttachment* att = nullptr;
    QList<FbTransaction*> transactions;
    QList<FbStatement*> statements;
    QList<FbDataset*> datasets;
    detail::PrepareProbe* probe = nullptr;
};

namespace {

// A local path on this machine, as opposed to "host:path", "\\host\path" or "host@path".
bool isLocalPath(const QString& name)
{
    // The literal is two backslashes, which starts a UNC name.
    if (name.startsWith(QLatin1String("\\\\")))
        return false;
    // Finds the first '/' or '\', whichever comes first, or the length when there is none. For
    // "srv:/db.fdb" this is 4, so the head is "srv:" with a colon at 3, which is remote. For
    // "C:\x.fdb" it is 2, so the head is "C:", a drive letter, which is local. For "db.fdb" there
    // is no colon, so it is local.
    const int slash = [&] {
        int s = name.indexOf(QLatin1Char('/'));
        const int b = name.indexOf(QLatin1Char('\\'));
        if (s < 0 || (b >= 0 && b < s))
            s = b;
        return s < 0 ? int(name.size()) : s;
    }();
    const QString head = name.left(slash);
    if (head.contains(QLatin1Char('@')))
        return false;
    const int colon = head.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    // "C:\..." is a drive letter, not a host.
    return colon == 1 && head.at(0).isLetter() && slash == 2;
}

QByteArray fileNameBytes(const QString& name)
{
    // Local paths get QFile's file-name encoding, and any other name is passed as UTF-8.
    return isLocalPath(name) ? QFile::encodeName(name) : name.toUtf8();
}

void checkName(const QString& name)
{
    // A name that is only whitespace counts as empty.
    if (name.trimmed().isEmpty())
        throw FbError(QStringLiteral("Не указано имя базы данных"));
}

// Builds the attachment parameter block; the builder is disposed on every path.
struct Dpb {
    // User, password and role are encoded in the connection charset. The charset name itself is
    // passed as Latin-1.
    IXpbBuilder* b = nullptr;
    Dpb(const ConnectParams& p, bool create, const QString& dbCharset, int pageSize)
    {
        Status st;
        b = detail::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        // A destructor does not run when its constructor throws, so a failure here disposes of the
        // builder itself before rethrowing.
        try {
            b->insertString(&st, isc_dpb_user_name, detail::encodeText(p.user, p.charset).constData());
            b->insertString(&st, isc_dpb_password, detail::encodeText(p.password, p.charset).constData());
            b->insertString(&st, isc_dpb_lc_ctype, p.charset.toLatin1().constData());
            b->insertString(&st, isc_dpb_sql_role_name, detail::encodeText(p.role, p.charset).constData());
            b->insertInt(&st, isc_dpb_sql_dialect, p.dialect);
            // A timeout of zero or less adds no entry, so the client library's own default
            // applies.
            if (p.connectTimeoutSec > 0)
                b->insertInt(&st, isc_dpb_connect_timeout, p.connectTimeoutSec);
            // Page size and the default charset are sent only when a database is created.
            if (create) {
                b->insertInt(&st, isc_dpb_page_size, pageSize);
                b->insertString(&st, isc_dpb_set_db_charset, dbCharset.toLatin1().constData());
            }
        } catch (...) {
            b->dispose();
            throw;
        }
    }
    ~Dpb() { b->dispose(); }
    unsigned length() { Status st; return b->getBufferLength(&st); }
    const unsigned char* buffer() { Status st; return b->getBuffer(&st); }
};

IAttachment* attach(const QString& name, const ConnectParams& params)
{
    checkName(name);
    // The provider is released on both the success path and the failure path. The Dpb is disposed
    // when the try block ends.
    try {
        Dpb dpb(params, false, QString(), 0);
        Status st;
        IProvider* prov = detail::master()->getDispatcher();
        IAttachment* att = nullptr;
        try {
            att = prov->attachDatabase(&st, fileNameBytes(name).constData(), dpb.length(), dpb.buffer());
        } catch (...) {
            prov->release();
            throw;
        }
        prov->release();
        return att;
    } catch (const FbException& e) {
        throw detail::toFbError(e, params.charset);
    }
}

} // namespace

FbConnection::FbConnection() : d(std::make_unique<Impl>()) {}

FbConnection::~FbConnection()
{
    close();
}

void FbConnection::setDatabaseName(const QString& name)
{
    d->name = name;
}

QString FbConnection::databaseName() const
{
    return d->name;
}

void FbConnection::setParams(const ConnectParams& params)
{
    d->params = params;
}

const ConnectParams& FbConnection::params() const
{
    return d->params;
}

void FbConnection::open()
{
    // Changing the name or the params does not touch an open attachment: close() has to come
    // first.
    if (d->att)
        return;
    d->att = attach(d->name, d->params);
}

void FbConnection::close()
{
    if (!d->att)
        return;
    // Rows read from this attachment must not outlive it: after a reconnect to another
    // database, an open dataset would go on showing the old one's rows. Their signals let
    // views follow. Copies: a handler of those signals may create or destroy datasets.
    const auto datasets = d->datasets;
    for (FbDataset* ds : datasets) {
        // A handler of an earlier dataset's signals may have destroyed this one, which then has
        // left the live list, so it is skipped.
        if (d->datasets.contains(ds))
            ds->close();
    }
    const auto statements = d->statements;
    for (FbStatement* s : statements)
        s->connectionClosing();
    const auto transactions = d->transactions;
    for (FbTransaction* t : transactions)
        t->connectionClosing();
    // Any failure of detach is swallowed here, so close() does not throw for it, and the
    // destructor relies on that.
    try {
        Status st;
        d->att->detach(&st);
        // The handle is cleared only after a detach that succeeded.
        d->att = nullptr;
    } catch (...) {
        detail::releaseQuietly(d->att);
    }
}

bool FbConnection::isOpen() const
{
    return d->att != nullptr;
}

void FbConnection::createDatabase(const QString& name, const ConnectParams& params,
                                  const QString& defaultCharset, int pageSize)
{
    checkName(name);
    // The existence check is possible only for local paths; remote names go straight to the
    // server.
    if (isLocalPath(name) && QFileInfo::exists(name))
        throw FbError(QStringLiteral("База данных уже существует: %1").arg(name));
    try {
        Dpb dpb(params, true, defaultCharset, pageSize);
        Status st;
        IProvider* prov = detail::master()->getDispatcher();
        IAttachment* att = nullptr;
        try {
            att = prov->createDatabase(&st, fileNameBytes(name).constData(), dpb.length(), dpb.buffer());
        } catch (...) {
            prov->release();
            throw;
        }
        prov->release();
        // The new database is left detached. If detach fails, the attachment is released and the
        // error passes to the handler below.
        try {
            att->detach(&st);
        } catch (...) {
            att->release();
            throw;
        }
    } catch (const FbException& e) {
        throw detail::toFbError(e, params.charset);
    }
}

void FbConnection::dropDatabase(const QString& name, const ConnectParams& params)
{
    // attach() already throws FbError for its own failures. Only a failure of the drop releases
    // the attachment here.
    IAttachment* att = attach(name, params);
    try {
        Status st;
        att->dropDatabase(&st);
    } catch (const FbException& e) {
        att->release();
        throw detail::toFbError(e, params.charset);
    }
}

IAttachment* FbConnection::attachment() const
{
    return d->att;
}

IMaster* FbConnection::master()
{
    return detail::master();
}

void FbConnection::registerTransaction(FbTransaction* tr)
{
    // Registering twice is ignored, and unregistering removes every copy.
    if (!d->transactions.contains(tr))
        d->transactions.append(tr);
}

void FbConnection::unregisterTransaction(FbTransaction* tr)
{
    d->transactions.removeAll(tr);
}

void FbConnection::registerStatement(FbStatement* st)
{
    if (!d->statements.contains(st))
        d->statements.append(st);
}

void FbConnection::unregisterStatement(FbStatement* st)
{
    d->statements.removeAll(st);
}

void FbConnection::registerDataset(FbDataset* ds)
{
    if (!d->datasets.contains(ds))
        d->datasets.append(ds);
}

void FbConnection::unregisterDataset(FbDataset* ds)
{
    d->datasets.removeAll(ds);
}

void FbConnection::setPrepareProbe(detail::PrepareProbe* probe)
{
    d->probe = probe;
}

detail::PrepareProbe* FbConnection::prepareProbe() const
{
    return d->probe;
}

} // namespace fb
