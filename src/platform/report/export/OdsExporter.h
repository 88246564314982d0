#pragma once
// OpenDocument spreadsheet (.ods): one sheet, one row per grid row, the template's column widths
// and row heights; numbers as float cells with the template's decimals, dates as date cells with
// its date format; frames, fill, font and alignment kept (OdfDocument.h).
#include "Exporter.h"

namespace report {

class OdsExporter : public Exporter {
public:
    QString format() const override { return QStringLiteral("ods"); }
    QString description() const override { return QStringLiteral("Таблица OpenDocument (ODS)"); }
    QString fileSuffix() const override { return QStringLiteral("ods"); }

    // libzip writes the file itself: a temporary file beside the target, then replaceFile.
    bool exportTo(const PreparedReport& report, const QString& fileName, QString* error) override;

protected:
    bool writeTo(const PreparedReport&, QIODevice&, QString* error) override;   // not used
};

} // namespace report
