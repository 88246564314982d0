#pragma once
// The reversible scramble of stored user passwords (column USERS.PSW). Only characters with
// codes 32..127 change; every other character passes through and leaves the key untouched.
// The length never changes.
#include <QByteArray>
#include <QString>

// Windows-1251 text, changed in place.
void ScramblePassword(QByteArray& text);
void UnscramblePassword(QByteArray& text);

// The same over text, through its Windows-1251 bytes.
void ScramblePassword(QString& text);
void UnscramblePassword(QString& text);

namespace scramble {
// The substitution table and its inverse, exposed for their own tests.
int substitute(int v);   // T[v], v in 0..95
int restore(int s);      // U[s], s in 0..95
} // namespace scramble
