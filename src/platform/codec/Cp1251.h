#pragma once
// Windows-1251, the code page of the settings file, the meters' text and the database
// connection. Qt 6 alone converts only Unicode and Latin-1, so the table is ours.
#include <QByteArray>
#include <QString>

namespace cp1251 {

QString decode(const QByteArray& bytes);
QString decode(const char* bytes, int size);
// A character without a Windows-1251 byte becomes '?'.
QByteArray encode(const QString& text);

} // namespace cp1251
