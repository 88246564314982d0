/*
 * Setters that store the dataset pointer or the enabled flag and emit their change signal only
 * when the value actually differs.
 */
#include "platform/grid/DataSource.h"

DataSource::DataSource(fb::FbDataset* dataset, QObject* parent)
    : QObject(parent), m_dataset(dataset)
{
}

void DataSource::setDataset(fb::FbDataset* dataset)
{
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    emit datasetChanged();
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}
