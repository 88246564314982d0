// The "Блик" reading protocol. Both forms may arrive on the same line at any time and split
// over any number of chunks, so the receive state lives in the meter between calls.
#include "instrument/Beliznomer.h"

#include "app/globals.h"
#include "instrument/DecimalText.h"

#include <cstring>

namespace {

const char stx = 0x02;
const char etx = 0x03;
const int frameSize = 7;
// Gathered text longer than this is dropped before the next chunk is added, so noise without
// both markers cannot grow without bound.
const qsizetype textLimit = 100;

const QByteArray numberMarker("= ");
const QByteArray latinUnit(" y.e.");
const QByteArray cyrillicUnit("\x20\xF3\x2E\xE5\x2E"); // " у.е." in Windows-1251

} // namespace

QString TBelBlik::Caption()
{
    return QStringLiteral("Блик");
}

QString TBelBlik::StaticClassName()
{
    return QStringLiteral("TBelBlik");
}

QString TBelBlik::TypeCaption() const
{
    return Caption();
}

QString TBelBlik::ClassName() const
{
    return StaticClassName();
}

bool TBelBlik::ParseInput(const char* buf, int count)
{
    if (!buf || count < 0)
        count = 0;
    // The text of the chunk ends at its first zero byte; the frame scan below sees every byte.
    const char* zero = count > 0 ? static_cast<const char*>(std::memchr(buf, 0, size_t(count))) : nullptr;
    const QByteArray chunkText(buf, zero ? int(zero - buf) : count);

    WriteInputLog(QByteArray());
    WriteInputLog(QByteArray());
    WriteInputLog("ABuf: " + chunkText);

    if (FText.size() > textLimit)
        FText.clear();
    FText += chunkText;

    const qsizetype k1 = FText.indexOf(numberMarker) + 1;
    qsizetype k2 = FText.indexOf(latinUnit) + 1;
    if (k2 == 0)
        k2 = FText.indexOf(cyrillicUnit) + 1;
    WriteInputLog("k1 = " + QByteArray::number(k1));
    WriteInputLog("k2 = " + QByteArray::number(k2));

    if (k1 > 0 && k2 > 0)
        return takeTextReading(k1, k2);
    return scanFrames(reinterpret_cast<const unsigned char*>(buf), count);
}

bool TBelBlik::takeTextReading(qsizetype k1, qsizetype k2)
{
    // k1 and k2 are 1-based; the number stands between "= " and the unit marker. A marker in
    // front of "= " leaves no number text, which reads as 0.
    const qsizetype length = k2 - k1 - 2;
    const QByteArray numberText = length > 0 ? FText.mid(k1 + 1, length) : QByteArray();
    const std::optional<float> value = decimal::parseSingle(numberText);
    if (value) {
        FLastResult = *value;
    } else {
        // The meter did send a reading, so it still completes; a garbled number must not be
        // filed as some partial value, and the log shows why it reads 0.
        FLastResult = 0.0f;
        WriteInputLog("Invalid number: '" + numberText + "'");
    }
    WriteInputLog("FLastResult = " + decimal::formatGeneral(FLastResult));
    FText.clear();
    FBufLen = 0;
    return true;
}

bool TBelBlik::scanFrames(const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (FBufLen == frameSize) // a frame was taken from an earlier chunk
            FBufLen = 0;
        if (FBufLen == 0 && byte != stx)
            continue;
        FBuf[FBufLen++] = byte;
        if (FBufLen < frameSize)
            continue;

        const int sum = FBuf[1] + FBuf[2] + FBuf[3] + FBuf[4];
        // Compared as integers: the expected value runs 1..256, so a sum that is a multiple
        // of 256 never passes.
        const int expected = 256 - sum % 256;
        if (FBuf[0] == stx && FBuf[6] == etx && FBuf[5] == expected) {
            const quint32 bits = (quint32(FBuf[1]) << 24) | (quint32(FBuf[2]) << 16)
                | (quint32(FBuf[3]) << 8) | quint32(FBuf[4]);
            std::memcpy(&FLastResult, &bits, sizeof bits);
            FText.clear();
            return true; // the rest of the chunk is not looked at
        }

        // Resynchronise on the next STX inside the rejected frame.
        int j = 1;
        while (j < frameSize && FBuf[j] != stx)
            ++j;
        if (j < frameSize) {
            std::memmove(FBuf, FBuf + j, size_t(frameSize - j));
            FBufLen = frameSize - j;
        } else {
            FBufLen = 0;
        }
    }
    return false;
}
