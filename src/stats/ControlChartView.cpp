/*
 * Draws a WhitenessChart as two stacked Qt charts: whiteness readings with centre, control and
 * norm lines above, and moving ranges with their mean and limit below. rebuild() replaces both
 * charts whenever the chart is set, copying reading times and whiteness into m_x and m_y. thin()
 * then reduces the drawn lines to the plot width through minMaxDecimation, and runs again on
 * resize only when the column count changes. m_current indexes m_x; placeCursor rings that reading
 * in both charts, and keys or the mouse over the upper chart move it and show tool tips.
 */
#include "stats/ControlChartView.h"

#include "stats/Decimation.h"
#include "stats/WhitenessChart.h"

#include <QChart>
#include <QImage>
#include <QChartView>
#include <QDateTimeAxis>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

const QColor kLine(31, 78, 121);
const QColor kMarked(214, 39, 40);
const QColor kCentre(44, 160, 44);
const QColor kLimit(214, 39, 40);
const QColor kNorm(230, 126, 0);

// More than this many readings are drawn as a line only: markers would hide the line.
constexpr int kMarkersUpTo = 400;

// The cosmetic pen keeps the width in screen pixels. The series is parented to the chart, so it
// dies with it. Axes are attached later in rebuild by walking chart->series().
QLineSeries* addLine(QChart* chart, const QString& name, const QColor& color, Qt::PenStyle style, qreal width)
{
    auto* s = new QLineSeries(chart);
    s->setName(name);
    QPen pen(color, width, style);
    pen.setCosmetic(true);
    s->setPen(pen);
    chart->addSeries(s);
    return s;
}

// Used for the cursors: with a transparent fill and a black border, the large circle draws a ring
// around the current reading.
QScatterSeries* addMarks(QChart* chart, const QString& name, const QColor& fill, const QColor& border, qreal size)
{
    auto* s = new QScatterSeries(chart);
    s->setName(name);
    s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    s->setMarkerSize(size);
    s->setColor(fill);
    s->setBorderColor(border);
    chart->addSeries(s);
    return s;
}

// Marks drawn as one small picture per point by the series itself: a scatter series makes a
// graphics item of every point, which takes seconds for the thousands a long series marks.
// The legend gets its entry from an empty scatter series of the same look.
QLineSeries* addLightMarks(QChart* chart, const QString& legendName, const QColor& fill, qreal size)
{
    if (!legendName.isEmpty()) {
        auto* legend = new QScatterSeries(chart);
        legend->setName(legendName);
        legend->setMarkerSize(size);
        legend->setColor(fill);
        legend->setBorderColor(fill.darker(130));
        chart->addSeries(legend);
    }
    // One pixel of margin on each side for the antialiased border; for size 9 the picture is 11 by
    // 11 and the circle is drawn at (1,1).
    const int side = int(std::ceil(size)) + 2;
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fill.darker(130), 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(1, 1, size, size));
    }
    auto* s = new QLineSeries(chart);
    // Without a pen the line between points disappears and only the light markers remain.
    s->setPen(Qt::NoPen);
    s->setMarkerSize(side);
    s->setLightMarker(picture);
    chart->addSeries(s);
    return s;
}

// Leaves each kind of line in the legend once: the lower limit, the second norm line, the mark
// series and the cursors are hidden this way.
void hideFromLegend(QChart* chart, QAbstractSeries* s)
{
    for (QLegendMarker* m : chart->legend()->markers(s))
        m->setVisible(false);
}

// A two-point line across the whole time range at height y.
void horizontal(QLineSeries* s, double x0, double x1, double y)
{
    s->replace(QList<QPointF>{{x0, y}, {x1, y}});
}

// Animations are off so rebuilds and re-thinning appear at once.
QChart* newChart(const QString& title)
{
    auto* c = new QChart;
    c->setTitle(title);
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setMargins(QMargins(4, 2, 4, 2));
    c->setBackgroundRoundness(0);
    // Decimal commas on the value axes, as everywhere else in the workstation.
    c->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    c->setLocalizeNumbers(true);
    return c;
}

