#pragma once
// CSV: one line per row of the continuous grid (the title, one column header, the data), fields
// separated by ";", quoted where a field holds ";", a quote, a line break or leading/trailing
// blanks; texts as the page shows them; UTF-8 with a byte order mark so a spreadsheet opens
// Cyrillic right; lines end with CR LF.
// A text that begins with "=", "+", "-", "@", a tab or a carriage return gets a leading
// apostrophe ("'=1+2"): spreadsheets evaluate such a field as a formula even when it is quoted,
// and the apostrophe is the mark their users know for "text follows". A blank in front would
// be quieter but is not enough: Calc and Excel read " +7" as the number 7. Numbers (typed
// cells, a negative whiteness too) are written as they are and stay numbers.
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
