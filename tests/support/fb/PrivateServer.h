#pragma once
// A loopback Firebird server of one test's own (scripts/fbserver in a temporary folder), which
// the test may stop and start again by its process id without disturbing the run's shared
// server. It comes back on the same port, so database names keep working. Its databases live in
// its own folder (TempDatabase(server.host(), server.folder())).
#include <QString>
#include <memory>

class QTemporaryDir;

namespace fbtest {

class PrivateServer {
public:
    PrivateServer();                 // starts it; throws std::runtime_error when it cannot
    ~PrivateServer();                // stops it and removes its folder
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QString host() const;            // "127.0.0.1/PORT", as a database name begins
    QString folder() const;          // the only folder whose database files it opens
    qint64 pid() const;              // the running server's process id; 0 while stopped
    void stop();                     // ends the server process by its id and waits for it
    void start();                    // starts it again on the same port
    bool running() const { return m_pid != 0; }

private:
    QString run(const QString& command);
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_port = 0;
    qint64 m_pid = 0;
};

} // namespace fbtest
