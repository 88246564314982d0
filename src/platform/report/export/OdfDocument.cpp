/*
 * Builds the XML parts of an OpenDocument spreadsheet or text document from a prepared report and
 * packs them into a zip file. odfContent lays the report out as a grid: one continuous table for a
 * spreadsheet, or one table per page for a text document. It writes the body into a fragment first
 * while a Styles object gathers every cell, row, column, number and date style the body names.
 * Those styles are then written ahead of the body. odfStyles gives the page size and margins,
 * manifest lists the parts, and writeOdfPackage calls all three and stores them with mimetype
 * first.
 */
#include "OdfDocument.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QXmlStreamWriter>
#include <optional>
#include <zip.h>

namespace report {

namespace {

// These are the namespace URIs of the OpenDocument vocabularies. declareNamespaces binds each one
// to its customary prefix.
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString kSvg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");

// Formats a length in millimetres with two decimals, e.g. 12.5 gives "12.50mm".
QString mm(double v)
{
    return QString::number(v, 'f', 2) + QStringLiteral("mm");
}

// QXmlStreamWriter puts these declarations on the next start element it writes, so this is called
// just before the element that should carry them.
void declareNamespaces(QXmlStreamWriter& x)
{
    x.writeNamespace(kOffice, QStringLiteral("office"));
    x.writeNamespace(kStyle, QStringLiteral("style"));
    x.writeNamespace(kText, QStringLiteral("text"));
    x.writeNamespace(kTable, QStringLiteral("table"));
    x.writeNamespace(kFo, QStringLiteral("fo"));
    x.writeNamespace(kNumber, QStringLiteral("number"));
    x.writeNamespace(kSvg, QStringLiteral("svg"));
}

// Automatic styles collected while the body is written, then written before it.
class Styles {
public:
    // tableWidthMm is used only for the width of the two table styles of a text document.
    Styles(OdfKind kind, double tableWidthMm) : m_kind(kind), m_tableWidthMm(tableWidthMm) {}

    // `rule`: a line to draw under the cell (a band's horizontal line under its row).
    QString cell(const PreparedText& t, const PreparedLine* rule = nullptr)
    {
        // An empty look key means there is no shortcut, so the full style key is worked out by
        // describedCell on every call.
        QString look = lookKey(t);
        // The rule joins the look, so the same text with and without a line under its row gets two
        // different styles.
        if (!look.isEmpty() && rule)
            look += QStringLiteral("|rule %1 %2").arg(rule->widthMm).arg(rule->color.name());
        if (const auto it = m_byLook.constFind(look); !look.isEmpty() && it != m_byLook.constEnd())
            return *it;
        // describedCell still merges cells whose full keys match, so a new look does not always
        // mean a new style.
        const QString name = describedCell(t, rule);
        if (!look.isEmpty())
            m_byLook.insert(look, name);
        return name;
    }

    // An empty cell with a rule under it.
    QString ruleCell(const PreparedLine& rule)
    {
        // A default text with its font family cleared: writeCellStyle treats an empty family as an
        // empty cell and writes only its borders.
        PreparedText blank;
        blank.font.family.clear();
        return cell(blank, &rule);
    }

    QString describedCell(const PreparedText& t, const PreparedLine* rule)
    {
        QString data;
        // Only a spreadsheet carries typed values, so only it gets number or date data styles; in
        // a text document data stays empty.
        if (m_kind == OdfKind::Spreadsheet && t.valueKind == PreparedText::Number)
            data = numberStyle(t.format);
        else if (m_kind == OdfKind::Spreadsheet && t.valueKind == PreparedText::DateTime)
            data = dateStyle(t.format);
        // The key joins the text's style key, the data style name and the rule, so two cells share
        // a name only when all three match.
        const QString key = styleKey(t) + u'|' + data + u'|'
            + (rule ? QStringLiteral("%1 %2").arg(rule->widthMm).arg(rule->color.name()) : QString());
        auto it = m_cellNames.constFind(key);
        if (it != m_cellNames.constEnd())
            return *it;
        // Names count up from ce0 in order of first use. The look itself is kept in m_cells so
        // write can emit it after the body.
        const QString name = QStringLiteral("ce%1").arg(m_cellNames.size());
        m_cellNames.insert(key, name);
        // The text is stored as a copy, since only its look is needed and the style is written
        // later.
        m_cells.append({name, data, t, rule ? std::optional<PreparedLine>(*rule) : std::nullopt});
        return name;
    }

