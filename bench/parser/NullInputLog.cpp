// Stands in for the input log where only the parser itself is measured or fuzzed: every byte of
// an entry is read (so a bad entry still shows under the sanitizers) and then dropped.
#include "common/globals.h"

namespace {
volatile unsigned char sink;
}

void WriteInputLog(const QByteArray& text)
{
    unsigned char sum = 0;
    for (char c : text)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
    sink = sum;
}
