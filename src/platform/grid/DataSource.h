#pragma once
// The link between a dataset and the controls that show it. Controls follow the source: while
// it is disabled they neither repaint nor react to the dataset's changes, so a caller can
// reopen or reposition the dataset without the controls flickering through every step.
#include <QObject>

namespace fb { class FbDataset; }

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(fb::FbDataset* dataset = nullptr, QObject* parent = nullptr);

    fb::FbDataset* dataset() const { return m_dataset; }
    void setDataset(fb::FbDataset* dataset);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);    // emits enabledChanged when the value changes

signals:
    void enabledChanged(bool enabled);
    void datasetChanged();

private:
    fb::FbDataset* m_dataset;
    bool m_enabled = true;
};
