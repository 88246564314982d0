#include "FbDataset.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbInternal.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <firebird/Interface.h> // SQL_* type codes

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <cmath>

namespace fb {

namespace {

struct LookupDef {
    QString keyField;      // of this dataset
    int keyIndex = -1;     // resolved at open
    FbDataset* source = nullptr;
    QString lookupKey;     // of the source
    QString resultField;   // of the source
};

FieldKind kindOf(const FbStatement& st, int i)
{
    const int scale = st.fieldScale(i);
    switch (st.fieldSqlType(i)) {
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
        return st.fieldSubType(i) == 1 ? FieldKind::Text : FieldKind::Blob;
    default:
        return FieldKind::Text;
    }
}

// A value in the form comparisons and the lookup index use: integral numbers as integers,
// whatever their stored type, so that 5, 5LL and 5.0 meet.
QString keyOf(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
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

bool isBlankText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

} // namespace

struct FbDataset::Impl {
    FbConnection& db;
    FbTransaction* readTr = nullptr;
    FbTransaction* writeTr = nullptr;
    QStringList selectLines;
    QString insertSql, updateSql, deleteSql, refreshSql;
    QString keyField = QStringLiteral("ID");
    QString generator;
    QMap<QString, int> sizes;                     // upper-case field name → characters
    QMap<QString, QVariant> params;               // upper-case name
    QMap<int, LookupDef> lookups;                 // by field index, filled at open
    QVector<QPair<QString, LookupDef>> lookupDefs;
    QVector<QPair<QString, std::function<QVariant(int)>>> calcDefs;
    QHash<QString, GetTextHandler> getText;       // upper-case field name

    QVector<FieldDef> fields;
    int storedCount = 0;                          // fields read from the select
    QVector<QVector<QVariant>> rows;
    int current = -1;
    State state = State::Inactive;
    QVector<QVariant> original;                   // the row as it was before edit/append
    mutable QHash<QString, QHash<QString, int>> index; // lookup key field → key → row

    explicit Impl(FbConnection& c) : db(c) {}

