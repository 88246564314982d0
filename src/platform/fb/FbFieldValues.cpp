/*
 * Maps described columns to field kinds, brings values to one comparable text form, converts
 * assigned values into a field's type, and indexes rows by a field's value. toFieldValue throws
 * FbError for a value the field cannot hold and turns empty or blank input into NULL. RowIndex
 * hashes stored cells by valueKey, so a search finds a row whatever numeric type either side
 * holds.
 */
#include "FbFieldValues.h"
#include "FbError.h"
#include "FbInternal.h"

#include <firebird/Interface.h> // SQL_* type codes

#include <QDateTime>

#include <climits>
#include <cmath>

namespace fb::detail {

namespace {

// Only a string can be blank; a null or numeric variant never is.
bool isBlankText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

} // namespace

// Any nonzero scale turns an integer column into Numeric; BOOLEAN reads as an integer, a blob of
// subtype 1 as text, and every unlisted type, CHAR and VARCHAR among them, falls to Text.
FieldKind fieldKind(int sqlType, int subType, int scale)
{
    switch (sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_BOOLEAN:
        return scale ? FieldKind::Numeric : FieldKind::Integer;
    case SQL_INT64:
        return scale ? FieldKind::Numeric : FieldKind::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldKind::Float;
    case SQL_TIMESTAMP:
        return FieldKind::Timestamp;
    case SQL_TYPE_DATE:
        return FieldKind::Date;
    case SQL_TYPE_TIME:
        return FieldKind::Time;
    case SQL_BLOB:
        return subType == 1 ? FieldKind::Text : FieldKind::Blob;
    default:
        return FieldKind::Text;
    }
}

QString valueKey(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A whole double below 9e15, where doubles still hold every integer exactly, is written as
        // an integer: 5.0 gives "5", as 5 and 5LL do; 2.5 is written with up to 17 significant
        // digits, "2.5".
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDateTime: {
        // By the fields alone: a gap time read as UTC meets the same local time.
        const QDateTime dt = v.toDateTime();
        return dt.date().toString(Qt::ISODate) + QLatin1Char('T') + dt.time().toString(Qt::ISODateWithMs);
    }
    default:
        return v.toString();
    }
}

// NULL passes through for every kind; Blob, Lookup and Calculated fields take the value unchanged.
QVariant toFieldValue(const FieldDef& f, const QVariant& v, TextFit fit)
{
    if (v.isNull())
        return {};
    auto bad = [&] {
        return FbError(QStringLiteral("Недопустимое значение поля %1: %2").arg(f.name, v.toString()));
    };
    bool ok = true;
    switch (f.kind) {
    case FieldKind::Text: {
        QString s = v.toString();
        if (s.isEmpty())
            return {};
        // With size 10, a 12-character text keeps its first 10 when assigned; under TextFit::Whole
        // it keeps all 12 and so can meet no stored 10-character value.
        if (fit == TextFit::Cut && f.size > 0 && s.size() > f.size)
            s.truncate(f.size);
        return s;
    }
    case FieldKind::Integer: {
        if (isBlankText(v))
            return {};
        // A double is rounded to the nearest integer (2.5 gives 3); anything else goes through its
        // trimmed text, so " 42 " gives 42 and "4.2" is refused.
        const qint64 x = v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                          : v.toString().trimmed().toLongLong(&ok);
        // 3000000000 is refused rather than wrapped into 32 bits.
        if (!ok || x < INT_MIN || x > INT_MAX)
            throw bad();
        return int(x);
    }
    case FieldKind::BigInt: {
        if (isBlankText(v))
            return {};
        const qint64 x = v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                          : v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw bad();
        return x;
    }
    case FieldKind::Numeric:
    case FieldKind::Float: {
        if (isBlankText(v))
            return {};
        // A comma decimal separator is accepted: "3,14" reads as 3.14.
        double x = v.typeId() == QMetaType::QString
            ? QString(v.toString().trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
            : v.toDouble(&ok);
        if (!ok)
            throw bad();
        if (f.kind == FieldKind::Numeric) {
            // Rounds to the field's scale: 12.3456 at scale 2 becomes 1234.56, rounds to 1235,
            // then 12.35.
            const double p = std::pow(10.0, f.scale);
            x = std::round(x * p) / p;
        }
        return x;
    }
    case FieldKind::Timestamp: {
        if (isBlankText(v))
            return {};
        // A plain date becomes midnight of that day; wallClock keeps the fields even inside a
        // daylight-saving gap.
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (dt.date().isValid() && dt.time().isValid())
            return wallClock(dt.date(), dt.time());
        // An invalid date or datetime variant is an empty editor value and becomes NULL;
        // unparsable text is an error.
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return {}; // an empty date from a date editor
        throw bad();
    }
    case FieldKind::Date: {
        if (isBlankText(v))
            return {};
        const QDate d = v.toDate();
        if (d.isValid())
            return d;
        if (v.typeId() == QMetaType::QDate)
            return {};
        throw bad();
    }
    case FieldKind::Time: {
        if (isBlankText(v))
            return {};
        const QTime t = v.toTime();
        if (t.isValid())
            return t;
        if (v.typeId() == QMetaType::QTime)
            return {};
        throw bad();
    }
    default:
        return v;
    }
}

int RowIndex::find(const Rows& rows, int field, const QVariant& value)
{
    // A null search value or a negative field finds nothing.
    if (field < 0 || value.isNull())
        return -1;
    auto it = m_byField.find(field);
    if (it == m_byField.end()) {
        QHash<QString, int> h;
        h.reserve(rows.size());
        // Built once per field, last row to first, so an earlier row overwrites a later one with
        // the same key; null cells are left out. Later searches reuse the hash until clear().
        for (int r = int(rows.size()) - 1; r >= 0; --r) { // the first row wins
            if (!rows[r][field].isNull())
                h.insert(valueKey(rows[r][field]), r);
        }
        it = m_byField.insert(field, h);
    }
    return it->value(valueKey(value), -1);
}

} // namespace fb::detail
