/*
 * Exporter for one OdfKind fixed at construction: the kind chooses the ods or odt suffix and
 * description, and writeFile passes the report and path to writeOdfPackage with it.
 */
#include "OdfExporter.h"

namespace report {

QString OdfExporter::format() const
{
    return m_kind == OdfKind::Spreadsheet ? QStringLiteral("ods") : QStringLiteral("odt");
}

QString OdfExporter::description() const
{
    return m_kind == OdfKind::Spreadsheet ? QStringLiteral("Таблица OpenDocument (ODS)")
                                          : QStringLiteral("Документ OpenDocument (ODT)");
}

bool OdfExporter::writeFile(const PreparedReport& report, const QString& fileName, QString* why)
{
    return writeOdfPackage(report, m_kind, fileName, why);
}

} // namespace report
