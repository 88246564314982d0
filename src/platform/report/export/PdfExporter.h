#pragma once
// PDF through QPdfWriter: every page at its own paper size, text as real text (searchable,
// copyable), the fonts embedded.
#include "Exporter.h"

namespace report {

class PdfExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("pdf"); }
    QString description() const override { return QStringLiteral("PDF файл"); }
    QString fileSuffix() const override { return QStringLiteral("pdf"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
