#pragma once
// RTF: the report's pages kept (a page break between them), each printed band a table of its
// grid rows with the template's column widths, frames, fill, font and alignment; the page size,
// orientation and margins of the report; every character beyond ASCII as a \uN escape, so
// Cyrillic survives any reader's code page.
#include "Exporter.h"

namespace report {

class RtfExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("rtf"); }
    QString description() const override { return QStringLiteral("Документ RTF"); }
    QString fileSuffix() const override { return QStringLiteral("rtf"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
