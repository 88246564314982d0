/*
 * Builds a ReportGrid in three steps: pick the bands to keep, derive column edges from the left
 * edges of their texts, then turn each band's texts into rows by top and cells by column, hanging
 * horizontal lines under rows; a paged grid then gets gap rows and clipped heights. Cells point
 * into the report and, for rewritten texts, into the grid's deque of strings. The rest are helpers
 * the exporters share: control-character cleanup, style keys, number and date format translation
 * and the spreadsheet day count.
 */
#include "ReportGrid.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double kEps = 0.05;   // mm: edges closer than this are the same edge

// Index of the column holding x: the last edge at or left of it.
int columnAt(const QVector<double>& edges, double x)
{
    // The first edge clearly right of x ends x's column, so an x within kEps short of an edge
    // counts as on it: with edges {10, 40, 70}, x 39.97 gives column 1 and x 5 gives -1, clamped
    // to 0.
    const auto it = std::upper_bound(edges.begin(), edges.end(), x + kEps);
    return std::max(0, int(it - edges.begin()) - 1);
}

// A text's lines without those that show the page number or count.
QString withoutPageLines(const PreparedText& t)
{
    QStringList kept;
    const QStringList lines = t.text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (!(t.pageLines & (1u << std::min(i, 31))))
            kept << lines[i];
    return kept.join(u'\n');
}

// The bands a grid holds, in order: every printed band with texts, less, in a continuous grid,
// the page headers and footers and the column headers printed again on a new page.
struct KeptBand {
    int page;
    const PreparedBand* band;
};

QVector<KeptBand> keptBands(const PreparedReport& report, ReportGrid::Mode mode)
{
    QVector<KeptBand> kept;
    // Template bands whose column header is already kept, so only the first printing of each stays
    // in a continuous grid.
    QVector<int> headersSeen;
    for (int p = 0; p < report.pages.size(); ++p) {
        for (const PreparedBand& band : report.pages[p].bands) {
            if (band.texts.isEmpty())
                continue;
            if (mode == ReportGrid::Continuous) {
                if (band.type == Band::PageHeader || band.type == Band::PageFooter)
                    continue;
                if (band.type == Band::ColumnHeader) {
                    if (headersSeen.contains(band.templateBand))
                        continue;
                    headersSeen << band.templateBand;
                }
            }
            kept.append({p, &band});
        }
    }
    return kept;
}

// A continuous grid leaves out a text that shows nothing but the page.
bool leftOut(const PreparedText& t, ReportGrid::Mode mode)
{
    // Dropped only when every line is a page line; a text with other lines stays, and build writes
    // it without the page lines.
    return mode == ReportGrid::Continuous && t.pageLines && withoutPageLines(t).isEmpty();
}

// Paged grids: rows no taller than the distance to the next row of their page, and empty rows
// over the gaps, from the top of the printable area down.
void placeOnPages(const PreparedReport& report, QVector<GridRow>& rows)
{
    QVector<GridRow> placed;
    placed.reserve(rows.size());
    double cursor = 0;
    for (int r = 0; r < rows.size(); ++r) {
        GridRow row = rows[r];
        // Each page restarts the cursor at its top margin; rows come page by page because the kept
        // bands do.
        if (r == 0 || rows[r - 1].page != row.page)
            cursor = report.pages[row.page].marginsMm.top();
        if (row.topMm - cursor > kEps) {
            GridRow gap;
            gap.page = row.page;
            gap.topMm = cursor;
            gap.heightMm = row.topMm - cursor;
            placed << gap;
        }
        // Top margin 10, a row at 25 of height 8, the next at 30: a gap row of 15 mm at 10, the
        // row cut to 5 mm, cursor at 30.
        if (r + 1 < rows.size() && rows[r + 1].page == row.page && rows[r + 1].topMm > row.topMm + kEps)
            row.heightMm = std::min(row.heightMm, rows[r + 1].topMm - row.topMm);
        cursor = row.topMm + row.heightMm;
        placed << row;
    }
    rows = std::move(placed);
}

} // namespace

