/*
 * Scrambles and unscrambles passwords with one routine, run. It walks the bytes with a key seeded
 * from the length and a counter that counts down from the length. Each printable byte is
 * substituted through kT (or its inverse kU) and XORed with the key's low five bits. The QString
 * overloads work on the text's Windows-1251 bytes.
 */
#include "Scramble.h"

#include "platform/codec/Cp1251.h"

#include <array>
#include <cstdint>

namespace {

// T: a fixed permutation of 0..95. Every stored password depends on it: never change it.
constexpr std::array<std::uint8_t, 96> kT = {
    94, 37, 60, 11, 43, 35,  0, 75, 54, 20, 85, 59,
    40, 19, 83, 80,  9, 36, 64, 66, 58, 16, 87, 69,
    47, 17, 12, 33, 18, 84, 55, 65, 72, 74, 39, 41,
     7, 38,  1, 76, 77, 51, 82, 30, 44, 32, 70, 13,
    86, 34, 29, 26, 22,  6, 92,  8, 67, 89, 49, 28,
    42,  5, 88, 95, 79, 90, 63, 31, 68,  3, 27, 61,
    24, 56, 91,  2, 25, 21, 93, 45, 46, 78, 10, 81,
    73, 23, 50, 57, 15, 71, 62, 52, 48, 14,  4, 53,
};

// U: the inverse of T.
constexpr std::array<std::uint8_t, 96> kU = [] {
    // Built at compile time by inverting kT, so kU[kT[v]] == v for every v in 0..95.
    std::array<std::uint8_t, 96> u{};
    for (int v = 0; v < 96; ++v)
        u[kT[v]] = std::uint8_t(v);
    return u;
}();

std::uint32_t rotl3(std::uint32_t k)
{
    return (k << 3) | (k >> 29);
}

// One key schedule serves both directions: the key always advances by the stored value.
void run(QByteArray& text, bool scramble)
{
    const auto length = std::uint32_t(text.size());
    std::uint32_t key = length;
    std::uint32_t counter = length;
    for (char& ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code >= 32 && code <= 127) {
            // Positions where the counter is divisible by 4 keep the key unrotated.
            if (counter % 4 != 0)
                key = rotl3(key);
            key &= ~std::uint32_t(0xE0);
            // The mask is below 32 and the stored value lies in 0..95, so XOR changes only the low
            // five bits. The result stays in the same block of 32, which keeps the output byte in
            // 32..127. For length 3, for example, key 3 rotates to 24, giving mask 24.
            const std::uint32_t mask = key & 0x1F;
            std::uint32_t stored;
            if (scramble) {
                stored = kT[code - 32] ^ mask;
                ch = char(stored + 32);
            } else {
                stored = code - 32;
                ch = char(kU[stored ^ mask] + 32);
            }
            key += counter + stored;
        }
        --counter;
    }
}

} // namespace

void ScramblePassword(QByteArray& text)
{
    run(text, true);
}

void UnscramblePassword(QByteArray& text)
{
    run(text, false);
}

void ScramblePassword(QString& text)
{
    QByteArray bytes = cp1251::encode(text);
    run(bytes, true);
    text = cp1251::decode(bytes);
}

void UnscramblePassword(QString& text)
{
    QByteArray bytes = cp1251::encode(text);
    run(bytes, false);
    text = cp1251::decode(bytes);
}

namespace scramble {

int substitute(int v)
{
    return kT.at(size_t(v));
}

int restore(int s)
{
    return kU.at(size_t(s));
}

} // namespace scramble