    QString column(double widthMm)
    {
        // Near-equal widths and heights share one style; see named.
        return named(m_columns, QStringLiteral("co"), widthMm);
    }
    QString row(double heightMm)
    {
        return named(m_rows, QStringLiteral("ro"), heightMm);
    }

    // All styles the body asked for are written here, so this runs only after the whole body is
    // written. Number and date styles come before the cell styles that name them.
    void write(QXmlStreamWriter& x) const
    {
        for (const auto& [name, decimals] : m_numbers) {
            x.writeStartElement(kNumber, QStringLiteral("number-style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), name);
            x.writeEmptyElement(kNumber, QStringLiteral("number"));
            // A fixed number of decimals with at least one integer digit, e.g. 2 decimals shows
            // 0.5 as 0.50.
            x.writeAttribute(kNumber, QStringLiteral("decimal-places"), QString::number(decimals));
            x.writeAttribute(kNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
            x.writeEndElement();
        }
        for (const auto& [name, pattern] : m_dates)
            writeDateStyle(x, name, pattern);
        for (const auto& [name, w] : m_columns) {
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), name);
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-column"));
            x.writeEmptyElement(kStyle, QStringLiteral("table-column-properties"));
            x.writeAttribute(kStyle, QStringLiteral("column-width"), mm(w));
            x.writeEndElement();
        }
        for (const auto& [name, h] : m_rows) {
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), name);
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-row"));
            x.writeEmptyElement(kStyle, QStringLiteral("table-row-properties"));
            // Exact: a text that does not fit is clipped, as on the page, and never pushes the
            // rows below it down to another page.
            x.writeAttribute(kStyle, QStringLiteral("row-height"), mm(h));
            // With this false, a reader keeps the row at the height written above instead of
            // fitting it to its text.
            x.writeAttribute(kStyle, QStringLiteral("use-optimal-row-height"), QStringLiteral("false"));
            x.writeEndElement();
        }
        for (const CellStyle& c : m_cells)
            writeCellStyle(x, c);
        // Tfirst, Tpage and Pend are named by odfContent for text documents only.
        if (m_kind == OdfKind::Text) {
            // A table that starts a new page; the text of the cells, without spacing.
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Tpage"));
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table"));
            x.writeEmptyElement(kStyle, QStringLiteral("table-properties"));
            // Every page's table after the first carries Tpage, so each starts a new page. Tfirst
            // is the same style without the break.
            x.writeAttribute(kFo, QStringLiteral("break-before"), QStringLiteral("page"));
            x.writeAttribute(kStyle, QStringLiteral("width"), mm(m_tableWidthMm));
            x.writeAttribute(kTable, QStringLiteral("align"), QStringLiteral("left"));
            x.writeEndElement();
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Tfirst"));
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table"));
            x.writeEmptyElement(kStyle, QStringLiteral("table-properties"));
            x.writeAttribute(kStyle, QStringLiteral("width"), mm(m_tableWidthMm));
            x.writeAttribute(kTable, QStringLiteral("align"), QStringLiteral("left"));
            x.writeEndElement();
            // The paragraph a text document ends with, a third of a millimetre high, so that
            // it fits below a full last page (see the bottom margin in odfStyles).
            x.writeStartElement(kStyle, QStringLiteral("style"));
            x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Pend"));
            x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("paragraph"));
            x.writeEmptyElement(kStyle, QStringLiteral("paragraph-properties"));
            x.writeAttribute(kFo, QStringLiteral("margin-top"), QStringLiteral("0mm"));
            x.writeAttribute(kFo, QStringLiteral("margin-bottom"), QStringLiteral("0mm"));
            x.writeAttribute(kFo, QStringLiteral("line-height"), QStringLiteral("0.3mm"));
            x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
            x.writeAttribute(kFo, QStringLiteral("font-size"), QStringLiteral("1pt"));
            x.writeEndElement();
        }
    }

private:
    // A collected cell style holds four things: its name, its data style name (empty when none),
    // the text whose look is written, and the rule under the cell if there is one.
    struct CellStyle {
        QString name, data;
        PreparedText look;   // only the look is used; no font family: an empty cell
        std::optional<PreparedLine> rule;
    };

