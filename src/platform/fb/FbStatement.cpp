/*
 * Runs one SQL statement on a connection and transaction: setSql translates named parameters,
 * execute prepares on first use, builds the input message from the parameters set, and either
 * opens a cursor or runs the statement once. Each fetched row overwrites one output buffer, and
 * value decodes a column from it, reading blobs on demand through the statement's transaction. The
 * statement registers with its connection, and connectionClosing drops its server handles.
 * Client-library exceptions leave as FbError.
 */
#include "FbStatement.h"
#include "FbConnection.h"
#include "FbInternal.h"
#include "FbTransaction.h"
#include "FbValues.h"
#include "ParamTranslator.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Firebird;

namespace fb {

using detail::Status;

struct FbStatement::Impl {
    FbConnection& db;
    FbTransaction& tr;
    QString sql;
    TranslatedSql translated;
    // setValue upper-cases names, so parameters match whatever case the caller uses.
    QHash<QString, QVariant> params;            // by upper-case name
    IStatement* stmt = nullptr;
    // Owned here and released in unprepare; buildInput derives a fresh message from it on each
    // execute.
    IMessageMetadata* inMeta = nullptr;         // as described by the server
    IMessageMetadata* outMeta = nullptr;
    IResultSet* cursor = nullptr;
    // Sized at prepare to the output message length; each fetch writes over the previous row.
    std::vector<unsigned char> outBuf;
    // False before the first fetch and after the last row, so column then returns NULL.
    bool hasRow = false;
    // Rows fetched since the last execute; a non-select with output columns counts as 1.
    int fetched = 0;
    int affected = 0;
    bool updateOrDelete = false;
    QStringList fieldNames;
    std::vector<detail::ColumnDesc> columns;    // output metadata, read once per prepare

    Impl(FbConnection& c, FbTransaction& t) : db(c), tr(t) {}

    QString charset() const { return db.params().charset; }

    // If close throws, the handle is only released; either way cursor ends null, so a second call
    // does nothing.
    void closeCursor() noexcept
    {
        if (!cursor)
            return;
        try {
            Status st;
            cursor->close(&st);
            cursor = nullptr;
        } catch (...) {
            // The transaction ended under the cursor: the handle is gone on the server.
            detail::releaseQuietly(cursor);
        }
    }

    // Releases the cursor before the metadata and statement it came from; afterwards stmt is null
    // and the next execute prepares again.
    void unprepare() noexcept
    {
        closeCursor();
        detail::releaseQuietly(inMeta);
        detail::releaseQuietly(outMeta);
        if (stmt) {
            try {
                Status st;
                stmt->free(&st);
                stmt = nullptr;
            } catch (...) {
                detail::releaseQuietly(stmt);
            }
        }
        fieldNames.clear();
        columns.clear();
        outBuf.clear();
        hasRow = false;
    }

    void prepare();
    IMessageMetadata* buildInput(std::vector<unsigned char>& buf, ITransaction* tra);
    void writeBlob(ITransaction* tra, ISC_QUAD* id, const QByteArray& data);
    QByteArray readBlob(ISC_QUAD id) const;
    QVariant column(int index) const;
};

void FbStatement::Impl::prepare()
{
    // A prepared statement is reused; setSql with new text unprepares first.
    if (stmt)
        return;
    if (sql.trimmed().isEmpty())
        throw FbError(QStringLiteral("Не задан текст запроса"));
    if (!db.isOpen())
        throw FbError(QStringLiteral("Нет соединения с базой данных"));
    tr.start();
    Status st;
    // Sent in the connection charset and dialect, with metadata fetched together with the prepare.
    stmt = db.attachment()->prepare(&st, tr.handle(), 0,
                                    detail::encodeText(translated.sql, charset()).constData(),
                                    unsigned(db.params().dialect), IStatement::PREPARE_PREFETCH_METADATA);
    // A half-described statement must not count as prepared: the next execute would use
    // metadata that is not there.
    try {
        if (detail::PrepareProbe* probe = db.prepareProbe())
            probe->accepted();
        inMeta = stmt->getInputMetadata(&st);
        outMeta = stmt->getOutputMetadata(&st);
        // The output buffer matches the described message so fetch can write rows straight into
        // it.
        outBuf.assign(outMeta->getMessageLength(&st), 0);
        const unsigned n = outMeta->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            const char* alias = outMeta->getAlias(&st, i);
            // Column names are aliases decoded from the connection charset; fieldIndex searches
            // them.
            fieldNames << detail::decodeText(alias, int(std::strlen(alias)), charset());
            columns.push_back({outMeta->getType(&st, i), outMeta->getOffset(&st, i),
                               outMeta->getNullOffset(&st, i), outMeta->getLength(&st, i),
                               outMeta->getSubType(&st, i), outMeta->getScale(&st, i),
                               int(outMeta->getCharSet(&st, i))});
        }
    } catch (...) {
        unprepare();
        throw;
    }
}

