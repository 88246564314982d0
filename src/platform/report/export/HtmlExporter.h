#pragma once
// HTML: one UTF-8 file with the report's pages kept, each a table of the grid's rows (column
// widths and row heights of the template in millimetres, a page break between pages when
// printed), cells with their frames, fill, font and alignment as CSS classes; texts escaped,
// line breaks kept.
#include "Exporter.h"

namespace report {

class HtmlExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("html"); }
    QString description() const override { return QStringLiteral("HTML файл"); }
    QString fileSuffix() const override { return QStringLiteral("html"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
