/*
 * Turns a prepared page, whose geometry is in millimetres, into painter calls on any device. A
 * Mapper converts millimetres to pixels, with separate horizontal and vertical factors (logical
 * dpi × zoom) and an origin offset. paintPage walks the bands and draws in this order: rectangles
 * (fill, then frame), then texts (fill, clipped text, frame), then lines. Painter state is saved
 * and restored around the whole page and around each text's clip, so nothing leaks back to the
 * caller.
 */
#include "PagePainter.h"

#include <QPaintDevice>
#include <QPainter>

namespace report {

double pixelsPerMm(const QPainter& painter, double zoom)
{
    // There are 25.4 mm to the inch, so 96 logical dpi at zoom 1 gives about 3.78 px per mm, and
    // about 7.56 at zoom 2.
    return painter.device()->logicalDpiX() / 25.4 * zoom;
}

namespace {

struct Mapper {
    // kx comes from the horizontal dpi and ky from the vertical, so a device with unequal dpi
    // still maps millimetres correctly on each axis.
    double kx, ky;      // px per mm
    QPointF origin;
    QPointF pt(const QPointF& mm) const { return origin + QPointF(mm.x() * kx, mm.y() * ky); }
    QRectF rect(const QRectF& mm) const
    {
        return QRectF(pt(mm.topLeft()), QSizeF(mm.width() * kx, mm.height() * ky));
    }
};

QPen penFor(double widthMm, const QColor& color, const Mapper& m)
{
    QPen pen(color);
    // Width follows kx only. For example, a 0.1 mm line at 3.78 px/mm would be 0.378 px and is
    // raised to 0.5.
    pen.setWidthF(qMax(widthMm * m.kx, 0.5));   // hair lines stay visible on screen
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void paintFrame(QPainter& p, const QRectF& r, const Frame& f, const Mapper& m)
{
    if (!f.any())
        return;
    p.setPen(penFor(f.widthMm, f.color, m));
    if (f.has(Frame::Left))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.has(Frame::Top))
        p.drawLine(r.topLeft(), r.topRight());
    if (f.has(Frame::Right))
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.has(Frame::Bottom))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void paintText(QPainter& p, const PreparedText& t, const Mapper& m, double zoom)
{
    const QRectF r = m.rect(t.rect);
    if (t.fill.isValid())
        p.fillRect(r, t.fill);
    if (!t.text.isEmpty()) {
        QFont font = t.font.toQFont();
        // Point sizes follow the device's logical dpi, as the pixel mapping does.
        font.setPointSizeF(t.font.sizePt * zoom);
        p.setFont(font);
        p.setPen(t.font.color);
        const QRectF inner = r.adjusted(t.padding.left() * m.kx, t.padding.top() * m.ky,
                                        -t.padding.right() * m.kx, -t.padding.bottom() * m.ky);
        int flags = int(t.alignment);
        if (t.wordWrap)
            flags |= Qt::TextWordWrap;
        // The clip is confined to this save/restore pair, so the frame below and the next text are
        // not clipped. IntersectClip keeps any clip the caller already set.
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawText(inner, flags, t.text);
        p.restore();
    }
    // The frame is drawn after the text, so its lines sit on top of the fill and the glyphs.
    paintFrame(p, r, t.frame, m);
}

} // namespace

void paintPage(QPainter& p, const PreparedPage& page, const QPointF& origin, double zoom)
{
    const double k = pixelsPerMm(p, zoom);
    const Mapper m{k, p.device()->logicalDpiY() / 25.4 * zoom, origin};
    p.save();
    // With antialiasing off, axis-aligned frames and lines stay one crisp pixel wide; text keeps
    // its own antialiasing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Within a band, lines are painted after texts, so a line crossing a cell is drawn over its
    // fill.
    for (const PreparedBand& b : page.bands) {
        for (const PreparedRect& r : b.rects) {
            const QRectF dr = m.rect(r.rect);
            if (r.fill.isValid())
                p.fillRect(dr, r.fill);
            paintFrame(p, dr, r.frame, m);
        }
        for (const PreparedText& t : b.texts)
            paintText(p, t, m, zoom);
        for (const PreparedLine& l : b.lines) {
            p.setPen(penFor(l.widthMm, l.color, m));
            p.drawLine(m.pt(l.from), m.pt(l.to));
        }
    }
    p.restore();
}

} // namespace report
