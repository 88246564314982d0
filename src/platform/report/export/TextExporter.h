#pragma once
// Plain text: the grid's rows with aligned columns, UTF-8, lines ending in CR LF. Framed cells
// are drawn with "|" between them and "+---+" rules above and below a run of framed rows and
// where one band's rows give way to another's; a cell's text keeps its alignment; a text of
// several lines makes its row as many lines high. Columns grow to their longest text, so
// nothing is cut.
#include "Exporter.h"

namespace report {

class TextExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("txt"); }
    QString description() const override { return QStringLiteral("Текстовый файл"); }
    QString fileSuffix() const override { return QStringLiteral("txt"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
