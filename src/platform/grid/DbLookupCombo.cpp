/*
 * Shows a dataset as combo items through a list model that reads rows on demand, mirrors the
 * dataset's reset, insert, remove and change signals, and, when an empty-row text is set, puts one
 * extra row at index 0 whose key is null. The combo keeps the last reported key in m_lastKey and
 * emits keyValueChanged only when that key changes, whether through the user, setKeyValue or a
 * reset of the model. setListSource binds the model to the source's current dataset and rebinds it
 * each time the source reports a new one.
 */
#include "platform/grid/DbLookupCombo.h"

#include "platform/fb/FbDataset.h"
#include "platform/grid/DataSource.h"

#include <QAbstractListModel>
#include <QPointer>

// The rows of the dataset, read when asked for, behind the optional special row.
class DbLookupCombo::ListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endResetModel;

    QPointer<DataSource> source;
    fb::FbDataset* ds = nullptr;
    QString keyField, listField, emptyText;
    int keyIndex = -1, listIndex = -1;
    int rows = 0;
    QList<QMetaObject::Connection> conns;

    // 1 when the special row is shown, else 0; dataset row r appears at model row r + extra().
    int extra() const { return emptyText.isEmpty() ? 0 : 1; }
    void resolve()
    {
        // Called on binding and after each reset so the row count and field indexes match the
        // dataset as it now is; a closed dataset lists no rows.
        rows = ds && ds->isOpen() ? ds->rowCount() : 0;
        keyIndex = ds ? ds->fieldIndex(keyField) : -1;
        listIndex = ds ? ds->fieldIndex(listField) : -1;
    }
    void bind(fb::FbDataset* d)
    {
        // Old connections are dropped first so a rebound model does not answer signals of the
        // previous dataset.
        for (const auto& c : std::as_const(conns))
            disconnect(c);
        conns.clear();
        ds = d;
        resolve();
        if (!ds)
            return;
        conns << connect(ds, &fb::FbDataset::aboutToReset, this, [this] { beginResetModel(); });
        conns << connect(ds, &fb::FbDataset::rowsReset, this, [this] { resolve(); endResetModel(); });
        conns << connect(ds, &fb::FbDataset::rowAboutToBeInserted, this,
                         [this](int r) { beginInsertRows({}, r + extra(), r + extra()); });
        conns << connect(ds, &fb::FbDataset::rowInserted, this, [this] { rows = ds->rowCount(); endInsertRows(); });
        conns << connect(ds, &fb::FbDataset::rowAboutToBeRemoved, this,
                         [this](int r) { beginRemoveRows({}, r + extra(), r + extra()); });
        conns << connect(ds, &fb::FbDataset::rowRemoved, this, [this] { rows = ds->rowCount(); endRemoveRows(); });
        conns << connect(ds, &fb::FbDataset::rowChanged, this, [this](int r) {
            const QModelIndex i = index(r + extra());
            emit dataChanged(i, i);
        });
        // When the dataset is destroyed the model empties itself and forgets it, so data() and
        // setKeyValue stop reading from it.
        conns << connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            conns.clear();
            ds = nullptr;
            rows = 0;
            endResetModel();
        });
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows + extra(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // With the special row shown, model row 0 gives r = -1: it has display text but no
        // UserRole value, so keyValue() reads null for it.
        const int r = index.row() - extra();
        if (r < 0) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return emptyText;
            return {};
        }
        if (!ds || r >= ds->rowCount())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return ds->displayText(r, listIndex);
        if (role == Qt::UserRole)
            return ds->value(r, keyIndex);
        return {};
    }
};

DbLookupCombo::DbLookupCombo(QWidget* parent) : QComboBox(parent), m_list(new ListModel(this))
{
    setModel(m_list);
    setEditable(false);
    setMaxVisibleItems(20);
    // The chosen key survives a reopening of the list's dataset (a closed list keeps it for
    // the next opening); a key no longer listed becomes the special row, which is a change.
    connect(m_list, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    // Index changes during the reset were ignored; now the key from before the reset is looked up
    // again with signals blocked. A closed list keeps m_lastKey, so nothing is reported. Example:
    // key 7 is chosen and the list reopens without 7: the special row (or no row) is chosen, the
    // key becomes null and keyValueChanged is emitted once with it.
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] {
        QSignalBlocker block(this);
        if (m_list->ds && m_list->ds->isOpen())
            setKeyValue(m_lastKey);
        m_resetting = false;
        const QVariant key = m_list->ds && m_list->ds->isOpen() ? keyValue() : m_lastKey;
        if (key.isNull() != m_lastKey.isNull() || key != m_lastKey) {
            m_lastKey = key;
            block.unblock();
            emit keyValueChanged(key);
        }
    });
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (m_resetting)
            return;
        const QVariant key = keyValue();
        if (key != m_lastKey || key.isNull() != m_lastKey.isNull()) {
            m_lastKey = key;
            emit keyValueChanged(key);
        }
    });
}

DbLookupCombo::~DbLookupCombo() = default;

void DbLookupCombo::setListSource(DataSource* source, const QString& keyField, const QString& listField)
{
    // Signals are blocked so the rebinding and the choice of the first row emit no
    // keyValueChanged; m_lastKey is set directly at the end instead.
    const QSignalBlocker block(this);
    m_list->beginResetModel();
    if (m_list->source)
        disconnect(m_list->source, nullptr, this, nullptr);
    m_list->source = source;
    m_list->keyField = keyField;
    m_list->listField = listField;
    m_list->bind(source ? source->dataset() : nullptr);
    m_list->endResetModel();
    if (source) {
        connect(source, &DataSource::datasetChanged, this, [this] {
            m_list->beginResetModel();
            m_list->bind(m_list->source ? m_list->source->dataset() : nullptr);
            m_list->endResetModel();
        });
    }
    // The first row is chosen: the special row when there is one, otherwise the first dataset row.
    setCurrentIndex(count() > 0 ? 0 : -1);
    m_lastKey = keyValue();
}

void DbLookupCombo::setEmptyRowText(const QString& text)
{
    // The key is read before the reset because adding or removing the special row shifts every row
    // index by one.
    const QVariant key = keyValue();
    const QSignalBlocker block(this);
    m_list->beginResetModel();
    m_list->emptyText = text;
    m_list->endResetModel();
    setKeyValue(key);
}

QString DbLookupCombo::emptyRowText() const
{
    return m_list->emptyText;
}

QVariant DbLookupCombo::keyValue() const
{
    const int i = currentIndex();
    if (i < 0)
        return {};
    return m_list->data(m_list->index(i), Qt::UserRole);
}

void DbLookupCombo::setKeyValue(const QVariant& key)
{
    int found = -1;
    if (!key.isNull() && m_list->ds) {
        // A linear search where the first row with the key wins; keys are compared as text, so a
        // key given as the number 5 matches one the dataset holds as "5".
        for (int r = 0; r < m_list->rows; ++r) {
            const QVariant v = m_list->ds->value(r, m_list->keyIndex);
            if (!v.isNull() && v.toString() == key.toString()) {
                found = r + m_list->extra();
                break;
            }
        }
    }
    // A missing or null key chooses the special row when it exists; without one no row is chosen
    // (-1).
    if (found < 0)
        found = m_list->extra() ? 0 : -1;
    setCurrentIndex(found);
}