ReportGrid ReportGrid::build(const PreparedReport& report, Mode mode)
{
    ReportGrid grid;
    const QVector<KeptBand> kept = keptBands(report, mode);

    // Column edges: the data bands' texts, or every band's without data bands.
    QVector<double> lefts;
    double right = 0;
    // The second pass, over every kept band, runs only when the MasterData pass found no texts.
    for (const bool dataOnly : {true, false}) {
        for (const KeptBand& k : kept) {
            if (dataOnly && k.band->type != Band::MasterData)
                continue;
            for (const PreparedText& t : k.band->texts) {
                if (leftOut(t, mode))
                    continue;
                lefts << t.rect.left();
                right = std::max(right, t.rect.right());
            }
        }
        if (!lefts.isEmpty())
            break;
    }
    std::sort(lefts.begin(), lefts.end());
    QVector<double> edges;
    // Sorted lefts within kEps of the last kept edge merge into it: 10, 10.02, 40 give edges 10
    // and 40.
    for (double x : lefts)
        if (edges.isEmpty() || x - edges.last() > kEps)
            edges << x;
    for (int i = 0; i < edges.size(); ++i)
        grid.columnWidthsMm << (i + 1 < edges.size() ? edges[i + 1] : right) - edges[i];

    for (const KeptBand& k : kept) {
        const PreparedBand& band = *k.band;
        QVector<GridCell> cells;
        cells.reserve(band.texts.size());
        for (const PreparedText& t : band.texts) {
            GridCell cell;
            cell.text = &t;
            // written is set only when the text to write differs from the page's; otherwise
            // shown() reads the page text.
            if (mode == Continuous && t.pageLines) {
                const QString kept = withoutPageLines(t);
                if (kept.isEmpty())
                    continue;
                // emplace_back on a std::deque leaves earlier elements in place, so pointers
                // already held by cells stay valid.
                cell.written = &grid.m_written.emplace_back(visibleControls(kept));
            } else if (hasInvisibleControls(t.text)) {
                cell.written = &grid.m_written.emplace_back(visibleControls(t.text));
            }
            cells << cell;
        }
        // One row per distinct top, top to bottom.
        std::stable_sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
            if (std::fabs(a.text->rect.top() - b.text->rect.top()) > kEps)
                return a.text->rect.top() < b.text->rect.top();
            return a.text->rect.left() < b.text->rect.left();
        });
        const int firstRow = int(grid.rows.size());
        for (int i = 0; i < cells.size();) {
            GridRow row;
            row.band = &band;
            row.page = k.page;
            row.heightMm = 0;
            const double top = cells[i].text->rect.top();
            row.topMm = top;
            // First column not yet taken in this row; a text whose left edge falls in a taken
            // column is pushed right of it.
            int nextFree = 0;
            for (; i < cells.size() && std::fabs(cells[i].text->rect.top() - top) <= kEps; ++i) {
                GridCell cell = cells[i];
                const PreparedText* t = cell.text;
                cell.column = std::max(nextFree, columnAt(edges, t->rect.left()));
                if (cell.column >= grid.columnCount())
                    grid.columnWidthsMm << t->rect.width();   // overlapping texts: one more column
                // Right edge less 2·kEps keeps a text ending on an edge out of the next column:
                // edges {10, 40, 70}, text 10..40 tests 39.9, giving span 1.
                const int last = std::max(cell.column, columnAt(edges, t->rect.right() - 2 * kEps));
                // The span is cut at the last column and is at least 1, since last is never left
                // of column.
                cell.span = std::min(last, grid.columnCount() - 1) - cell.column + 1;
                nextFree = cell.column + cell.span;
                row.heightMm = std::max(row.heightMm, t->rect.height());
                row.cells << cell;
            }
            if (row.heightMm <= 0)
                row.heightMm = band.rect.height();
            grid.rows << row;
        }
        for (const PreparedLine& line : band.lines) {
            // Only horizontal lines become rules; sloped and vertical ones are dropped.
            if (std::fabs(line.from.y() - line.to.y()) > kEps)
                continue;
            GridRow* above = nullptr;
            // Rows are in top order, so this ends on the lowest row starting at or above the line;
            // a line above every row is dropped, and of two lines under one row the later wins.
            for (int r = firstRow; r < grid.rows.size(); ++r)
                if (grid.rows[r].topMm <= line.from.y() + kEps)
                    above = &grid.rows[r];
            if (above)
                above->ruleBelow = &line;
        }
    }
    if (mode == Paged)
        placeOnPages(report, grid.rows);
    return grid;
}

