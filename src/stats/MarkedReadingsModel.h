#pragma once
// The readings that break a rule, as the list beside the chart shows them: sample time,
// whiteness, silo and the breaches. A model over the chart rather than items of its own, since
// a long series may mark tens of thousands of readings.
#include <QAbstractTableModel>

struct WhitenessChart;

class MarkedReadingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColBelizna, ColSilo, ColRules, ColumnCount };
    explicit MarkedReadingsModel(QObject* parent = nullptr);

    void setChart(const WhitenessChart* chart);  // not owned; null empties the list
    int position(int row) const;                 // the reading of a row, -1 for none
    int rowOf(int position) const;               // the row of a reading, -1 when it is not listed

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const WhitenessChart* m_chart = nullptr;
};
