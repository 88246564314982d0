#include "common/InputLog.h"

#include <QFile>

#include <stdexcept>

void InputLogFile::write(const QByteArray& entry)
{
    QFile file(m_path);
    const QByteArray line = entry + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)
        || file.write(line) != line.size() || !file.flush()) {
        throw std::runtime_error(
            QStringLiteral("Не удалось записать журнал ввода %1").arg(m_path).toUtf8().toStdString());
    }
    // An error while closing is of no consequence to the reading in progress.
    file.close();
}
