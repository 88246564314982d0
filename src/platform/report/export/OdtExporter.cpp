/*
 * Text-kind OpenDocument export, to a path only: writing to a stream always fails with a message,
 * and exportTo writes the package to a temporary sibling file, then replaces the target with it.
 */
#include "OdtExporter.h"

#include "OdfDocument.h"
#include "SiblingTempFile.h"

#include <QFile>

namespace report {

bool OdtExporter::writeTo(const PreparedReport&, QIODevice&, QString* error)
{
    if (error)
        *error = QStringLiteral("документ OpenDocument пишется только в файл");
    return false;
}

bool OdtExporter::exportTo(const PreparedReport& report, const QString& fileName, QString* error)
{
    const QString tmp = makeSiblingTempFile(fileName, error);
    if (tmp.isEmpty())
        return false;
    QString why;
    if (!writeOdfPackage(report, OdfKind::Text, tmp, &why)) {
        // On failure the temporary file is removed, and the message names the target with the
        // package writer's reason.
        QFile::remove(tmp);
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, why);
        return false;
    }
    return replaceFile(tmp, fileName, error);
}

} // namespace report