    // A linear search with a tolerance of 0.005 mm, half the step mm() writes. So 20.001 and
    // 20.004 share a style, while 20.00 and 20.01 do not. New names are the prefix plus the list
    // size, e.g. co0, co1.
    QString named(QVector<std::pair<QString, double>>& list, const QString& prefix, double v)
    {
        for (const auto& [name, w] : list)
            if (std::abs(w - v) < 0.005)
                return name;
        list.append({prefix + QString::number(list.size()), v});
        return list.last().first;
    }

    QString numberStyle(const DisplayFormat& f)
    {
        // A negative count gives no number style, and the cell is then written without a data
        // style.
        const int decimals = numberDecimals(f);
        if (decimals < 0)
            return {};
        for (const auto& [name, d] : m_numbers)
            if (d == decimals)
                return name;
        m_numbers.append({QStringLiteral("N%1").arg(m_numbers.size()), decimals});
        return m_numbers.last().first;
    }

    QString dateStyle(const DisplayFormat& f)
    {
        // The format's own pattern is used only for a DateTime format that has one; otherwise a
        // fixed day, month, year and time pattern is used. Equal patterns share a style.
        const QString pattern = f.kind == DisplayFormat::DateTime && !f.pattern.isEmpty()
            ? f.pattern : QStringLiteral("dd.MM.yyyy HH:mm:ss");
        for (const auto& [name, p] : m_dates)
            if (p == pattern)
                return name;
        m_dates.append({QStringLiteral("D%1").arg(m_dates.size()), pattern});
        return m_dates.last().first;
    }

