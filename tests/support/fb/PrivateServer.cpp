/*
 * Drives scripts/fbserver with a temporary folder to start, stop and restart a loopback server
 * owned by one test. Every script call refreshes m_pid from the server.pid file in that folder, so
 * the pid tracks whether the server is up. The constructor takes the port from the start command's
 * output.
 */
#include "PrivateServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace fbtest {

PrivateServer::PrivateServer()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vz-server-XXXXXX")))
{
    if (!m_dir->isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The start command prints the port; trimmed output that does not parse gives 0, which is
    // rejected.
    m_port = run(QStringLiteral("start")).trimmed().toInt();
    if (m_port <= 0)
        throw std::runtime_error("the private server gave no port");
}

PrivateServer::~PrivateServer()
{
    // Exceptions from stopping are swallowed; m_dir's destruction still removes the folder
    // afterwards.
    try {
        stop();
    } catch (const std::exception&) {
        // The folder goes anyway; a server that outlived its stop has its own log in it.
    }
}

QString PrivateServer::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

QString PrivateServer::folder() const
{
    return m_dir->path();
}

qint64 PrivateServer::pid() const
{
    return m_pid;
}

void PrivateServer::stop()
{
    // Stopping a stopped server, or starting a running one, does nothing.
    if (m_pid == 0)
        return;
    run(QStringLiteral("stop"));
    // Forced to 0 even if run found a pid file still present.
    m_pid = 0;
}

void PrivateServer::start()
{
    if (m_pid != 0)
        return;
    run(QStringLiteral("restart"));
}

QString PrivateServer::run(const QString& command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(VZ_FBSERVER_SCRIPT), {command, m_dir->path()});
    // Waits up to 120 seconds; a timeout, crash or non-zero exit throws with the script's error
    // output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("scripts/fbserver " + command + " failed: ").toStdString()
                                 + p.readAllStandardError().toStdString());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Missing pid file leaves the pid at 0, meaning stopped.
    m_pid = 0;
    QFile pidFile(m_dir->filePath(QStringLiteral("server.pid")));
    if (pidFile.open(QIODevice::ReadOnly))
        m_pid = pidFile.readAll().trimmed().toLongLong();
    return out;
}

} // namespace fbtest
