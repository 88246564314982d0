// The "Блик" protocol: text and binary readings, split over chunks, resynchronisation, the
// text limit, zero bytes, and what goes to the input log.
#include "instrument/Beliznomer.h"
#include "support/instrument/InputLogDir.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Builds a byte string from small integers, so frames with bytes above 0x7F can be written as
// numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// Reinterprets raw bits as a float, used where an expected value is given by its bit pattern.
float floatOf(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A valid frame for the value.
QByteArray frame(float value)
{
    // The frame is STX 0x02, the four bytes of the float most significant first, a checksum and
    // ETX 0x03: seven bytes in all.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray f;
    f.append(char(0x02));
    int sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int b = int((bits >> shift) & 0xFF);
        sum += b;
        f.append(char(b));
    }
    // The checksum brings the byte sum to a multiple of 256; for the bytes 40 A0 00 00 the sum is
    // 224, so the checksum is 0x20, as in noisyFrame.
    f.append(char(256 - sum % 256));
    f.append(char(0x03));
    return f;
}

const QByteArray latin("= 54.3 y.e.");
const QByteArray cyrillic("= 54.3\x20\xF3\x2E\xE5\x2E");
// One noise byte 0x41 before a whole frame; StreamCase expects 5.0 from it.
const QByteArray noisyFrame = bytes({0x41, 0x02, 0x40, 0xA0, 0x00, 0x00, 0x20, 0x03});
// An STX and a stray byte before a whole frame: the seven bytes from the outer STX fail as a
// frame, so the scan must restart at the inner STX to find the reading.
const QByteArray resyncFrame = bytes({0x02, 0x11, 0x02, 0x40, 0xA0, 0x00, 0x00, 0x20, 0x03});

class BelBlikTest : public ::testing::Test {
protected:
    // Every test writes to the input log, so a log that cannot be set up stops the test before it
    // runs.
    void SetUp() override { ASSERT_TRUE(log.valid()); }
    bool feed(TBelBlik& m, const QByteArray& chunk)
    {
        // Hands the chunk to the meter with its length cast to int, the type ParseInput takes.
        return m.ParseInput(chunk.constData(), int(chunk.size()), log);
    }
    InputLogDir log;
    TBelBlik meter;
};

// ---- one reading split at every one or two places -------------------------------------

struct StreamCase {
    const char* name;
    QByteArray stream;
    float value;
};

std::ostream& operator<<(std::ostream& os, const StreamCase& c)
{
    return os << c.name;
}

class SplitStreamTest : public BelBlikTest, public ::testing::WithParamInterface<StreamCase> {
protected:
    void expectOnlyLastCompletes(const QList<QByteArray>& pieces, float value, const std::string& where);
};

// Feeds the pieces to a fresh meter: only the piece holding the stream's last byte completes
// the reading (empty pieces after it do not).
void SplitStreamTest::expectOnlyLastCompletes(const QList<QByteArray>& pieces, float value,
                                              const std::string& where)
{
    TBelBlik m;
    qsizetype total = 0;
    for (const QByteArray& p : pieces)
        total += p.size();
    qsizetype end = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        end += pieces[i].size();
        // An empty piece can end at the total too, so it is excluded: for the pieces "= 54.3 y.e."
        // and "" the first returns true and the second must return false.
        const bool holdsLastByte = end == total && !pieces[i].isEmpty();
        EXPECT_EQ(feed(m, pieces[i]), holdsLastByte) << where << ", piece " << i;
    }
    EXPECT_EQ(m.FLastResult, value) << where;
}

