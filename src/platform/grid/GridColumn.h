#pragma once
// One column of a data grid: which field it shows, how, and how its title and footer behave.
#include <QString>
#include <QVariant>
#include <functional>

enum class FooterKind {
    None,
    Count,   // the number of rows, in bold
    Text,    // a fixed text
};

struct GridColumn {
    GridColumn() = default;
    GridColumn(const QString& field, const QString& title, int width = 64, const QString& displayFormat = {})
        : field(field), title(title), width(width), displayFormat(displayFormat)
    {
    }

    QString field;          // dataset field name; empty for a column computed by textOf
    QString title;          // "\n" breaks the title into lines
    int width = 64;         // initial width in pixels (also the share when the grid stretches)
    QString widthSample;    // when set, the initial width fits this text in the grid's font
    bool fill = false;      // shares what the other columns leave of the grid's width (at least its title)
    QString displayFormat;  // "dd.mm.yyyy hh:nn", "0.000"; empty: the dataset's display text
    Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft;
    bool sortable = false;  // its title sets a sort mark
    int firstSort = 0;      // first mark: 0 by the field's kind (text descending), 1 ascending, -1 descending
    FooterKind footer = FooterKind::None;
    QString footerText;
    bool readOnly = false;
    // A computed column (e.g. a running number): the text of a row, given the row's position.
    std::function<QString(int row)> textOf;
};

// A column's place in the order the rows are sorted by.
struct SortMark {
    QString field;
    bool ascending = true;
    bool operator==(const SortMark& o) const { return field == o.field && ascending == o.ascending; }
};
