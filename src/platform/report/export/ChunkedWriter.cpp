/*
 * Gathers appended bytes and writes them to the device once 1 MiB has built up or finish() is
 * called, keeping the first failure.
 */
#include "ChunkedWriter.h"

namespace report {

namespace {
constexpr qsizetype kChunk = 1 << 20;
}

void ChunkedWriter::write(const QByteArray& bytes)
{
    if (m_failed)
        return;
    m_buf += bytes;
    if (m_buf.size() >= kChunk)
        flush();
}

void ChunkedWriter::flush()
{
    if (m_failed || m_buf.isEmpty())
        return;
    if (m_out.write(m_buf) != m_buf.size()) {
        m_failed = true;
        m_error = m_out.errorString();
    }
    // Cleared even after a failure, since every later call returns early anyway.
    m_buf.clear();
}

bool ChunkedWriter::finish(QString* error)
{
    flush();
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

} // namespace report
