#pragma once
// Reopening data that another workstation may have changed without losing the operator's place.
#include <QList>
#include <QString>

namespace fb { class FbDataset; }
class DataSource;

// Reopens the first dataset and returns every dataset to the row whose `keyField` holds the
// value it had; where that row is gone, the cursor stays where the reopening put it.
void RefreshKeepPosition(const QList<fb::FbDataset*>& datasets, const QString& keyField);

// The same over the datasets of the sources; the controls of the sources are detached meanwhile
// and attached again, also after an error. A source without a dataset is passed over.
void RefreshKeepPosition(const QList<DataSource*>& sources, const QString& keyField);
