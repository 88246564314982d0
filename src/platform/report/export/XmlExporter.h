#pragma once
// XML Spreadsheet 2003 (.xml), the workbook XML that Excel and LibreOffice open: one sheet,
// one row per grid row, the template's column widths and row heights; numbers as Number cells
// with the template's decimals, dates as DateTime cells with its date format; frames, fill,
// font and alignment as styles; a text wider than its column merged across the columns it spans.
#include "Exporter.h"

namespace report {

class XmlExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("xml"); }
    QString description() const override { return QStringLiteral("Таблица XML (Excel 2003)"); }
    QString fileSuffix() const override { return QStringLiteral("xml"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
