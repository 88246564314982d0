#pragma once
// A drop-down list of the rows of a dataset: it shows one field and stands for the row's key.
// Typing selects the first row whose text begins with what was typed. Reloading keeps the
// chosen key while a row still has it; a box with nothing chosen has no key.
#include <QComboBox>
#include <QVariant>

namespace fb { class FbDataset; }

class TLookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupBox(QWidget* parent = nullptr);

    void setListSource(fb::FbDataset* dataset, const QString& keyField, const QString& listField);
    void reload();                          // refills the list from the dataset as it stands

    QVariant keyValue() const;              // null when nothing is chosen
    void setKeyValue(const QVariant& key);  // a key no row has: nothing chosen

private:
    fb::FbDataset* m_dataset = nullptr;
    QString m_keyField;
    QString m_listField;
};
