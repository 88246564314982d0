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

// What an exporter writes into: gathers small writes and passes them to the file in large
// pieces, each until the whole piece is written or the system refuses with its reason. A
// buffered QFileDevice takes a short write (a file-size limit, a full disk) as done and its
// owner may then commit a cut file; the file under this one is unbuffered, so a short write
// is seen and the next attempt gives the system's reason.
class ExportDevice : public QIODevice {
public:
    explicit ExportDevice(QSaveFile& file) : m_file(file) { open(QIODevice::WriteOnly); }

    bool drain()
    {
        if (!m_failed)
            writeThrough(m_buf.constData(), m_buf.size());
        m_buf.clear();
        return !m_failed;
    }
    QString reason() const { return m_reason; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_failed)
            return -1;
        if (m_buf.size() + len > kPiece && !drain())
            return -1;
        if (len >= kPiece)
            return writeThrough(data, len) ? len : -1;
        m_buf.append(data, len);
        return len;
    }

private:
    static constexpr qint64 kPiece = 1 << 18;

    bool writeThrough(const char* data, qint64 len)
    {
        while (len > 0) {
            const qint64 n = m_file.write(data, len);
            if (n <= 0) {
                m_failed = true;
                m_reason = reasonOf(m_file);
                setErrorString(m_reason);
                return false;
            }
            data += n;
            len -= n;
        }
        return true;
    }

    QSaveFile& m_file;
    QByteArray m_buf;
    bool m_failed = false;
    QString m_reason;
};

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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = writeError(fileName, reasonOf(f));
        return false;
    }
    ExportDevice out(f);
    QString why;
    const bool written = writeTo(report, out, &why);
    if (!out.drain() || !written) {
        if (!out.reason().isEmpty())   // the system's words over the writer's
            why = out.reason();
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
