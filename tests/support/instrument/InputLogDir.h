#pragma once
// An input log in a fresh temporary folder for one test: the parser writes to it as to the
// workstation's own file, and the entries can be read back.
#include "common/InputLog.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

class InputLogDir : public InputLogSink {
public:
    InputLogDir() : m_file(m_dir.path() + QStringLiteral("/input.log")) {}
    InputLogDir(const InputLogDir&) = delete;
    InputLogDir& operator=(const InputLogDir&) = delete;

    bool valid() const { return m_dir.isValid(); }
    void write(const QByteArray& entry) override { m_file.write(entry); }

    // The log's entries, without their line ends.
    QList<QByteArray> entries() const
    {
        QFile file(m_file.path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        return lines;
    }

    void clear() { QFile::remove(m_file.path()); }

private:
    QTemporaryDir m_dir;
    InputLogFile m_file;
};
