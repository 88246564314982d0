#pragma once
// The pages of a prepared report, one under the other on a grey desk, drawn by the page painter
// at the chosen zoom. Only the pages in sight are painted, so a report of hundreds of pages
// scrolls as fast as one of a single page.
#include "platform/report/model/PreparedReport.h"

#include <QAbstractScrollArea>

namespace report {

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Percent, FitWidth, WholePage };

    explicit PageView(QWidget* parent = nullptr);

    void setReport(const PreparedReport* report);   // not owned; nullptr shows nothing
    void reportChanged();                           // pages were added or replaced

    void setZoom(double zoom);                      // 1.0 = true size
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_mode; }
    double zoom() const { return m_zoom; }

    int currentPage() const;                        // 0-based: the page at the top of the view
    void showPage(int page);
    // Marks a found text (page coordinates in mm) and brings it into sight; page -1 clears.
    void setHighlight(int page, const QRectF& rectMm);

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    double pxPerMm() const;
    void relayout();
    QRectF pageRect(int page) const;                // in content pixels

    const PreparedReport* m_report = nullptr;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::FitWidth;
    QVector<double> m_top;                          // each page's top, content pixels
    double m_width = 0, m_height = 0;
    int m_lastPage = -1;
    int m_highlightPage = -1;
    QRectF m_highlightMm;
};

} // namespace report
