#pragma once
// The footer row of a data grid: one cell under each column, aligned with the titles as they
// are resized, moved and scrolled.
#include <QWidget>
#include <functional>

class QHeaderView;

class DbGridFooter : public QWidget {
    Q_OBJECT
public:
    DbGridFooter(QHeaderView* header, QWidget* parent);

    // The text and boldness of a logical column's cell.
    void setCellOf(std::function<QString(int logical, bool* bold)> cellOf) { m_cellOf = std::move(cellOf); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHeaderView* m_header;
    std::function<QString(int, bool*)> m_cellOf;
};
