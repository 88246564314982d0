#include "RtfExporter.h"

#include "ReportGrid.h"

#include <QHash>

namespace report {

namespace {

int twips(double mm)
{
    return int(mm * 1440.0 / 25.4 + 0.5);
}

QByteArray escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += "\\line ";
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x80) {
            // \uN takes a signed 16-bit number; one '?' for readers without Unicode.
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}

// Indexes of fonts and colours as the tables at the top of the document list them.
class Tables {
public:
    int font(const QString& family)
    {
        int i = int(m_fonts.indexOf(family));
        if (i < 0) {
            i = int(m_fonts.size());
            m_fonts << family;
        }
        return i;
    }
    int color(const QColor& c)   // 1-based: 0 is the reader's default
    {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        int i = int(m_colors.indexOf(rgb));
        if (i < 0) {
            i = int(m_colors.size());
            m_colors << rgb;
        }
        return i + 1;
    }
    QByteArray header() const
    {
        QByteArray h = "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            h += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset204 " + escaped(m_fonts[i]) + ";}";
        h += "}\n{\\colortbl;";
        for (QRgb c : m_colors)
            h += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
                 + QByteArray::number(qBlue(c)) + ';';
        h += "}\n";
        return h;
    }

private:
    QStringList m_fonts;
    QVector<QRgb> m_colors;
};

// A cell's definition up to its right edge (\cellx follows).
QByteArray cellDefinition(const PreparedText& t, Tables& tables)
{
    QByteArray d;
    d += (t.alignment & Qt::AlignBottom) ? "\\clvertalb" : (t.alignment & Qt::AlignVCenter) ? "\\clvertalc" : "\\clvertalt";
    const std::pair<Frame::Side, const char*> sides[] = {
        {Frame::Top, "t"}, {Frame::Left, "l"}, {Frame::Bottom, "b"}, {Frame::Right, "r"}};
    for (const auto& [side, name] : sides)
        if (t.frame.has(side))
            d += QByteArray("\\clbrdr") + name + "\\brdrs\\brdrw" + QByteArray::number(std::max(1, twips(t.frame.widthMm)))
                 + "\\brdrcf" + QByteArray::number(tables.color(t.frame.color));
    if (t.fill.isValid() && t.fill.alpha() > 0)
        d += "\\clcbpat" + QByteArray::number(tables.color(t.fill));
    // Word (and LibreOffice after it) read \clpadt as the left margin and \clpadl as the top.
    d += "\\clpadt" + QByteArray::number(twips(t.padding.left())) + "\\clpadft3\\clpadr"
         + QByteArray::number(twips(t.padding.right())) + "\\clpadfr3";
    return d;
}

// A cell's paragraph up to its text (the text, "}\cell" follow).
QByteArray cellContent(const PreparedText& t, Tables& tables)
{
    QByteArray c = "\\pard\\intbl";
    c += (t.alignment & Qt::AlignRight) ? "\\qr" : (t.alignment & Qt::AlignHCenter) ? "\\qc" : "\\ql";
    c += "{\\f" + QByteArray::number(tables.font(t.font.family)) + "\\fs" + QByteArray::number(qRound(t.font.sizePt * 2));
    if (t.font.bold)
        c += "\\b";
    if (t.font.italic)
        c += "\\i";
    if (t.font.underline)
        c += "\\ul";
    c += "\\cf" + QByteArray::number(tables.color(t.font.color)) + ' ';
    return c;
}

} // namespace

bool RtfExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Paged);
    Tables tables;
    tables.font(QStringLiteral("Arial"));
    tables.color(Qt::black);

    // Column right edges in twips from the left margin.
    QVector<int> right;
    double x = 0;
    for (double w : grid.columnWidthsMm) {
        x += w;
        right << twips(x);
    }
    const auto edgeAfter = [&right](int column) { return right.value(column, right.isEmpty() ? 0 : right.last()); };

    // Definitions and paragraph starts described once per look.
    QHash<QString, std::pair<QByteArray, QByteArray>> byLook;
    const auto parts = [&](const PreparedText& t) {
        const QString look = lookKey(t);
        if (const auto it = byLook.constFind(look); !look.isEmpty() && it != byLook.constEnd())
            return *it;
        const std::pair<QByteArray, QByteArray> p{cellDefinition(t, tables), cellContent(t, tables)};
        if (!look.isEmpty())
            byLook.insert(look, p);
        return p;
    };

    QByteArray body;
    int page = 0;
    for (const GridRow& row : grid.rows) {
        if (row.page != page) {
            // The break ends a paragraph of a single point on the page before (see the
            // bottom margin below).
            body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\page\\par\n";
            page = row.page;
        }
        // Exact heights ("\trrh" negative), so a text that does not fit is clipped as on the
        // page; taken from the row's edges in twips, so the rows of a page add up to it.
        const int height = twips(row.topMm + row.heightMm) - twips(row.topMm);
        QByteArray defs = "\\trowd\\trgaph0\\trleft0\\trrh-" + QByteArray::number(std::max(1, height));
        QByteArray cells;
        // A rule under the row: a bottom border on each of its cells.
        const QByteArray rule = row.ruleBelow
            ? "\\clbrdrb\\brdrs\\brdrw" + QByteArray::number(std::max(1, twips(row.ruleBelow->widthMm))) + "\\brdrcf"
                  + QByteArray::number(tables.color(row.ruleBelow->color))
            : QByteArray();
        int col = 0;
        for (const GridCell& c : row.cells) {
            if (c.column > col) {   // a gap: one empty cell over it
                defs += rule + "\\cellx" + QByteArray::number(edgeAfter(c.column - 1));
                cells += "\\pard\\intbl\\cell\n";
            }
            const auto& [definition, paragraph] = parts(*c.text);
            defs += (rule.isEmpty() || c.text->frame.has(Frame::Bottom) ? definition : definition + rule)
                    + "\\cellx" + QByteArray::number(edgeAfter(c.column + c.span - 1));
            cells += paragraph + escaped(c.shown()) + "}\\cell\n";
            col = c.column + c.span;
        }
        if (col < grid.columnCount()) {
            defs += rule + "\\cellx" + QByteArray::number(edgeAfter(grid.columnCount() - 1));
            cells += "\\pard\\intbl\\cell\n";
        }
        body += defs + '\n' + cells + "\\row\n";
    }
    body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par\n}\n";

    const QSizeF size = report.page.sizeMm();
    const QMarginsF& m = report.page.marginsMm;
    // The pages break where the report's do, never by overflow; a bottom margin 2 mm short of
    // the report's leaves room on a full page for the paragraph that carries the break and for
    // readers that round each row's height up (LibreOffice keeps hundredths of a millimetre).
    const double bottomMargin = std::max(0.0, m.bottom() - 2);
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n" + tables.header();
    head += "{\\info{\\title " + escaped(report.title) + "}}\n";
    head += "\\paperw" + QByteArray::number(twips(size.width())) + "\\paperh" + QByteArray::number(twips(size.height()))
            + "\\margl" + QByteArray::number(twips(m.left())) + "\\margr" + QByteArray::number(twips(m.right()))
            + "\\margt" + QByteArray::number(twips(m.top())) + "\\margb" + QByteArray::number(twips(bottomMargin));
    if (report.page.landscape)
        head += "\\landscape";
    head += "\\sectd";
    if (report.page.landscape)
        head += "\\lndscpsxn";
    head += '\n';
    if (out.write(head) != head.size() || out.write(body) != body.size()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace report
