/*
 * Builds a synthetic meter line: runs of random noise alternate with readings, each either a text
 * line with one of two unit endings or a seven-byte binary frame with a good or bad checksum. The
 * stream grows past the wanted size and is then cut, so its last reading may be partial.
 */
#include "MeterStream.h"

#include <charconv>
#include <cstring>
#include <random>

namespace {

QByteArray frame(float value, bool corrupt)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray f(1, char(0x02));
    int sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        sum += int((bits >> shift) & 0xFF);
        f.append(char((bits >> shift) & 0xFF));
    }
    // The checksum brings the four data bytes to 0 mod 256: a byte sum of 300 gives 256-44=212,
    // and 300+212=512. A corrupt frame gets one more.
    f.append(char(256 - sum % 256 + (corrupt ? 1 : 0)));
    f.append(char(0x03));
    return f;
}

} // namespace

QByteArray makeMeterStream(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byteDist(1, 255);
    std::uniform_int_distribution<int> noiseLength(0, 24);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<float> value(40.0f, 90.0f);
    QByteArray s;
    s.reserve(size + 64);
    while (s.size() < size) {
        for (int n = noiseLength(rng); n > 0; --n) {
            const int b = byteDist(rng);
            // Noise never holds 0x02 or '=', so noise alone cannot start a frame or a text
            // reading.
            if (b != 0x02 && b != '=')
                s.append(char(b));
        }
        const float v = value(rng);
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, v);
        const QByteArray number(text, int(r.ptr - text));
        switch (kind(rng)) {
        case 0: s += "= " + number + " y.e.\r\n"; break;
        case 1: s += "= " + number + "\x20\xF3\x2E\xE5\x2E\r\n"; break;
        case 2: s += frame(v, false); break;
        default: s += frame(v, true); break;
        }
    }
    s.truncate(size);
    return s;
}
