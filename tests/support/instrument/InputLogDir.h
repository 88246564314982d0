#pragma once
// Points AppDir at a fresh temporary folder for one test, so the input log is written there and
// can be read back.
#include "common/globals.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

class InputLogDir {
public:
    InputLogDir() : m_saved(AppDir) { AppDir = m_dir.path() + QLatin1Char('/'); }
    ~InputLogDir() { AppDir = m_saved; }
    InputLogDir(const InputLogDir&) = delete;
    InputLogDir& operator=(const InputLogDir&) = delete;

    bool valid() const { return m_dir.isValid(); }

    // The log's entries, without their line ends.
    QList<QByteArray> entries() const
    {
        QFile file(m_dir.path() + QStringLiteral("/input.log"));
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

    void clear() { QFile::remove(m_dir.path() + QStringLiteral("/input.log")); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};
