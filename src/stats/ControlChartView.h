#pragma once
// The two charts of the whiteness control chart, one above the other: the individual readings
// with the centre line, the control limits and the grade's norm, and their moving ranges
// below. Readings that break a rule are marked in red. A cursor moves over the readings with
// the arrow keys (Home, End, Page Up/Down; Ctrl+arrow: the previous or next marked reading) or
// follows the mouse, and shows the reading's tool tip.
#include <QPointer>
#include <QWidget>

#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
struct WhitenessChart;

class ControlChartView : public QWidget {
    Q_OBJECT
public:
    explicit ControlChartView(QWidget* parent = nullptr);
    ~ControlChartView() override;

    QChartView* chvIndividuals;
    QChartView* chvMovingRange;

    // Shows the chart (not owned; it must outlive the view or be replaced); null clears.
    void setChart(const WhitenessChart* chart);
    const WhitenessChart* chart() const { return m_chart; }

    int currentPoint() const { return m_current; }  // -1: none
    // Moves the cursor to a reading; with showTip its tool tip appears beside it.
    void setCurrentPoint(int position, bool showTip = true);

    // Where a reading is drawn, in this widget's coordinates (for the tool tip and for tests).
    QPoint pointPosition(int position) const;
    // Readings in the drawn line after thinning (all of them for a short series).
    int drawnPointCount() const { return m_drawn; }
    // The reading nearest to a position of this widget within a few pixels, or -1.
    int pointAt(const QPoint& pos) const;

    // Draws both charts into the rectangle of any painter (screen, image, PDF, printer).
    void renderCharts(QPainter* painter, const QRectF& target);

signals:
    void currentPointChanged(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void thin();           // the drawn line for the current plot width
    void placeCursor();
    void showTip();
    int plotColumns() const;

    QPointer<QChart> m_ind, m_mr;
    QDateTimeAxis* m_indX = nullptr;
    QValueAxis* m_indY = nullptr;
    QDateTimeAxis* m_mrX = nullptr;
    QValueAxis* m_mrY = nullptr;
    QLineSeries* m_values = nullptr;
    QLineSeries* m_ranges = nullptr;
    QLineSeries* m_marked = nullptr;
    QLineSeries* m_rangeMarked = nullptr;
    QScatterSeries* m_cursor = nullptr;
    QScatterSeries* m_rangeCursor = nullptr;

    const WhitenessChart* m_chart = nullptr;
    std::vector<double> m_x;     // msecs since the epoch of each reading
    std::vector<double> m_y;     // whiteness
    int m_current = -1;
    int m_drawn = 0;
    int m_thinnedFor = -1;       // plot columns the drawn line was thinned for
};
