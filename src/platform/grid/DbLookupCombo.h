#pragma once
// A drop-down list over a dataset: each row shows the list field and stands for the key field;
// an optional first row ("(Все)") stands for an empty key. Typing selects the first row whose
// text begins with what was typed. The list follows the dataset when it is reopened and keeps
// the chosen key when that is still listed.
#include <QComboBox>
#include <QVariant>

class DataSource;
namespace fb { class FbDataset; }

class DbLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupCombo(QWidget* parent = nullptr);
    ~DbLookupCombo() override;

    void setListSource(DataSource* source, const QString& keyField, const QString& listField);
    // The special first row with an empty key; an empty text removes it.
    void setEmptyRowText(const QString& text);
    QString emptyRowText() const;

    QVariant keyValue() const;            // null for the special row or when nothing is chosen
    void setKeyValue(const QVariant& key); // a key that no row has (or null) chooses the special row
    QString text() const { return currentText(); }

signals:
    void keyValueChanged(const QVariant& key);

private:
    class ListModel;
    ListModel* m_list;
    QVariant m_lastKey;      // the chosen key as last reported
    bool m_resetting = false;
};
