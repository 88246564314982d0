#include "ReportGrid.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double kEps = 0.05;   // mm: edges closer than this are the same edge

bool continuousSkips(const PreparedBand& band)
{
    return band.type == Band::PageHeader || band.type == Band::PageFooter;
}

// Index of the column holding x: the last edge at or left of it.
int columnAt(const QVector<double>& edges, double x)
{
    const auto it = std::upper_bound(edges.begin(), edges.end(), x + kEps);
    return std::max(0, int(it - edges.begin()) - 1);
}

} // namespace

ReportGrid ReportGrid::build(const PreparedReport& report, Mode mode)
{
    ReportGrid grid;
    const auto included = [mode](const PreparedBand& b) {
        return mode == Paged || !continuousSkips(b);
    };

    // Column edges: the data bands' texts, or every band's without data bands.
    QVector<double> lefts;
    double right = 0;
    for (const bool dataOnly : {true, false}) {
        for (const PreparedPage& page : report.pages)
            for (const PreparedBand& band : page.bands) {
                if (!included(band) || (dataOnly && band.type != Band::MasterData))
                    continue;
                for (const PreparedText& t : band.texts) {
                    lefts << t.rect.left();
                    right = std::max(right, t.rect.right());
                }
            }
        if (!lefts.isEmpty())
            break;
    }
    std::sort(lefts.begin(), lefts.end());
    QVector<double> edges;
    for (double x : lefts)
        if (edges.isEmpty() || x - edges.last() > kEps)
            edges << x;
    for (int i = 0; i < edges.size(); ++i)
        grid.columnWidthsMm << (i + 1 < edges.size() ? edges[i + 1] : right) - edges[i];

    for (int p = 0; p < report.pages.size(); ++p) {
        for (const PreparedBand& band : report.pages[p].bands) {
            if (!included(band) || band.texts.isEmpty())
                continue;
            // One row per distinct top, top to bottom.
            QVector<const PreparedText*> texts;
            for (const PreparedText& t : band.texts)
                texts << &t;
            std::stable_sort(texts.begin(), texts.end(), [](const PreparedText* a, const PreparedText* b) {
                if (std::fabs(a->rect.top() - b->rect.top()) > kEps)
                    return a->rect.top() < b->rect.top();
                return a->rect.left() < b->rect.left();
            });
            const int firstRow = int(grid.rows.size());
            for (int i = 0; i < texts.size();) {
                GridRow row;
                row.band = &band;
                row.page = p;
                row.heightMm = 0;
                const double top = texts[i]->rect.top();
                int nextFree = 0;
                for (; i < texts.size() && std::fabs(texts[i]->rect.top() - top) <= kEps; ++i) {
                    const PreparedText* t = texts[i];
                    GridCell cell;
                    cell.text = t;
                    cell.column = std::max(nextFree, columnAt(edges, t->rect.left()));
                    if (cell.column >= grid.columnCount())
                        grid.columnWidthsMm << t->rect.width();   // overlapping texts: one more column
                    const int last = std::max(cell.column, columnAt(edges, t->rect.right() - 2 * kEps));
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
                if (std::fabs(line.from.y() - line.to.y()) > kEps)
                    continue;
                GridRow* above = nullptr;
                for (int r = firstRow; r < grid.rows.size(); ++r)
                    if (grid.rows[r].cells.first().text->rect.top() <= line.from.y() + kEps)
                        above = &grid.rows[r];
                if (above)
                    above->ruleBelow = &line;
            }
        }
    }
    return grid;
}

double ReportGrid::widthMm(const GridCell& cell) const
{
    double w = 0;
    for (int c = cell.column; c < cell.column + cell.span && c < columnCount(); ++c)
        w += columnWidthsMm[c];
    return w;
}

QString lookKey(const PreparedText& text)
{
    if (text.objectName.isEmpty())
        return {};
    return text.objectName + QChar(u'0' + text.valueKind) + (text.text.contains(u'\n') ? u'n' : u'-');
}

int numberDecimals(const DisplayFormat& format)
{
    if (format.kind != DisplayFormat::Number)
        return -1;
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
            text(j == i + 1 && j < pattern.size() ? QStringLiteral("'") : s);
            i = j + 1;
            continue;
        }
        int n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c)
            ++n;
        switch (c.unicode()) {
        case 'd':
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
    const QString pattern = format.kind == DisplayFormat::DateTime && !format.pattern.isEmpty()
        ? format.pattern : QStringLiteral("dd.MM.yyyy HH:mm:ss");
    QString out;
    for (const DatePart& p : dateParts(pattern)) {
        switch (p.kind) {
        case DatePart::Text:
            for (const QChar ch : p.text) {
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
    return double(epoch.daysTo(moment.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace report
