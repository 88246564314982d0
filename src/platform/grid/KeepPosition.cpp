/*
 * Saves each dataset's key at its current row, reopens only the first dataset, then moves every
 * dataset back to its saved key. The DataSource overload keeps only sources with a dataset,
 * disables them during the refresh, and a local guard's destructor enables them again, also when
 * the refresh throws.
 */
#include "platform/grid/KeepPosition.h"

#include "platform/fb/FbDataset.h"
#include "platform/grid/DataSource.h"

#include <QVariant>

void RefreshKeepPosition(const QList<fb::FbDataset*>& datasets, const QString& keyField)
{
    if (datasets.isEmpty())
        return;
    QList<QVariant> keys;
    keys.reserve(datasets.size());
    for (fb::FbDataset* ds : datasets)
        keys << ((ds->isOpen() && !ds->isEmpty()) ? ds->value(keyField) : QVariant());

    datasets.first()->close();
    datasets.first()->open();

    for (int i = 0; i < datasets.size(); ++i)
        datasets[i]->locate(keyField, keys[i]);
}

void RefreshKeepPosition(const QList<DataSource*>& allSources, const QString& keyField)
{
    QList<DataSource*> sources;
    QList<fb::FbDataset*> datasets;
    for (DataSource* source : allSources) {
        if (source && source->dataset()) {
            sources.append(source);
            datasets.append(source->dataset());
        }
    }
    if (datasets.isEmpty())
        return;
    for (DataSource* source : sources)
        source->setEnabled(false);
    // Holds a reference to the filtered list, which outlives it, so the destructor enables exactly
    // the sources that were disabled.
    struct Reattach {
        const QList<DataSource*>& sources;
        ~Reattach()
        {
            for (DataSource* source : sources)
                source->setEnabled(true);
        }
    } reattach{sources};
    RefreshKeepPosition(datasets, keyField);
}
