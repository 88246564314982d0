#pragma once
// A temporary file next to an export's target, for libraries that write files themselves
// (libxlsxwriter, libzip): it is made in the target's folder so a folder that cannot be written
// is found before any work, and so Exporter::replaceFile() only has to copy within one disk.
#include <QString>

namespace report {

// Creates an empty file beside `target` and returns its name; empty with *error (for the
// operator, naming the target) when the folder does not take it. The caller removes the file
// (replaceFile does).
QString makeSiblingTempFile(const QString& target, QString* error);

} // namespace report
