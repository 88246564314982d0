// libFuzzer target for the "Блик" parser. The first input byte picks the read size (1..256,
// as the main window reads), the rest is the line. Checks the receive state after every read
// and compares the number reader with strtod on what it accepts.
#include "NullInputLog.h"
#include "instrument/Beliznomer.h"
#include "instrument/DecimalText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkNumberReader(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size < 48 ? size : 48));
    if (text.contains('\0'))
        return;
    const std::optional<float> value = decimal::parseSingle(text);
    if (!value || text.isEmpty())
        return;
    const std::string s = text.toStdString();
    char* end = nullptr;
    const float expected = float(std::strtod(s.c_str(), &end)); // C locale: nobody set another
    check(end == s.c_str() + s.size(), "accepted text that strtod stops short of");
    check(std::memcmp(&expected, &*value, sizeof expected) == 0, "value differs from strtod");
    check(std::isfinite(*value), "non-finite value accepted");
}

// The meter with its waiting bytes in view: what came after a completed reading is fed before
// the next chunk, so the gathered text may grow by those bytes too.
struct ProbedMeter : TBelBlik {
    qsizetype pending() const { return FPendingInput.size(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkNumberReader(data, size);
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0];
    ++data;
    --size;

    ProbedMeter meter;
    NullInputLog log;
    for (size_t at = 0; at < size; at += size_t(chunk)) {
        const int n = int(size - at < size_t(chunk) ? size - at : size_t(chunk));
        const qsizetype textBefore = meter.FText.size();
        const qsizetype fed = meter.pending() + n; // the waiting bytes go in front of the chunk
        const bool complete = meter.ParseInput(reinterpret_cast<const char*>(data + at), n, log);
        check(meter.FBufLen >= 0 && meter.FBufLen <= 7, "FBufLen out of range");
        check(meter.FBufLen == 0 || meter.FBuf[0] == 0x02, "frame does not start with STX");
        check(meter.FText.size() <= textBefore + fed, "text grew beyond the bytes fed");
        check(meter.FText.size() <= 100 + fed, "text passed the limit");
        if (complete) {
            check(meter.FText.isEmpty(), "text kept after a reading");
            check(meter.FBufLen == 0 || meter.FBufLen == 7, "frame state after a reading");
        }
    }
    return 0;
}
