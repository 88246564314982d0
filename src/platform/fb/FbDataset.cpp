/*
 * Holds a whole select result in memory as rows of QVariant, laid out as stored fields first, then
 * lookup fields, then calculated fields. open() reads every row before it changes any state, and
 * signals modelled on an item model's reset, insert and remove notifications announce each change
 * to the rows. Edits go into the row in place, with a copy of the old row kept in original. post()
 * and remove() each run their SQL in the write transaction and commit it, while open() and
 * refreshRow() use the read transaction. The dataset registers with its connection, so closing the
 * connection also closes the dataset.
 */
#include "FbDataset.h"
#include "FbConnection.h"
#include "FbError.h"
#include "FbFieldValues.h"
#include "FbInternal.h"
#include "FbStatement.h"
#include "FbTransaction.h"

#include <QHash>
#include <QMap>

namespace fb {

namespace {

// One lookup field: the value of this dataset's keyField is looked up as lookupKey in source, and
// the result is source's resultField.
struct LookupDef {
    QString keyField;      // of this dataset
    int keyIndex = -1;     // resolved at open
    FbDataset* source = nullptr;
    QString lookupKey;     // of the source
    QString resultField;   // of the source
};

} // namespace

// Invariant: fields[0, storedCount) are read from the select, then one entry follows per lookup
// and then one per calculated field, and each row holds only the stored values.
struct FbDataset::Impl {
    FbConnection& db;
    FbTransaction* readTr = nullptr;
    FbTransaction* writeTr = nullptr;
    QStringList selectLines;
    QString insertSql, updateSql, deleteSql, refreshSql, afterWriteSql;
    std::function<void(const FbDataset&)> beforePost;
    QString keyField = QStringLiteral("ID");
    QString generator;
    QMap<QString, int> sizes;                     // upper-case field name → characters
    QMap<QString, QVariant> params;               // upper-case name
    QMap<int, LookupDef> lookups;                 // by field index, filled at open
    // Lookup definitions are kept by name and become entries in lookups, keyed by field index, at
    // each open.
    QVector<QPair<QString, LookupDef>> lookupDefs;
    QVector<QPair<QString, std::function<QVariant(int)>>> calcDefs;
    QHash<QString, GetTextHandler> getText;       // upper-case field name