void FbStatement::Impl::writeBlob(ITransaction* tra, ISC_QUAD* id, const QByteArray& data)
{
    Status st;
    IBlob* blob = db.attachment()->createBlob(&st, tra, id, 0, nullptr);
    try {
        // Segments of at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464; id receives
        // the new blob's id, and empty data makes an empty blob.
        for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
            const qsizetype len = qMin<qsizetype>(32768, data.size() - pos);
            blob->putSegment(&st, unsigned(len), data.constData() + pos);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
}

QByteArray FbStatement::Impl::readBlob(ISC_QUAD id) const
{
    QByteArray out;
    Status st;
    // Opened in the statement's own transaction.
    IBlob* blob = db.attachment()->openBlob(&st, tr.handle(), &id, 0, nullptr);
    try {
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(&st, sizeof buf, buf, &got);
            // Stops at the first result other than a full or partial segment, which ends the blob.
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                out.append(buf, got);
            else
                break;
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    return out;
}

// The message the parameters travel in: the described one with each set value's own type, so
// that the server converts it to the column's type and reports what does not fit.
IMessageMetadata* FbStatement::Impl::buildInput(std::vector<unsigned char>& buf, ITransaction* tra)
{
    Status st;
    const unsigned n = inMeta->getCount(&st);
    IMetadataBuilder* b = inMeta->getBuilder(&st);
    IMessageMetadata* meta = nullptr;
    try {
        // bytes[i] is filled by describeParam and handed again to writeParam for the same
        // parameter.
        std::vector<QByteArray> bytes(n);
        for (unsigned i = 0; i < n; ++i) {
            // Parameters are positional; names[i] names the i-th, so a name used twice gets the
            // same value at both places, and an unset one is NULL.
            const QVariant v = params.value(translated.names.value(int(i)));
            // A NULL parameter keeps the server's described type.
            if (!v.isNull())
                detail::describeParam(b, i, v, inMeta->getType(&st, i), charset(), bytes[i]);
        }
        meta = b->getMetadata(&st);
        b->release();
        b = nullptr;

        buf.assign(meta->getMessageLength(&st), 0);
        // Blob parameters are written in the same transaction the statement runs in.
        const detail::BlobWriter blobWriter = [&](const QByteArray& data) {
            ISC_QUAD id{};
            writeBlob(tra, &id, data);
            return id;
        };
        for (unsigned i = 0; i < n; ++i) {
            const QVariant v = params.value(translated.names.value(int(i)));
            // The null flag is set for every parameter, set or not.
            detail::setNullAt(buf.data(), meta->getNullOffset(&st, i), v.isNull());
            if (!v.isNull())
                detail::writeParam(&buf[meta->getOffset(&st, i)], meta->getType(&st, i), v, bytes[i], blobWriter);
        }
        // The caller owns and releases the returned metadata.
        return meta;
    } catch (...) {
        if (b)
            b->release();
        if (meta)
            meta->release();
        throw;
    }
}

QVariant FbStatement::Impl::column(int index) const
{
    // An index out of range or no current row gives NULL rather than an error.
    if (!hasRow || index < 0 || size_t(index) >= columns.size())
        return {};
    return detail::readColumn(columns[size_t(index)], outBuf.data(), charset(),
                              [this](ISC_QUAD id) { return readBlob(id); });
}

FbStatement::FbStatement(FbConnection& db, FbTransaction& tr) : d(std::make_unique<Impl>(db, tr))
{
    db.registerStatement(this);
}

FbStatement::~FbStatement()
{
    d->unprepare();
    d->db.unregisterStatement(this);
}

void FbStatement::setSql(const QString& sql)
{
    // The same text keeps the prepared statement and parameters; new text unprepares and clears
    // all parameters, so they must be set again.
    if (sql == d->sql)
        return;
    d->unprepare();
    d->sql = sql;
    d->translated = translateNamedParams(sql);
    d->params.clear();
    d->fetched = 0;
    d->affected = 0;
}

QString FbStatement::sql() const
{
    return d->sql;
}

void FbStatement::clearSql()
{
    setSql(QString());
}

FbTransaction& FbStatement::transaction() const
{
    return d->tr;
}

QStringList FbStatement::paramNames() const
{
    QStringList names;
    for (const QString& n : d->translated.names) {
        if (!names.contains(n))
            names << n;
    }
    return names;
}

void FbStatement::setInt(const QString& name, qint32 value)
{
    setValue(name, QVariant(value));
}

void FbStatement::setInt64(const QString& name, qint64 value)
{
    setValue(name, QVariant(value));
}

void FbStatement::setDouble(const QString& name, double value)
{
    setValue(name, QVariant(value));
}

void FbStatement::setString(const QString& name, const QString& value)
{
    // An empty text is a text, not NULL.
    setValue(name, QVariant(value.isNull() ? QString(QLatin1String("")) : value));
}

void FbStatement::setDateTime(const QString& name, const QDateTime& value)
{
    setValue(name, QVariant(value));
}

void FbStatement::setNull(const QString& name)
{
    setValue(name, QVariant());
}

void FbStatement::setValue(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    // A name the SQL does not contain throws at once instead of silently leaving the parameter
    // NULL.
    if (!d->translated.names.contains(key))
        throw FbError(QStringLiteral("Параметр не найден: %1").arg(name));
    QVariant v = value;
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        // Sent by its fields; a local time the clock skips still has them.
        const QDateTime dt = v.toDateTime();
        v = dt.date().isValid() && dt.time().isValid() ? QVariant(detail::wallClock(dt.date(), dt.time()))
                                                       : QVariant();
        break;
    }
    // An invalid date or time is sent as NULL.
    case QMetaType::QDate:
        if (!v.toDate().isValid())
            v = QVariant();
        break;
    case QMetaType::QTime:
        if (!v.toTime().isValid())
            v = QVariant();
        break;
    default:
        break;
    }
    d->params.insert(key, v);
}