double ReportGrid::widthMm(const GridCell& cell) const
{
    double w = 0;
    for (int c = cell.column; c < cell.column + cell.span && c < columnCount(); ++c)
        w += columnWidthsMm[c];
    return w;
}

bool hasInvisibleControls(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Below 0x20, XML 1.0 allows only tab, line feed and carriage return.
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
            return true;
        // A high surrogate followed by a low one is a valid pair and is stepped over; any other
        // surrogate is unpaired.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

QString visibleControls(const QString& text)
{
    if (!hasInvisibleControls(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            // A control maps to the Control Pictures block at 0x2400 plus its code: 0x1F becomes
            // U+241F.
            out += QChar(char16_t(0x2400 + c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += text[i];
        }
    }
    return out;
}

QString lookKey(const PreparedText& text)
{
    if (text.objectName.isEmpty())
        return {};
    // Object name, then '0' plus valueKind as one character, then 'n' for several lines or '-':
    // object Sum, valueKind 2, one line gives "Sum2-".
    return text.objectName + QChar(u'0' + text.valueKind) + (text.text.contains(u'\n') ? u'n' : u'-');
}

QString styleKey(const PreparedText& t)
{
    const FontSpec& f = t.font;
    const auto n = [](double v) { return QString::number(v); };
    const auto color = [](const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb) : QString(); };
    // Fields joined by '|'; booleans go through QString::number as 0 or 1 and an invalid colour as
    // an empty field.
    return QStringList{f.family, n(f.sizePt), n(f.bold), n(f.italic), n(f.underline), color(f.color),
                       n(int(t.alignment)), n(t.frame.sides), n(t.frame.widthMm), color(t.frame.color),
                       color(t.fill), n(t.padding.left()), n(t.padding.top()), n(t.padding.right()),
                       n(t.padding.bottom()), n(t.wordWrap || t.text.contains(u'\n')), n(t.valueKind),
                       n(t.format.kind), t.format.pattern}
        .join(u'|');
}

int numberDecimals(const DisplayFormat& format)
{
    if (format.kind != DisplayFormat::Number)
        return -1;
    // A printf conversion: flags, width, optional precision in group 1, conversion letter in group
    // 2; the first match counts.
    static const QRegularExpression re(QStringLiteral("%[-+ 0#]*\\d*(?:\\.(\\d+))?([dfeEgGn])"));
    const QRegularExpressionMatch m = re.match(format.pattern);
    if (!m.hasMatch())
        return -1;
    const QChar conv = m.captured(2).at(0);
    if (conv == u'd')
        return 0;
    if (conv == u'f' || conv == u'n')
        return m.captured(1).isEmpty() ? 6 : m.captured(1).toInt();
    return -1;
}

QString spreadsheetNumberFormat(const DisplayFormat& format)
{
    const int decimals = numberDecimals(format);
    if (decimals < 0)
        return QStringLiteral("General");
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'0');
}

QVector<DatePart> dateParts(const QString& pattern)
{
    QVector<DatePart> parts;
    const auto text = [&parts](const QString& s) {
        if (!parts.isEmpty() && parts.last().kind == DatePart::Text)
            parts.last().text += s;
        else
            parts.append({DatePart::Text, false, s});
    };
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {   // quoted text; '' is a quote
            int j = i + 1;
            QString s;
            while (j < pattern.size()) {
                if (pattern[j] == u'\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                        s += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                s += pattern[j++];
            }
            // A quote right after the opening one is a literal quote; the closing quote is
            // skipped, and an unclosed quote takes the rest.
            text(j == i + 1 && j < pattern.size() ? QStringLiteral("'") : s);
            i = j + 1;
            continue;
        }
        int n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case 'd':
            // Run length picks the part: d short number, dd long number, ddd short name, dddd or
            // longer the full name; M runs likewise.
            parts.append({n >= 3 ? DatePart::DayName : DatePart::Day, n == 2 || n >= 4, {}});
            break;
        case 'M':
            parts.append({n >= 3 ? DatePart::MonthName : DatePart::Month, n == 2 || n >= 4, {}});
            break;
        case 'y':
            parts.append({DatePart::Year, n >= 3, {}});
            break;
        case 'h': case 'H':
            parts.append({DatePart::Hours, n >= 2, {}});
            break;
        case 'm':
            parts.append({DatePart::Minutes, n >= 2, {}});
            break;
        case 's':
            parts.append({DatePart::Seconds, n >= 2, {}});
            break;
        case 'A': case 'a':
            parts.append({DatePart::AmPm, false, {}});
            if (i + n < pattern.size() && (pattern[i + n] == u'P' || pattern[i + n] == u'p'))
                ++n;
            break;
        case 'z':
            break;   // milliseconds: spreadsheets show whole seconds
        default:
            text(QString(n, c));
        }
        i += n;
    }
    return parts;
}