// Spans up to 8 days show day, month and time; longer ones show the date with the year. The 30-day
// default span gives "dd.MM.yy".
QString timeFormat(double spanMs)
{
    return spanMs <= 8 * 86400000.0 ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("dd.MM.yy");
}

} // namespace

// The child views take no focus, so keys reach this widget. Both viewports are filtered, but
// eventFilter acts only on the upper one. rebuild() runs here so both charts exist before any
// setChart.
ControlChartView::ControlChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ControlChartView"));
    setFocusPolicy(Qt::StrongFocus);
    chvIndividuals = new QChartView(this);
    chvIndividuals->setObjectName(QStringLiteral("chvIndividuals"));
    chvMovingRange = new QChartView(this);
    chvMovingRange->setObjectName(QStringLiteral("chvMovingRange"));
    for (QChartView* v : {chvIndividuals, chvMovingRange}) {
        v->setRenderHint(QPainter::Antialiasing);
        v->setFocusPolicy(Qt::NoFocus);
        v->setMouseTracking(true);
        v->viewport()->setMouseTracking(true);
        v->viewport()->installEventFilter(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chvIndividuals, 3);
    layout->addWidget(chvMovingRange, 2);
    rebuild();
}

ControlChartView::~ControlChartView() = default;

// The cursor is reset before rebuild so placeCursor clears both rings. The signal is sent even
// when the same chart is set again.
void ControlChartView::setChart(const WhitenessChart* chart)
{
    m_chart = chart;
    m_current = -1;
    rebuild();
    emit currentPointChanged(-1);
}

