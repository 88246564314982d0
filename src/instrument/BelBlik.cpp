// The "Блик" reading protocol. Both forms may arrive on the same line at any time and split
// over any number of chunks, so the receive state lives in the meter between calls.
#include "instrument/Beliznomer.h"

#include "common/InputLog.h"
#include "instrument/DecimalText.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <utility>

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

namespace {

struct FrameState {
    unsigned char buf[frameSize];
    qint32 len;
};

// The frame scan over the bytes, from the given state. Returns the offset just after the first
// valid frame that holds a finite value (the value in *value), or -1 when none completes.
// A valid frame whose value is NaN or infinite is no reading: it is noted and passed over.
int scanFrames(FrameState& st, const unsigned char* bytes, int count, float* value,
               QList<QByteArray>* notes)
{
    for (int i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (st.len == frameSize) // a frame was taken before
            st.len = 0;
        if (st.len == 0 && byte != stx)
            continue;
        st.buf[st.len++] = byte;
        if (st.len < frameSize)
            continue;

        const int sum = st.buf[1] + st.buf[2] + st.buf[3] + st.buf[4];
        // Compared as integers: the expected value runs 1..256, so a sum that is a multiple
        // of 256 never passes.
        const int expected = 256 - sum % 256;
        if (st.buf[0] == stx && st.buf[6] == etx && st.buf[5] == expected) {
            const quint32 bits = (quint32(st.buf[1]) << 24) | (quint32(st.buf[2]) << 16)
                | (quint32(st.buf[3]) << 8) | quint32(st.buf[4]);
            float v;
            std::memcpy(&v, &bits, sizeof bits);
            if (std::isfinite(v)) {
                *value = v;
                return i + 1;
            }
            notes->append("Frame holds no number: "
                          + QByteArray(reinterpret_cast<const char*>(st.buf), frameSize).toHex(' ').toUpper());
            continue;
        }

        // Resynchronise on the next STX inside the rejected frame.
        int j = 1;
        while (j < frameSize && st.buf[j] != stx)
            ++j;
        if (j < frameSize) {
            std::memmove(st.buf, st.buf + j, size_t(frameSize - j));
            st.len = frameSize - j;
        } else {
            st.len = 0;
        }
    }
    return -1;
}

QByteArray decimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.toLatin1() : QByteArray(".");
}

} // namespace

bool TBelBlik::ParseInput(const char* buf, int count, InputLogSink& log)
{
    if (!buf || count < 0)
        count = 0;
    if (FPendingInput.isEmpty())
        return parseChunk(buf, count, log);
    // What followed the last reading comes first, whoever feeds the next chunk.
    const QByteArray joined = std::exchange(FPendingInput, QByteArray()) + QByteArray(buf, count);
    return parseChunk(joined.constData(), int(joined.size()), log);
}

bool TBelBlik::parseChunk(const char* buf, int count, InputLogSink& log)
{
    // The text of the chunk ends at its first zero byte; the frame scan below sees every byte.
    const char* zero = count > 0 ? static_cast<const char*>(std::memchr(buf, 0, size_t(count))) : nullptr;
    const QByteArray chunkText(buf, zero ? int(zero - buf) : count);

    log.write(QByteArray());
    log.write(QByteArray());
    log.write("ABuf: " + chunkText);

    if (FText.size() > textLimit)
        FText.clear();
    const QByteArray before = FText;
    FText += chunkText;

    auto markers = [this](qsizetype& k1, qsizetype& k2) {
        k1 = FText.indexOf(numberMarker) + 1;
        k2 = FText.indexOf(latinUnit) + 1;
        if (k2 == 0)
            k2 = FText.indexOf(cyrillicUnit) + 1;
    };
    qsizetype k1, k2;
    markers(k1, k2);
    // A text reading is complete after the later of its two markers; what follows belongs to
    // the next reading.
    int textEnd = -1;
    if (k1 > 0 && k2 > 0) {
        const qsizetype end = qMax(k1 - 1 + numberMarker.size(), k2 - 1 + latinUnit.size());
        textEnd = int(qMax<qsizetype>(0, end - before.size()));
    }

    // A frame that completes before the text reading does is the earlier reading.
    FrameState st;
    std::memcpy(st.buf, FBuf, frameSize);
    st.len = FBufLen;
    float frameValue = 0.0f;
    QList<QByteArray> notes;
    const int frameEnd = scanFrames(st, reinterpret_cast<const unsigned char*>(buf),
                                    textEnd >= 0 ? textEnd : count, &frameValue, &notes);

    if (frameEnd >= 0) {
        FText = before + chunkText.left(frameEnd);
        markers(k1, k2);
    } else if (textEnd >= 0) {
        FText = before + chunkText.left(textEnd);
    }
    log.write("k1 = " + QByteArray::number(k1));
    log.write("k2 = " + QByteArray::number(k2));
    for (const QByteArray& note : notes)
        log.write(note);

    const int end = frameEnd >= 0 ? frameEnd : textEnd;
    if (end >= 0 && end < count)
        FPendingInput = QByteArray(buf + end, count - end);
    if (frameEnd >= 0) {
        std::memcpy(FBuf, st.buf, frameSize);
        FBufLen = st.len;
        FLastResult = frameValue;
        FText.clear();
        return true;
    }
    if (textEnd >= 0) {
        takeTextReading(k1, k2, log);
        return true;
    }
    std::memcpy(FBuf, st.buf, frameSize);
    FBufLen = st.len;
    return false;
}

void TBelBlik::takeTextReading(qsizetype k1, qsizetype k2, InputLogSink& log)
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
        log.write("Invalid number: '" + numberText + "'");
    }
    log.write("FLastResult = " + decimal::formatGeneral(FLastResult, decimalSeparator()));
    FText.clear();
    FBufLen = 0;
}