QString spreadsheetDateFormat(const DisplayFormat& format)
{
    // Not a date format, or no pattern: the default day.month.year hours:minutes:seconds.
    const QString pattern = format.kind == DisplayFormat::DateTime && !format.pattern.isEmpty()
        ? format.pattern : QStringLiteral("dd.MM.yyyy HH:mm:ss");
    QString out;
    for (const DatePart& p : dateParts(pattern)) {
        switch (p.kind) {
        case DatePart::Text:
            for (const QChar ch : p.text) {
                // Letters, digits, double quotes and backslashes are escaped to stay literal: "d
                // 'of' MMMM" becomes d \o\f mmmm.
                if (ch.isLetterOrNumber() || ch == u'"' || ch == u'\\')
                    out += u'\\';
                out += ch;
            }
            break;
        case DatePart::Day: out += p.isLong ? u"dd" : u"d"; break;
        case DatePart::DayName: out += p.isLong ? u"dddd" : u"ddd"; break;
        case DatePart::Month: out += p.isLong ? u"mm" : u"m"; break;
        case DatePart::MonthName: out += p.isLong ? u"mmmm" : u"mmm"; break;
        case DatePart::Year: out += p.isLong ? u"yyyy" : u"yy"; break;
        case DatePart::Hours: out += p.isLong ? u"hh" : u"h"; break;
        // Minutes share m and mm with months; the spreadsheet tells them apart by a neighbouring
        // hour or seconds code.
        case DatePart::Minutes: out += p.isLong ? u"mm" : u"m"; break;
        case DatePart::Seconds: out += p.isLong ? u"ss" : u"s"; break;
        case DatePart::AmPm: out += u"AM/PM"; break;
        }
    }
    return out;
}

double excelSerial(const QDateTime& moment)
{
    static const QDate epoch(1899, 12, 30);
    const QTime t = moment.time();
    // The time is the fraction of 86,400,000 ms: 1.1.1900 12:00 gives 2 + 0.5 = 2.5. Date and time
    // are taken as the QDateTime holds them, with no zone conversion.
    return double(epoch.daysTo(moment.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace report
