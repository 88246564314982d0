#pragma once
// OpenDocument files of the report grid, shared by the ODS and ODT exporters: a ZIP package
// written with libzip ("mimetype" first and stored, META-INF/manifest.xml, content.xml,
// styles.xml with the page), and the grid as table:table elements with one automatic style per
// distinct cell look (frames, fill, font, alignment, number or date format).
#include "ReportGrid.h"

namespace report {

enum class OdfKind { Spreadsheet, Text };

// content.xml: a spreadsheet of one sheet (typed cells: float with the template's decimals,
// date with its date format), or a text document with one table per page.
QByteArray odfContent(const PreparedReport& report, OdfKind kind);
// styles.xml: the page size and margins of the report.
QByteArray odfStyles(const PreparedReport& report, OdfKind kind);

// Writes the whole package to zipFile (replaced); false with *error (libzip's words) on failure.
bool writeOdfPackage(const PreparedReport& report, OdfKind kind, const QString& zipFile, QString* error);

} // namespace report
