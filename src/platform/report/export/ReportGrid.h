#pragma once
// The prepared report as a grid of rows and columns, for the exporters that write tables
// (spreadsheets, CSV, text, HTML, RTF, ODT) rather than positioned pages.
//
// Columns come from the left edges of the data bands' texts (of every band's when there is no
// data band), so the columns of a template whose data cells line up keep the template's widths.
// A text of another band starts in the column holding its left edge and spans the columns up to
// its right edge. Every printed band gives one row per distinct top of its texts, so a title
// of several lines is several rows. A horizontal line of a band becomes a rule under the last
// row that starts above it (formats that draw rules: HTML, RTF, ODT, text).
//
// Paged grids keep every printed band, page by page. Continuous grids (one sheet, one stream)
// leave out the page headers and footers, which number pages a sheet does not have.
#include "platform/report/model/PreparedReport.h"

namespace report {

struct GridCell {
    const PreparedText* text = nullptr;   // points into the report the grid was built from
    int column = 0;                       // first column
    int span = 1;                         // columns covered
};

struct GridRow {
    const PreparedBand* band = nullptr;
    int page = 0;                         // 0-based page the band was printed on
    double heightMm = 5;
    QVector<GridCell> cells;              // left to right, columns not overlapping
    const PreparedLine* ruleBelow = nullptr;  // a horizontal line of the band under this row
};

class ReportGrid {
public:
    enum Mode { Paged, Continuous };

    // The grid keeps pointers into `report`: keep the report alive and unchanged meanwhile.
    static ReportGrid build(const PreparedReport& report, Mode mode);

    QVector<double> columnWidthsMm;
    QVector<GridRow> rows;

    int columnCount() const { return int(columnWidthsMm.size()); }
    double widthMm(const GridCell& cell) const;   // the spanned columns together
};

// Texts printed from one template object look alike (font, frame, fill, alignment, format), so
// exporters find a text's style by this key and describe each look once. Empty for a text of
// an unnamed object: describe it in full.
QString lookKey(const PreparedText& text);

// Spreadsheet number and date formats for a display format.
// Number patterns "%2.2f" → "0.00", "%d" → "0", "%g" → "General"; date patterns of QDateTime
// ("dd.MM.yyyy HH:mm") → "dd.mm.yyyy hh:mm".
int numberDecimals(const DisplayFormat& format);        // -1: no fixed number ("%g" or none)
QString spreadsheetNumberFormat(const DisplayFormat& format);
QString spreadsheetDateFormat(const DisplayFormat& format);

// A QDateTime pattern cut into its parts, for formats that spell dates field by field (ODF).
struct DatePart {
    enum Kind { Text, Day, Month, MonthName, Year, Hours, Minutes, Seconds, DayName, AmPm };
    Kind kind = Text;
    bool isLong = false;   // two digits (dd, MM, HH, mm, ss), four-digit year, full names
    QString text;          // Text only
};
QVector<DatePart> dateParts(const QString& pattern);

// Excel's day count: days since 30.12.1899 with the time as the fraction.
double excelSerial(const QDateTime& moment);

} // namespace report
