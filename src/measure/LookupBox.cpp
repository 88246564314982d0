/*
 * Fills the combo box from the dataset: item text from the list field, item data from the key
 * field. The chosen key is the current item's data, and reload finds it again with findData.
 */
#include "measure/LookupBox.h"

#include "platform/fb/FbDataset.h"

TLookupBox::TLookupBox(QWidget* parent) : QComboBox(parent)
{
    // Not editable: typing searches the list by the start of the text, as an operator expects.
    setEditable(false);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
}

void TLookupBox::setListSource(fb::FbDataset* dataset, const QString& keyField, const QString& listField)
{
    m_dataset = dataset;
    m_keyField = keyField;
    m_listField = listField;
    reload();
}

void TLookupBox::reload()
{
    // Taken before clear, which drops the current item.
    const QVariant chosen = keyValue();
    // Signals stay blocked while the list is emptied and refilled, so listeners see none of the
    // passing index changes.
    const QSignalBlocker blocker(this);
    clear();
    if (m_dataset && m_dataset->isOpen()) {
        for (int row = 0; row < m_dataset->rowCount(); ++row)
            addItem(m_dataset->value(row, m_listField).toString(), m_dataset->value(row, m_keyField));
    }
    // A key that no row has any more makes findData give -1, which leaves nothing chosen.
    setCurrentIndex(chosen.isNull() ? -1 : findData(chosen));
}

QVariant TLookupBox::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void TLookupBox::setKeyValue(const QVariant& key)
{
    setCurrentIndex(key.isNull() ? -1 : findData(key));
}
