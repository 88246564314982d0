/*
 * Adapts a dataset of the access layer to the engine's data-source interface. Counts, field names,
 * lookup and display text pass straight through; only value() changes anything, widening small
 * integer and float types.
 */
#include "DatasetSource.h"

#include "platform/fb/FbDataset.h"

namespace report {

int DatasetSource::rowCount() const
{
    // A closed dataset reads as having no rows, so the engine prints nothing from it.
    return m_ds.isOpen() ? m_ds.rowCount() : 0;
}

QStringList DatasetSource::fieldNames() const
{
    QStringList names;
    for (const fb::FieldDef& f : m_ds.fields())
        names << f.name;
    return names;
}

int DatasetSource::fieldIndex(const QString& name) const
{
    return m_ds.fieldIndex(name);
}

QVariant DatasetSource::value(int row, int field) const
{
    const QVariant v = m_ds.value(row, field);
    // The report language knows whole numbers as qlonglong and fractions as double.
    switch (v.typeId()) {
    // Example: a Short field holding 7 comes out as qlonglong 7.
    case QMetaType::Int: case QMetaType::Short: case QMetaType::Long:
        return QVariant(v.toLongLong());
    case QMetaType::Float:
        return QVariant(v.toDouble());
    default:
        return v;
    }
}

QString DatasetSource::displayText(int row, int field) const
{
    return m_ds.displayText(row, field);
}

} // namespace report
