#pragma once
// The input log: what a meter's parser received and how it read it, one entry at a time.
// The parser writes to the log it is given; the workstation's is input.log beside the
// executable (InputLogPath), tools and benchmarks give their own.
#include <QByteArray>
#include <QString>

#include <utility>

class InputLogSink {
public:
    virtual ~InputLogSink() = default;
    // Keeps one entry (bytes as received, Windows-1251 text included). Throws when it cannot;
    // the parser passes that on to whoever fed it.
    virtual void write(const QByteArray& entry) = 0;
};

// Appends each entry and a line end (CR LF) to a file, opened afresh for every entry so that
// the file may be read, moved or removed while the workstation runs. Throws std::runtime_error
// naming the file when it cannot be opened or written.
class InputLogFile : public InputLogSink {
public:
    explicit InputLogFile(QString path) : m_path(std::move(path)) {}
    void write(const QByteArray& entry) override;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};
