#pragma once
// A temporary file next to an export's target, for libraries that write files themselves
// (libxlsxwriter, libzip): made in the target's folder, so a folder that cannot be written is
// found before any work and the finished file takes the target's place by a rename, never a
// second copy.
#include <QString>

namespace report {

class SiblingTempFile {
public:
    explicit SiblingTempFile(const QString& target) : m_target(target) {}
    ~SiblingTempFile();   // removes the file unless it has replaced the target
    SiblingTempFile(const SiblingTempFile&) = delete;
    SiblingTempFile& operator=(const SiblingTempFile&) = delete;

    // Creates the empty file; false with the system's reason.
    bool create(QString* why);
    const QString& fileName() const { return m_file; }

    // Gives the file the target's permissions (for a new target, those of any file made now)
    // and renames it over the target in one step; false with the system's reason.
    bool replaceTarget(QString* why);

private:
    QString m_target, m_file;
};

} // namespace report
