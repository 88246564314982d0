#pragma once
// The report template: what a report looks like before it meets its data. One page layout
// (paper, orientation, margins), a list of bands, each holding text objects and lines placed in
// millimetres relative to the band's top-left corner, and the report variables (name →
// expression). The template knows nothing of widgets; the engine (ReportEngine.h) turns it
// into prepared pages, the designer edits it, TemplateXml.h reads and writes it.
//
// All lengths are millimetres (double). Font sizes are points.
#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QVector>

namespace report {

// Which sides of a text object's rectangle get a frame line.
struct Frame {
    enum Side { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    int sides = None;            // OR of Side
    double widthMm = 0.2;        // line width of every framed side
    QColor color = Qt::black;

    bool has(Side s) const { return (sides & s) != 0; }
    bool any() const { return sides != None; }
    bool operator==(const Frame&) const = default;
};

// A font as the template names it. "Arial" is drawn with a metric-compatible face when Arial
// itself is absent (see toQFont); exporters that write font names (HTML, RTF, ODF) use family.
struct FontSpec {
    QString family = QStringLiteral("Arial");
    double sizePt = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;

    QFont toQFont() const;       // point size set; Arial maps to Liberation Sans where needed
    bool operator==(const FontSpec&) const = default;
};

// How the value of a text object is written when the text is a single [expression] whose value
// is a number or a date (with other texts the value is written as plain text):
//   Number:   printf-like pattern for one double: "%2.2f", "%.3f", "%d", "%g"; the decimal
//             point is replaced by decimalSeparator.
//   DateTime: a QDateTime format ("dd.MM.yyyy HH:mm"); applied to dates, times and timestamps.
// Exporters to spreadsheets keep the raw value and translate the pattern to a cell format.
struct DisplayFormat {
    enum Kind { None, Number, DateTime };
    Kind kind = None;
    QString pattern;
    QChar decimalSeparator = u'.';

    bool operator==(const DisplayFormat&) const = default;
};

// An object inside a band. Text: a rectangle with text (holding [expressions]), frame, fill,
// font, alignment, inner margins, word wrap and display format. Line: drawn from the rectangle's
// top-left to its bottom-right corner (height 0: horizontal, width 0: vertical).
struct ReportObject {
    enum Type { Text, Line };
    Type type = Text;
    QString name;                // unique within the template ("Memo1"); may be empty
    QRectF rect;                 // mm, relative to the band's top-left corner

    // Text only.
    QString text;                // "стр. [<Page>] из [<TotalPages>]", "[frxdtsReport1.\"DT\"]"
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;   // one horizontal + one vertical flag
    Frame frame;
    QColor fill;                 // invalid (default QColor()) = transparent
    QMarginsF padding;           // inner margins, mm (left, top, right, bottom)
    bool wordWrap = true;        // false: one line, clipped at the rectangle
    DisplayFormat format;

    // Line only.
    double lineWidthMm = 0.2;
    QColor lineColor = Qt::black;

    bool operator==(const ReportObject&) const = default;
};

// A horizontal strip of the page. How each kind is printed:
//   ReportTitle   once, at the top of the first page (below a page header, if any);
//   PageHeader    at the top of every page (but the first when !printOnFirstPage);
//   ColumnHeader  above the first row of the MasterData band that follows it in the band list;
//                 again at the top of every further page of that band when repeatOnEveryPage;
//   MasterData    once per row of its data source, in the source's order; a band that does not
//                 fit on the rest of a page goes to the next one;
//   PageFooter    at the bottom of every page (but the first when !printOnFirstPage);
//   Summary       once, after the last MasterData row (after the title when there are no bands
//                 of data).
// With no rows, a MasterData band and its ColumnHeader print nothing.
struct Band {
    enum Type { ReportTitle, PageHeader, ColumnHeader, MasterData, PageFooter, Summary };
    Type type = MasterData;
    QString name;                // "ReportTitle1", "MasterData1"
    double heightMm = 5;
    QString dataSource;          // MasterData: the name of the data source ("frxdtsReport1")
    bool repeatOnEveryPage = false;  // ColumnHeader only (see above)
    bool printOnFirstPage = true;    // PageHeader and PageFooter only
    QVector<ReportObject> objects;

    bool operator==(const Band&) const = default;
};

QString bandTypeName(Band::Type type);                  // "ReportTitle", ...; used in the XML
bool bandTypeFromName(const QString& name, Band::Type* type);

// Paper and margins. widthMm/heightMm are the paper as held upright (A4: 210 × 297);
// orientation turns it. The printable area is the oriented paper less the margins.
struct PageSetup {
    double widthMm = 210;
    double heightMm = 297;
    bool landscape = false;
    QMarginsF marginsMm{10, 10, 10, 10};

    QSizeF sizeMm() const;       // oriented: A4 landscape gives 297 × 210
    QRectF printableMm() const;  // page coordinates of the area inside the margins
    bool operator==(const PageSetup&) const = default;
};

// A report variable: a name and an expression of the report language. A text is given as a
// single-quoted literal with quotes doubled inside (quoted() makes one): 'ООО "Хлеб" O''Brien'.
struct Variable {
    QString name;
    QString expression;
    bool operator==(const Variable&) const = default;
};

class ReportTemplate {
public:
    PageSetup page;
    bool twoPass = false;        // prepare twice so [<TotalPages>] is right from the first page
    QVector<Band> bands;         // in the order of the list; the engine picks them by type
    QVector<Variable> variables;

    void clear();                // back to an empty A4 portrait report with no bands or variables
    bool isEmpty() const { return bands.isEmpty(); }

    // Variables by name (case-insensitive, as the report language reads them).
    int variableIndex(const QString& name) const;               // -1 when absent
    QString variable(const QString& name) const;                // the expression, empty if absent
    void setVariable(const QString& name, const QString& expression); // adds it when absent
    void setVariableText(const QString& name, const QString& text)    // shown as the text itself
    { setVariable(name, quoted(text)); }

    static QString quoted(const QString& text);  // 'text' with every ' doubled

    bool operator==(const ReportTemplate&) const = default;
};

} // namespace report