void FbStatement::execute()
{
    // Previous results are cleared first, so rowsAffected and fetchedCount never show an earlier
    // run, even when this one throws.
    d->closeCursor();
    d->hasRow = false;
    d->fetched = 0;
    d->affected = 0;
    d->updateOrDelete = false;
    try {
        d->tr.start();
        d->prepare();
        ITransaction* tra = d->tr.handle();
        Status st;
        std::vector<unsigned char> inBuf;
        IMessageMetadata* in = d->buildInput(inBuf, tra);
        try {
            const unsigned type = d->stmt->getType(&st);
            // A select opens a cursor and fetches its first row right away.
            if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
                d->cursor = d->stmt->openCursor(&st, tra, in, inBuf.data(), d->outMeta, 0);
                in->release();
                in = nullptr;
                fetch();
            } else {
                // A non-select with output columns returns its single row directly into outBuf.
                const bool returns = !d->fieldNames.isEmpty();
                d->stmt->execute(&st, tra, in, inBuf.data(), returns ? d->outMeta : nullptr,
                                 returns ? d->outBuf.data() : nullptr);
                in->release();
                in = nullptr;
                d->affected = int(d->stmt->getAffectedRecords(&st));
                // Lets a caller tell an update or delete that found no row.
                d->updateOrDelete = type == isc_info_sql_stmt_update || type == isc_info_sql_stmt_delete;
                if (returns) {
                    d->hasRow = true;
                    d->fetched = 1;
                }
            }
        } catch (...) {
            if (in)
                in->release();
            throw;
        }
    } catch (const FbException& e) {
        // FbErrors raised by the layer itself pass through unchanged.
        throw detail::toFbError(e, d->charset());
    }
}