    static void writeDateStyle(QXmlStreamWriter& x, const QString& name, const QString& pattern)
    {
        x.writeStartElement(kNumber, QStringLiteral("date-style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), name);
        // dateParts splits the pattern into literal text and fields. Each field becomes one empty
        // element named after its kind.
        for (const DatePart& p : dateParts(pattern)) {
            QString element;
            switch (p.kind) {
            case DatePart::Text:
                x.writeTextElement(kNumber, QStringLiteral("text"), p.text);
                // The literal is already written, so continue skips the element written after the
                // switch.
                continue;
            case DatePart::Day: element = QStringLiteral("day"); break;
            case DatePart::DayName: element = QStringLiteral("day-of-week"); break;
            // A month number and a month name use the same element; the textual attribute below
            // marks the name.
            case DatePart::Month: case DatePart::MonthName: element = QStringLiteral("month"); break;
            case DatePart::Year: element = QStringLiteral("year"); break;
            case DatePart::Hours: element = QStringLiteral("hours"); break;
            case DatePart::Minutes: element = QStringLiteral("minutes"); break;
            case DatePart::Seconds: element = QStringLiteral("seconds"); break;
            case DatePart::AmPm: element = QStringLiteral("am-pm"); break;
            }
            x.writeEmptyElement(kNumber, element);
            // am-pm takes no style; every other field is long or short by the part's isLong.
            if (p.kind != DatePart::AmPm)
                x.writeAttribute(kNumber, QStringLiteral("style"), p.isLong ? QStringLiteral("long") : QStringLiteral("short"));
            if (p.kind == DatePart::MonthName)
                x.writeAttribute(kNumber, QStringLiteral("textual"), QStringLiteral("true"));
        }
        x.writeEndElement();
    }

    void writeCellStyle(QXmlStreamWriter& x, const CellStyle& c) const
    {
        const PreparedText& t = c.look;
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), c.name);
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        // This links the cell to its number or date style, so a spreadsheet shows the typed value
        // in the report's format.
        if (!c.data.isEmpty())
            x.writeAttribute(kStyle, QStringLiteral("data-style-name"), c.data);

        x.writeEmptyElement(kStyle, QStringLiteral("table-cell-properties"));
        // The frame's width is written as it is. Each side the frame lacks is set to none.
        const QString line = QStringLiteral("%1 solid %2").arg(mm(t.frame.widthMm), t.frame.color.name());
        const QString none = QStringLiteral("none");
        x.writeAttribute(kFo, QStringLiteral("border-left"), t.frame.has(Frame::Left) ? line : none);
        x.writeAttribute(kFo, QStringLiteral("border-top"), t.frame.has(Frame::Top) ? line : none);
        x.writeAttribute(kFo, QStringLiteral("border-right"), t.frame.has(Frame::Right) ? line : none);
        // The frame's own bottom side wins; the row's rule shows only on a cell with no bottom
        // side.
        x.writeAttribute(kFo, QStringLiteral("border-bottom"),
                         t.frame.has(Frame::Bottom) ? line
                         : c.rule ? QStringLiteral("%1 solid %2").arg(mm(c.rule->widthMm), c.rule->color.name())
                                  : none);
        if (t.fill.isValid() && t.fill.alpha() > 0)
            x.writeAttribute(kFo, QStringLiteral("background-color"), t.fill.name());
        x.writeAttribute(kStyle, QStringLiteral("vertical-align"),
                         (t.alignment & Qt::AlignBottom) ? QStringLiteral("bottom")
                         : (t.alignment & Qt::AlignVCenter) ? QStringLiteral("middle") : QStringLiteral("top"));
        x.writeAttribute(kFo, QStringLiteral("padding-left"), mm(t.padding.left()));
        x.writeAttribute(kFo, QStringLiteral("padding-right"), mm(t.padding.right()));
        x.writeAttribute(kFo, QStringLiteral("padding-top"), mm(t.padding.top()));
        x.writeAttribute(kFo, QStringLiteral("padding-bottom"), mm(t.padding.bottom()));
        if (m_kind == OdfKind::Spreadsheet) {
            // A line break in the text also turns wrapping on, so a cell with several lines shows
            // them even when wordWrap is off.
            if (t.wordWrap || t.text.contains(u'\n'))
                x.writeAttribute(kFo, QStringLiteral("wrap-option"), QStringLiteral("wrap"));
            // With fix, the paragraph's text-align below decides the alignment rather than the
            // type of the value.
            x.writeAttribute(kStyle, QStringLiteral("text-align-source"), QStringLiteral("fix"));
        }

        if (t.font.family.isEmpty()) {   // an empty cell: its borders only
            x.writeEndElement();
            return;
        }
        x.writeEmptyElement(kStyle, QStringLiteral("paragraph-properties"));
        // A right bit maps to end and a centre bit to center, with right winning when both are
        // set; start is the default.
        x.writeAttribute(kFo, QStringLiteral("text-align"),
                         (t.alignment & Qt::AlignRight) ? QStringLiteral("end")
                         : (t.alignment & Qt::AlignHCenter) ? QStringLiteral("center") : QStringLiteral("start"));
        // Zero paragraph margins leave the text spaced only by the cell's padding.
        x.writeAttribute(kFo, QStringLiteral("margin-top"), QStringLiteral("0mm"));
        x.writeAttribute(kFo, QStringLiteral("margin-bottom"), QStringLiteral("0mm"));

        x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
        x.writeAttribute(kFo, QStringLiteral("font-family"), t.font.family);
        x.writeAttribute(kFo, QStringLiteral("font-size"), QString::number(t.font.sizePt) + QStringLiteral("pt"));
        if (t.font.bold)
            x.writeAttribute(kFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
        if (t.font.italic)
            x.writeAttribute(kFo, QStringLiteral("font-style"), QStringLiteral("italic"));
        if (t.font.underline) {
            // Underline is written as a solid line of automatic width in the text's own colour.
            x.writeAttribute(kStyle, QStringLiteral("text-underline-style"), QStringLiteral("solid"));
            x.writeAttribute(kStyle, QStringLiteral("text-underline-width"), QStringLiteral("auto"));
            x.writeAttribute(kStyle, QStringLiteral("text-underline-color"), QStringLiteral("font-color"));
        }
        // Black text gets no colour attribute.
        if (t.font.color != Qt::black)
            x.writeAttribute(kFo, QStringLiteral("color"), t.font.color.name());
        x.writeEndElement();
    }

    OdfKind m_kind;
    double m_tableWidthMm;
    // m_cellNames maps the full key to a name, and m_byLook maps the look shortcut to the same
    // names.
    QHash<QString, QString> m_cellNames, m_byLook;
    QVector<CellStyle> m_cells;
    QVector<std::pair<QString, double>> m_columns, m_rows;
    QVector<std::pair<QString, int>> m_numbers;
    QVector<std::pair<QString, QString>> m_dates;
};

// One line of a cell's text as a paragraph. ODF readers collapse runs of blanks and drop
// leading and trailing ones, and treat a tab as a blank: every blank that would be lost is
// a <text:s/> and every tab a <text:tab/> — but in a spreadsheet a tab as it is, which Calc
// keeps in the cell where it drops a <text:tab/>.
void writeParagraph(QXmlStreamWriter& x, const QString& line, OdfKind kind)
{
    x.writeStartElement(kText, QStringLiteral("p"));
    QString run;
    // After a tab, blanks count as leading again, since a text tab element ends the run of words.
    bool atStart = true;   // at the paragraph's start or just after a tab
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (c == u'\t' && kind == OdfKind::Spreadsheet) {
            run += c;
            atStart = false;
            ++i;
            continue;
        }
        // The pending run is written before the tab element so the characters stay in order.
        if (c == u'\t') {
            x.writeCharacters(run);
            run.clear();
            x.writeEmptyElement(kText, QStringLiteral("tab"));
            atStart = true;
            ++i;
            continue;
        }
        if (c != u' ') {
            run += c;
            atStart = false;
            ++i;
            continue;
        }
        // n counts the whole run of blanks starting at i.
        qsizetype n = 1;
        while (i + n < line.size() && line[i + n] == u' ')
            ++n;
        const bool atEnd = i + n == line.size();
        qsizetype spaces = n;
        // For "  a  b ", the leading pair gives <text:s text:c="2"/>, then "a" is written. The
        // middle pair keeps one blank and adds <text:s/>, then "b" is written. The trailing blank
        // becomes <text:s/>.
        if (!atStart && !atEnd) {   // one blank between words stays a blank
            run += u' ';
            --spaces;
        }
        // Only the blanks a reader would drop become text:s elements, with c written when there
        // are more than one.
        if (spaces > 0) {
            x.writeCharacters(run);
            run.clear();
            x.writeEmptyElement(kText, QStringLiteral("s"));
            if (spaces > 1)
                x.writeAttribute(kText, QStringLiteral("c"), QString::number(spaces));
        }
        atStart = false;
        i += n;
    }
    // Writes whatever remains after the last blank or tab.
    x.writeCharacters(run);
    x.writeEndElement();
}

