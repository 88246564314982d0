#pragma once
// CSV: one line per grid row, fields separated by ";", quoted where a field holds ";", a quote,
// a line break or leading/trailing blanks; texts as the page shows them; UTF-8 with a byte
// order mark so a spreadsheet opens Cyrillic right; lines end with CR LF.
#include "Exporter.h"

namespace report {

class CsvExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("csv"); }
    QString description() const override { return QStringLiteral("CSV файл"); }
    QString fileSuffix() const override { return QStringLiteral("csv"); }

protected:
    bool writeTo(const PreparedReport& report, QIODevice& out, QString* error) override;
};

} // namespace report
