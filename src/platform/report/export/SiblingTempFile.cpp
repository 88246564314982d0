#include "SiblingTempFile.h"

#include <QFileInfo>
#include <QTemporaryFile>

namespace report {

QString makeSiblingTempFile(const QString& target, QString* error)
{
    const QFileInfo info(target);
    QTemporaryFile tmp(info.absolutePath() + u'/' + info.fileName() + QStringLiteral(".XXXXXX.part"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1: %2").arg(target, tmp.errorString());
        return {};
    }
    return tmp.fileName();
}

} // namespace report