    FbTransaction& needRead()
    {
        if (!readTr)
            throw FbError(QStringLiteral("Не задана транзакция чтения набора данных"));
        return *readTr;
    }
    FbTransaction& needWrite()
    {
        if (!writeTr)
            throw FbError(QStringLiteral("Не задана транзакция записи набора данных"));
        return *writeTr;
    }
    int storedIndex(const QString& name) const
    {
        for (int i = 0; i < storedCount; ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    int findRow(const QString& field, const QVariant& value) const
    {
        const int fi = storedIndex(field);
        if (fi < 0 || value.isNull())
            return -1;
        const QString upper = field.toUpper();
        auto it = index.find(upper);
        if (it == index.end()) {
            QHash<QString, int> h;
            h.reserve(rows.size());
            for (int r = int(rows.size()) - 1; r >= 0; --r) // the first row wins
                h.insert(keyOf(rows[r][fi]), r);
            it = index.insert(upper, h);
        }
        return it->value(keyOf(value), -1);
    }
    QVariant convert(int fi, const QVariant& v) const;
    void bindParams(FbStatement& st, const QVector<QVariant>& row, const QVector<QVariant>& old) const;

    // An update or delete that found no row: another workstation changed the key or deleted
    // the row, and taking it as done would lose the user's change without a word.
    static void requireRow(const FbStatement& st)
    {
        if (st.isUpdateOrDelete() && st.rowsAffected() == 0)
            throw FbError(QStringLiteral("Запись изменена или удалена другим пользователем"));
    }
};

// A value assigned to a field, in the field's type; texts cut to the field's size.
QVariant FbDataset::Impl::convert(int fi, const QVariant& v) const
{
    const FieldDef& f = fields[fi];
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
        if (f.size > 0 && s.size() > f.size)
            s.truncate(f.size);
        return s;
    }
    case FieldKind::Integer: {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const qint64 x = v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                          : v.toString().trimmed().toLongLong(&ok);
        if (!ok || x < INT_MIN || x > INT_MAX)
            throw bad();
        return int(x);
    }
    case FieldKind::BigInt: {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        const qint64 x = v.typeId() == QMetaType::Double ? std::llround(v.toDouble())
                                                          : v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw bad();
        return x;
    }
    case FieldKind::Numeric:
    case FieldKind::Float: {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return {};
        double x = v.typeId() == QMetaType::QString
            ? QString(v.toString().trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok)
            : v.toDouble(&ok);
        if (!ok)
            throw bad();
        if (f.kind == FieldKind::Numeric) {
            const double p = std::pow(10.0, f.scale);
            x = std::round(x * p) / p;
        }
        return x;
    }
    case FieldKind::Timestamp: {
        if (isBlankText(v))
            return {};
        const QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        if (dt.date().isValid() && dt.time().isValid())
            return detail::wallClock(dt.date(), dt.time());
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

// ":NAME" takes the row's value of that field, ":OLD_NAME" the value before the change,
// any other name a parameter set on the dataset.
void FbDataset::Impl::bindParams(FbStatement& st, const QVector<QVariant>& row,
                                 const QVector<QVariant>& old) const
{
    for (const QString& name : st.paramNames()) {
        const int fi = storedIndex(name);
        if (fi >= 0) {
            st.setValue(name, row[fi]);
            continue;
        }
        if (name.startsWith(QLatin1String("OLD_"))) {
            const int oi = storedIndex(name.mid(4));
            if (oi >= 0) {
                st.setValue(name, old.isEmpty() ? row[oi] : old[oi]);
                continue;
            }
        }
        if (params.contains(name)) {
            st.setValue(name, params.value(name));
            continue;
        }
        throw FbError(QStringLiteral("Нет значения для параметра %1").arg(name));
    }
}

FbDataset::FbDataset(FbConnection& db, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(db))
{
    db.registerDataset(this);
}

FbDataset::~FbDataset()
{
    d->db.unregisterDataset(this);
}

void FbDataset::setReadTransaction(FbTransaction* tr) { d->readTr = tr; }
void FbDataset::setWriteTransaction(FbTransaction* tr) { d->writeTr = tr; }
FbTransaction* FbDataset::readTransaction() const { return d->readTr; }
FbTransaction* FbDataset::writeTransaction() const { return d->writeTr; }
QStringList FbDataset::selectSql() const { return d->selectLines; }
void FbDataset::setSelectSql(const QStringList& lines) { d->selectLines = lines; }

void FbDataset::setSelectLine(int index, const QString& line)
{
    if (index >= 0 && index < d->selectLines.size())
        d->selectLines[index] = line;
}

void FbDataset::setInsertSql(const QString& sql) { d->insertSql = sql; }
void FbDataset::setUpdateSql(const QString& sql) { d->updateSql = sql; }
void FbDataset::setDeleteSql(const QString& sql) { d->deleteSql = sql; }
void FbDataset::setRefreshSql(const QString& sql) { d->refreshSql = sql; }
void FbDataset::setKeyField(const QString& name) { d->keyField = name; }
QString FbDataset::keyField() const { return d->keyField; }
void FbDataset::setGenerator(const QString& generator) { d->generator = generator; }

void FbDataset::setFieldSize(const QString& field, int size)
{
    d->sizes.insert(field.toUpper(), size);
    const int fi = d->storedIndex(field);
    if (fi >= 0)
        d->fields[fi].size = size;
}

void FbDataset::setParam(const QString& name, const QVariant& value)
{
    d->params.insert(name.toUpper(), value);
}

void FbDataset::addLookupField(const QString& name, const QString& keyField, FbDataset* lookup,
                               const QString& lookupKey, const QString& resultField)
{
    d->lookupDefs.append({name, LookupDef{keyField, -1, lookup, lookupKey, resultField}});
}

void FbDataset::addCalculatedField(const QString& name, std::function<QVariant(int)> calc)
{
    d->calcDefs.append({name, std::move(calc)});
}

void FbDataset::setGetTextHandler(const QString& field, GetTextHandler handler)
{
    d->getText.insert(field.toUpper(), std::move(handler));
}

void FbDataset::open()
{
    if (isOpen())
        return;
    for (const auto& l : std::as_const(d->lookupDefs)) {
        if (l.second.source && l.second.source != this && !l.second.source->isOpen())
            l.second.source->open();
    }
    // A transaction open() starts itself is ended once every row (blobs too) is in memory: one
    // held open for days would keep the server from collecting old record versions.
    FbTransaction& tr = d->needRead();
    const bool ownTr = !tr.active();
    QVector<FieldDef> fields;
    QVector<QVector<QVariant>> rows;
    int n = 0;
    try {
        tr.start();
        FbStatement st(d->db, tr);
        st.setSql(d->selectLines.join(QLatin1Char('\n')));
        for (const QString& name : st.paramNames())
            st.setValue(name, d->params.value(name));
        st.execute();

        n = st.fieldCount();
        for (int i = 0; i < n; ++i) {
            FieldDef f;
            f.name = st.fieldName(i);
            f.kind = kindOf(st, i);
            f.scale = f.kind == FieldKind::Numeric ? st.fieldScale(i) : 0;
            f.size = d->sizes.value(f.name.toUpper(), st.fieldCharLength(i));
            fields << f;
        }
        for (bool more = st.hasRow(); more; more = st.fetch()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = st.value(i);
            rows << row;
        }
        st.close();
        if (ownTr)
            tr.commit();
    } catch (...) {
        if (ownTr)
            tr.rollbackQuietly();
        throw;
    }

    emit aboutToReset();
    d->fields = fields;
    d->storedCount = n;
    d->lookups.clear();
    for (const auto& l : std::as_const(d->lookupDefs)) {
        FieldDef f;
        f.name = l.first;
        f.kind = FieldKind::Lookup;
        LookupDef def = l.second;
        def.keyIndex = d->storedIndex(def.keyField);
        d->lookups.insert(int(d->fields.size()), def);
        d->fields << f;
    }
    for (const auto& c : std::as_const(d->calcDefs)) {
        FieldDef f;
        f.name = c.first;
        f.kind = FieldKind::Calculated;
        d->fields << f;
    }
    d->rows = std::move(rows);
    d->index.clear();
    d->current = d->rows.isEmpty() ? -1 : 0;
    d->state = State::Browse;
    emit rowsReset(); // ends an item model's reset before anyone reacts to the opening
    emit opened();
    emit stateChanged();
    emit currentRowChanged(d->current);
}

void FbDataset::close()
{
    if (!isOpen())
        return;
    emit aboutToReset();
    d->rows.clear();
    d->index.clear();
    d->original.clear();
    d->current = -1;
    d->state = State::Inactive;
    emit rowsReset();
    emit closed();
    emit stateChanged();
}

void FbDataset::reopen()
{
    close();
    open();
}

bool FbDataset::isOpen() const { return d->state != State::Inactive; }
FbDataset::State FbDataset::state() const { return d->state; }
int FbDataset::fieldCount() const { return int(d->fields.size()); }
const QVector<FieldDef>& FbDataset::fields() const { return d->fields; }

int FbDataset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int FbDataset::rowCount() const { return int(d->rows.size()); }
int FbDataset::currentRow() const { return d->current; }
bool FbDataset::isEmpty() const { return d->rows.isEmpty(); }

bool FbDataset::setCurrentRow(int row)
{
    if (row < 0 || row >= d->rows.size())
        return false;
    if (row == d->current)
        return true;
    if (d->state == State::Edit || d->state == State::Insert)
        post();
    d->current = row;
    emit currentRowChanged(row);
    return true;
}

bool FbDataset::locate(const QString& field, const QVariant& value)
{
    const int fi = fieldIndex(field);
    if (fi < 0 || value.isNull())
        return false;
    QString key;
    if (fi < d->storedCount) {
        try {
            key = keyOf(d->convert(fi, value));
        } catch (const FbError&) {
            return false; // a value the field cannot hold matches no row
        }
    } else {
        key = keyOf(value);
    }
    for (int r = 0; r < d->rows.size(); ++r) {
        if (keyOf(this->value(r, fi)) == key && !this->value(r, fi).isNull())
            return setCurrentRow(r);
    }
    return false;
}

QVariant FbDataset::value(const QString& field) const
{
    return value(d->current, fieldIndex(field));
}

QVariant FbDataset::value(int row, const QString& field) const
{
    return value(row, fieldIndex(field));
}

QVariant FbDataset::value(int row, int fieldIndex) const
{
    if (row < 0 || row >= d->rows.size() || fieldIndex < 0 || fieldIndex >= d->fields.size())
        return {};
    if (fieldIndex < d->storedCount)
        return d->rows[row][fieldIndex];
    const auto l = d->lookups.constFind(fieldIndex);
    if (l != d->lookups.constEnd()) {
        FbDataset* src = l->source;
        if (!src || !src->isOpen())
            return {};
        const int r = src->d->findRow(l->lookupKey, value(row, l->keyIndex));
        return r < 0 ? QVariant() : src->value(r, l->resultField);
    }
    const int c = fieldIndex - d->storedCount - int(d->lookups.size());
    if (c >= 0 && c < d->calcDefs.size() && d->calcDefs[c].second)
        return d->calcDefs[c].second(row);
    return {};
}

QString FbDataset::displayText(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= d->fields.size())
        return {};
    const FieldDef& f = d->fields[fieldIndex];
    const QVariant v = value(row, fieldIndex);
    const auto h = d->getText.constFind(f.name.toUpper());
    if (h != d->getText.constEnd() && *h)
        return (*h)(v, row);
    if (v.isNull())
        return {};
    switch (f.kind) {
    case FieldKind::Numeric:
        return QString::number(v.toDouble(), 'f', f.scale);
    case FieldKind::Float:
        return QString::number(v.toDouble());
    case FieldKind::Timestamp:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case FieldKind::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldKind::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return v.toString();
    }
}

void FbDataset::edit()
{
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (d->state != State::Browse || d->current < 0)
        throw FbError(QStringLiteral("Нет записи для изменения"));
    d->original = d->rows[d->current];
    d->state = State::Edit;
    emit stateChanged();
}

void FbDataset::append()
{
    if (!isOpen())
        throw FbError(QStringLiteral("Набор данных закрыт"));
    if (d->state == State::Edit || d->state == State::Insert)
        post();
    emit rowAboutToBeInserted(int(d->rows.size()));
    d->rows.append(QVector<QVariant>(d->storedCount));
    d->original.clear();
    d->index.clear();
    d->current = int(d->rows.size()) - 1;
    d->state = State::Insert;
    emit rowInserted(d->current);
    emit currentRowChanged(d->current);
    emit stateChanged();
}

void FbDataset::setValue(const QString& field, const QVariant& value)
{
    if (d->state != State::Edit && d->state != State::Insert)
        throw FbError(QStringLiteral("Набор данных не в режиме редактирования"));
    const int fi = d->storedIndex(field);
    if (fi < 0)
        throw FbError(QStringLiteral("Поле не найдено или не изменяется: %1").arg(field));
    d->rows[d->current][fi] = d->convert(fi, value);
    d->index.clear();
    emit rowChanged(d->current);
}

void FbDataset::post()
{
    if (d->state != State::Edit && d->state != State::Insert)
        return;
    const bool inserting = d->state == State::Insert;
    const QString sql = inserting ? d->insertSql : d->updateSql;
    if (sql.trimmed().isEmpty())
        throw FbError(inserting ? QStringLiteral("Набор данных не допускает добавления записей")
                                : QStringLiteral("Набор данных не допускает изменения записей"));
    FbTransaction& tr = d->needWrite();
    QVector<QVariant>& row = d->rows[d->current];
    try {
        tr.start();
        const int key = d->storedIndex(d->keyField);
        if (inserting && !d->generator.isEmpty() && key >= 0 && row[key].isNull()) {
            FbStatement gen(d->db, tr);
            gen.setSql(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(d->generator));
            gen.execute();
            row[key] = d->convert(key, gen.value(0));
            d->index.clear();
        }
        FbStatement st(d->db, tr);
        st.setSql(sql);
        d->bindParams(st, row, d->original);
        st.execute();
        if (!inserting)
            d->requireRow(st);
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
    d->original.clear();
    d->index.clear();
    d->state = State::Browse;
    emit rowChanged(d->current);
    emit stateChanged();
}

void FbDataset::cancel()
{
    if (d->state == State::Insert) {
        const int r = d->current;
        emit rowAboutToBeRemoved(r);
        d->rows.remove(r);
        d->index.clear();
        d->state = State::Browse;
        d->current = qMin(r, int(d->rows.size()) - 1);
        emit rowRemoved(r);
        emit stateChanged();
        emit currentRowChanged(d->current);
    } else if (d->state == State::Edit) {
        d->rows[d->current] = d->original;
        d->original.clear();
        d->index.clear();
        d->state = State::Browse;
        emit rowChanged(d->current);
        emit stateChanged();
    }
}

void FbDataset::remove()
{
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        cancel();
    if (d->state != State::Browse || d->current < 0)
        throw FbError(QStringLiteral("Нет записи для удаления"));
    if (d->deleteSql.trimmed().isEmpty())
        throw FbError(QStringLiteral("Набор данных не допускает удаления записей"));
    FbTransaction& tr = d->needWrite();
    try {
        tr.start();
        FbStatement st(d->db, tr);
        st.setSql(d->deleteSql);
        d->bindParams(st, d->rows[d->current], {});
        st.execute();
        d->requireRow(st);
        tr.commit();
    } catch (...) {
        tr.rollbackQuietly();
        throw;
    }
    const int r = d->current;
    emit rowAboutToBeRemoved(r);
    d->rows.remove(r);
    d->index.clear();
    d->current = qMin(r, int(d->rows.size()) - 1);
    emit rowRemoved(r);
    emit currentRowChanged(d->current);
}

void FbDataset::refreshRow()
{
    if (d->state != State::Browse || d->current < 0 || d->refreshSql.trimmed().isEmpty())
        return;
    FbTransaction& tr = d->needRead();
    const bool ownTr = !tr.active();
    const int r = d->current;
    bool found = false;
    QVector<QVariant> fresh = d->rows[r];
    try {
        tr.start();
        FbStatement st(d->db, tr);
        st.setSql(d->refreshSql);
        d->bindParams(st, d->rows[r], {});
        st.execute();
        found = st.hasRow();
        if (found) {
            for (int i = 0; i < st.fieldCount(); ++i) {
                const int fi = d->storedIndex(st.fieldName(i));
                if (fi >= 0)
                    fresh[fi] = st.value(i);
            }
        }
        st.close();
        if (ownTr)
            tr.commit();
    } catch (...) {
        if (ownTr)
            tr.rollbackQuietly();
        throw;
    }
    if (!found) {
        emit rowAboutToBeRemoved(r);
        d->rows.remove(r);
        d->index.clear();
        d->current = qMin(r, int(d->rows.size()) - 1);
        emit rowRemoved(r);
        emit currentRowChanged(d->current);
        return;
    }
    d->rows[r] = fresh;
    d->index.clear();
    emit rowChanged(r);
}

} // namespace fb
