#pragma once
// Windows-1251, the code page of the settings file, the meters' text and the database
// connection. Qt 6 alone converts only Unicode and Latin-1, so the table is ours.
#include <QByteArray>
#include <QString>

namespace cp1251 {

QString decode(const QByteArray& bytes);
QString decode(const char* bytes, int size);
// A character without a Windows-1251 byte becomes '?'; callers that store text check it first
// with firstUnencodable().
QByteArray encode(const QString& text);

// Position of the first character that has no Windows-1251 byte (a character outside the
// Basic Multilingual Plane counts from its first half), or -1 when the whole text fits.
qsizetype firstUnencodable(const QString& text);
bool canEncode(char32_t codePoint);
// The character at that position as an operator can recognise it: «é» (U+00E9).
QString describeChar(const QString& text, qsizetype pos);
// Empty when the text fits; otherwise a Russian sentence naming the first character that does not.
QString unencodableMessage(const QString& text);

} // namespace cp1251