bool FbStatement::fetch()
{
    if (!d->cursor) {
        d->hasRow = false;
        return false;
    }
    try {
        Status st;
        if (d->cursor->fetchNext(&st, d->outBuf.data()) == IStatus::RESULT_OK) {
            d->hasRow = true;
            ++d->fetched;
            return true;
        }
        d->hasRow = false;
        // At the end the cursor is closed, so a further fetch returns false without calling the
        // server; an error closes it too.
        d->closeCursor();
        return false;
    } catch (const FbException& e) {
        d->hasRow = false;
        d->closeCursor();
        throw detail::toFbError(e, d->charset());
    }
}

bool FbStatement::hasRow() const
{
    return d->hasRow;
}

int FbStatement::fetchedCount() const
{
    return d->fetched;
}

int FbStatement::rowsAffected() const
{
    return d->affected;
}

bool FbStatement::isUpdateOrDelete() const
{
    return d->updateOrDelete;
}

void FbStatement::close()
{
    d->closeCursor();
    d->hasRow = false;
}

int FbStatement::fieldCount() const
{
    return int(d->fieldNames.size());
}

QString FbStatement::fieldName(int index) const
{
    return d->fieldNames.value(index);
}

int FbStatement::fieldIndex(const QString& name) const
{
    for (int i = 0; i < d->fieldNames.size(); ++i) {
        if (d->fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int FbStatement::fieldSqlType(int index) const
{
    return index >= 0 && size_t(index) < d->columns.size() ? int(d->columns[size_t(index)].type) : 0;
}

int FbStatement::fieldSubType(int index) const
{
    return index >= 0 && size_t(index) < d->columns.size() ? d->columns[size_t(index)].subType : 0;
}

int FbStatement::fieldScale(int index) const
{
    // Metadata holds scale as a negative number; NUMERIC(15,2) has -2 and gives 2.
    return index >= 0 && size_t(index) < d->columns.size() ? -d->columns[size_t(index)].scale : 0;
}

int FbStatement::fieldCharLength(int index) const
{
    if (index < 0 || size_t(index) >= d->columns.size())
        return 0;
    const auto& c = d->columns[size_t(index)];
    if (c.type != SQL_TEXT && c.type != SQL_VARYING)
        return 0;
    // Length is in bytes: a 10-character column in a charset of 4 bytes per character has length
    // 40 and gives 10.
    return int(c.length) / detail::bytesPerChar(c.charset);
}

bool FbStatement::isNull(int index) const
{
    return value(index).isNull();
}

QVariant FbStatement::value(int index) const
{
    try {
        return d->column(index);
    } catch (const FbException& e) {
        throw detail::toFbError(e, d->charset());
    }
}

QVariant FbStatement::value(const QString& name) const
{
    return value(fieldIndex(name));
}

qint32 FbStatement::asInt(int index) const
{
    const QVariant v = value(index);
    // A double is rounded (2.6 gives 3); NULL or an unknown field gives 0.
    if (v.typeId() == QMetaType::Double)
        return qint32(std::llround(v.toDouble()));
    return v.isNull() ? 0 : v.toInt();
}

qint32 FbStatement::asInt(const QString& name) const
{
    return asInt(fieldIndex(name));
}

double FbStatement::asDouble(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString FbStatement::asString(int index) const
{
    const QVariant v = value(index);
    // NULL becomes an empty, non-null string.
    if (v.isNull())
        return QString(QLatin1String(""));
    // Byte data is decoded from the connection charset.
    if (v.typeId() == QMetaType::QByteArray)
        return detail::decodeText(v.toByteArray().constData(), int(v.toByteArray().size()), d->charset());
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

QString FbStatement::asString(const QString& name) const
{
    return asString(fieldIndex(name));
}

QDateTime FbStatement::asDateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    // A bare time is placed on 30 December 1899.
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return v.toDateTime();
}

void FbStatement::connectionClosing() noexcept
{
    // Frees cursor and statement handles but keeps SQL text and parameters, so the next execute
    // prepares again.
    d->unprepare();
}

} // namespace fb