// The table elements of a run of grid rows.
void writeTable(QXmlStreamWriter& x, Styles& styles, const ReportGrid& grid, OdfKind kind,
                const QString& name, const QString& style, int firstRow, int endRow)
{
    // The table's columns come first, each named by its width style, then the rows from firstRow
    // up to endRow.
    x.writeStartElement(kTable, QStringLiteral("table"));
    x.writeAttribute(kTable, QStringLiteral("name"), name);
    if (!style.isEmpty())
        x.writeAttribute(kTable, QStringLiteral("style-name"), style);
    for (int c = 0; c < grid.columnCount(); ++c) {
        x.writeEmptyElement(kTable, QStringLiteral("table-column"));
        x.writeAttribute(kTable, QStringLiteral("style-name"), styles.column(grid.columnWidthsMm[c]));
    }
    if (grid.columnCount() == 0 || firstRow == endRow) {   // a table holds a column and a row at least
        if (grid.columnCount() == 0)
            x.writeEmptyElement(kTable, QStringLiteral("table-column"));
        x.writeStartElement(kTable, QStringLiteral("table-row"));
        x.writeEmptyElement(kTable, QStringLiteral("table-cell"));
        x.writeEndElement();
    }
    for (int r = firstRow; r < endRow; ++r) {
        const GridRow& row = grid.rows[r];
        x.writeStartElement(kTable, QStringLiteral("table-row"));
        x.writeAttribute(kTable, QStringLiteral("style-name"), styles.row(row.heightMm));
        int col = 0;
        // Only a text document draws the row's rule, and there it goes on every cell of the row,
        // the empty fillers included.
        const PreparedLine* rule = kind == OdfKind::Text ? row.ruleBelow : nullptr;
        // Fills the columns from col up to upTo with blank cells and moves the shared col along
        // with them.
        const auto empty = [&](int upTo) {
            for (; col < upTo; ++col) {
                x.writeEmptyElement(kTable, QStringLiteral("table-cell"));
                if (rule)
                    x.writeAttribute(kTable, QStringLiteral("style-name"), styles.ruleCell(*rule));
            }
        };
        for (const GridCell& cell : row.cells) {
            empty(cell.column);
            const PreparedText& t = *cell.text;
            x.writeStartElement(kTable, QStringLiteral("table-cell"));
            x.writeAttribute(kTable, QStringLiteral("style-name"), styles.cell(t, rule));
            if (cell.span > 1)
                x.writeAttribute(kTable, QStringLiteral("number-columns-spanned"), QString::number(cell.span));
            // A spreadsheet cell gets a typed value beside its shown text, so the value stays
            // usable as a number or date.
            if (kind == OdfKind::Spreadsheet && t.valueKind == PreparedText::Number) {
                x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("float"));
                // The shortest form that reads back as the same double, e.g. 0.1 is written as 0.1
                // and not with trailing digits.
                x.writeAttribute(kOffice, QStringLiteral("value"), QString::number(t.value.toDouble(), 'g', QLocale::FloatingPointShortest));
            } else if (kind == OdfKind::Spreadsheet && t.valueKind == PreparedText::DateTime) {
                x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("date"));
                // The date is written in ISO form without a time zone.
                x.writeAttribute(kOffice, QStringLiteral("date-value"),
                                 t.value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            } else if (!cell.shown().isEmpty()) {
                // Only a cell with text gets a string type; an empty untyped cell carries no value
                // type.
                x.writeAttribute(kOffice, QStringLiteral("value-type"), QStringLiteral("string"));
            }
            QString text = cell.shown();
            // CRLF and then lone CR are folded to LF, and each line becomes a paragraph. An empty
            // text still gives one empty paragraph.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(u'\r', u'\n');
            for (const QString& line : text.split(u'\n'))
                writeParagraph(x, line, kind);
            x.writeEndElement();
            // The columns a span covers get covered-table-cell elements, so every row keeps one
            // element per grid column.
            col = cell.column + 1;
            for (; col < cell.column + cell.span; ++col)
                x.writeEmptyElement(kTable, QStringLiteral("covered-table-cell"));
        }
        // Pads the row to the grid's full column count.
        empty(grid.columnCount());
        x.writeEndElement();
    }
    x.writeEndElement();
}

