#pragma once
// OpenDocument text (.odt): the report's pages kept, each a table that starts a new page, with
// the template's column widths, frames, fill, font and alignment; the page size and margins of
// the report (OdfDocument.h).
#include "Exporter.h"

namespace report {

class OdtExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("odt"); }
    QString description() const override { return QStringLiteral("Документ OpenDocument (ODT)"); }
    QString fileSuffix() const override { return QStringLiteral("odt"); }

    // libzip writes the file itself: a temporary file beside the target, then replaceFile.
    bool exportTo(const PreparedReport& report, const QString& fileName, QString* error) override;

protected:
    bool writeTo(const PreparedReport&, QIODevice&, QString* error) override;   // not used
};

} // namespace report
