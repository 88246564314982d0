/*
 * Lays out the prepared report's pages in one column in content pixels and paints only those that
 * meet the viewport, which the scroll bars move over that content. relayout recomputes the zoom in
 * the fit modes, then each page's top in m_top, the content size and the scroll ranges. pageRect,
 * currentPage, showPage, setHighlight and paintEvent all read m_top and pxPerMm, so relayout must
 * run after any change of report, zoom, mode or viewport size. Callers read currentPage before
 * relayout and call showPage after it to keep the same page in sight, and m_lastPage holds the
 * last page announced so currentPageChanged fires once per change.
 */
#include "PageView.h"

#include "platform/report/engine/PagePainter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace report {

namespace {
constexpr int kGap = 12;   // pixels of desk around and between pages
}

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The dark palette role filled automatically is the desk behind the pages; paintEvent paints
    // only the pages, their shadows and the highlight.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Strong focus lets keyPressEvent receive Page Up/Down and Ctrl+Home/End.
    setFocusPolicy(Qt::StrongFocus);
}

void PageView::setReport(const PreparedReport* report)
{
    m_report = report;
    // A highlight names a page index of the old report, which may not exist in the new one, so it
    // is dropped.
    m_highlightPage = -1;
    reportChanged();
}

void PageView::reportChanged()
{
    relayout();
    viewport()->update();
}

double PageView::pxPerMm() const
{
    // logicalDpiX / 25.4 is pixels per millimetre at true size: at 96 dpi and zoom 1.0 that is
    // about 3.78, so a 210 mm page is about 794 px wide.
    return logicalDpiX() / 25.4 * m_zoom;
}

void PageView::setZoom(double zoom)
{
    // An explicit zoom leaves the fit modes; otherwise the next relayout would overwrite m_zoom.
    m_mode = ZoomMode::Percent;
    // Read before the zoom changes, because currentPage looks the page up in m_top, which relayout
    // rebuilds at the new scale.
    const int page = currentPage();
    m_zoom = qBound(0.1, zoom, 8.0);
    relayout();
    showPage(page);
    emit zoomChanged(m_zoom);
}

void PageView::setZoomMode(ZoomMode mode)
{
    const int page = currentPage();
    m_mode = mode;
    relayout();
    showPage(page);
    emit zoomChanged(m_zoom);
}