void ControlChartView::rebuild()
{
    QChart* ind = newChart(QStringLiteral("Белизна"));
    QChart* mr = newChart(QStringLiteral("Скользящий размах"));
    // Setting a chart deletes the one shown before, with its series.
    chvIndividuals->setChart(ind);
    chvMovingRange->setChart(mr);
    m_ind = ind;
    m_mr = mr;
    m_x.clear();
    m_y.clear();
    // -1 matches no column count, so thin() at the end of rebuild always redraws.
    m_thinnedFor = -1;
    m_drawn = 0;

    const WhitenessChart* c = m_chart;
    const int n = c ? int(c->readings.size()) : 0;
    m_x.reserve(std::size_t(n));
    m_y.reserve(std::size_t(n));
    // pointAt binary-searches m_x, which needs the readings in ascending time.
    for (int i = 0; i < n; ++i) {
        m_x.push_back(double(c->readings[i].probeTime.toMSecsSinceEpoch()));
        m_y.push_back(c->readings[i].belizna);
    }

    // The time axis spans the readings (or the filter's period when there are none), with a
    // little room at both ends so that the first and last markers are whole.
    double x0, x1;
    if (n > 0) {
        x0 = m_x.front();
        x1 = m_x.back();
    } else if (c && c->filter.from.isValid() && c->filter.to.isValid()) {
        x0 = double(c->filter.from.toMSecsSinceEpoch());
        x1 = double(c->filter.to.toMSecsSinceEpoch());
    } else {
        x1 = double(QDateTime::currentMSecsSinceEpoch());
        x0 = x1 - 30 * 86400000.0;
    }
    // A span under an hour is widened to at least an hour. A single reading at t gives t±30 min,
    // and then 2% padding of 72000 ms on each side.
    if (x1 - x0 < 3600000.0) {
        x0 -= 1800000.0;
        x1 += 1800000.0;
    }
    const double pad = (x1 - x0) * 0.02;
    x0 -= pad;
    x1 += pad;

    m_values = addLine(ind, QStringLiteral("Белизна"), kLine, Qt::SolidLine, 1.5);
    m_values->setPointsVisible(n <= kMarkersUpTo);
    m_values->setMarkerSize(5);
    // Without readings the range starts at 0..100. The centre, limit and norm lines then widen it,
    // so each of them stays in view.
    double lo = n ? *std::min_element(m_y.begin(), m_y.end()) : 0;
    double hi = n ? *std::max_element(m_y.begin(), m_y.end()) : 100;
    const auto widen = [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // The centre line needs only limits.count > 0; the control limits need limits.valid().
    if (c && c->limits.count > 0) {
        QLineSeries* centre = addLine(ind, QStringLiteral("Средняя линия"), kCentre, Qt::SolidLine, 1.5);
        horizontal(centre, x0, x1, c->limits.centre);
        widen(c->limits.centre);
    }
    if (c && c->limits.valid()) {
        QLineSeries* up = addLine(ind, QStringLiteral("Контрольные границы"), kLimit, Qt::DashLine, 1.5);
        // The unnamed lower line is hidden from the legend, so "Контрольные границы" stands for
        // both.
        QLineSeries* down = addLine(ind, QString(), kLimit, Qt::DashLine, 1.5);
        horizontal(up, x0, x1, c->limits.upper);
        horizontal(down, x0, x1, c->limits.lower);
        hideFromLegend(ind, down);
        widen(c->limits.upper);
        widen(c->limits.lower);
    }
    // Lower norm first, then upper. Whichever exists first takes the legend entry, and a second
    // one is hidden.
    bool normNamed = false;
    for (const std::optional<double>& limit : {c ? c->norm.lower : std::nullopt, c ? c->norm.upper : std::nullopt}) {
        if (!limit)
            continue;
        QLineSeries* s = addLine(ind, QStringLiteral("Норма сорта"), kNorm, Qt::DashDotLine, 2);
        horizontal(s, x0, x1, *limit);
        if (normNamed)
            hideFromLegend(ind, s);
        normNamed = true;
        widen(*limit);
    }
    // The legend entry appears only when some reading is marked. The drawing series itself has no
    // name and is hidden.
    m_marked = addLightMarks(ind, c && !c->marked.isEmpty() ? QStringLiteral("Нарушения") : QString(), kMarked, 9);
    hideFromLegend(ind, m_marked);
    m_cursor = addMarks(ind, QString(), Qt::transparent, Qt::black, 15);
    hideFromLegend(ind, m_cursor);

    m_indX = new QDateTimeAxis(ind);
    m_indX->setFormat(timeFormat(x1 - x0));
    m_indX->setTickCount(8);
    m_indX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(x0)), QDateTime::fromMSecsSinceEpoch(qint64(x1)));
    m_indY = new QValueAxis(ind);
    // A span of at least 0.5 keeps a flat series visible. For all readings at 80.0 and no lines,
    // the range is 79.96..80.04 before applyNiceNumbers.
    const double span = std::max(hi - lo, 0.5);
    m_indY->setRange(lo - span * 0.08, hi + span * 0.08);
    m_indY->setLabelFormat(QStringLiteral("%.1f"));
    m_indY->applyNiceNumbers();
    ind->addAxis(m_indX, Qt::AlignBottom);
    ind->addAxis(m_indY, Qt::AlignLeft);
    // Must come after every series is added, the legend-only scatter included; a series added
    // later would have no axes.
    for (QAbstractSeries* s : ind->series()) {
        s->attachAxis(m_indX);
        s->attachAxis(m_indY);
    }

    // The moving ranges stand at the later of their two readings.
    m_ranges = addLine(mr, QStringLiteral("Скользящий размах"), kLine, Qt::SolidLine, 1.2);
    m_ranges->setPointsVisible(n <= kMarkersUpTo);
    m_ranges->setMarkerSize(4);
    double mrHi = 0;
    QList<QPointF> ranges;
    // c is non-null here because n > 0 only when c is set. A moving range is an optional per
    // reading; readings without one are skipped.
    for (int i = 0; i < n; ++i) {
        const std::optional<double>& r = c->movingRanges[std::size_t(i)];
        if (!r)
            continue;
        ranges.append({m_x[std::size_t(i)], *r});
        mrHi = std::max(mrHi, *r);
    }
    // Few enough ranges are drawn at once; long series are thinned with the readings.
    if (ranges.size() <= kMarkersUpTo * 10)
        m_ranges->replace(ranges);
    if (c && c->limits.valid()) {
        QLineSeries* centre = addLine(mr, QStringLiteral("Средний размах"), kCentre, Qt::SolidLine, 1.5);
        horizontal(centre, x0, x1, c->limits.meanMovingRange);
        QLineSeries* up = addLine(mr, QStringLiteral("Граница"), kLimit, Qt::DashLine, 1.5);
        horizontal(up, x0, x1, c->limits.movingRangeUpper);
        mrHi = std::max(mrHi, c->limits.movingRangeUpper);
    }
    m_rangeMarked = addLightMarks(mr, QString(), kMarked, 8);
    hideFromLegend(mr, m_rangeMarked);
    m_rangeCursor = addMarks(mr, QString(), Qt::transparent, Qt::black, 13);
    hideFromLegend(mr, m_rangeCursor);
    m_mrX = new QDateTimeAxis(mr);
    // The same format and range as the upper time axis, so both charts line up in time.
    m_mrX->setFormat(m_indX->format());
    m_mrX->setTickCount(8);
    m_mrX->setRange(m_indX->min(), m_indX->max());
    m_mrY = new QValueAxis(mr);
    // Zero up to 10% above the largest range or the range limit. When there is no positive value
    // the range is 0..1.
    m_mrY->setRange(0, mrHi > 0 ? mrHi * 1.1 : 1.0);
    m_mrY->setLabelFormat(QStringLiteral("%.1f"));
    m_mrY->applyNiceNumbers();
    mr->addAxis(m_mrX, Qt::AlignBottom);
    mr->addAxis(m_mrY, Qt::AlignLeft);
    for (QAbstractSeries* s : mr->series()) {
        s->attachAxis(m_mrX);
        s->attachAxis(m_mrY);
    }

    if (c && n == 0)
        ind->setTitle(QStringLiteral("Белизна: нет измерений за период"));
    // thin() returns at once for an empty series; placeCursor then clears the rings, since
    // m_current is -1.
    thin();
    placeCursor();
}

