#pragma once
// A database that lives for one test fixture: a new WIN1251, dialect 3 database in a fresh
// temporary folder, reached either through the embedded engine (its name is the file path)
// or through the loopback server named by VZ_TEST_SERVER. Dropped with its folder on
// destruction.
#include "platform/fb/FbConnection.h"

#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace fbtest {

class TempDatabase {
public:
    enum class Access { Embedded, Server };

    explicit TempDatabase(Access access = Access::Embedded);
    // Through the server given as "host" or "host/port" (a test's own PrivateServer), in a new
    // folder inside `parentFolder`: a server opens database files only inside its own folder.
    TempDatabase(const QString& serverHost, const QString& parentFolder);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The server host for Access::Server, from VZ_TEST_SERVER; empty when unset.
    static QString serverHost();
    // Why a server test cannot run (empty when it can), for GTEST_SKIP.
    static QString serverSkipReason();
    // A loopback port that nothing listens on, as the system hands out free ones: for tests of
    // a refused connection (a fixed port may be taken by another run's server).
    static int unusedLoopbackPort();

    QString name() const;                  // database name as a connection takes it
    QString path() const;                  // the file on this machine
    QString folder() const;
    static fb::ConnectParams connectParams(); // SYSDBA / plumbtree / WIN1251

    // Executes each statement in its own transaction and commits it (DDL becomes usable by the
    // next statement). Throws fb::FbError naming the statement that failed.
    void runScript(const QStringList& statements) const;

private:
    void create(const QString& host);
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_name;
};

} // namespace fbtest