void PageView::relayout()
{
    m_top.clear();
    m_width = m_height = 0;
    // In Percent mode m_zoom stays as set; the fit modes recompute it on every relayout, including
    // the one in resizeEvent.
    if (m_report && !m_report->pages.isEmpty() && m_mode != ZoomMode::Percent) {
        // Fit the widest page (and, for the whole page, the tallest) into the viewport.
        double wMm = 0, hMm = 0;
        for (const PreparedPage& p : m_report->pages) {
            wMm = qMax(wMm, p.sizeMm.width());
            hMm = qMax(hMm, p.sizeMm.height());
        }
        const double base = logicalDpiX() / 25.4;
        // Example at 96 dpi, widest page 210 mm, viewport 900 px: (900 − 24) / (210 × 3.78) gives
        // a zoom of about 1.10.
        const double zw = (viewport()->width() - 2 * kGap) / (wMm * base);
        const double zh = (viewport()->height() - 2 * kGap) / (hMm * base);
        // WholePage takes the smaller factor so both the widest and the tallest page fit; the
        // result is clamped like setZoom.
        m_zoom = qBound(0.1, m_mode == ZoomMode::FitWidth ? zw : qMin(zw, zh), 8.0);
    }
    if (m_report) {
        const double k = pxPerMm();
        // Each top is stored before y moves on by the page height plus a gap, so m_top ascends,
        // which upper_bound in currentPage needs.
        double y = kGap;
        for (const PreparedPage& p : m_report->pages) {
            m_top << y;
            y += p.sizeMm.height() * k + kGap;
            m_width = qMax(m_width, p.sizeMm.width() * k + 2 * kGap);
        }
        m_height = y;
    }
    // Range is content size minus viewport size; content smaller than the view gives 0, so there
    // is nothing to scroll.
    horizontalScrollBar()->setRange(0, qMax(0, int(m_width) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, qMax(0, int(m_height) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

QRectF PageView::pageRect(int page) const
{
    // page must index both pages and m_top; nothing here checks it.
    const PreparedPage& p = m_report->pages[page];
    const double k = pxPerMm();
    const double w = p.sizeMm.width() * k;
    // Centres the page in the wider of the content and the viewport, but never nearer the left
    // edge than kGap, so narrower pages of a mixed report sit centred in the column.
    const double x = qMax<double>(kGap, (qMax<double>(m_width, viewport()->width()) - w) / 2);
    return QRectF(x, m_top[page], w, p.sizeMm.height() * k);
}

int PageView::currentPage() const
{
    if (!m_report || m_top.isEmpty())
        return 0;
    // The last page whose top is above the middle of the upper third of the view.
    const double probe = verticalScrollBar()->value() + viewport()->height() / 3.0;
    // Example: tops 12, 1100, 2188, scroll 1000 and viewport 600 give probe 1200; upper_bound
    // lands on index 2, so the page is 1.
    const auto it = std::upper_bound(m_top.begin(), m_top.end(), probe);
    return qMax(0, int(it - m_top.begin()) - 1);
}

void PageView::showPage(int page)
{
    if (!m_report || m_top.isEmpty())
        return;
    // Clamped so Previous on the first page or Next on the last one stays where it is.
    page = qBound(0, page, int(m_top.size()) - 1);
    // Puts the page top kGap below the view's top edge; the scroll bar clamps to its range, so the
    // last pages may not reach the top.
    verticalScrollBar()->setValue(int(m_top[page]) - kGap);
    viewport()->update();
    // The requested page is announced even when the clamped scroll leaves another page as
    // currentPage.
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

void PageView::setHighlight(int page, const QRectF& rectMm)
{
    m_highlightPage = page;
    m_highlightMm = rectMm;
    if (page >= 0 && m_report && page < m_top.size()) {
        const QRectF pr = pageRect(page);
        const double k = pxPerMm();
        const QRectF r(pr.left() + rectMm.left() * k, pr.top() + rectMm.top() * k,
                       rectMm.width() * k, rectMm.height() * k);
        const int vy = verticalScrollBar()->value();
        // Scrolls only when the match is not wholly in view, then centres it vertically.
        if (r.top() < vy || r.bottom() > vy + viewport()->height())
            verticalScrollBar()->setValue(int(r.center().y() - viewport()->height() / 2));
        const int vx = horizontalScrollBar()->value();
        if (r.left() < vx || r.right() > vx + viewport()->width())
            horizontalScrollBar()->setValue(int(r.left() - kGap));
    }
    viewport()->update();
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!m_report)
        return;
    // Scroll values are content offsets; negating them maps content pixels to viewport pixels.
    const double dx = -horizontalScrollBar()->value();
    const double dy = -verticalScrollBar()->value();
    const QRectF visible(-dx, -dy, viewport()->width(), viewport()->height());
    for (int i = 0; i < m_report->pages.size(); ++i) {
        const QRectF r = pageRect(i);
        // Pages ascend, so those wholly above the view are skipped and the first one below it ends
        // the loop.
        if (r.bottom() < visible.top())
            continue;
        if (r.top() > visible.bottom())
            break;
        const QRectF onScreen = r.translated(dx, dy);
        // A translucent shadow 3 px down and right is filled first, then the white sheet over it.
        p.fillRect(onScreen.translated(3, 3), QColor(0, 0, 0, 60));
        p.fillRect(onScreen, Qt::white);
        paintPage(p, m_report->pages[i], onScreen.topLeft(), m_zoom);
        if (i == m_highlightPage) {
            const double k = pxPerMm();
            const QRectF h(onScreen.left() + m_highlightMm.left() * k, onScreen.top() + m_highlightMm.top() * k,
                           m_highlightMm.width() * k, m_highlightMm.height() * k);
            p.fillRect(h, QColor(255, 200, 0, 90));
            p.setPen(QPen(QColor(230, 120, 0), 2));
            p.drawRect(h);
        }
    }
}

void PageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    const int page = currentPage();
    relayout();
    // In Percent mode the zoom and the tops do not change on resize, so only the fit modes restore
    // the page and report a new zoom.
    if (m_mode != ZoomMode::Percent) {
        showPage(page);
        emit zoomChanged(m_zoom);
    }
}

void PageView::scrollContentsBy(int, int)
{
    // The viewport is repainted instead of having its pixels scrolled, because paintEvent places
    // everything from the scroll bar values.
    viewport()->update();
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

void PageView::wheelEvent(QWheelEvent* e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel steps the zoom by 1.25 or 0.8, reciprocal factors, so one notch in and one
        // out return to the same zoom unless clamped.
        setZoom(m_zoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void PageView::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        // Page Up/Down scroll by one viewport height, the page step set in relayout, not by one
        // report page.
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_PageUp:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) {
            showPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) {
            showPage(m_report ? int(m_report->pages.size()) - 1 : 0);
            return;
        }
        break;
    default:
        break;
    }
    // Plain Home/End and all other keys go to the scroll area's own handling.
    QAbstractScrollArea::keyPressEvent(e);
}

} // namespace report
