#include "Exporter.h"

#include "SiblingTempFile.h"

#include <QSaveFile>

namespace report {

namespace {

// QFileDevice leaves "Unknown error" when nothing told it otherwise; say at least that much
// less vaguely.
QString reasonOf(const QFileDevice& f)
{
    return f.error() == QFileDevice::NoError ? QStringLiteral("ошибка записи") : f.errorString();
}

} // namespace

QString Exporter::fileFilter() const
{
    return QStringLiteral("%1 (*.%2)").arg(description(), fileSuffix());
}

QString Exporter::writeError(const QString& fileName, const QString& why)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, why);
}

bool Exporter::exportTo(const PreparedReport& report, const QString& fileName, QString* error)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = writeError(fileName, reasonOf(f));
        return false;
    }
    QString why;
    if (!writeTo(report, f, &why)) {
        if (f.error() != QFileDevice::NoError)   // the device's own words over the writer's
            why = f.errorString();
        f.cancelWriting();
        if (error)
            *error = writeError(fileName, why);
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = writeError(fileName, reasonOf(f));
        return false;
    }
    return true;
}

bool FileExporter::exportTo(const PreparedReport& report, const QString& fileName, QString* error)
{
    SiblingTempFile tmp(fileName);
    QString why;
    if (!tmp.create(&why) || !writeFile(report, tmp.fileName(), &why) || !tmp.replaceTarget(&why)) {
        if (error)
            *error = writeError(fileName, why);
        return false;
    }
    return true;
}

bool FileExporter::writeTo(const PreparedReport&, QIODevice&, QString* error)
{
    if (error)
        *error = QStringLiteral("этот формат пишется только в файл");
    return false;
}

} // namespace report
