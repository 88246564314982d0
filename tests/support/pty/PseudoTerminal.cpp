/*
 * Opens a master pseudo-terminal, grants and unlocks its slave and keeps the slave's name. write
 * pushes bytes into the master side, and hangUp closes it, also from the destructor.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace ptytest {

PseudoTerminal::PseudoTerminal()
{
    // O_NOCTTY keeps the line from becoming the test process's controlling terminal, and O_CLOEXEC
    // keeps programs it starts from inheriting the descriptor.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    const char* name = ::ptsname(m_master);
    if (!name)
        throw std::runtime_error(std::string("no pseudo-terminal name: ") + std::strerror(errno));
    m_slave = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    // Keeps writing after partial writes and retries on EINTR; a write of zero bytes counts as a
    // failure.
    while (left > 0) {
        const ssize_t n = ::write(m_master, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("pseudo-terminal write: ") + std::strerror(errno));
        data += n;
        left -= size_t(n);
    }
}

void PseudoTerminal::hangUp()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace ptytest
