#pragma once
// The one place that knows how values travel to and from the server: Firebird's wire types in
// a message buffer, and text in the connection character set (Windows-1251 unless told
// otherwise). Shared by the layer's own sources only.
#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

namespace fb::detail {

constexpr int kCharsetOctets = 1;

// Text in the connection character set. Encoding refuses, with an FbError naming the
// character, text that the character set cannot hold, instead of storing "?" in its place.
QString decodeText(const char* bytes, int size, const QString& charset);
QByteArray encodeText(const QString& text, const QString& charset);

int bytesPerChar(int charset);

// A column of a described output message.
struct ColumnDesc {
    unsigned type, offset, nullOffset, length;
    int subType, scale, charset;
};

bool isNullAt(const unsigned char* msg, unsigned nullOffset);
void setNullAt(unsigned char* msg, unsigned nullOffset, bool null);

// Describes parameter i of the message being built for a set (non-null) value: the value travels
// in its own type so that the server converts it to the declared one. A text or byte value is
// encoded into `bytes` (blob parameters keep the declared type; their id goes in the message).
void describeParam(Firebird::IMetadataBuilder* builder, unsigned i, const QVariant& value,
                   unsigned declaredType, const QString& charset, QByteArray& bytes);

// Writes a set value into its slot of the message as described by `type`.
using BlobWriter = std::function<ISC_QUAD(const QByteArray&)>;
void writeParam(unsigned char* slot, unsigned type, const QVariant& value, const QByteArray& bytes,
                const BlobWriter& writeBlob);

// The value of a column of a fetched message; a null QVariant for NULL.
using BlobReader = std::function<QByteArray(ISC_QUAD)>;
QVariant readColumn(const ColumnDesc& column, const unsigned char* msg, const QString& charset,
                    const BlobReader& readBlob);

} // namespace fb::detail
