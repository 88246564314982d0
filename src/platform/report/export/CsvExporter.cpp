/*
 * Turns the continuous grid of a prepared report into semicolon-separated lines. Each row fills a
 * list as wide as the grid, so a column with no cell in that row stays an empty field. Each cell
 * goes through csvField for the formula guard and quoting.
 */
#include "CsvExporter.h"

#include "ChunkedWriter.h"
#include "ReportGrid.h"

namespace report {

namespace {

// A spreadsheet opening the file would take such a text for a formula (or, after a tab or a
// line break, start one).
bool startsLikeFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString csvField(const GridCell& cell)
{
    QString text = cell.shown();
    // Only Plain texts get the apostrophe, so a typed cell showing -5 is written unchanged.
    if (cell.text->valueKind == PreparedText::Plain && startsLikeFormula(text))
        text.prepend(u'\'');
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n')
        || text.contains(u'\r') || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!quote)
        return text;
    // Doubling inner quotes turns a"b;c into "a""b;c".
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

bool CsvExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Continuous);
    ChunkedWriter w(out);
    w.write(QByteArray("\xEF\xBB\xBF"));
    // Stops at the first failed write; finish then returns the device's reason.
    for (int r = 0; r < grid.rows.size() && w.ok(); ++r) {
        QStringList fields(grid.columnCount());
        for (const GridCell& c : grid.rows[r].cells)
            fields[c.column] = csvField(c);
        w.write(fields.join(u';') + QStringLiteral("\r\n"));
    }
    return w.finish(error);
}

} // namespace report
