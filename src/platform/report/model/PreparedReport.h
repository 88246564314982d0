#pragma once
// The prepared report: what the engine makes of a template and its data, ready to be drawn,
// printed or exported. Pages hold the printed bands in order from top to bottom; each band holds
// primitives positioned in millimetres in PAGE coordinates (origin at the paper's top-left
// corner, margins included), with the expressions already replaced by their texts.
//
// For exporters that build tables rather than pages (spreadsheets, CSV, RTF):
// - every printed band is one PreparedBand; its `type`, `templateBand` and `dataRow` tell which
//   band of the template it comes from and, for MasterData, which row of the data source;
//   `sequence` numbers the printed bands of the whole report 0, 1, 2 ... so a band repeated on
//   several pages (page header, a repeated column header) can still be told apart;
// - a band's texts are its cells: `column` orders them left to right (texts of different bands
//   with the same left edge share a column in a template with aligned columns, and rect.width()
//   gives the column width); a band whose texts sit at different heights (a title of several
//   lines) is several table rows: group its texts by rect.top();
// - `valueKind` and `value` give a text's typed value: a text that is a single [expression]
//   yielding a number or a date keeps it (value: double or QDateTime), together with the
//   template's display format, so a spreadsheet cell can be typed and formatted; `text` is
//   always what the page shows.
#include "ReportTemplate.h"

#include <QDateTime>
#include <QVariant>

namespace report {

struct PreparedText {
    enum ValueKind { Plain, Number, DateTime };

    QRectF rect;                 // mm, page coordinates
    QString text;                // the text as shown (formats applied)
    FontSpec font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    Frame frame;
    QColor fill;                 // invalid = transparent
    QMarginsF padding;           // mm
    bool wordWrap = true;

    ValueKind valueKind = Plain;
    QVariant value;              // Number: double; DateTime: QDateTime; Plain: invalid
    DisplayFormat format;        // the template object's display format
    int column = 0;              // 0-based, left to right within the band
    QString objectName;          // the template object's name
    // The lines of `text` that show the page number or the page count (bit n: line n, counted
    // from 0; the last bit stands for every line from 31 on). A sheet without pages drops them.
    quint32 pageLines = 0;

    bool operator==(const PreparedText&) const = default;
};

// A text with the look of a template object (font, alignment, frame, fill, inner margins, word
// wrap) at rect; its text, value and format are the caller's to fill.
PreparedText PreparedTextOf(const ReportObject& object, const QRectF& rect);

struct PreparedLine {
    QPointF from, to;            // mm, page coordinates
    double widthMm = 0.2;
    QColor color = Qt::black;
    bool operator==(const PreparedLine&) const = default;
};

// A filled and/or framed rectangle without text (a band's background, a shape).
struct PreparedRect {
    QRectF rect;                 // mm, page coordinates
    QColor fill;                 // invalid = transparent
    Frame frame;
    bool operator==(const PreparedRect&) const = default;
};

struct PreparedBand {
    Band::Type type = Band::MasterData;
    QString name;                // the template band's name
    int templateBand = -1;       // index into ReportTemplate::bands
    int sequence = 0;            // running number of printed bands over the whole report
    int dataRow = -1;            // MasterData: the source row (0-based); otherwise -1
    int line = 0;                // MasterData: the row's running number in the band, from 1 ([<Line>])
    QRectF rect;                 // mm, page coordinates: full printable width × band height
    QVector<PreparedRect> rects; // drawn first
    QVector<PreparedText> texts; // then these (fill, text, frame)
    QVector<PreparedLine> lines; // last

    bool operator==(const PreparedBand&) const = default;
};

struct PreparedPage {
    QSizeF sizeMm;               // oriented paper size
    QMarginsF marginsMm;
    QVector<PreparedBand> bands; // top to bottom

    bool operator==(const PreparedPage&) const = default;
};

class PreparedReport {
public:
    QVector<PreparedPage> pages;
    QString title;               // shown by the preview and written by exporters that keep one
    PageSetup page;              // the page set-up the report was prepared for

    bool isEmpty() const { return pages.isEmpty(); }
    int pageCount() const { return int(pages.size()); }
    void clear();

    // A file of our own (binary, versioned; ".vzp"); saving goes through QSaveFile. Loading
    // clears the report first and leaves it empty on failure; errors name the file.
    bool save(const QString& fileName, QString* error = nullptr) const;
    bool load(const QString& fileName, QString* error = nullptr);

    bool operator==(const PreparedReport&) const = default;
};

} // namespace report
