#pragma once
// The title row of a data grid: titles over one or more lines, and the sort marks (a triangle
// pointing up for ascending, down for descending, with the place in the order when several
// columns are marked). It reports each title click with whether Ctrl was held.
#include <QHeaderView>
#include <functional>

class DbGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DbGridHeader(QWidget* parent = nullptr);

    // For a logical column: 0 unmarked, +n ascending, -n descending (n: place in the order, from 1).
    void setMarkOf(std::function<int(int logical)> markOf) { m_markOf = std::move(markOf); }
    void setMarkCount(std::function<int()> count) { m_count = std::move(count); }
    QSize sizeHint() const override;

signals:
    void titleClicked(int logical, bool ctrl);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<int(int)> m_markOf;
    std::function<int()> m_count;
    Qt::KeyboardModifiers m_pressModifiers;
    int m_pressed = -1;
    QPoint m_pressPos;
};
