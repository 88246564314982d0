#pragma once
// The text exporters (CSV, plain text, HTML) build their output row by row; this gathers it and
// writes it to the device in large pieces, keeping the first failure, so each exporter only
// appends and asks ok() now and then.
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace report {

class ChunkedWriter {
public:
    explicit ChunkedWriter(QIODevice& out) : m_out(out) {}

    void write(const QByteArray& bytes);
    void write(const QString& text) { write(text.toUtf8()); }
    bool ok() const { return !m_failed; }
    // Writes what is left; false with the device's reason when any write failed.
    bool finish(QString* error);

private:
    void flush();

    QIODevice& m_out;
    QByteArray m_buf;
    bool m_failed = false;
    QString m_error;
};

} // namespace report
