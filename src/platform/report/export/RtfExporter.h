#pragma once
// RTF: the report's pages kept, each the rows of the paged grid at exact heights (texts clipped
// as on the page) with a page break after it, so that a printed RTF gives the report's pages;
// the template's column widths, frames, fill, font and alignment; the page size, orientation
// and margins of the report; every character beyond ASCII as a \uN escape, so Cyrillic survives
// any reader's code page.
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
