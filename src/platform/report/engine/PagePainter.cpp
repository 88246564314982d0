/*
 * Draws a prepared page with a painter working in device pixels. Mapper turns millimetres into
 * pixels with separate x and y scales from the device's logical dpi, times the zoom. paintPage
 * draws each band in turn: first the rectangles, then the texts, then the lines. One FontCache
 * lives for one paintPage call and keeps the last font and its metrics, so that runs of texts in
 * the same font do not rebuild them.
 */
#include "PagePainter.h"

#include <QPaintDevice>
#include <QFontMetricsF>
#include <QPainter>
#include <optional>

namespace report {

double pixelsPerMm(const QPainter& painter, double zoom)
{
    return painter.device()->logicalDpiX() / 25.4 * zoom;
}

namespace {

struct Mapper {
    double kx, ky;      // px per mm
    QPointF origin;
    QPointF pt(const QPointF& mm) const { return origin + QPointF(mm.x() * kx, mm.y() * ky); }
    QRectF rect(const QRectF& mm) const
    {
        return QRectF(pt(mm.topLeft()), QSizeF(mm.width() * kx, mm.height() * ky));
    }
};

// The width is converted with the x scale only and never drops below half a pixel, so a zero-width
// frame still shows.
QPen penFor(double widthMm, const QColor& color, const Mapper& m)
{
    QPen pen(color);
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
    // With every side set, the frame is a single rectangle. The brush is cleared so that the
    // painter's current brush does not fill it.
    if (f.sides == Frame::All) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);   // one path instead of four lines
        return;
    }
    if (f.has(Frame::Left))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.has(Frame::Top))
        p.drawLine(r.topLeft(), r.topRight());
    if (f.has(Frame::Right))
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.has(Frame::Bottom))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// The fonts of one page: most texts share a handful, and building a QFont is not free.
struct FontCache {
    // Points into the page's PreparedText, which stays alive for the whole paintPage call.
    const FontSpec* last = nullptr;
    QFont font;
    std::optional<QFontMetricsF> metrics;
    double zoom = 1;
    void use(QPainter& p, const FontSpec& spec)
    {
        if (!last || !(*last == spec)) {
            font = spec.toQFont();
            // Point sizes follow the device's logical dpi, as the pixel mapping does.
            font.setPointSizeF(spec.sizePt * zoom);
            // The metrics are built for the painter's device, so measured advances match what
            // drawText will produce on that device.
            metrics.emplace(font, p.device());
            last = &spec;
        }
        p.setFont(font);
    }
};

void paintText(QPainter& p, const PreparedText& t, const Mapper& m, FontCache& fonts)
{
    const QRectF r = m.rect(t.rect);
    if (t.fill.isValid())
        p.fillRect(r, t.fill);
    if (!t.text.isEmpty()) {
        fonts.use(p, t.font);
        p.setPen(t.font.color);
        const QFontMetricsF& fm = *fonts.metrics;
        const QRectF inner = r.adjusted(t.padding.left() * m.kx, t.padding.top() * m.ky,
                                        -t.padding.right() * m.kx, -t.padding.bottom() * m.ky);
        const bool oneLine = !t.text.contains(u'\n');
        const double advance = oneLine ? fm.horizontalAdvance(t.text) : 0;
        // The fast path is taken for one line that fits, or that is not allowed to wrap.
        // Multi-line or wrapping text goes to the layout path below.
        if (oneLine && (advance <= inner.width() || !t.wordWrap)) {
            // The common cell: one line, placed by hand (far cheaper than a text layout).
            const Qt::Alignment h = t.alignment & Qt::AlignHorizontal_Mask;
            const Qt::Alignment v = t.alignment & Qt::AlignVertical_Mask;
            const double x = h & Qt::AlignRight     ? inner.right() - advance
                             : h & Qt::AlignHCenter ? inner.center().x() - advance / 2
                                                    : inner.left();
            // The y value is a baseline. For vertical centring, the baseline sits
            // (ascent-descent)/2 below the centre, so the glyph box is centred.
            const double y = v & Qt::AlignBottom    ? inner.bottom() - fm.descent()
                             : v & Qt::AlignVCenter ? inner.center().y() + (fm.ascent() - fm.descent()) / 2
                                                    : inner.top() + fm.ascent();
            // Clip only a text that spills out of its rectangle: clip paths cost time and
            // bytes in a PDF of thousands of cells.
            const bool spills = x < r.left() - 0.5 || x + advance > r.right() + 0.5
                                || fm.height() > r.height() + 0.5;
            // A 0.5 px slack keeps rounding from turning on clipping for text that only just fits.
            if (spills) {
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
            }
            p.drawText(QPointF(x, y), t.text);
            if (spills)
                p.restore();
        } else {
            // The template's alignment flags are passed to Qt as they are, and wrapping is added
            // only when asked for. Clipping is always on here because wrapped text can run past
            // the bottom.
            int flags = int(t.alignment);
            if (t.wordWrap)
                flags |= Qt::TextWordWrap;
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
            p.drawText(inner, flags, t.text);
            p.restore();
        }
    }
    paintFrame(p, r, t.frame, m);
}

} // namespace

void paintPage(QPainter& p, const PreparedPage& page, const QPointF& origin, double zoom)
{
    const double k = pixelsPerMm(p, zoom);
    // The y scale comes from the y dpi, so devices whose dpi differs between the axes keep
    // millimetres true on both.
    const Mapper m{k, p.device()->logicalDpiY() / 25.4 * zoom, origin};
    FontCache fonts;
    fonts.zoom = zoom;
    p.save();
    // Antialiasing is off so frames and lines stay sharp on pixel boundaries, while text is still
    // smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedBand& b : page.bands) {
        for (const PreparedRect& r : b.rects) {
            const QRectF dr = m.rect(r.rect);
            if (r.fill.isValid())
                p.fillRect(dr, r.fill);
            paintFrame(p, dr, r.frame, m);
        }
        for (const PreparedText& t : b.texts)
            paintText(p, t, m, fonts);
        for (const PreparedLine& l : b.lines) {
            p.setPen(penFor(l.widthMm, l.color, m));
            p.drawLine(m.pt(l.from), m.pt(l.to));
        }
    }
    p.restore();
}

} // namespace report
