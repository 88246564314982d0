/*
 * Exposes the source's dataset as a Qt table model without copying rows: m_bound, m_rows,
 * m_indicatorRow and m_fieldIndex are cached when the model binds, after a dataset reset and when
 * the source is enabled, and each cell is read from the dataset on demand. setDataSource wires the
 * source's enabledChanged, datasetChanged and destroyed signals, and connectDataset then wires the
 * dataset's signals, keeping each connection in m_conns so disconnectDataset can drop them
 * together. While m_attached is false, every dataset handler except the one for destruction does
 * nothing, so the views keep the cached counts until onSourceEnabled resets the model. Edits pass
 * through flags, setData and the dataset's edit and setValue, and exceptions become errorOccurred.
 */
#include "platform/grid/DatasetModel.h"

#include "platform/fb/FbDataset.h"
#include "platform/fb/FbError.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/DisplayFormat.h"

#include <QFont>

using fb::FbDataset;

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel()
{
    // Drops every dataset connection held in m_conns and clears the cached counts.
    disconnectDataset();
}

// Returns the dataset the model is bound to; this is null after that dataset was destroyed, even
// if the source still points to it.
fb::FbDataset* DatasetModel::dataset() const
{
    return m_bound;
}

// Rebinds within a single model reset. The old source's connections to this model are dropped
// first, so neither its signals nor its destruction reach the model afterwards.
void DatasetModel::setDataSource(DataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    beginResetModel();
    disconnectDataset();
    m_source = source;
    // Having no source counts as attached, so the model shows nothing instead of standing still.
    m_attached = !source || source->isEnabled();
    if (source) {
        connect(source, &DataSource::enabledChanged, this, &DatasetModel::onSourceEnabled);
        // When the source gets a new dataset, the model rebinds inside one reset, and
        // currentRowChanged then tells the grid where the cursor is (-1 when there is no dataset).
        connect(source, &DataSource::datasetChanged, this, [this] {
            beginResetModel();
            disconnectDataset();
            connectDataset();
            endResetModel();
            emit currentRowChanged(m_bound ? m_bound->currentRow() : -1);
        });
        // Empties the model when the source is destroyed, so the views drop the rows of a dataset
        // no longer reached through it.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            disconnectDataset();
            m_source = nullptr;
            endResetModel();
        });
    }
    // Binds the new source's dataset inside the reset begun above, after the source's signals are
    // connected.
    connectDataset();
    endResetModel();
}

// Caches the row count, the current row and the column-to-field map from the source's dataset,
// then subscribes to the dataset's change signals. Each caller runs it after disconnectDataset,
// between beginResetModel and endResetModel.
void DatasetModel::connectDataset()
{
    m_bound = m_source ? m_source->dataset() : nullptr;
    m_rows = m_bound ? m_bound->rowCount() : 0;
    m_indicatorRow = m_bound ? m_bound->currentRow() : -1;
    resolveFields();
    if (!m_bound)
        return;
    FbDataset* ds = m_bound;
    // While detached the model ignores the dataset; enabling resets it.
    auto live = [this] { return m_attached; };
    // Each begin handler pairs with the matching end handler below, and both check live(), so the
    // model's begin/end calls come in pairs while the attached state holds.
    m_conns << connect(ds, &FbDataset::aboutToReset, this, [this, live] { if (live()) beginResetModel(); });
    // The fields are resolved again after a reset, because a reopened dataset may have different
    // fields.
    m_conns << connect(ds, &FbDataset::rowsReset, this, [this, live] {
        if (!live())
            return;
        m_rows = m_bound->rowCount();
        m_indicatorRow = m_bound->currentRow();
        resolveFields();
        endResetModel();
    });
    // A single-row insert at r. m_rows changes only in rowInserted, between beginInsertRows and
    // endInsertRows, because the model's count may change only inside that bracket.
    m_conns << connect(ds, &FbDataset::rowAboutToBeInserted, this, [this, live](int r) {
        if (live())
            beginInsertRows({}, r, r);
    });
    m_conns << connect(ds, &FbDataset::rowInserted, this, [this, live] {
        if (!live())
            return;
        m_rows = m_bound->rowCount();
        endInsertRows();
    });
    m_conns << connect(ds, &FbDataset::rowAboutToBeRemoved, this, [this, live](int r) {
        if (live())
            beginRemoveRows({}, r, r);
    });
    // Clears the indicator when it now lies past the end. For example, with 5 rows and the
    // indicator on 4, removing row 4 gives m_rows 4 and an indicator of -1.
    m_conns << connect(ds, &FbDataset::rowRemoved, this, [this, live](int r) {
        if (!live())
            return;
        m_rows = m_bound->rowCount();
        if (m_indicatorRow >= m_rows)
            m_indicatorRow = -1;
        endRemoveRows();
    });
    // Repaints all of row r. A row outside the cached count, or a model with no columns, is
    // ignored.
    m_conns << connect(ds, &FbDataset::rowChanged, this, [this, live](int r) {
        if (live() && r >= 0 && r < m_rows && columnCount() > 0)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    });
    // Repaints the old and new indicator rows in the vertical header before passing the move on to
    // the grid.
    m_conns << connect(ds, &FbDataset::currentRowChanged, this, [this, live](int r) {
        if (!live())
            return;
        updateIndicator(m_indicatorRow, r);
        emit currentRowChanged(r);
    });
    // A state change can alter the current row's indicator glyph (edit, insert or browse) without
    // the cursor moving, so the indicator is refreshed here.
    m_conns << connect(ds, &FbDataset::stateChanged, this, [this, live] {
        if (!live())
            return;
        updateIndicator(m_indicatorRow, m_bound->currentRow());
        emit stateChanged();
    });
    // This handler is not gated by live(): a destroyed dataset always empties the model, even
    // while it is detached, so no pointer to it remains.
    m_conns << connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        for (const auto& c : std::as_const(m_conns))
            disconnect(c);
        m_conns.clear();
        m_bound = nullptr;
        m_rows = 0;
        endResetModel();
    });
}

