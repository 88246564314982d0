#pragma once
// The table model over a dataset: one row per dataset row, one column per grid column (every
// field when no columns are set). It never copies rows: each cell is read from the dataset
// when a view asks for it. It follows the dataset's changes through the dataset's signals,
// and stands still while its data source is disabled (the views are reset when it is enabled
// again). Editing goes through the dataset (edit, setValue); an error is reported through
// errorOccurred, never shown here.
#include "platform/grid/GridColumn.h"

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QVector>

#include "platform/grid/DataSource.h"
namespace fb { class FbDataset; }

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        FieldSizeRole = Qt::UserRole + 1,  // characters a text field holds (0: no limit)
        FieldKindRole,                     // int(fb::FieldKind) of the column's field (-1: none)
    };

    explicit DatasetModel(QObject* parent = nullptr);
    ~DatasetModel() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    fb::FbDataset* dataset() const;

    void setColumns(const QList<GridColumn>& columns);   // empty: every field of the dataset
    const QList<GridColumn>& columns() const { return m_columns; }
    GridColumn columnAt(int column) const;
    int fieldIndexOf(int column) const;                   // dataset field index, -1 for none

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setLocale(const QLocale& locale) { m_locale = locale; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString displayText(int row, int column) const;

    // Moves the dataset's cursor (posting a pending change first). False, with errorOccurred,
    // when the post failed; the cursor then stays on the row being edited.
    bool moveTo(int row);
    // Posts the pending edit or insertion of the current row; false with errorOccurred on failure.
    bool post();

signals:
    void errorOccurred(const QString& message);
    void currentRowChanged(int row);     // the dataset's cursor moved (also after a reset)
    void stateChanged();                 // browse / edit / insert of the dataset changed
    void attachedChanged(bool attached); // the data source was disabled or enabled

private:
    void connectDataset();
    void disconnectDataset();
    void resolveFields();
    void onSourceEnabled(bool enabled);
    void updateIndicator(int oldRow, int newRow);

    QPointer<DataSource> m_source;
    fb::FbDataset* m_bound = nullptr;
    QList<GridColumn> m_columns;
    QVector<int> m_fieldIndex;     // per column
    int m_rows = 0;                // as the views know it
    int m_indicatorRow = -1;
    bool m_readOnly = false;
    bool m_attached = true;
    QLocale m_locale;
    QList<QMetaObject::Connection> m_conns;
};
