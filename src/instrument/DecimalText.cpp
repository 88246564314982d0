/*
 * Reads and writes decimal numbers without the system locale. parseSingle checks the shape of the
 * text by hand and builds a plain copy with no plus sign. from_chars converts that copy to double,
 * and the result is then narrowed to float. formatGeneral lets to_chars print up to 15 significant
 * digits, then rewrites the exponent and swaps in the caller's decimal point.
 */
#include "instrument/DecimalText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace decimal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<float> parseSingle(const QByteArray& text)
{
    // Only truly empty text reads as 0; text of spaces alone goes on and gives nullopt, since it
    // has no digits.
    if (text.isEmpty())
        return 0.0f;
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end && *p == ' ')
        ++p;

    // Check the whole shape first: from_chars alone would accept "inf", "nan" and stop
    // quietly before trailing garbage.
    std::string number;
    const char* q = p;
    // from_chars takes no leading '+', so only a minus is copied into number.
    if (q < end && (*q == '+' || *q == '-')) {
        if (*q == '-')
            number += '-';
        ++q;
    }
    const char* const mantissa = q;
    int digits = 0;
    while (q < end && isDigit(*q)) {
        ++q;
        ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && isDigit(*q)) {
            ++q;
            ++digits;
        }
    }
    // A lone "." or a lone sign has no digits and is refused; ".5" and "5." both pass.
    if (digits == 0)
        return std::nullopt;
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        int expDigits = 0;
        while (q < end && isDigit(*q)) {
            ++q;
            ++expDigits;
        }
        // "1e" or "1e+" without exponent digits is refused rather than read as 1.
        if (expDigits == 0)
            return std::nullopt;
    }
    if (q != end)
        return std::nullopt;
    // The sign is already in number; e.g. " +1.5E3" becomes "1.5E3".
    number.append(mantissa, q);

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Values beyond double, such as "1e400", come back as result_out_of_range and are refused
    // here.
    if (ec != std::errc() || ptr != number.data() + number.size())
        return std::nullopt;
    const float single = static_cast<float>(value);
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

QByteArray formatGeneral(double value, const QByteArray& point)
{
    // to_chars is locale-independent, unlike printf; the point and the exponent are ours.
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return QByteArray();
    QByteArray text(buf, int(ptr - buf));
    QByteArray exponent;
    // to_chars writes the exponent as "e", a sign and at least two digits; e+2 skips the letter
    // and the sign. E.g. 1.5e-10 prints "1.5e-10" and gives "1.5E-10"; 1e-5 prints "1e-05" and
    // gives "1E-5".
    const qsizetype e = text.indexOf('e');
    if (e >= 0) {
        QByteArray digits = text.mid(e + 2);
        while (digits.size() > 1 && digits.startsWith('0'))
            digits.remove(0, 1);
        exponent = "E" + QByteArray(text.at(e + 1) == '-' ? "-" : "") + digits;
        text.truncate(e);
    }
    // The point is replaced before the exponent is put back, so with "," 1.5e-10 gives "1,5E-10".
    text.replace('.', point);
    return text + exponent;
}

} // namespace decimal