    QVector<FieldDef> fields;
    int storedCount = 0;                          // fields read from the select
    QVector<QVector<QVariant>> rows;
    int current = -1;
    State state = State::Inactive;
    // This is empty while inserting, so in that state OLD_ parameters take the new row's values.
    QVector<QVariant> original;                   // the row as it was before edit/append
    // Every change to rows or to a stored value clears this index.
    detail::RowIndex index;                       // rows by a field's value (lookups, locate)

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
    // Only stored fields are matched, case-insensitively. Lookup and calculated names never match,
    // which is why setValue refuses them.
    int storedIndex(const QString& name) const
    {
        for (int i = 0; i < storedCount; ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    int findRow(const QString& field, const QVariant& value)
    {
        return index.find(rows, storedIndex(field), value);
    }
    QVariant convert(int fi, const QVariant& v) const { return detail::toFieldValue(fields[fi], v); }
    void bindParams(FbStatement& st, const QVector<QVariant>& row, const QVector<QVariant>& old) const;

    // An update or delete that found no row: another workstation changed the key or deleted
    // the row, and taking it as done would lose the user's change without a word.
    static void requireRow(const FbStatement& st)
    {
        if (st.isUpdateOrDelete() && st.rowsAffected() == 0)
            throw FbError(QStringLiteral("Запись изменена или удалена другим пользователем"));
    }
};

// ":NAME" takes the row's value of that field, ":OLD_NAME" the value before the change,
// any other name a parameter set on the dataset.
void FbDataset::Impl::bindParams(FbStatement& st, const QVector<QVariant>& row,
                                 const QVector<QVariant>& old) const
{
    // A stored field's own name comes first, so a field literally named OLD_X beats the old-value
    // meaning. OLD_ comes next, then dataset parameters. For example, in an update with ":NAME"
    // and ":OLD_ID", NAME is the edited value and OLD_ID is the ID before the edit, so a changed
    // key still finds the row.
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

// An index outside the current lines is silently ignored.
void FbDataset::setSelectLine(int index, const QString& line)
{
    if (index >= 0 && index < d->selectLines.size())
        d->selectLines[index] = line;
}

void FbDataset::setInsertSql(const QString& sql) { d->insertSql = sql; }
void FbDataset::setUpdateSql(const QString& sql) { d->updateSql = sql; }
void FbDataset::setAfterWriteSql(const QString& sql) { d->afterWriteSql = sql; }
void FbDataset::setBeforePost(std::function<void(const FbDataset&)> check) { d->beforePost = std::move(check); }
void FbDataset::setDeleteSql(const QString& sql) { d->deleteSql = sql; }
void FbDataset::setRefreshSql(const QString& sql) { d->refreshSql = sql; }
void FbDataset::setKeyField(const QString& name) { d->keyField = name; }
QString FbDataset::keyField() const { return d->keyField; }
void FbDataset::setGenerator(const QString& generator) { d->generator = generator; }

// The size applies at once when the field is loaded, and it overrides the server's character
// length at every later open.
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

// Lookup fields are built only at the next open().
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
    // Sources are opened first, so their rows are there when lookups are read. A dataset that
    // looks itself up is skipped.
    for (const auto& l : std::as_const(d->lookupDefs)) {
        if (l.second.source && l.second.source != this && !l.second.source->isOpen())
            l.second.source->open();
    }
    // A transaction open() starts itself is ended once every row (blobs too) is in memory: one
    // held open for days would keep the server from collecting old record versions.
    FbTransaction& tr = d->needRead();
    const bool ownTr = !tr.active();
    // Everything is read into locals first, so a failing select leaves the rows, fields and state
    // as they were.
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
            f.kind = detail::fieldKind(st.fieldSqlType(i), st.fieldSubType(i), st.fieldScale(i));
            // Scale is kept only for Numeric, and displayText uses it for the decimal places.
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

    // The reset is announced only once the new data is ready, so a view never sees a half-filled
    // dataset.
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
        // The key is the lookup's field index. With 5 stored fields, the first lookup is field 5.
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

// Fields are kept, so fieldIndex and fieldCount still work on a closed dataset. An unposted edit
// or insert is dropped without being written.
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

// All fields are searched, lookup and calculated included.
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

// A different row first posts a pending edit. If that post throws, the current row stays as it
// was. Asking for the current row returns true without posting.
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

// A stored field is searched through the index after converting the value to the field's type. A
// lookup or calculated field is scanned row by row, comparing valueKey strings.
bool FbDataset::locate(const QString& field, const QVariant& value)
{
    const int fi = fieldIndex(field);
    if (fi < 0 || value.isNull())
        return false;
    if (fi < d->storedCount) {
        QVariant wanted;
        try {
            wanted = detail::toFieldValue(d->fields[fi], value, detail::TextFit::Whole);
        } catch (const FbError&) {
            return false; // a value the field cannot hold matches no row
        }
        const int r = d->index.find(d->rows, fi, wanted);
        return r >= 0 && setCurrentRow(r);
    }
    const QString key = detail::valueKey(value);
    for (int r = 0; r < d->rows.size(); ++r) {
        const QVariant v = this->value(r, fi);
        if (!v.isNull() && detail::valueKey(v) == key)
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

// With 5 stored fields, 1 lookup and 1 calculated field, index 5 is the lookup and index 6 gives c
// = 6 - 5 - 1 = 0, the first calculation.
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
        // The key value comes from this row's key field and is found in the source's own index. A
        // source that is closed, or that has no match, gives null.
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
    // A handler wins even for a null value. Without one, Numeric uses the field scale (12.5 at
    // scale 2 shows "12.50") and Float uses QString's default format (1234567.0 shows
    // "1.23457e+06").
    if (!d->getText.isEmpty()) {   // most datasets have no handlers: no name to fold per cell
        const auto h = d->getText.constFind(f.name.toUpper());
        if (h != d->getText.constEnd() && *h)
            return (*h)(v, row);
    }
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
    // Calling this again in Edit or Insert keeps the first snapshot.
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (d->state != State::Browse || d->current < 0)
        throw FbError(QStringLiteral("Нет записи для изменения"));
    d->original = d->rows[d->current];
    d->state = State::Edit;
    emit stateChanged();
}

// A pending edit is posted first. The new row of storedCount nulls goes at the end and becomes
// current.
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
    // Conversion happens before the assignment, so a value the field cannot take leaves the row
    // unchanged.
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
    // beforePost can throw to stop the post before anything reaches the database.
    if (d->beforePost)
        d->beforePost(*this);
    FbTransaction& tr = d->needWrite();
    QVector<QVariant>& row = d->rows[d->current];
    try {
        tr.start();
        const int key = d->storedIndex(d->keyField);
        // The key is taken from the generator only when it is still null. After a failed post the
        // generated key stays in the row, so a retry uses it again.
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
        // This runs in the same transaction as the write, so its failure rolls the write back too.
        if (!d->afterWriteSql.trimmed().isEmpty()) {
            FbStatement after(d->db, tr);
            after.setSql(d->afterWriteSql);
            d->bindParams(after, row, d->original);
            after.execute();
        }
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
    // The appended row exists only in memory and is removed. The current row moves to the
    // neighbour: with 4 rows, cancelling row 3 leaves 3 rows and current 2, and an empty dataset
    // gets -1.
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
    // An inserted row has nothing in the database, so cancelling is all that is needed.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    // Edits are discarded first, so the delete binds the row as it was read.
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
    // Outside Browse, with no current row or with no refresh SQL, this quietly does nothing.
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
            // Columns are matched to stored fields by name. Unknown columns are ignored, and
            // fields the refresh does not return keep their old values.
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
    // A row the refresh no longer finds is dropped locally, in the same way as after remove().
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
