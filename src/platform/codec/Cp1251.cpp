/*
 * Converts between Windows-1251 bytes and QString through one 128-entry table for bytes
 * 0x80..0xFF, while bytes below 0x80 stand for the same code point. Encoding reads a reverse hash
 * built from that same table, so a character decodes and encodes to the same byte. The checks
 * (canEncode, firstUnencodable, unencodableMessage) test against that hash with the same test
 * encode uses, so text they pass encodes with no '?'. describeChar turns a position into the form
 * used in the refusal message.
 */
#include "Cp1251.h"

#include <QHash>

namespace cp1251 {
namespace {

// Unicode code points of bytes 0x80..0xFF; the unassigned 0x98 maps to U+0098 so that
// every byte survives a round trip.
const char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F
};

// Maps each table entry back to its byte. It is built once, on the first call, and then shared by
// encode and every check.
const QHash<char16_t, char>& reverseTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        // Entry i stands for byte 0x80 + i. For example, i = 0x40 is byte 0xC0.
        for (int i = 0; i < 128; ++i)
            t.insert(kHigh[i], char(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

// Writes one QChar per byte, so the result always has exactly size characters. The buffer is sized
// once and then filled through data().
QString decode(const char* bytes, int size)
{
    QString out;
    out.resize(size);
    QChar* dst = out.data();
    for (int i = 0; i < size; ++i) {
        // char may be signed, so without this cast byte 0xC0 would be negative and would index
        // outside the table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = b < 0x80 ? QChar(b) : QChar(kHigh[b - 0x80]);
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), int(bytes.size()));
}

// Each UTF-16 unit gives exactly one byte, so the result has text.size() bytes. Each half of a
// surrogate pair is looked up on its own.
QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto& rev = reverseTable();
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else {
            auto it = rev.constFind(u);
            out.append(it != rev.constEnd() ? *it : '?');
        }
    }
    return out;
}

// Code points above 0xFFFF are refused before the char16_t cast, so the cast cannot wrap onto a
// value the table maps.
bool canEncode(char32_t codePoint)
{
    if (codePoint < 0x80)
        return true;
    return codePoint <= 0xFFFF && reverseTable().contains(char16_t(codePoint));
}

// The index counts UTF-16 units, which is why a character outside the BMP is reported at its first
// half.
qsizetype firstUnencodable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u >= 0x80 && !reverseTable().contains(u))
            return i;
    }
    return -1;
}

// An out-of-range position gives an empty string. The code is upper-case hex padded to at least
// four digits: 0xE9 gives "00E9", and 0x1F600 stays "1F600".
QString describeChar(const QString& text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size())
        return {};
    char32_t cp = text.at(pos).unicode();
    qsizetype len = 1;
    if (text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
        len = 2;
    }
    const QString code = QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    // A control or lone surrogate would print as nothing: the code alone names it.
    const QChar first = text.at(pos);
    // Only one unit was taken here, so this is a lone surrogate or a high surrogate at the end of
    // the text.
    if (first.isSurrogate() && len == 1)
        return QStringLiteral("U+%1").arg(code);
    if (QChar::category(cp) == QChar::Other_Control || QChar::category(cp) == QChar::Other_Format)
        return QStringLiteral("U+%1").arg(code);
    return QStringLiteral("«%1» (U+%2)").arg(text.mid(pos, len), code);
}

QString unencodableMessage(const QString& text)
{
    const qsizetype pos = firstUnencodable(text);
    if (pos < 0)
        return {};
    return QStringLiteral("Символ %1 нельзя сохранить: он не входит в кодировку Windows-1251")
        .arg(describeChar(text, pos));
}

} // namespace cp1251
