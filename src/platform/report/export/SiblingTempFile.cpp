/*
 * Keeps a temporary file beside the export's target. create makes it in the target's folder, the
 * caller writes to fileName, and replaceTarget renames it over the target. The destructor deletes
 * the file while m_file is set, so a failed or skipped replace leaves no file behind.
 */
#include "SiblingTempFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#else
#include <QDir>
#include <qt_windows.h>
#endif

namespace report {

SiblingTempFile::~SiblingTempFile()
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

bool SiblingTempFile::create(QString* why)
{
    const QFileInfo info(m_target);
    // Each XXXXXX becomes a random character, e.g. report.xlsx gets report.xlsx.k3Zq9w.part in the
    // same folder.
    QTemporaryFile tmp(info.absolutePath() + u'/' + info.fileName() + QStringLiteral(".XXXXXX.part"));
    // The file outlives tmp, and the destructor removes it instead.
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        if (why)
            *why = tmp.errorString();
        return false;
    }
    m_file = tmp.fileName();
    return true;
}

bool SiblingTempFile::replaceTarget(QString* why)
{
#ifdef Q_OS_UNIX
    const QByteArray from = QFile::encodeName(m_file), to = QFile::encodeName(m_target);
    // The temporary file is private (0600); the export gets the mode the target had, or the
    // one a new file gets under the process's umask.
    struct stat st;
    mode_t mode;
    if (::stat(to.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(from.constData(), mode) != 0 || ::rename(from.constData(), to.constData()) != 0) {
        if (why)
            *why = qt_error_string(errno);
        return false;
    }
#else
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_file).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_target).utf16()),
                     MOVEFILE_REPLACE_EXISTING)) {
        if (why)
            *why = qt_error_string(int(GetLastError()));
        return false;
    }
#endif
    // Cleared so the destructor leaves the renamed file alone.
    m_file.clear();
    return true;
}

} // namespace report
