#pragma once
// A report data source over a dataset of the access layer: the rows in the dataset's current
// order, each field's value and the text the dataset's display handlers give it. The dataset is
// read, never moved or closed. Read it on the dataset's own thread (MemorySource::copyOf makes
// a copy for a worker thread).
#include "platform/report/engine/ReportEngine.h"

namespace fb { class FbDataset; }

namespace report {

class DatasetSource : public ReportDataSource {
public:
    explicit DatasetSource(const fb::FbDataset& dataset) : m_ds(dataset) {}
    int rowCount() const override;
    QStringList fieldNames() const override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int row, int field) const override;
    QString displayText(int row, int field) const override;

private:
    const fb::FbDataset& m_ds;
};

} // namespace report
