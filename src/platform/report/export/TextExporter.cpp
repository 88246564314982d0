/*
 * Writes the continuous grid as plain text. All column widths in characters are measured from
 * every cell's lines before any output, and then each row becomes one or more text lines through a
 * ChunkedWriter, whose failure ends the loop. Framed rows get "|" between cells and "+---+" rules.
 * Unframed rows get blanks, with trailing spaces trimmed. Whether a rule is drawn depends on the
 * row before, so rows must go out in grid order.
 */
#include "TextExporter.h"

#include "ChunkedWriter.h"
#include "ReportGrid.h"

namespace report {

namespace {

bool framed(const GridRow& row)
{
    for (const GridCell& c : row.cells)
        if (c.text->frame.any())
            return true;
    return false;
}

// Tabs become single spaces and every line-break form becomes "\n", so "a\r\nb\rc" gives three
// lines; an empty text gives one empty line.
QStringList linesOf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(u'\t', u' ');
    return t.split(u'\n');
}

QString aligned(const QString& text, int width, Qt::Alignment alignment)
{
    // pad is never negative, so a text longer than width comes back whole. Centring puts the odd
    // blank on the right: width 7 and text length 4 give 1 blank before and 2 after.
    const int pad = std::max(0, width - int(text.size()));
    if (alignment & Qt::AlignRight)
        return QString(pad, u' ') + text;
    if (alignment & Qt::AlignHCenter)
        return QString(pad / 2, u' ') + text + QString(pad - pad / 2, u' ');
    return text + QString(pad, u' ');
}

} // namespace

bool TextExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Continuous);
    const int n = grid.columnCount();

    // Column widths in characters: single cells first, then widen the last column of a span
    // that still cannot hold its text (each inner "|" with its blanks gives 3 more).
    QVector<int> width(n, 1);
    // Starting every width at 1 keeps an empty column one character wide.
    for (const GridRow& row : grid.rows)
        for (const GridCell& c : row.cells)
            if (c.span == 1)
                for (const QString& l : linesOf(c.shown()))
                    width[c.column] = std::max(width[c.column], int(l.size()));
    const auto spanWidth = [&width](const GridCell& c) {
        int w = 3 * (c.span - 1);
        for (int k = c.column; k < c.column + c.span; ++k)
            w += width[k];
        return w;
    };
    // A span counts 3 characters for each inner border: two columns of 5 and 6 give 5+6+3=14, and
    // a 17-character line then adds 3 to the span's last column.
    for (const GridRow& row : grid.rows)
        for (const GridCell& c : row.cells)
            if (c.span > 1)
                for (const QString& l : linesOf(c.shown()))
                    width[c.column + c.span - 1] += std::max(0, int(l.size()) - spanWidth(c));

    QString rule = QStringLiteral("+");
    for (int k = 0; k < n; ++k)
        rule += QString(width[k] + 2, u'-') + u'+';
    rule += QStringLiteral("\r\n");

    ChunkedWriter w(out);
    const QByteArray ruleLine = rule.toUtf8();
    const GridRow* previous = nullptr;
    bool previousFramed = false;
    for (const GridRow& row : grid.rows) {
        if (!w.ok())
            break;
        const bool isFramed = framed(row);
        // A rule goes above a framed row that follows an unframed one, and after a framed run when
        // the next row is unframed or belongs to another template band.
        if ((previousFramed && (!isFramed || previous->band->templateBand != row.band->templateBand))
            || (isFramed && !previousFramed))
            w.write(ruleLine);

        QVector<QStringList> cellLines;
        int height = 1;
        for (const GridCell& c : row.cells) {
            cellLines << linesOf(c.shown());
            height = std::max(height, int(cellLines.last().size()));
        }
        const QChar bar = isFramed ? u'|' : u' ';
        for (int l = 0; l < height; ++l) {
            QString line = bar;
            int col = 0;
            for (int i = 0; i < row.cells.size(); ++i) {
                const GridCell& c = row.cells[i];
                // Columns without a cell before this one are filled with blanks as wide as the
                // column plus its two margins.
                for (; col < c.column; ++col)
                    line += QString(width[col] + 2, u' ') + bar;
                // value(l) is empty once this cell has fewer lines than the row, so shorter cells
                // are padded with blank lines.
                line += u' ' + aligned(cellLines[i].value(l), spanWidth(c), c.text->alignment) + u' ' + bar;
                col = c.column + c.span;
            }
            for (; col < n; ++col)
                line += QString(width[col] + 2, u' ') + bar;
            if (!isFramed)
                while (line.endsWith(u' '))
                    line.chop(1);
            w.write(line + QStringLiteral("\r\n"));
        }
        // rule minus its CR LF gives a dash line exactly as wide as the table.
        if (row.ruleBelow && !isFramed)
            w.write(QByteArray(rule.size() - 2, '-') + "\r\n");   // as wide as the table
        previous = &row;
        previousFramed = isFramed;
    }
    // Closes a framed run that lasts to the last row.
    if (previousFramed)
        w.write(ruleLine);
    return w.finish(error);
}

} // namespace report