// Forgets the bound dataset and its connections without a model reset of its own. The callers that
// rebind wrap it in beginResetModel and endResetModel.
void DatasetModel::disconnectDataset()
{
    for (const auto& c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    m_bound = nullptr;
    m_rows = 0;
    m_indicatorRow = -1;
}

// Rebuilds m_fieldIndex, which sets columnCount. With no grid columns, column i maps to dataset
// field i, and there are no columns when unbound. Otherwise each grid column maps to its field's
// index, or to -1 when it has no field or the model is unbound.
void DatasetModel::resolveFields()
{
    m_fieldIndex.clear();
    if (m_columns.isEmpty()) {
        const int n = m_bound ? m_bound->fieldCount() : 0;
        for (int i = 0; i < n; ++i)
            m_fieldIndex << i;
        return;
    }
    for (const GridColumn& c : std::as_const(m_columns))
        m_fieldIndex << (m_bound && !c.field.isEmpty() ? m_bound->fieldIndex(c.field) : -1);
}

// Disabling only flips m_attached and notifies the grid, leaving the cached counts as the views
// last saw them. Enabling rereads them inside a reset, since any number of dataset changes may
// have been skipped, then announces the cursor and state again.
void DatasetModel::onSourceEnabled(bool enabled)
{
    if (enabled == m_attached)
        return;
    if (!enabled) {
        m_attached = false;
        emit attachedChanged(false);
        return;
    }
    beginResetModel();
    m_attached = true;
    m_rows = m_bound ? m_bound->rowCount() : 0;
    m_indicatorRow = m_bound ? m_bound->currentRow() : -1;
    resolveFields();
    endResetModel();
    emit attachedChanged(true);
    emit currentRowChanged(m_indicatorRow);
    emit stateChanged();
}

// Emits headerDataChanged over the span between the two rows, clamped at 0 so a -1 row works. For
// example, 7 → -1 repaints sections 0 to 7, while -1 → -1 or a span ending at or past m_rows emits
// nothing.
void DatasetModel::updateIndicator(int oldRow, int newRow)
{
    m_indicatorRow = newRow;
    const int a = qMin(oldRow, newRow), b = qMax(oldRow, newRow);
    if (b >= 0 && b < m_rows)
        emit headerDataChanged(Qt::Vertical, qMax(a, 0), b);
}

// Replaces the grid columns inside a reset, because the column count and the field mapping both
// change.
void DatasetModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

// Returns the defined grid column when there is one. Otherwise it builds a column titled with the
// name of dataset field `column`, or returns a default GridColumn when that field is out of range
// or nothing is bound.
GridColumn DatasetModel::columnAt(int column) const
{
    if (column >= 0 && column < m_columns.size())
        return m_columns[column];
    GridColumn c;
    if (m_bound && column >= 0 && column < m_bound->fieldCount()) {
        c.field = m_bound->fields()[column].name;
        c.title = c.field;
    }
    return c;
}

// Returns -1 for a column outside the map.
int DatasetModel::fieldIndexOf(int column) const
{
    return column >= 0 && column < m_fieldIndex.size() ? m_fieldIndex[column] : -1;
}

// Emits dataChanged over every cell with an empty role list, meaning all roles may have changed.
void DatasetModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    if (m_rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {});
}

// Returns the cached m_rows, not the dataset's own count, so the views' row count changes only
// inside the model's begin/end brackets.
int DatasetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_fieldIndex.size());
}

