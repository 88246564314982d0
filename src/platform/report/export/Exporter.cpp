#include "Exporter.h"

#include <QFile>
#include <QSaveFile>

namespace report {

QString Exporter::fileFilter() const
{
    return QStringLiteral("%1 (*.%2)").arg(description(), fileSuffix());
}

bool Exporter::exportTo(const PreparedReport& report, const QString& fileName, QString* error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, f.errorString());
        return false;
    }
    QString why;
    if (!writeTo(report, f, &why)) {
        f.cancelWriting();
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, why);
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool Exporter::replaceFile(const QString& tempFile, const QString& fileName, QString* error)
{
    QFile in(tempFile);
    bool ok = in.open(QIODevice::ReadOnly);
    QString why = in.errorString();
    if (ok) {
        QSaveFile out(fileName);
        ok = out.open(QIODevice::WriteOnly);
        while (ok && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        ok = ok && out.commit();
        if (!ok)
            why = out.errorString();
        in.close();
    }
    QFile::remove(tempFile);
    if (!ok && error)
        *error = QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, why);
    return ok;
}

} // namespace report
