#pragma once
// An input log that keeps nothing, where only the parser itself is measured or fuzzed: every
// byte of an entry is read (so a bad entry still shows under the sanitizers) and then dropped.
#include "common/InputLog.h"

class NullInputLog : public InputLogSink {
public:
    void write(const QByteArray& entry) override
    {
        unsigned char sum = 0;
        for (char c : entry)
            sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
        m_sum = sum;
    }

private:
    volatile unsigned char m_sum = 0;
};
