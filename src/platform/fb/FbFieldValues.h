#pragma once
// What a dataset does with values apart from its edit/insert states: the kind of a described
// column, a value converted to a field's type, and the index that finds a row by a field's
// value (lookups and locate). Shared by the layer's own sources only.
#include "FbDataset.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace fb::detail {

FieldKind fieldKind(int sqlType, int subType, int scale);

// A value in the form comparisons and the lookup index use: integral numbers as integers,
// whatever their stored type, so that 5, 5LL and 5.0 meet.
QString valueKey(const QVariant& v);

// A value assigned to a field, in the field's type; throws FbError for one the field cannot
// hold. An empty text is NULL for a text field, a blank one for the other kinds. A text longer
// than the field is cut to it when assigned; a value to look for is kept whole, so that it
// finds only a row that holds all of it.
enum class TextFit { Cut, Whole };
QVariant toFieldValue(const FieldDef& field, const QVariant& v, TextFit fit = TextFit::Cut);

// Rows by the value of one field, built for a field at its first use; cleared whenever the
// rows change.
class RowIndex {
public:
    using Rows = QVector<QVector<QVariant>>;
    int find(const Rows& rows, int field, const QVariant& value); // the first such row, or -1
    void clear() { m_byField.clear(); }

private:
    QHash<int, QHash<QString, int>> m_byField;
};

} // namespace fb::detail