QByteArray manifest(OdfKind kind)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    x.writeStartDocument();
    x.writeNamespace(ns, QStringLiteral("manifest"));
    x.writeStartElement(ns, QStringLiteral("manifest"));
    x.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
    // Only the root entry "/" also gets a version attribute.
    const auto entry = [&](const QString& path, const QString& type) {
        x.writeEmptyElement(ns, QStringLiteral("file-entry"));
        x.writeAttribute(ns, QStringLiteral("full-path"), path);
        if (path == QLatin1String("/"))
            x.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
        x.writeAttribute(ns, QStringLiteral("media-type"), type);
    };
    entry(QStringLiteral("/"), kind == OdfKind::Spreadsheet
                                   ? QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")
                                   : QStringLiteral("application/vnd.oasis.opendocument.text"));
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"));
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

} // namespace

QByteArray odfContent(const PreparedReport& report, OdfKind kind)
{
    // A spreadsheet uses the Continuous grid in one table; a text document uses the Paged grid,
    // one table per page.
    const ReportGrid grid = ReportGrid::build(report, kind == OdfKind::Spreadsheet ? ReportGrid::Continuous
                                                                                   : ReportGrid::Paged);
    // The body first, so the styles it uses are known; then the document around it.
    double width = 0;
    for (double w : grid.columnWidthsMm)
        width += w;
    QByteArray body;
    // The styles need the total table width, which is the sum of the column widths.
    Styles styles(kind, width);
    {
        QXmlStreamWriter x(&body);
        declareNamespaces(x);   // on the fragment's first tag, replaced below
        x.writeStartElement(kOffice, QStringLiteral("body"));
        if (kind == OdfKind::Spreadsheet) {
            x.writeStartElement(kOffice, QStringLiteral("spreadsheet"));
            writeTable(x, styles, grid, kind, QStringLiteral("Отчёт"), {}, 0, int(grid.rows.size()));
        } else {
            x.writeStartElement(kOffice, QStringLiteral("text"));
            int start = 0;
            // Groups consecutive rows that share a page number into one table.
            while (start < grid.rows.size()) {
                int end = start;
                while (end < grid.rows.size() && grid.rows[end].page == grid.rows[start].page)
                    ++end;
                const int page = grid.rows[start].page;
                // The table name carries the page number counting from 1. The first table gets
                // Tfirst and every later one gets Tpage.
                writeTable(x, styles, grid, kind, QStringLiteral("Страница%1").arg(page + 1),
                           start == 0 ? QStringLiteral("Tfirst") : QStringLiteral("Tpage"), start, end);
                start = end;
            }
            // The short Pend paragraph closes the text document after its last table.
            x.writeEmptyElement(kText, QStringLiteral("p"));
            x.writeAttribute(kText, QStringLiteral("style-name"), QStringLiteral("Pend"));
        }
        x.writeEndElement();
        x.writeEndElement();
    }
    // Drop the namespace declarations of the fragment: the document element declares them.
    const int open = body.indexOf('>');
    // For example, a fragment starting <office:body xmlns:office="…" …> is cut after its first '>'
    // and starts again with a bare <office:body>.
    body = QByteArray("<office:body>") + body.mid(open + 1);

    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    declareNamespaces(x);
    x.writeStartElement(kOffice, QStringLiteral("document-content"));
    x.writeAttribute(kOffice, QStringLiteral("version"), QStringLiteral("1.2"));
    x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
    styles.write(x);
    x.writeEndElement();
    x.writeCharacters(QString());   // close the start tag before the raw body
    // The body is added as raw bytes, so the writer never sees it.
    out += body;
    // The writer never opened the body, so this closing tag is written by hand.
    out += "</office:document-content>\n";
    return out;
}

