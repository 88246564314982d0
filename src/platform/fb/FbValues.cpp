/*
 * Converts between Qt values and Firebird message buffers. Text goes through UTF-8 or the cp1251
 * codec depending on the connection's character set name, and dates and times go through the
 * client utility's encoders. Numbers and NULL indicators are copied in and out by memcpy at given
 * offsets. describeParam chooses the wire type of a set parameter and prepares its bytes;
 * writeParam then stores the value in its slot according to that described type, calling the
 * supplied writer for blobs. readColumn goes the other way for a fetched column, applying the
 * scale to integers and calling the supplied reader for blob ids.
 */
#include "FbValues.h"
#include "FbInternal.h"

#include "platform/codec/Cp1251.h"

#include <QDateTime>

#include <cstring>

using namespace Firebird;

namespace fb::detail {

namespace {

bool isUnicode(const QString& charset)
{
    return charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("UNICODE_FSS"), Qt::CaseInsensitive) == 0;
}

QDate decodeDate(ISC_DATE date)
{
    unsigned y = 0, m = 0, d = 0;
    util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime decodeTime(ISC_TIME time)
{
    unsigned h = 0, mi = 0, s = 0, frac = 0;
    util()->decodeTime(time, &h, &mi, &s, &frac);
    // The server counts fractions in ten-thousandths of a second, so dividing by 10 gives
    // milliseconds: 12345 becomes 1234 ms, losing the last digit.
    return QTime(int(h), int(mi), int(s), int(frac / 10));
}

ISC_DATE encodeDate(const QDate& d)
{
    return util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}

ISC_TIME encodeTime(const QTime& t)
{
    // Milliseconds times 10 back to ten-thousandths; 250 ms is written as 2500.
    return util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                              unsigned(t.msec()) * 10);
}

// Exact for small n: powerOf10(2) is 100, and n of 0 or less gives 1.
double powerOf10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// memcpy reads from any byte offset in the message buffer without needing the type's alignment.
template <class T>
T load(const unsigned char* p)
{
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

template <class T>
void store(unsigned char* p, const T& x)
{
    std::memcpy(p, &x, sizeof x);
}

} // namespace

QDateTime wallClock(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time);
    // A local time that does not exist, such as one inside a daylight-saving gap, makes an invalid
    // QDateTime, so the same fields are kept as UTC instead.
    return local.isValid() ? local : QDateTime(date, time, Qt::UTC);
}

QString decodeText(const char* bytes, int size, const QString& charset)
{
    if (isUnicode(charset))
        return QString::fromUtf8(bytes, size);
    // Any character set name other than the two Unicode ones is decoded as Windows-1251.
    return cp1251::decode(bytes, size);
}

QByteArray encodeText(const QString& text, const QString& charset)
{
    if (isUnicode(charset))
        return text.toUtf8();
    // An empty message means every character fits; otherwise the message names the refused
    // character and becomes the error.
    const QString refused = cp1251::unencodableMessage(text);
    if (!refused.isEmpty())
        throw FbError(refused);
    return cp1251::encode(text);
}

int bytesPerChar(int charset)
{
    switch (charset) {
    case 3: return 3;  // UNICODE_FSS
    case 4: return 4;  // UTF8
    default: return 1;
    }
}

bool isNullAt(const unsigned char* msg, unsigned nullOffset)
{
    // Any non-zero indicator counts as NULL; setNullAt writes -1 for NULL and 0 otherwise.
    return load<short>(msg + nullOffset) != 0;
}

void setNullAt(unsigned char* msg, unsigned nullOffset, bool null)
{
    store<short>(msg + nullOffset, null ? short(-1) : short(0));
}

void describeParam(IMetadataBuilder* b, unsigned i, const QVariant& v, unsigned declaredType,
                   const QString& charset, QByteArray& bytes)
{
    Status st;
    const bool textual = declaredType == SQL_TEXT || declaredType == SQL_VARYING;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer type, bool included, travels as a 64-bit integer with scale 0, and the
        // server converts it to the parameter's declared type.
        b->setType(&st, i, SQL_INT64);
        b->setLength(&st, i, sizeof(ISC_INT64));
        b->setScale(&st, i, 0);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        b->setType(&st, i, SQL_DOUBLE);
        b->setLength(&st, i, sizeof(double));
        b->setScale(&st, i, 0);
        break;
    case QMetaType::QDateTime:
        b->setType(&st, i, SQL_TIMESTAMP);
        b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
        break;
    case QMetaType::QDate:
        b->setType(&st, i, SQL_TYPE_DATE);
        b->setLength(&st, i, sizeof(ISC_DATE));
        break;
    case QMetaType::QTime:
        b->setType(&st, i, SQL_TYPE_TIME);
        b->setLength(&st, i, sizeof(ISC_TIME));
        break;
    default: {
        // Strings and every type not listed above go through toString() and the character set
        // encoding; only a QByteArray is sent as its raw bytes.
        const bool raw = v.typeId() == QMetaType::QByteArray;
        bytes = raw ? v.toByteArray() : encodeText(v.toString(), charset);
        // A blob parameter keeps its declared description; the bytes are kept so that writeParam
        // can hand them to the blob writer.
        if (declaredType == SQL_BLOB)
            break; // written as a blob, the id goes in the message
        b->setType(&st, i, SQL_VARYING);
        // The slot holds at least one byte, so an empty text still gets a valid length: "" gives
        // 1, "abc" gives 3 in Windows-1251.
        b->setLength(&st, i, unsigned(qMax<qsizetype>(bytes.size(), 1)));
        b->setScale(&st, i, 0);
        // A non-text target gets character set 0. A text target keeps the builder's set unless the
        // value is raw bytes, which are marked as octets so that no conversion is made.
        if (!textual)
            b->setCharSet(&st, i, 0);
        else if (raw)
            b->setCharSet(&st, i, kCharsetOctets);
        break;
    }
    }
}

