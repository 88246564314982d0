#pragma once
// Decimal numbers as the meters write them, read the same way whatever the system's locale.
#include <QByteArray>
#include <optional>

namespace decimal {

// Leading spaces, an optional sign, digits with an optional "." fraction, an optional exponent
// (E or e), and nothing after it. The empty text reads as 0. Anything else, and a value beyond
// the range of a single-precision float, gives nullopt.
std::optional<float> parseSingle(const QByteArray& text);

// The value in general notation with up to 15 significant digits, the given decimal point, and
// an exponent written as "E" with its digits ("1E20", "1.5E-10") when it is needed.
QByteArray formatGeneral(double value, const QByteArray& point = QByteArray("."));

} // namespace decimal