QByteArray odfStyles(const PreparedReport& report, OdfKind kind)
{
    // The page size and the margins come straight from the report's page setup.
    const QSizeF size = report.page.sizeMm();
    const QMarginsF& m = report.page.marginsMm;
    // A text document's pages break where the report's do (each page a table that starts a new
    // one), never by overflow: a bottom margin 2 mm short leaves a full page room for the
    // closing paragraph and for a reader's rounding of the rows.
    const double bottom = kind == OdfKind::Text ? std::max(0.0, m.bottom() - 2) : m.bottom();
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    declareNamespaces(x);
    x.writeStartElement(kOffice, QStringLiteral("document-styles"));
    x.writeAttribute(kOffice, QStringLiteral("version"), QStringLiteral("1.2"));
    x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
    x.writeStartElement(kStyle, QStringLiteral("page-layout"));
    x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("pm1"));
    x.writeEmptyElement(kStyle, QStringLiteral("page-layout-properties"));
    x.writeAttribute(kFo, QStringLiteral("page-width"), mm(size.width()));
    x.writeAttribute(kFo, QStringLiteral("page-height"), mm(size.height()));
    x.writeAttribute(kStyle, QStringLiteral("print-orientation"),
                     report.page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    x.writeAttribute(kFo, QStringLiteral("margin-left"), mm(m.left()));
    x.writeAttribute(kFo, QStringLiteral("margin-top"), mm(m.top()));
    x.writeAttribute(kFo, QStringLiteral("margin-right"), mm(m.right()));
    // A text document's bottom margin is 2 mm short, e.g. 10 mm becomes 8 mm, and a margin under 2
    // mm becomes 0. A spreadsheet keeps the margin unchanged.
    x.writeAttribute(kFo, QStringLiteral("margin-bottom"), mm(bottom));
    x.writeEndElement();
    x.writeEndElement();
    // The page style each kind of document starts with: "Default" in a spreadsheet,
    // "Standard" in a text.
    x.writeStartElement(kOffice, QStringLiteral("master-styles"));
    // Both master pages point to the single layout pm1, so either kind of document starts on the
    // report's page.
    for (const char* name : {"Default", "Standard"}) {
        x.writeEmptyElement(kStyle, QStringLiteral("master-page"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QString::fromLatin1(name));
        x.writeAttribute(kStyle, QStringLiteral("page-layout-name"), QStringLiteral("pm1"));
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

bool writeOdfPackage(const PreparedReport& report, OdfKind kind, const QString& zipFile, QString* error)
{
    // This same value is stored as the package's mimetype entry and repeated in the manifest.
    const QByteArray mimetype = kind == OdfKind::Spreadsheet ? "application/vnd.oasis.opendocument.spreadsheet"
                                                             : "application/vnd.oasis.opendocument.text";
    const QByteArray content = odfContent(report, kind);
    const QByteArray styles = odfStyles(report, kind);
    const QByteArray manifestXml = manifest(kind);

    QString why;
    int zerr = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the file already exists.
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!za) {
        // An open failure gives only an error code, which is turned into a message here.
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
    } else {
        // The buffers outlive zip_close, which is when libzip reads them.
        const struct { const char* name; const QByteArray* data; bool stored; } entries[] = {
            {"mimetype", &mimetype, true},
            {"META-INF/manifest.xml", &manifestXml, false},
            {"styles.xml", &styles, false},
            {"content.xml", &content, false},
        };
        for (const auto& e : entries) {
            // A freep of 0 tells libzip not to free the buffer.
            zip_source_t* src = zip_source_buffer(za, e.data->constData(), zip_uint64_t(e.data->size()), 0);
            const zip_int64_t idx = src ? zip_file_add(za, e.name, src, ZIP_FL_ENC_UTF_8) : -1;
            if (idx < 0) {
                // When zip_file_add fails, the source is still the caller's to free.
                if (src)
                    zip_source_free(src);
                why = QString::fromUtf8(zip_strerror(za));
                break;
            }
            // Only mimetype is stored uncompressed, as the first entry, which is the layout
            // OpenDocument packages require.
            if (e.stored && zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0) != 0) {
                why = QString::fromUtf8(zip_strerror(za));
                break;
            }
        }
        // zip_close is where libzip reads the buffers and writes the file, and it runs only when
        // every entry was added.
        if (why.isEmpty() && zip_close(za) != 0)
            why = QString::fromUtf8(zip_strerror(za));
        // On any error the archive is discarded rather than closed, so its changes are not
        // written.
        if (!why.isEmpty())
            zip_discard(za);
    }
    // The error pointer may be null; the return value alone then tells whether the write
    // succeeded.
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

} // namespace report
