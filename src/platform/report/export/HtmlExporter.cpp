/*
 * Renders a prepared report as a single HTML page: the report is laid out as a paged grid, each
 * distinct cell look becomes a CSS class, and each page of the grid becomes its own fixed-layout
 * table. The style sheet sits in the head, so writeTo first walks every cell to collect all
 * classes, then writes the head. It then streams the body row by row through a ChunkedWriter. The
 * writer's finish call gives the result and fills the error text.
 */
#include "HtmlExporter.h"

#include "ChunkedWriter.h"
#include "ReportGrid.h"

#include <QHash>

namespace report {

namespace {

// Formats a length in millimetres with two decimals, e.g. 3 gives "3.00mm".
QString mm(double v)
{
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

QString css(const PreparedText& t)
{
    QString s;
    // The name is stripped of quote, semicolon, brace and angle characters so it cannot end the
    // quoted value or the rule. Arial alone gets a fixed fallback list.
    const auto fontFamily = [](const QString& f) {
        QString q = f;
        q.remove(u'"').remove(u';').remove(u'{').remove(u'}').remove(u'<');
        return f == QLatin1String("Arial") ? QStringLiteral("Arial, \"Liberation Sans\", sans-serif")
                                           : QStringLiteral("\"%1\", sans-serif").arg(q);
    };
    s += QStringLiteral("font-family:%1;font-size:%2pt;").arg(fontFamily(t.font.family)).arg(t.font.sizePt);
    if (t.font.bold)
        s += QStringLiteral("font-weight:bold;");
    if (t.font.italic)
        s += QStringLiteral("font-style:italic;");
    if (t.font.underline)
        s += QStringLiteral("text-decoration:underline;");
    if (t.font.color != Qt::black)
        s += QStringLiteral("color:%1;").arg(t.font.color.name());
    // A right bit wins over a centre bit, and left is the default. Vertical alignment follows the
    // same pattern, with top as the default.
    s += QStringLiteral("text-align:%1;").arg((t.alignment & Qt::AlignRight) ? u"right"
                                              : (t.alignment & Qt::AlignHCenter) ? u"center" : u"left");
    s += QStringLiteral("vertical-align:%1;").arg((t.alignment & Qt::AlignBottom) ? u"bottom"
                                                  : (t.alignment & Qt::AlignVCenter) ? u"middle" : u"top");
    // The border width is raised to at least 0.1 mm, so a frame of width 0 gives "0.10mm solid"
    // plus its colour and still shows.
    const QString line = QStringLiteral("%1 solid %2").arg(mm(std::max(t.frame.widthMm, 0.1)), t.frame.color.name());
    const std::pair<Frame::Side, const char*> sides[] = {
        {Frame::Left, "left"}, {Frame::Top, "top"}, {Frame::Right, "right"}, {Frame::Bottom, "bottom"}};
    for (const auto& [side, name] : sides)
        if (t.frame.has(side))
            s += QStringLiteral("border-%1:%2;").arg(QLatin1String(name), line);
    if (t.fill.isValid() && t.fill.alpha() > 0)
        s += QStringLiteral("background:%1;").arg(t.fill.name());
    // CSS padding shorthand takes its values in the order top, right, bottom, left.
    s += QStringLiteral("padding:%1 %2 %3 %4;").arg(mm(t.padding.top()), mm(t.padding.right()),
                                                    mm(t.padding.bottom()), mm(t.padding.left()));
    // Both values keep runs of blanks as typed; only pre-wrap lets a long line wrap.
    if (!t.wordWrap)
        s += QStringLiteral("white-space:pre;");
    else
        s += QStringLiteral("white-space:pre-wrap;");
    return s;
}

QString escaped(const QString& text)
{
    // Escaping happens before the <br> tags are inserted, so the tags are not escaped themselves.
    QString t = text.toHtmlEscaped();
    // CRLF is folded first so that it gives one <br> and not two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\n', QStringLiteral("<br>"));
    return t;
}

} // namespace

bool HtmlExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Paged);

