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
// Paged grids keep every printed band, page by page, and where each stands on its page: a row is
// no taller than the distance to the next one, and an empty row (no band, no cells) fills each
// gap above a row, so rows of exact heights put every text where the page has it.
// Continuous grids (one sheet, one stream) hold what a sheet of data needs: the title, one
// column header and the rows. They leave out page headers and footers, a column header
// repeated on a new page, and the lines of texts that show the page number or count.
#include "platform/report/model/PreparedReport.h"

#include <deque>

namespace report {

struct GridCell {
    const PreparedText* text = nullptr;   // points into the report the grid was built from
    int column = 0;                       // first column
    int span = 1;                         // columns covered
    const QString* written = nullptr;     // the text to write when it differs (held by the grid)

    // The text to write: the page's, less its page lines in a continuous grid, and with
    // the characters that XML cannot hold made visible (visibleControls).
    const QString& shown() const { return written ? *written : text->text; }
};

struct GridRow {
    const PreparedBand* band = nullptr;   // nullptr: an empty row over a gap of the page
    int page = 0;                         // 0-based page the band was printed on
    double topMm = 0;                     // page coordinates
    double heightMm = 5;
    QVector<GridCell> cells;              // left to right, columns not overlapping
    const PreparedLine* ruleBelow = nullptr;  // a horizontal line of the band under this row
};

class ReportGrid {
public:
    enum Mode { Paged, Continuous };

    // The grid keeps pointers into `report`: keep the report alive and unchanged meanwhile.
    static ReportGrid build(const PreparedReport& report, Mode mode);

    ReportGrid() = default;
    ReportGrid(ReportGrid&&) = default;
    ReportGrid& operator=(ReportGrid&&) = default;
    ReportGrid(const ReportGrid&) = delete;              // the cells point into m_written
    ReportGrid& operator=(const ReportGrid&) = delete;

    QVector<double> columnWidthsMm;
    QVector<GridRow> rows;

    int columnCount() const { return int(columnWidthsMm.size()); }
    double widthMm(const GridCell& cell) const;   // the spanned columns together

private:
    std::deque<QString> m_written;   // the texts cells write in place of the page's; never moved
};

// The characters XML 1.0 cannot hold (controls but tab, line feed and carriage return; U+FFFE,
// U+FFFF; unpaired surrogates) as visible ones: a control as its Unicode control picture (byte
// 1 as "␁", 11 as "␋"), the others as "�". Every grid format writes texts through this, so a
// stray control byte of a comment reads back alike in all of them instead of failing the XML
// writers or vanishing from some.
QString visibleControls(const QString& text);
bool hasInvisibleControls(const QString& text);

// Texts printed from one template object look alike (font, frame, fill, alignment, format), so
// exporters find a text's style by this key and describe each look once. Empty for a text of
// an unnamed object: describe it in full.
QString lookKey(const PreparedText& text);

// Everything that makes a text look as it does (font, alignment, frame, fill, inner margins,
// wrapping, value kind and display format), for exporters that share one style among texts
// of a look; a format adds what else sets its styles apart.
QString styleKey(const PreparedText& text);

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