int ControlChartView::plotColumns() const
{
    // plotArea can be empty before the first layout, so the view width less 80 serves as a floor.
    const int w = m_ind ? int(m_ind->plotArea().width()) : 0;
    return std::max(w, chvIndividuals->width() - 80);
}

void ControlChartView::thin()
{
    if (!m_chart || m_x.empty() || !m_values || !m_mr)
        return;
    // At least 200 columns. When the width gives the same count as last time, the drawn lines are
    // already right.
    const int columns = std::max(plotColumns(), 200);
    if (columns == m_thinnedFor)
        return;
    m_thinnedFor = columns;
    // As many time labels as fit the width without being cut short.
    const int ticks = std::clamp(columns / 120 + 1, 3, 8);
    m_indX->setTickCount(ticks);
    m_mrX->setTickCount(ticks);
    // minMaxDecimation returns every index when there are at most 4 × columns readings, so short
    // series are drawn whole and m_drawn equals n.
    const std::vector<int> keep = stats::minMaxDecimation(m_x, m_y, columns);
    QList<QPointF> points;
    points.reserve(qsizetype(keep.size()));
    for (int i : keep)
        points.append({m_x[std::size_t(i)], m_y[std::size_t(i)]});
    m_values->replace(points);
    m_drawn = int(points.size());

    // The marked readings, thinned the same way when there are more than the plot can show.
    std::vector<double> mx, my;
    mx.reserve(std::size_t(m_chart->marked.size()));
    my.reserve(std::size_t(m_chart->marked.size()));
    // marked holds reading positions into m_x and m_y.
    for (int p : m_chart->marked) {
        mx.push_back(m_x[std::size_t(p)]);
        my.push_back(m_y[std::size_t(p)]);
    }
    QList<QPointF> marked;
    for (int i : stats::minMaxDecimation(mx, my, columns))
        marked.append({mx[std::size_t(i)], my[std::size_t(i)]});
    m_marked->replace(marked);

    // The moving ranges, and those above their limit, thinned likewise.
    const stats::Series& mr = m_chart->movingRanges;
    const bool limited = m_chart->limits.valid();
    std::vector<double> rx, ry, ox, oy;
    for (std::size_t i = 0; i < mr.size(); ++i) {
        if (!mr[i])
            continue;
        rx.push_back(m_x[i]);
        ry.push_back(*mr[i]);
        if (limited && *mr[i] > m_chart->limits.movingRangeUpper) {
            ox.push_back(m_x[i]);
            oy.push_back(*mr[i]);
        }
    }
    // The same 4000 threshold as in rebuild, so exactly one of the two places fills m_ranges.
    if (rx.size() > std::size_t(kMarkersUpTo * 10)) {
        QList<QPointF> ranges;
        for (int i : stats::minMaxDecimation(rx, ry, columns))
            ranges.append({rx[std::size_t(i)], ry[std::size_t(i)]});
        m_ranges->replace(ranges);
    }
    // ox and oy stay empty unless the limits are valid, which empties the red marks.
    QList<QPointF> over;
    for (int i : stats::minMaxDecimation(ox, oy, columns))
        over.append({ox[std::size_t(i)], oy[std::size_t(i)]});
    m_rangeMarked->replace(over);
}

void ControlChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The guard in thin() makes resizes that keep the column count cheap.
    thin();
}

void ControlChartView::placeCursor()
{
    if (!m_cursor)
        return;
    if (m_current < 0 || m_current >= int(m_x.size())) {
        m_cursor->clear();
        m_rangeCursor->clear();
        return;
    }
    const std::size_t i = std::size_t(m_current);
    m_cursor->replace(QList<QPointF>{{m_x[i], m_y[i]}});
    // The ring below is cleared for a reading that has no moving range.
    const std::optional<double>& r = m_chart->movingRanges[i];
    if (r)
        m_rangeCursor->replace(QList<QPointF>{{m_x[i], *r}});
    else
        m_rangeCursor->clear();
}

void ControlChartView::setCurrentPoint(int position, bool tip)
{
    // Out-of-range positions are clamped: -5 becomes 0, and n+3 becomes n-1; with no readings it
    // is -1. The cursor and tip are redone even when nothing changed; only the signal waits for a
    // change.
    const int n = int(m_x.size());
    if (n == 0)
        position = -1;
    else
        position = std::clamp(position, 0, n - 1);
    const bool changed = position != m_current;
    m_current = position;
    placeCursor();
    if (tip)
        showTip();
    if (changed)
        emit currentPointChanged(position);
}

QPoint ControlChartView::pointPosition(int position) const
{
    if (position < 0 || position >= int(m_x.size()) || !m_ind)
        return {};
    // Maps data to scene coordinates with m_values' axes, then scene to view, then the viewport to
    // this widget. Invalid positions give QPoint().
    const QPointF scene = m_ind->mapToPosition({m_x[std::size_t(position)], m_y[std::size_t(position)]}, m_values);
    const QPoint view = chvIndividuals->mapFromScene(scene);
    return chvIndividuals->viewport()->mapTo(this, view);
}

