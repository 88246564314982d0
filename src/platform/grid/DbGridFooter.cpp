/*
 * Paints a row of cells lined up under the header's visible sections, taking each cell's text and
 * boldness from the cellOf callback. It repaints whenever the header resizes, moves or lays out
 * its sections, so the cells track the titles without the grid asking.
 */
#include "platform/grid/DbGridFooter.h"

#include <QHeaderView>
#include <QPainter>

DbGridFooter::DbGridFooter(QHeaderView* header, QWidget* parent) : QWidget(parent), m_header(header)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

QSize DbGridFooter::sizeHint() const
{
    QFont f = font();
    f.setBold(true);
    // One line of the bold font plus 6 pixels, so a bold cell always fits.
    return {100, QFontMetrics(f).height() + 6};
}

void DbGridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor line = palette().color(QPalette::Mid);
    p.setPen(line);
    p.drawLine(0, 0, width(), 0);
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(logical))
            continue;
        // The section position is relative to the header's viewport; adding the header's x and
        // subtracting the footer's own x turns it into footer coordinates, which holds while both
        // share a parent.
        const int x = m_header->sectionViewportPosition(logical) + m_header->x() - this->x();
        const int w = m_header->sectionSize(logical);
        const QRect cell(x, 1, w, height() - 1);
        p.setPen(line);
        // The divider is drawn for every visible column, including those whose cell is empty.
        p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
        bool bold = false;
        const QString text = m_cellOf ? m_cellOf(logical, &bold) : QString();
        if (text.isEmpty())
            continue;
        QFont f = font();
        f.setBold(bold);
        p.setFont(f);
        p.setPen(palette().color(QPalette::ButtonText));
        // Right-aligned with 3 pixels of padding on each side.
        p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
    }
}