void writeParam(unsigned char* data, unsigned type, const QVariant& v, const QByteArray& bytes,
                const BlobWriter& writeBlob)
{
    switch (type) {
    case SQL_INT64:
        store<ISC_INT64>(data, v.toLongLong());
        break;
    case SQL_DOUBLE:
        store<double>(data, v.toDouble());
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        store(data, ISC_TIMESTAMP{encodeDate(dt.date()), encodeTime(dt.time())});
        break;
    }
    case SQL_TYPE_DATE:
        store<ISC_DATE>(data, encodeDate(v.toDate()));
        break;
    case SQL_TYPE_TIME:
        store<ISC_TIME>(data, encodeTime(v.toTime()));
        break;
    case SQL_VARYING: {
        // The length prefix is the real byte count, which can be 0 even though the slot was
        // described with at least 1.
        const auto len = static_cast<unsigned short>(bytes.size());
        store(data, len);
        std::memcpy(data + sizeof len, bytes.constData(), len);
        break;
    }
    case SQL_BLOB:
        // The writer creates the blob and returns its id, and that id is what goes into the
        // message slot.
        store(data, writeBlob(bytes));
        break;
    default:
        break;
    }
}

QVariant readColumn(const ColumnDesc& c, const unsigned char* msg, const QString& charset,
                    const BlobReader& readBlob)
{
    if (isNullAt(msg, c.nullOffset))
        return {};
    const unsigned char* data = msg + c.offset;
    const int scale = c.scale;
    // A negative scale divides by a power of ten and gives a double: x = 12345 with scale -2 gives
    // 123.45. Scale 0 gives a qint64.
    auto scaled = [&](qint64 x) -> QVariant {
        if (scale == 0)
            return x;
        return double(x) / powerOf10(-scale);
    };
    switch (c.type) {
    case SQL_SHORT: {
        const auto x = load<qint16>(data);
        // Unscaled SHORT and LONG come back as int, unlike INT64, which stays a qint64.
        return scale ? scaled(x) : QVariant(int(x));
    }
    case SQL_LONG: {
        const auto x = load<qint32>(data);
        return scale ? scaled(x) : QVariant(int(x));
    }
    case SQL_INT64:
        return scaled(load<qint64>(data));
    case SQL_FLOAT:
        return double(load<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(data);
    case SQL_TIMESTAMP: {
        const auto x = load<ISC_TIMESTAMP>(data);
        return wallClock(decodeDate(x.timestamp_date), decodeTime(x.timestamp_time));
    }
    case SQL_TYPE_DATE:
        return decodeDate(load<ISC_DATE>(data));
    case SQL_TYPE_TIME:
        return decodeTime(load<ISC_TIME>(data));
    case SQL_BOOLEAN:
        // A boolean column is one byte; any non-zero value reads as true.
        return bool(*data);
    case SQL_TEXT: {
        // CHAR columns use the full declared byte length, so any padding bytes stay in the decoded
        // text.
        const int len = int(c.length);
        if (c.charset == kCharsetOctets)
            return QByteArray(reinterpret_cast<const char*>(data), len);
        return decodeText(reinterpret_cast<const char*>(data), len, charset);
    }
    case SQL_VARYING: {
        const auto len = load<unsigned short>(data);
        const char* text = reinterpret_cast<const char*>(data + sizeof len);
        if (c.charset == kCharsetOctets)
            return QByteArray(text, len);
        return decodeText(text, len, charset);
    }
    case SQL_BLOB: {
        const QByteArray bytes = readBlob(load<ISC_QUAD>(data));
        // Only sub-type 1 blobs that are not marked as octets are decoded as text; every other
        // blob returns its raw bytes.
        if (c.subType == 1 && c.charset != kCharsetOctets)
            return decodeText(bytes.constData(), int(bytes.size()), charset);
        return bytes;
    }
    default:
        // Unhandled column types read as a null QVariant, the same result as a NULL.
        return {};
    }
}

} // namespace fb::detail
