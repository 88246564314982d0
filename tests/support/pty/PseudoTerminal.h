#pragma once
// A pseudo-terminal for tests that need a serial line: the test holds the master side and
// writes what a meter would send; the slave side is the "device" the workstation opens.
#include <QByteArray>
#include <QString>

namespace ptytest {

class PseudoTerminal {
public:
    PseudoTerminal();            // throws std::runtime_error when none can be made
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    QString slaveName() const { return m_slave; }
    // Writes all bytes to the line (the master side); throws when the line takes none.
    void write(const QByteArray& bytes);
    // Closes the master side: for the reader it is as if the device was pulled out.
    void hangUp();

private:
    int m_master = -1;
    QString m_slave;
};

} // namespace ptytest
