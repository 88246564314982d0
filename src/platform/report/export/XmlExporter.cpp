/*
 * Writes the continuous grid as an Excel XML spreadsheet through QXmlStreamWriter. Styles must
 * come before the Worksheet, so the grid is walked twice. The first pass runs every cell through
 * styleId to collect each style once. The second writes the rows and asks styleId again, which now
 * returns the ids it stored. writeStyle turns one PreparedText into a Style element. Cells skip
 * empty columns with ss:Index and cover spans with ss:MergeAcross. Page setup follows the table,
 * and any writer error, a failed device included, ends in false.
 */
#include "XmlExporter.h"

#include "ReportGrid.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamWriter>

namespace report {

namespace {

// Elements in the default namespace, attributes with the ss prefix, as Excel writes them.
const QString kSs = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
// Points per millimetre for column widths and row heights: 10 mm gives 28.35.
constexpr double kPtPerMm = 72.0 / 25.4;

QString numberFormatOf(const PreparedText& t)
{
    // Texts that are neither numbers nor dates get no NumberFormat element.
    if (t.valueKind == PreparedText::Number)
        return spreadsheetNumberFormat(t.format);
    if (t.valueKind == PreparedText::DateTime)
        return spreadsheetDateFormat(t.format);
    return {};
}

void writeStyle(QXmlStreamWriter& x, const QString& id, const PreparedText& t)
{
    x.writeStartElement(QStringLiteral("Style"));
    // The id is the one styleId handed out (s1, s2 and so on), which cells cite in StyleID.
    x.writeAttribute(kSs, QStringLiteral("ID"), id);
    x.writeEmptyElement(QStringLiteral("Alignment"));
    // Right wins over HCenter when both are set, and Left is written when neither is.
    x.writeAttribute(kSs, QStringLiteral("Horizontal"), (t.alignment & Qt::AlignRight) ? QStringLiteral("Right")
                                                         : (t.alignment & Qt::AlignHCenter) ? QStringLiteral("Center")
                                                                                            : QStringLiteral("Left"));
    // Bottom wins over VCenter, and Top is written when neither is set.
    x.writeAttribute(kSs, QStringLiteral("Vertical"), (t.alignment & Qt::AlignBottom) ? QStringLiteral("Bottom")
                                                       : (t.alignment & Qt::AlignVCenter) ? QStringLiteral("Center")
                                                                                          : QStringLiteral("Top"));
    // A text with its own line breaks wraps even without wordWrap, so the &#10; breaks written in
    // its cell show.
    if (t.wordWrap || t.text.contains(u'\n'))
        x.writeAttribute(kSs, QStringLiteral("WrapText"), QStringLiteral("1"));
    // Borders is written only when some side is framed, and then lists only those sides, in the
    // order Left, Top, Right, Bottom.
    if (t.frame.any()) {
        x.writeStartElement(QStringLiteral("Borders"));
        const std::pair<Frame::Side, const char*> sides[] = {
            {Frame::Left, "Left"}, {Frame::Top, "Top"}, {Frame::Right, "Right"}, {Frame::Bottom, "Bottom"}};
        for (const auto& [side, name] : sides) {
            if (!t.frame.has(side))
                continue;
            x.writeEmptyElement(QStringLiteral("Border"));
            x.writeAttribute(kSs, QStringLiteral("Position"), QString::fromLatin1(name));
            x.writeAttribute(kSs, QStringLiteral("LineStyle"), QStringLiteral("Continuous"));
            // Frames wider than 0.4 mm get weight 2, thinner ones weight 1.
            x.writeAttribute(kSs, QStringLiteral("Weight"), t.frame.widthMm > 0.4 ? QStringLiteral("2") : QStringLiteral("1"));
            // name() gives the colour as #rrggbb, without alpha.
            x.writeAttribute(kSs, QStringLiteral("Color"), t.frame.color.name());
        }
        x.writeEndElement();
    }
    x.writeEmptyElement(QStringLiteral("Font"));
    x.writeAttribute(kSs, QStringLiteral("FontName"), t.font.family);
    // The size is written in its short form: 10.0 gives "10" and 8.5 gives "8.5".
    x.writeAttribute(kSs, QStringLiteral("Size"), QString::number(t.font.sizePt));
    x.writeAttribute(kSs, QStringLiteral("Color"), t.font.color.name());
    if (t.font.bold)
        x.writeAttribute(kSs, QStringLiteral("Bold"), QStringLiteral("1"));
    if (t.font.italic)
        x.writeAttribute(kSs, QStringLiteral("Italic"), QStringLiteral("1"));
    if (t.font.underline)
        x.writeAttribute(kSs, QStringLiteral("Underline"), QStringLiteral("Single"));
    // An invalid or fully transparent fill writes no Interior, so the cell stays unfilled.
    if (t.fill.isValid() && t.fill.alpha() > 0) {
        x.writeEmptyElement(QStringLiteral("Interior"));
        x.writeAttribute(kSs, QStringLiteral("Color"), t.fill.name());
        x.writeAttribute(kSs, QStringLiteral("Pattern"), QStringLiteral("Solid"));
    }
    const QString num = numberFormatOf(t);
    if (!num.isEmpty()) {
        x.writeEmptyElement(QStringLiteral("NumberFormat"));
        x.writeAttribute(kSs, QStringLiteral("Format"), num);
    }
    x.writeEndElement();
}

} // namespace

bool XmlExporter::writeTo(const PreparedReport& report, QIODevice& out, QString* error)
{
    const ReportGrid grid = ReportGrid::build(report, ReportGrid::Continuous);

    // The styles come before the sheet: one per distinct look.
    QHash<QString, QString> styleOf, styleOfLook;
    QVector<std::pair<QString, const PreparedText*>> styles;
    // Looks up an id by look first, then by styleKey. A new style key gets the next id, and its
    // PreparedText is kept in styles for writeStyle. An empty look is never stored, so such texts
    // are matched by styleKey on every call.
    const auto styleId = [&](const PreparedText& t) {
        const QString look = lookKey(t);
        if (const auto it = styleOfLook.constFind(look); !look.isEmpty() && it != styleOfLook.constEnd())
            return *it;
        const QString key = styleKey(t);
        QString id = styleOf.value(key);
        if (id.isEmpty()) {
            // Ids are numbered from 1 in order of first use: the third new style is s3.
            id = QStringLiteral("s%1").arg(styles.size() + 1);
            styleOf.insert(key, id);
            styles.append({id, &t});
        }
        if (!look.isEmpty())
            styleOfLook.insert(look, id);
        return id;
    };
    // This pass only fills styles, styleOf and styleOfLook, so that every id exists before the
    // Styles element is written.
    for (const GridRow& row : grid.rows)
        for (const GridCell& c : row.cells)
            styleId(*c.text);

    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    // The spreadsheet URI is both the default namespace and "ss", so elements are written without
    // a prefix and attributes with ss:.
    x.writeDefaultNamespace(kSs);
    x.writeNamespace(kSs, QStringLiteral("ss"));
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("o"));
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:excel"), QStringLiteral("x"));
    x.writeStartElement(QStringLiteral("Workbook"));
    // DocumentProperties is written only for a non-empty title.
    if (!report.title.isEmpty()) {
        const QString o = QStringLiteral("urn:schemas-microsoft-com:office:office");
        x.writeStartElement(o, QStringLiteral("DocumentProperties"));
        x.writeTextElement(o, QStringLiteral("Title"), visibleControls(report.title));
        x.writeEndElement();
    }
    x.writeStartElement(QStringLiteral("Styles"));
    for (const auto& [id, look] : styles)
        writeStyle(x, id, *look);
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("Worksheet"));
    x.writeAttribute(kSs, QStringLiteral("Name"), QStringLiteral("Отчёт"));
    x.writeStartElement(QStringLiteral("Table"));
    // One Column per grid column, in grid order, with its width in points to two decimals.
    for (double w : grid.columnWidthsMm) {
        x.writeEmptyElement(QStringLiteral("Column"));
        x.writeAttribute(kSs, QStringLiteral("Width"), QString::number(w * kPtPerMm, 'f', 2));
    }
    for (const GridRow& row : grid.rows) {
        x.writeStartElement(QStringLiteral("Row"));
        // The row height is written in points to two decimals.
        x.writeAttribute(kSs, QStringLiteral("Height"), QString::number(row.heightMm * kPtPerMm, 'f', 2));
        int next = 0;   // the column the next cell takes without an index
        for (const GridCell& c : row.cells) {
            const PreparedText& t = *c.text;
            x.writeStartElement(QStringLiteral("Cell"));
            // ss:Index is 1-based and is written only after a gap: with cells at columns 0 and 3,
            // the second cell gets Index 4.
            if (c.column != next)
                x.writeAttribute(kSs, QStringLiteral("Index"), QString::number(c.column + 1));
            // MergeAcross counts the extra columns, so a span of 3 gives 2.
            if (c.span > 1)
                x.writeAttribute(kSs, QStringLiteral("MergeAcross"), QString::number(c.span - 1));
            // Returns the id stored in the first pass.
            x.writeAttribute(kSs, QStringLiteral("StyleID"), styleId(t));
            if (t.valueKind == PreparedText::Number) {
                x.writeStartElement(QStringLiteral("Data"));
                x.writeAttribute(kSs, QStringLiteral("Type"), QStringLiteral("Number"));
                // The shortest form that reads back as the same double, always with a "." as the
                // decimal point, whatever the locale.
                x.writeCharacters(QString::number(t.value.toDouble(), 'g', QLocale::FloatingPointShortest));
                x.writeEndElement();
            } else if (t.valueKind == PreparedText::DateTime) {
                x.writeStartElement(QStringLiteral("Data"));
                x.writeAttribute(kSs, QStringLiteral("Type"), QStringLiteral("DateTime"));
                // The date and time with milliseconds and no time zone, e.g.
                // 2000-01-31T08:05:00.000.
                x.writeCharacters(t.value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
                x.writeEndElement();
            } else if (!c.shown().isEmpty()) {
                x.writeStartElement(QStringLiteral("Data"));
                x.writeAttribute(kSs, QStringLiteral("Type"), QStringLiteral("String"));
                // Line breaks as character references, as Excel writes them.
                const QStringList lines = QString(c.shown()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
                for (int i = 0; i < lines.size(); ++i) {
                    if (i > 0)
                        x.writeEntityReference(QStringLiteral("#10"));
                    x.writeCharacters(lines[i]);
                }
                x.writeEndElement();
            }
            x.writeEndElement();
            // The next cell needs an Index only when it does not start right after this cell's
            // span.
            next = c.column + c.span;
        }
        x.writeEndElement();
    }
    x.writeEndElement();   // Table
    // Printed as the report is: orientation, margins (inches), the columns fitted to the width.
    const QString xl = QStringLiteral("urn:schemas-microsoft-com:office:excel");
    const QMarginsF& m = report.page.marginsMm;
    x.writeStartElement(xl, QStringLiteral("WorksheetOptions"));
    x.writeStartElement(xl, QStringLiteral("PageSetup"));
    x.writeEmptyElement(xl, QStringLiteral("Layout"));
    // The orientation follows the report's page.
    x.writeAttribute(xl, QStringLiteral("Orientation"), report.page.landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    x.writeEmptyElement(xl, QStringLiteral("PageMargins"));
    // Margins go in inches to three decimals: 20 mm gives 0.787.
    x.writeAttribute(xl, QStringLiteral("Left"), QString::number(m.left() / 25.4, 'f', 3));
    x.writeAttribute(xl, QStringLiteral("Right"), QString::number(m.right() / 25.4, 'f', 3));
    x.writeAttribute(xl, QStringLiteral("Top"), QString::number(m.top() / 25.4, 'f', 3));
    x.writeAttribute(xl, QStringLiteral("Bottom"), QString::number(m.bottom() / 25.4, 'f', 3));
    x.writeEndElement();
    x.writeEmptyElement(xl, QStringLiteral("FitToPage"));
    x.writeStartElement(xl, QStringLiteral("Print"));
    // One page wide, with no limit on the height (0).
    x.writeTextElement(xl, QStringLiteral("FitWidth"), QStringLiteral("1"));
    x.writeTextElement(xl, QStringLiteral("FitHeight"), QStringLiteral("0"));
    // The paper size index is 9 for every report.
    x.writeTextElement(xl, QStringLiteral("PaperSizeIndex"), QStringLiteral("9"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();   // Worksheet
    x.writeEndElement();   // Workbook
    x.writeEndDocument();
    if (x.hasError()) {
        // A device that failed says why in Exporter::exportTo; otherwise the writer met a
        // character XML cannot hold outside the cells (which the grid has made visible).
        if (error)
            *error = QStringLiteral("в тексте есть знаки, недопустимые в XML");
        return false;
    }
    return true;
}

} // namespace report