// The bounds check uses the dataset's live row count. For a grid column, textOf wins. Otherwise,
// numeric and date/time fields with a displayFormat go through displayformat::format with the
// model's locale, and every other case uses the dataset's own text. Columns beyond m_columns (the
// all-fields case) use the dataset text of fieldIndexOf(column).
QString DatasetModel::displayText(int row, int column) const
{
    if (!m_bound || row < 0 || row >= m_bound->rowCount())
        return {};
    if (column < m_columns.size()) {
        const GridColumn& c = m_columns[column];
        if (c.textOf)
            return c.textOf(row);
        const int fi = fieldIndexOf(column);
        if (fi < 0)
            return {};
        if (!c.displayFormat.isEmpty()) {
            switch (m_bound->fields()[fi].kind) {
            case fb::FieldKind::Integer:
            case fb::FieldKind::BigInt:
            case fb::FieldKind::Float:
            case fb::FieldKind::Numeric:
            case fb::FieldKind::Timestamp:
            case fb::FieldKind::Date:
            case fb::FieldKind::Time:
                return displayformat::format(m_bound->value(row, fi), c.displayFormat, m_locale);
            default:
                break;
            }
        }
        return m_bound->displayText(row, fi);
    }
    return m_bound->displayText(row, fieldIndexOf(column));
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_bound || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    // Editors receive a NULL value as an empty string rather than an invalid QVariant.
    case Qt::EditRole: {
        const int fi = fieldIndexOf(index.column());
        const QVariant v = fi < 0 ? QVariant() : m_bound->value(index.row(), fi);
        return v.isNull() ? QVariant(QString()) : v;
    }
    case Qt::TextAlignmentRole:
        if (index.column() < m_columns.size())
            return QVariant::fromValue(m_columns[index.column()].alignment);
        return {};
    // Size and kind come from the field's metadata. A column with no field gives 0 and -1.
    case FieldSizeRole: {
        const int fi = fieldIndexOf(index.column());
        return fi < 0 ? 0 : m_bound->fields()[fi].size;
    }
    case FieldKindRole: {
        const int fi = fieldIndexOf(index.column());
        return fi < 0 ? -1 : int(m_bound->fields()[fi].kind);
    }
    default:
        return {};
    }
}

// A cell is editable only when all of these hold: the model is not read-only, the column maps to a
// field in range, that field is neither Lookup nor Calculated, and the grid column is not marked
// readOnly.
Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int fi = fieldIndexOf(index.column());
    if (!m_readOnly && m_bound && fi >= 0 && fi < m_bound->fieldCount()) {
        const fb::FieldKind k = m_bound->fields()[fi].kind;
        const bool stored = k != fb::FieldKind::Lookup && k != fb::FieldKind::Calculated;
        const bool colReadOnly = index.column() < m_columns.size() && m_columns[index.column()].readOnly;
        if (stored && !colReadOnly)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// All preconditions come from flags(), so fi is a valid field index and m_bound is set past this
// check.
bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int fi = fieldIndexOf(index.column());
    const QString field = m_bound->fields()[fi].name;
    try {
        // Moves the cursor to the edited row first; a false return means the dataset refused the
        // move.
        if (m_bound->currentRow() != index.row() && !m_bound->setCurrentRow(index.row()))
            return false;
        const QVariant old = m_bound->value(index.row(), fi);
        const QVariant oldText = old.isNull() ? QVariant(QString()) : old;
        // The comparison is against what EditRole gave the editor (NULL as an empty string).
        // Opening and leaving an editor without typing therefore does not call edit().
        if (m_bound->state() == FbDataset::State::Browse) {
            if (oldText == value || (old.isNull() && value.toString().isEmpty()))
                return true;    // nothing typed: the row stays in browse
            m_bound->edit();
        }
        m_bound->setValue(field, value);
        return true;
    } catch (const std::exception& e) {
        emit errorOccurred(QString::fromUtf8(e.what()));   // the server's message, as UTF-8
        return false;
    }
}

// Horizontal titles come from columnAt, so the all-fields case shows the field names.
QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return columnAt(section).title;
        return {};
    }
    // The row indicator: the current row, and whether it is being edited or added.
    if (role == Qt::DisplayRole) {
        if (!m_bound || section != m_bound->currentRow())
            return QString();
        switch (m_bound->state()) {
        case FbDataset::State::Edit: return QStringLiteral("I");
        case FbDataset::State::Insert: return QStringLiteral("*");
        default: return QString(QChar(0x25B6));   // ▶
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

// Returns true without touching the dataset when nothing is bound or the cursor is already on that
// row.
bool DatasetModel::moveTo(int row)
{
    if (!m_bound || row == m_bound->currentRow())
        return true;
    try {
        return m_bound->setCurrentRow(row);
    } catch (const std::exception& e) {
        emit errorOccurred(QString::fromUtf8(e.what()));   // the server's message, as UTF-8
        return false;
    }
}

// With no dataset there is nothing to post, so it reports success.
bool DatasetModel::post()
{
    if (!m_bound)
        return true;
    try {
        m_bound->post();
        return true;
    } catch (const std::exception& e) {
        emit errorOccurred(QString::fromUtf8(e.what()));   // the server's message, as UTF-8
        return false;
    }
}