int ControlChartView::pointAt(const QPoint& pos) const
{
    if (m_x.empty() || !m_ind)
        return -1;
    const QPoint view = chvIndividuals->viewport()->mapFrom(this, pos);
    const QPointF value = m_ind->mapToValue(chvIndividuals->mapToScene(view), m_values);
    // Readings within a few pixels left and right, then the nearest of them on the screen.
    const double msPerPixel = (m_indX->max().toMSecsSinceEpoch() - m_indX->min().toMSecsSinceEpoch())
                              / std::max(1.0, m_ind->plotArea().width());
    const double reach = 6 * msPerPixel;
    auto from = std::lower_bound(m_x.begin(), m_x.end(), value.x() - reach);
    auto to = std::upper_bound(m_x.begin(), m_x.end(), value.x() + reach);
    int best = -1;
    // Only readings within 8 screen pixels count. With <=, the later reading wins a tie.
    double bestDistance = 8.0 * 8.0;
    for (auto it = from; it != to; ++it) {
        const int i = int(it - m_x.begin());
        const QPoint p = pointPosition(i);
        const double d = double(QPoint::dotProduct(p - pos, p - pos));
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void ControlChartView::showTip()
{
    if (m_current < 0 || !m_chart) {
        QToolTip::hideText();
        return;
    }
    const QPoint at = pointPosition(m_current);
    // The rectangle around the point makes the tip vanish once the mouse leaves it.
    QToolTip::showText(mapToGlobal(at + QPoint(12, 12)), ReadingToolTip(*m_chart, m_current), this,
                       QRect(at - QPoint(6, 6), QSize(12, 12)));
}

void ControlChartView::keyPressEvent(QKeyEvent* event)
{
    const int n = int(m_x.size());
    if (n == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // 1000 readings page by 50; short series page by 10.
    const int page = std::max(10, n / 20);
    // Without a cursor, Left starts past the end and lands on the last reading; every other key
    // starts before the first, so Right gives 0.
    const int from = m_current < 0 ? (event->key() == Qt::Key_Left ? n : -1) : m_current;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Looks for the next reading with a nonzero rule flag in that direction, and stays put when
    // there is none.
    const auto nextMarked = [&](int step) {
        for (int i = from + step; i >= 0 && i < n; i += step)
            if (m_chart->rules.flags[std::size_t(i)] != 0)
                return i;
        return from;
    };
    int to = from;
    switch (event->key()) {
    case Qt::Key_Left: to = ctrl ? nextMarked(-1) : from - 1; break;
    case Qt::Key_Right: to = ctrl ? nextMarked(+1) : from + 1; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = n - 1; break;
    case Qt::Key_PageUp: to = from - page; break;
    case Qt::Key_PageDown: to = from + page; break;
    case Qt::Key_Escape:
        // Escape is used up only to close a visible tip; otherwise it goes on to QWidget.
        if (QToolTip::isVisible()) {
            QToolTip::hideText();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Home and End already lie in range; the other keys can overshoot and are clamped here.
    setCurrentPoint(std::clamp(to, 0, n - 1));
}

void ControlChartView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Taking focus without a cursor puts it on the latest reading.
    if (m_current < 0 && !m_x.empty())
        setCurrentPoint(int(m_x.size()) - 1);
    else if (m_current >= 0)
        showTip();
}

bool ControlChartView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chvIndividuals->viewport()
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)) {
        // Mouse press gives this widget focus so that keys follow the click. Moving over a reading
        // shows its tip at the pointer, without moving the cursor.
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = chvIndividuals->viewport()->mapTo(this, me->position().toPoint());
        const int i = pointAt(pos);
        if (event->type() == QEvent::MouseButtonPress) {
            setFocus(Qt::MouseFocusReason);
            if (i >= 0)
                setCurrentPoint(i);
        } else if (i >= 0) {
            QToolTip::showText(me->globalPosition().toPoint() + QPoint(12, 12), ReadingToolTip(*m_chart, i), this);
        } else {
            QToolTip::hideText();
        }
    }
    // The event is not swallowed, so the chart view still handles it.
    return QWidget::eventFilter(watched, event);
}

void ControlChartView::renderCharts(QPainter* painter, const QRectF& target)
{
    const double total = chvIndividuals->height() + chvMovingRange->height();
    // Splits the target in the on-screen height ratio: views of 300 and 200 give 0.6. 0.6 is also
    // the fallback when both have zero height, matching the 3:2 layout stretch.
    const double split = total > 0 ? chvIndividuals->height() / total : 0.6;
    const QRectF top(target.left(), target.top(), target.width(), target.height() * split);
    const QRectF bottom(target.left(), top.bottom(), target.width(), target.height() - top.height());
    chvIndividuals->render(painter, top, chvIndividuals->viewport()->rect());
    chvMovingRange->render(painter, bottom, chvMovingRange->viewport()->rect());
}
