/*
 * Shows the chart's marked readings as table rows: row k is the reading at marked[k], and each
 * cell is worked out on request from the chart's readings and breaches. setChart resets the model
 * around the pointer change, so attached views drop their rows first. The chart is not owned, so
 * it must stay alive until setChart replaces it.
 */
#include "stats/MarkedReadingsModel.h"

#include "stats/WhitenessChart.h"

#include <algorithm>

MarkedReadingsModel::MarkedReadingsModel(QObject* parent) : QAbstractTableModel(parent) {}

void MarkedReadingsModel::setChart(const WhitenessChart* chart)
{
    beginResetModel();
    m_chart = chart;
    endResetModel();
}

int MarkedReadingsModel::position(int row) const
{
    return m_chart && row >= 0 && row < m_chart->marked.size() ? m_chart->marked[row] : -1;
}

int MarkedReadingsModel::rowOf(int position) const
{
    if (!m_chart)
        return -1;
    // lower_bound needs marked to be in ascending order, which AnalyseWhiteness ensures by
    // appending positions in order. With marked {3, 9}, rowOf(9) is 1 and rowOf(5) is -1.
    const auto it = std::lower_bound(m_chart->marked.begin(), m_chart->marked.end(), position);
    return it != m_chart->marked.end() && *it == position ? int(it - m_chart->marked.begin()) : -1;
}

int MarkedReadingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_chart ? 0 : int(m_chart->marked.size());
}

int MarkedReadingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MarkedReadingsModel::data(const QModelIndex& index, int role) const
{
    // position() returns -1 when there is no chart or the row is out of range, so m_chart is only
    // dereferenced after that check.
    const int p = position(index.row());
    if (p < 0)
        return {};
    const WhitenessReading& r = m_chart->readings[p];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case ColTime: return r.probeTime.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        case ColBelizna: return WhitenessText(r.belizna);
        case ColSilo: return r.silo ? QString::number(*r.silo) : QString();
        case ColRules: return m_chart->ruleTexts(p).join(QStringLiteral("; "));
        default: return {};
        }
    }
    // Only the numeric columns, whiteness and silo, are aligned right so their digits line up.
    if (role == Qt::TextAlignmentRole && (index.column() == ColBelizna || index.column() == ColSilo))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant MarkedReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColTime: return QStringLiteral("Дата взятия");
    case ColBelizna: return QStringLiteral("Белизна");
    case ColSilo: return QStringLiteral("Силос");
    case ColRules: return QStringLiteral("Нарушение");
    default: return {};
    }
}