TEST_P(SplitStreamTest, CompletesAtTheLastByteWhereverSplit)
{
    const QByteArray& s = GetParam().stream;
    const float value = GetParam().value;
    expectOnlyLastCompletes({s}, value, "whole");
    // The split points include both ends, so empty pieces are tried as well; the 11-byte latin
    // stream gives 12 two-piece and 78 three-piece splits.
    for (int i = 0; i <= s.size(); ++i)
        expectOnlyLastCompletes({s.left(i), s.mid(i)}, value, "split at " + std::to_string(i));
    for (int i = 0; i <= s.size(); ++i)
        for (int j = i; j <= s.size(); ++j)
            expectOnlyLastCompletes({s.left(i), s.mid(i, j - i), s.mid(j)}, value,
                                    "split at " + std::to_string(i) + " and " + std::to_string(j));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SplitStreamTest,
    ::testing::Values(StreamCase{"Latin", latin, 54.3f},
                      StreamCase{"Cyrillic", cyrillic, 54.3f},
                      StreamCase{"NoiseThenFrame", noisyFrame, 5.0f},
                      StreamCase{"BadFrameHoldingStx", resyncFrame, 5.0f},
                      StreamCase{"TextAfterLineNoise", QByteArray("\r\nxx= -1.25e1 y.e."), -12.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BelBlikTest, ElevenCharactersSplitAfterTheThird)
{
    // The first three bytes "= 5" hold no marker yet, so nothing completes until the rest arrives.
    EXPECT_FALSE(feed(meter, latin.left(3)));
    EXPECT_TRUE(feed(meter, latin.mid(3)));
    EXPECT_EQ(meter.FLastResult, 54.3f);
    // A completed text reading leaves no gathered text behind.
    EXPECT_TRUE(meter.FText.isEmpty());
}

// ---- text form --------------------------------------------------------------------------

struct TextCase {
    const char* name;
    QByteArray chunk;
    float value;
    bool invalidLogged;
};

std::ostream& operator<<(std::ostream& os, const TextCase& c)
{
    return os << c.name;
}

class TextReadingTest : public BelBlikTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextReadingTest, CompletesWithValue)
{
    const TextCase& c = GetParam();
    // Preset to 99 so that cases expecting 0 show the value was set by this reading and not left
    // over.
    meter.FLastResult = 99.0f;
    EXPECT_TRUE(feed(meter, c.chunk));
    EXPECT_EQ(meter.FLastResult, c.value);
    EXPECT_TRUE(meter.FText.isEmpty());
    // A text reading leaves the frame buffer empty.
    EXPECT_EQ(meter.FBufLen, 0);
    bool invalid = false;
    for (const QByteArray& e : log.entries())
        invalid = invalid || e.startsWith("Invalid number: ");
    EXPECT_EQ(invalid, c.invalidLogged);
    // A zero result is still written to the log as the last entry, whether it came from a valid or
    // an invalid number.
    if (c.value == 0.0f) {
        EXPECT_EQ(log.entries().last(), QByteArray("FLastResult = 0"));
    }
}

// The number sits between "=" and a marker with exactly one space before the marker, with extra
// spaces allowed after "="; a marker before "=" or an empty number completes with 0 without an
// invalid-number entry, while text that does not parse as a finite float, such as 1e39 beyond the
// float range, is logged as invalid and also gives 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextReadingTest,
    ::testing::Values(
        TextCase{"Plain", "= 54.3 y.e.", 54.3f, false},
        TextCase{"AroundNoise", "abc= 7 y.e.xyz", 7.0f, false},
        TextCase{"LeadingSpace", "=  54.3 y.e.", 54.3f, false},
        TextCase{"Signs", "= -2.5 y.e.", -2.5f, false},
        TextCase{"PlusSign", "= +2 y.e.", 2.0f, false},
        TextCase{"Exponent", "= 5.43E1 y.e.", 54.3f, false},
        TextCase{"NoIntegerPart", "= .5 y.e.", 0.5f, false},
        TextCase{"LatinWinsOverEarlierCyrillic", "\x20\xF3\x2E\xE5\x2E= 7 y.e.", 7.0f, false},
        TextCase{"CyrillicWhenNoLatin", "= 8\x20\xF3\x2E\xE5\x2E", 8.0f, false},
        TextCase{"MarkerBeforeNumberMarker", " y.e.= 5", 0.0f, false},
        TextCase{"EmptyNumber", "= y.e. ", 0.0f, false},
        TextCase{"Comma", "= 54,3 y.e.", 0.0f, true},
        TextCase{"Letters", "= abc y.e.", 0.0f, true},
        TextCase{"TwoSpacesBeforeMarker", "= 54.3  y.e.", 0.0f, true},
        TextCase{"TrailingGarbage", "= 54.3x y.e.", 0.0f, true},
        TextCase{"ExponentWithoutDigits", "= 5e y.e.", 0.0f, true},
        TextCase{"BeyondSingle", "= 1e39 y.e.", 0.0f, true},
        TextCase{"Infinity", "= inf y.e.", 0.0f, true},
        TextCase{"OnlySign", "= - y.e.", 0.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every reading of a chunk is taken, in the order the meter sent them: what follows a completed
// reading waits with the meter and comes first in the next call.
struct SequenceCase {
    const char* name;
    QByteArray chunk;
    std::vector<float> readings;
};

std::ostream& operator<<(std::ostream& os, const SequenceCase& c)
{
    return os << c.name;
}

class ReadingSequenceTest : public BelBlikTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ReadingSequenceTest, EachReadingInOrder)
{
    std::vector<float> got;
    // One call may complete only the first reading; the rest waits in the meter and is worked
    // through with ParsePendingInput.
    bool complete = feed(meter, GetParam().chunk);
    // The guard of 20 rounds ends the loop even if the meter keeps reporting pending input, so a
    // fault shows as a failed expectation rather than a hang.
    for (int guard = 0; guard < 20; ++guard) {
        if (complete)
            got.push_back(meter.FLastResult);
        if (!meter.HasPendingInput())
            break;
        complete = meter.ParsePendingInput(log);
    }
    EXPECT_EQ(got, GetParam().readings);
    EXPECT_FALSE(meter.HasPendingInput());
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, ReadingSequenceTest,
    ::testing::Values(
        SequenceCase{"FrameThenText", frame(54.3f) + "= 5 y.e.", {54.3f, 5.0f}},
        SequenceCase{"TextThenFrame", "= 5 y.e.\r\n" + frame(54.3f), {5.0f, 54.3f}},
        SequenceCase{"TwoTexts", "= 1 y.e.\r\n= 2\x20\xF3\x2E\xE5\x2E\r\n", {1.0f, 2.0f}},
        SequenceCase{"ThreeFrames", frame(5.0f) + frame(6.5f) + frame(7.0f), {5.0f, 6.5f, 7.0f}},
        SequenceCase{"ZeroByteBeforeText", QByteArray("\0", 1) + frame(3.0f) + "= 4 y.e.", {3.0f, 4.0f}},
        SequenceCase{"NotANumberFrameSkipped",
                     bytes({2, 0x7F, 0xC0, 0, 0, 0xC1, 3}) + frame(8.0f), {8.0f}},
        SequenceCase{"InfiniteFrameSkipped", bytes({2, 0x7F, 0x80, 0, 0, 0x01, 3}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BelBlikTest, EndOfOneReadingAndAWholeNextInOneChunk)
{
    EXPECT_FALSE(feed(meter, "= 54"));
    // The chunk completes 54.3 and its tail "= 6" stays pending.
    EXPECT_TRUE(feed(meter, ".3 y.e.= 6"));
    EXPECT_EQ(meter.FLastResult, 54.3f);
    EXPECT_TRUE(meter.HasPendingInput());
    // A chunk given while bytes still wait goes behind them.
    EXPECT_TRUE(feed(meter, " y.e."));
    EXPECT_EQ(meter.FLastResult, 6.0f);
    EXPECT_FALSE(meter.HasPendingInput());
}

TEST_F(BelBlikTest, FrameThatIsNotANumberIsLoggedAndIsNoReading)
{
    // The checksum is valid here, since 0x7F + 0xC0 = 319, 319 mod 256 = 63 and 256 - 63 = 0xC1,
    // so the frame is refused for its value alone and the whole frame is written to the log in
    // hex.
    EXPECT_FALSE(feed(meter, bytes({2, 0x7F, 0xC0, 0, 0, 0xC1, 3})));
    EXPECT_EQ(meter.FLastResult, 0.0f);
    EXPECT_EQ(log.entries().last(), QByteArray("Frame holds no number: 02 7F C0 00 00 C1 03"));
}

TEST_F(BelBlikTest, TextLimitKeepsExactlyHundredCharacters)
{
    for (int length : {99, 100, 101}) {
        TBelBlik m;
        // length - 3 characters x followed by the three characters "= 7" make exactly length
        // characters of gathered text.
        const QByteArray first = QByteArray(length - 3, 'x') + "= 7";
        EXPECT_FALSE(feed(m, first));
        EXPECT_EQ(m.FText.size(), length);
        const bool kept = length <= 100;
        EXPECT_EQ(feed(m, " y.e."), kept) << length;
        EXPECT_EQ(m.FLastResult, kept ? 7.0f : 0.0f) << length;
        // Past 100 characters the gathered text is dropped, so only the new chunk remains and no
        // reading completes.
        if (!kept) {
            EXPECT_EQ(m.FText, QByteArray(" y.e."));
        }
    }
}

TEST_F(BelBlikTest, ZeroByteEndsChunkTextButNotFrameScan)
{
    // The length 9 is passed explicitly so the chunk keeps its zero byte and the bytes after it;
    // the text stops at the zero byte.
    EXPECT_FALSE(feed(meter, QByteArray("= 5\0 junk", 9)));
    EXPECT_EQ(meter.FText, QByteArray("= 5"));
    EXPECT_TRUE(feed(meter, " y.e."));
    EXPECT_EQ(meter.FLastResult, 5.0f);

    log.clear();
    // The frame after "ab" and the zero byte is still found, although the logged buffer stops at
    // the zero byte.
    EXPECT_TRUE(feed(meter, QByteArray("ab\0", 3) + frame(-3.5f)));
    EXPECT_EQ(meter.FLastResult, -3.5f);
    EXPECT_EQ(log.entries().at(2), QByteArray("ABuf: ab"));
}

TEST_F(BelBlikTest, NoBytesLogsEmptyChunkAndKeepsState)
{
    EXPECT_FALSE(feed(meter, "= 5"));
    // Zero and negative counts are treated as no bytes: five log entries with an empty buffer, and
    // the gathered text stays as it was.
    for (int count : {0, -1, -100}) {
        log.clear();
        EXPECT_FALSE(meter.ParseInput(" y.e.", count, log)) << count;
        EXPECT_EQ(meter.FText, QByteArray("= 5"));
        EXPECT_EQ(log.entries(), (QList<QByteArray>{"", "", "ABuf: ", "k1 = 1", "k2 = 0"}));
    }
    // A null pointer with a positive count completes nothing.
    EXPECT_FALSE(meter.ParseInput(nullptr, 5, log));
}

// ---- binary form ------------------------------------------------------------------------

struct FrameCase {
    const char* name;
    QByteArray chunk;
    bool complete;
    float value;
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c)
{
    return os << c.name;
}

class FrameTest : public BelBlikTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, Result)
{
    const FrameCase& c = GetParam();
    EXPECT_EQ(feed(meter, c.chunk), c.complete);
    // A failed frame leaves the result at 0 from the fresh fixture meter.
    EXPECT_EQ(meter.FLastResult, c.complete ? c.value : 0.0f);
}

// The checksum must be nonzero: 0x40 * 3 + 0x3F = 255 with checksum 1 completes, while sums of 256
// and 512 with checksum 0 do not; with two frames in one chunk the first one is the result.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(
        FrameCase{"Example", noisyFrame, true, 5.0f},
        FrameCase{"SumTwoFiftyFiveChecksumOne", bytes({2, 0x40, 0x40, 0x40, 0x3F, 0x01, 3}), true,
                  floatOf(0x4040403F)},
        FrameCase{"SumTwoFiftySixChecksumZero", bytes({2, 0x40, 0x40, 0x40, 0x40, 0x00, 3}), false, 0},
        FrameCase{"SumFiveTwelveChecksumZero", bytes({2, 0x80, 0x80, 0x80, 0x80, 0x00, 3}), false, 0},
        FrameCase{"WrongChecksum", bytes({2, 0x40, 0xA0, 0x00, 0x00, 0x21, 3}), false, 0},
        FrameCase{"WrongEtx", bytes({2, 0x40, 0xA0, 0x00, 0x00, 0x20, 4}), false, 0},
        FrameCase{"StxInsideBadFrame", resyncFrame, true, 5.0f},
        FrameCase{"StxRightAfterStx", bytes({2, 2, 0x40, 0xA0, 0, 0, 0x20, 3}), true, 5.0f},
        FrameCase{"StxAsChecksumOfBadFrame",
                  bytes({2, 0x11, 0x11, 0x11, 0x11, 0x02, 0x40}) + bytes({0xA0, 0, 0, 0x20, 3}),
                  true, 5.0f},
        FrameCase{"TwoFramesFirstComesFirst", frame(5.0f) + frame(54.3f), true, 5.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BelBlikTest, ResynchronisationKeepsBytesFromInnerStx)
{
    EXPECT_FALSE(feed(meter, resyncFrame.left(7)));
    // The first seven bytes 02 11 02 40 A0 00 00 fail as a frame, so the bytes from the inner STX,
    // 02 40 A0 00 00, are kept to wait for the rest.
    ASSERT_EQ(meter.FBufLen, 5);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(meter.FBuf), 5), bytes({2, 0x40, 0xA0, 0, 0}));
}

TEST_F(BelBlikTest, NextChunkAfterAFrameStartsAfresh)
{
    EXPECT_TRUE(feed(meter, frame(5.0f)));
    // The completed frame's seven bytes stay in the buffer, yet they are not counted as pending
    // input.
    EXPECT_EQ(meter.FBufLen, 7);
    EXPECT_FALSE(meter.HasPendingInput());
    EXPECT_FALSE(feed(meter, frame(9.0f).left(3)));
    // The next chunk starts a new frame, so only its three bytes are held.
    EXPECT_EQ(meter.FBufLen, 3);
    EXPECT_TRUE(feed(meter, frame(9.0f).mid(3)));
    EXPECT_EQ(meter.FLastResult, 9.0f);
}

TEST_F(BelBlikTest, FrameClearsGatheredText)
{
    EXPECT_FALSE(feed(meter, "= 1"));
    EXPECT_TRUE(feed(meter, frame(2.0f)));
    // The frame dropped the gathered "= 1", so this marker finds no number to finish.
    EXPECT_FALSE(feed(meter, " y.e."));
    EXPECT_EQ(meter.FLastResult, 2.0f);
}

// ---- the input log ------------------------------------------------------------------------

TEST_F(BelBlikTest, LogOfTextReading)
{
    feed(meter, "= 54");
    feed(meter, ".3 y.e.");
    // Each call logs two empty entries, the chunk after "ABuf: ", then k1 and k2; a result line
    // follows only when a reading completes, and 54.3f appears as its exact value to 15
    // significant digits.
    EXPECT_EQ(log.entries(), (QList<QByteArray>{"", "", "ABuf: = 54", "k1 = 1", "k2 = 0",
                                                "", "", "ABuf: .3 y.e.", "k1 = 1", "k2 = 7",
                                                "FLastResult = 54.2999992370605"}));
}

TEST_F(BelBlikTest, LogOfResultFollowsTheDecimalSeparatorAndGeneralNotation)
{
    // The default locale is saved and restored, so the Russian decimal comma does not reach other
    // tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    feed(meter, "= 40.125 y.e.");
    feed(meter, "= 1e20 y.e.");
    feed(meter, "= -1.5e-10 y.e.");
    QLocale::setDefault(saved);
    QList<QByteArray> results;
    for (const QByteArray& entry : log.entries())
        if (entry.startsWith("FLastResult"))
            results << entry;
    // The result uses the locale's decimal separator, an upper-case E and 15 significant digits,
    // as with 1e20 printed as 1,00000002004088E20.
    EXPECT_EQ(results, (QList<QByteArray>{"FLastResult = 40,125", "FLastResult = 1,00000002004088E20",
                                          "FLastResult = -1,49999998533268E-10"}));
}

TEST_F(BelBlikTest, LogOfMalformedNumber)
{
    feed(meter, "= 54,3 y.e.");
    // A malformed number adds the invalid-number entry with the text it read, then a zero result
    // line.
    EXPECT_EQ(log.entries(), (QList<QByteArray>{"", "", "ABuf: = 54,3 y.e.", "k1 = 1", "k2 = 7",
                                                "Invalid number: '54,3'", "FLastResult = 0"}));
}

TEST_F(BelBlikTest, LogOfFrameHasNoResultLine)
{
    feed(meter, noisyFrame);
    // The logged buffer stops at the frame's first zero byte, and a frame reading writes no result
    // line.
    EXPECT_EQ(log.entries(),
              (QList<QByteArray>{"", "", QByteArray("ABuf: A\x02\x40\xA0"), "k1 = 0", "k2 = 0"}));
}

TEST_F(BelBlikTest, LogKeepsCyrillicBytes)
{
    feed(meter, cyrillic);
    // The bytes held in cyrillic are logged unchanged, and they give the same k2 entry as the
    // latin marker.
    EXPECT_EQ(log.entries().at(2), "ABuf: " + cyrillic);
    EXPECT_EQ(log.entries().at(4), QByteArray("k2 = 7"));
}

TEST_F(BelBlikTest, UnwritableLogPassesTheErrorOn)
{
    InputLogFile unwritable(QStringLiteral("/nonexistent-folder/for/input/log/input.log"));
    // A log file that cannot be written makes ParseInput throw rather than go on silently.
    EXPECT_ANY_THROW(meter.ParseInput(latin.constData(), int(latin.size()), unwritable));
}

} // namespace