    QHash<QString, QString> classOf, classOfLook;
    QString styles;
    // Gives a cell its class name. An identical CSS rule always maps to the same name (c0, c1, …
    // in order of first use), and each new rule is appended to styles. A non-empty look key is
    // cached so later cells with that look skip building the rule.
    const auto className = [&](const PreparedText& t) {
        const QString look = lookKey(t);
        if (const auto it = classOfLook.constFind(look); !look.isEmpty() && it != classOfLook.constEnd())
            return *it;
        const QString rule = css(t);
        QString name = classOf.value(rule);
        if (name.isEmpty()) {
            name = QStringLiteral("c%1").arg(classOf.size());
            classOf.insert(rule, name);
            styles += QStringLiteral("td.%1{%2}\n").arg(name, rule);
        }
        if (!look.isEmpty())
            classOfLook.insert(look, name);
        return name;
    };
    // This pass over every cell must come first, because styles is written into the head before
    // any row.
    for (const GridRow& row : grid.rows)
        for (const GridCell& c : row.cells)
            className(*c.text);
    double width = 0;
    for (double w : grid.columnWidthsMm)
        width += w;
    QString colgroup = QStringLiteral("<colgroup>");
    for (double w : grid.columnWidthsMm)
        colgroup += QStringLiteral("<col width=\"%1\" style=\"width:%2\">").arg(qRound(w * 96 / 25.4)).arg(mm(w));
    colgroup += QStringLiteral("</colgroup>\n");

    ChunkedWriter w(out);
    QString html;
    html += QStringLiteral(
                "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
                "body{margin:10mm;background:#fff;color:#000}\n"
                "table.page{border-collapse:collapse;table-layout:fixed;width:%2;margin-bottom:10mm}\n"
                "table.page td{overflow:hidden;box-sizing:border-box}\n"
                "@media print{body{margin:0}table.page{page-break-after:always;margin:0}"
                "table.page:last-of-type{page-break-after:auto}}\n%3</style>\n</head>\n<body>\n")
                .arg(report.title.toHtmlEscaped(), mm(width), styles);

    // Starting at -1 makes the first row open a table. A new table is opened whenever the row's
    // page number changes.
    int page = -1;
    for (const GridRow& row : grid.rows) {
        // After a failed write, the remaining rows are skipped; finish then reports the failure.
        if (!w.ok())
            break;
        if (row.page != page) {
            if (page >= 0)
                html += QStringLiteral("</table>\n");
            page = row.page;
            html += QStringLiteral("<table class=\"page\" id=\"page%1\" width=\"%2\" cellspacing=\"0\" cellpadding=\"0\">\n")
                        .arg(page + 1).arg(qRound(width * 96 / 25.4)) + colgroup;
        }
        html += QStringLiteral("<tr style=\"height:%1").arg(mm(row.heightMm));
        if (row.ruleBelow)
            html += QStringLiteral(";border-bottom:%1 solid %2").arg(mm(row.ruleBelow->widthMm), row.ruleBelow->color.name());
        html += QStringLiteral("\">");
        int col = 0;
        for (const GridCell& c : row.cells) {
            // Columns with no cell before this one get empty cells, so every row fills the grid's
            // columns.
            for (; col < c.column; ++col)
                html += QStringLiteral("<td></td>");
            html += QStringLiteral("<td class=\"%1\"").arg(className(*c.text));
            if (c.span > 1)
                html += QStringLiteral(" colspan=\"%1\"").arg(c.span);
            html += u'>' + escaped(c.shown()) + QStringLiteral("</td>");
            // The next free column comes after the span, e.g. a cell at column 2 spanning 3 leaves
            // col at 5.
            col = c.column + c.span;
        }
        for (; col < grid.columnCount(); ++col)
            html += QStringLiteral("<td></td>");
        html += QStringLiteral("</tr>\n");
        // Each row is handed to the writer and the buffer cleared, so the whole page text is never
        // held at once.
        w.write(html);
        html.clear();
    }
    if (page >= 0)
        html += QStringLiteral("</table>\n");
    html += QStringLiteral("</body>\n</html>\n");
    w.write(html);
    return w.finish(error);
}

} // namespace report
