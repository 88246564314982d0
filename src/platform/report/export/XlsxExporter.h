#pragma once
// Excel workbook (.xlsx) through libxlsxwriter: one sheet, one row per grid row, the column
// widths and row heights of the template; numbers as number cells with the template's decimals,
// dates as date cells with its date format; frames, fill, bold and alignment kept; a text wider
// than its column merges the cells it spans.
#include "Exporter.h"

namespace report {

class XlsxExporter : public FileExporter {
public:
    QString format() const override { return QStringLiteral("xlsx"); }
    QString description() const override { return QStringLiteral("Книга Excel (XLSX)"); }
    QString fileSuffix() const override { return QStringLiteral("xlsx"); }

protected:
    bool writeFile(const PreparedReport& report, const QString& fileName, QString* why) override;
};

} // namespace report
