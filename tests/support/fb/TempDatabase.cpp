/*
 * Creates a database in a fresh temporary folder, named either by its plain file path for the
 * embedded engine or prefixed with a server host. The database is dropped when the object is
 * destroyed. All connections use the same fixed parameters. Static helpers report the server from
 * the environment, explain why server tests must be skipped, and find a free loopback port.
 * runScript applies statements one committed transaction at a time.
 */
#include "TempDatabase.h"

#include "platform/fb/FbError.h"
#include "platform/fb/FbStatement.h"
#include "platform/fb/FbTransaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>

namespace fbtest {

QString TempDatabase::serverHost()
{
    return qEnvironmentVariable("VZ_TEST_SERVER").trimmed();
}

QString TempDatabase::serverSkipReason()
{
    if (serverHost().isEmpty())
        return QStringLiteral("VZ_TEST_SERVER is not set: no Firebird server on loopback to test against");
    return {};
}

// The address is zeroed, so binding asks the system for any free port; getsockname reads which one
// it chose.
int TempDatabase::unusedLoopbackPort()
{
    // Bound and closed without listening: the system does not hand the port out again at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("cannot make a socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot take a loopback port");
    }
    ::close(fd);
    // Port converted from network byte order.
    return ntohs(addr.sin_port);
}

fb::ConnectParams TempDatabase::connectParams()
{
    fb::ConnectParams p;
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("plumbtree");
    p.charset = QStringLiteral("WIN1251");
    return p;
}

TempDatabase::TempDatabase(Access access)
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vz-fb-XXXXXX")))
{
    // The folder already exists by now; as a fully constructed member it is removed when the
    // exception leaves, and no drop is attempted since the destructor does not run.
    if (access == Access::Server && serverHost().isEmpty())
        throw std::runtime_error("VZ_TEST_SERVER is not set");
    create(access == Access::Server ? serverHost() : QString());
}

TempDatabase::TempDatabase(const QString& host, const QString& parentFolder)
    : m_dir(std::make_unique<QTemporaryDir>(parentFolder + QStringLiteral("/vz-fb-XXXXXX")))
{
    create(host);
}

void TempDatabase::create(const QString& host)
{
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The server runs as its own user and creates the file itself.
    QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777));
    m_path = m_dir->filePath(QStringLiteral("test.fdb"));
    m_name = host.isEmpty() ? m_path : host + QLatin1Char(':') + m_path;
    fb::FbConnection::createDatabase(m_name, connectParams());
}

TempDatabase::~TempDatabase()
{
    try {
        // A failed drop is printed to stderr, not thrown, since a destructor must not throw.
        fb::FbConnection::dropDatabase(m_name, connectParams());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "TempDatabase: cannot drop %s: %s\n", qPrintable(m_name), e.what());
    }
}

QString TempDatabase::name() const
{
    return m_name;
}

QString TempDatabase::path() const
{
    return m_path;
}

QString TempDatabase::folder() const
{
    return m_dir->path();
}

void TempDatabase::runScript(const QStringList& statements) const
{
    // Opens a separate connection that closes when the call returns; one transaction object is
    // restarted for each statement.
    fb::FbConnection db;
    db.setDatabaseName(m_name);
    db.setParams(connectParams());
    db.open();
    fb::FbTransaction tr(db);
    fb::FbStatement st(db, tr);
    for (const QString& sql : statements) {
        try {
            tr.start();
            st.setSql(sql);
            st.execute();
            tr.commit();
        } catch (const fb::FbError& e) {
            // The failing statement is rolled back and its SQL appended to the message. Earlier
            // statements stay committed and later ones are not run.
            tr.rollbackQuietly();
            throw fb::FbError(e.message() + QStringLiteral("\nin: ") + sql, e);
        }
    }
}

} // namespace fbtest
