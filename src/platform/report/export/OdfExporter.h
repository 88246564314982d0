#pragma once
// OpenDocument, in its two kinds (OdfDocument.h writes both):
// - spreadsheet (.ods): one sheet of the continuous grid, the template's column widths and row
//   heights; numbers as float cells with the template's decimals, dates as date cells with its
//   date format; frames, fill, font and alignment kept;
// - text (.odt): the report's pages kept, each a table that starts a new page, with rows of the
//   exact heights the page gives them (texts clipped as on the page), the template's column
//   widths, frames, fill, font and alignment; the page size and margins of the report.
#include "Exporter.h"
#include "OdfDocument.h"

namespace report {

class OdfExporter : public FileExporter {
public:
    explicit OdfExporter(OdfKind kind) : m_kind(kind) {}

    QString format() const override;
    QString description() const override;
    QString fileSuffix() const override { return format(); }

protected:
    bool writeFile(const PreparedReport& report, const QString& fileName, QString* why) override;

private:
    OdfKind m_kind;
};

} // namespace report
