/*
 * Makes a horizontal header whose titles wrap and whose sections can be resized, moved and
 * clicked, and draws the sort marks supplied through the markOf and markCount callbacks over the
 * usual section painting. Presses and releases are tracked together so that only a left-button
 * click that starts inside a section, moves no more than 4 pixels and ends on the same section
 * emits titleClicked; presses on dividers and drags are left to QHeaderView for resizing and
 * moving.
 */
#include "platform/grid/DbGridHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DbGridHeader::DbGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::Alignment(QFlag(Qt::AlignCenter | Qt::TextWordWrap)));
    setTextElideMode(Qt::ElideNone);
    setSectionResizeMode(QHeaderView::Interactive);
}

QSize DbGridHeader::sizeHint() const
{
    // Tall enough for the longest title, wrapped to its column's width.
    QSize s = QHeaderView::sizeHint();
    if (!model())
        return s;
    const QFontMetrics fm(font());
    int h = fm.height();
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QString title = model()->headerData(i, orientation()).toString();
        // 18 pixels are kept free for the triangle, centred 8 pixels in from the right edge; a
        // section narrower than 28 pixels still wraps its title to 10.
        const int w = qMax(10, sectionSize(i) - 18);   // room for the sort mark
        h = qMax(h, fm.boundingRect(QRect(0, 0, w, 10000), Qt::AlignCenter | Qt::TextWordWrap, title).height());
    }
    // 8 pixels of padding, and never lower than the base header height.
    s.setHeight(qMax(s.height(), h + 8));
    return s;
}

void DbGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    painter->save();
    // The base painting runs between save and restore so any painter state it leaves does not
    // affect the mark.
    QHeaderView::paintSection(painter, rect, logical);
    painter->restore();
    const int mark = m_markOf ? m_markOf(logical) : 0;
    if (!mark)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int cx = rect.right() - 8;
    const int cy = rect.center().y();
    QPainterPath tri;
    if (mark > 0) {   // ascending: up
        tri.moveTo(cx - 4, cy + 2);
        tri.lineTo(cx + 4, cy + 2);
        tri.lineTo(cx, cy - 3);
    } else {
        tri.moveTo(cx - 4, cy - 2);
        tri.lineTo(cx + 4, cy - 2);
        tri.lineTo(cx, cy + 3);
    }
    tri.closeSubpath();
    painter->fillPath(tri, palette().color(QPalette::ButtonText));
    // The place number is drawn only when more than one column is marked, at three quarters of the
    // font size, in a 12-pixel box above the triangle.
    if (m_count && m_count() > 1) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.75);
        painter->setFont(f);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(QRect(cx - 6, rect.top() + 1, 12, cy - 3 - rect.top()), Qt::AlignCenter,
                          QString::number(qAbs(mark)));
    }
    painter->restore();
}

void DbGridHeader::mousePressEvent(QMouseEvent* e)
{
    m_pressModifiers = e->modifiers();
    m_pressPos = e->position().toPoint();
    // A press on a divider resizes; only one inside a section may become a title click.
    const int at = logicalIndexAt(m_pressPos);
    const int pos = sectionViewportPosition(at);
    const int x = m_pressPos.x();
    // A press within 4 pixels of either edge, or past the last section, counts as on a divider.
    // Example: a section at 100 with width 80 gives a title click only for x from 104 to 176.
    const bool onDivider = at < 0 || x - pos < 4 || pos + sectionSize(at) - x < 4;
    m_pressed = e->button() == Qt::LeftButton && !onDivider ? at : -1;
    QHeaderView::mousePressEvent(e);
}

void DbGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // Measured before the base handler runs; more than 4 pixels of travel is a drag (a move or
    // resize), not a click.
    const bool moved = (e->position().toPoint() - m_pressPos).manhattanLength() > 4;
    QHeaderView::mouseReleaseEvent(e);
    // Ctrl counts when it was held at the press or at the release.
    if (pressed >= 0 && !moved && logicalIndexAt(e->position().toPoint()) == pressed)
        emit titleClicked(pressed, (m_pressModifiers | e->modifiers()) & Qt::ControlModifier);
}
