// Chapter-title text samples, byte for byte, and the time-range functions that go with them.
#include "audiobook/QKTextSamples.h"

#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

struct SampleCase {
    const char* name;
    QString text;
    QByteArray expected; // hex
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// the struct's raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class TextSampleBytes : public ::testing::TestWithParam<SampleCase> {};

// The box that closes each sample after its text: a size of 12 that counts itself, the type encd
// and four more bytes. With the two length bytes in front of the text it makes the 14 bytes added
// in the size checks below.
const QByteArray kEncd = QByteArrayLiteral("0000000c656e636400000100");

} // namespace

TEST_P(TextSampleBytes, EncodeExactlyAndDecodeBack)
{
    const SampleCase& c = GetParam();
    QByteArray block;
    ASSERT_EQ(QKCreateTextSampleBlockBuffer(c.text, &block), QKTextSampleNoErr);
    EXPECT_EQ(block.toHex(), c.expected);
    EXPECT_EQ(QKStringFromTextSampleBlockBuffer(block), c.text);
    // Qt compares a null string equal to an empty one, so the line above can't tell them apart.
    // For the empty title this check proves that decoding succeeded.
    EXPECT_FALSE(QKStringFromTextSampleBlockBuffer(block).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, TextSampleBytes,
    ::testing::Values(SampleCase{"empty", QStringLiteral(""), "0000" + kEncd},
                      SampleCase{"abc", QStringLiteral("abc"), "0003616263" + kEncd},
                      // U+00DC and U+65E5 take two and three bytes; the length counts bytes.
                      SampleCase{"nonAscii", QString::fromUtf8("\xC3\x9C 日"), "0006c39c20e697a5" + kEncd},
                      // A character beyond the basic plane is four bytes.
                      SampleCase{"emoji", QString::fromUtf8("\xF0\x9F\x93\x96"), "0004f09f9396" + kEncd}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(TextSamples, LengthLimitsAndNull)
{
    // Filled beforehand to show that a refused text leaves the caller's buffer as it was. The
    // length field has 16 bits, so 65536 bytes are one too many.
    QByteArray block("untouched");
    EXPECT_EQ(QKCreateTextSampleBlockBuffer(QString(65536, QLatin1Char('x')), &block), QKTextSampleInvalidText);
    EXPECT_EQ(block, "untouched");
    // 21845 three-byte characters are 65535 bytes.
    ASSERT_EQ(QKCreateTextSampleBlockBuffer(QString(21845, QChar(0x65E5)), &block), QKTextSampleNoErr);
    EXPECT_EQ(block.size(), 65535 + 14);
    EXPECT_EQ(block.left(2).toHex(), "ffff");
    // A null string is refused, while an empty one is encoded as a sample of length zero.
    EXPECT_EQ(QKCreateTextSampleBlockBuffer(QString(), &block), QKTextSampleInvalidText);
    // A lone surrogate has no UTF-8 form: it becomes "?".
    ASSERT_EQ(QKCreateTextSampleBlockBuffer(QString(QChar(0xD800)) + QLatin1Char('a'), &block), QKTextSampleNoErr);
    EXPECT_EQ(block.left(4).toHex(), "00023f61");
}

TEST(TextSamples, DecodingReadsOnlyWhatTheLengthSays)
{
    // The literals are split because a, b and c are hex digits and would be read as part of the
    // escape before them. The length claims five bytes where three follow, so the result is null
    // rather than a shortened text.
    EXPECT_TRUE(QKStringFromTextSampleBytes("\x00\x05" "abc", 5).isNull());
    EXPECT_EQ(QKStringFromTextSampleBytes("\x00\x03" "abc", 5), QStringLiteral("abc"));
    EXPECT_EQ(QKStringFromTextSampleBytes("\x00\x02" "abXYZ", 7), QStringLiteral("ab"));
    // The size is passed because the bytes are zeros, which would end a C string. A zero length
    // with no box after it decodes to null, unlike the empty sample above that carries one.
    EXPECT_TRUE(QKStringFromTextSampleBlockBuffer(QByteArray("\x00\x00", 2)).isNull());
    // C3 opens a two-byte sequence that 28 can't continue; invalid UTF-8 gives null, not
    // replacement characters.
    EXPECT_TRUE(QKStringFromTextSampleBytes("\x00\x02\xC3\x28", 4).isNull());
    // Byte-order marks: UTF-8 dropped, UTF-16 decoded.
    EXPECT_EQ(QKStringFromTextSampleBytes("\x00\x05\xEF\xBB\xBF" "ab", 7), QStringLiteral("ab"));
    // The length counts the mark too: two bytes for it and two for each letter make 6.
    EXPECT_EQ(QKStringFromTextSampleBytes("\x00\x06\xFE\xFF\x00h\x00i", 8), QStringLiteral("hi"));
    EXPECT_EQ(QKStringFromTextSampleBytes("\x00\x06\xFF\xFEh\x00i\x00", 8), QStringLiteral("hi"));
}

TEST(TextSamples, SampleBufferHoldsOneTimedSample)
{
    // The fields are duration, presentation time and decode time, the last left invalid.
    const LYRSampleTimingInfo timing{MediaTime(441, 44100), MediaTime(0, 44100), MediaTime::invalid()};
    QKSampleBuffer buffer;
    ASSERT_EQ(QKCreateTextSampleBuffer(QStringLiteral("Kapitel"), timing, &buffer), QKTextSampleNoErr);
    EXPECT_EQ(buffer.numSamples, 1);
    EXPECT_EQ(buffer.sampleSizes, QList<quint64>{quint64(7 + 14)});
    ASSERT_EQ(buffer.sampleTimings.size(), 1);
    EXPECT_EQ(buffer.sampleTimings.first().duration, MediaTime(441, 44100));
    EXPECT_EQ(QKStringFromTextSampleBuffer(buffer), QStringLiteral("Kapitel"));
    EXPECT_EQ(QKStringFromTextSampleBufferAtIndex(buffer, 0), QStringLiteral("Kapitel"));
    // The buffer holds one sample, so index 1 is past the end and gives null.
    EXPECT_TRUE(QKStringFromTextSampleBufferAtIndex(buffer, 1).isNull());
    EXPECT_EQ(QKCreateTextSampleBuffer(QString(), timing, &buffer), QKTextSampleInvalidText);
}

TEST(TimeRanges, ConvertScaleRoundsTheQuickTimeWay)
{
    // Start and duration are converted separately: 1001 * 600 / 44100 is 13.6 and 44099 * 600 /
    // 44100 is 599.99, so rounding to the nearest would give 14 and 600.
    const MediaTimeRange r = QKTimeRangeConvertScale(MediaTimeRange(MediaTime(1001, 44100), MediaTime(44099, 44100)), 600);
    EXPECT_EQ(r.start.value, 13);    // toward zero into a coarser scale
    EXPECT_EQ(r.duration.value, 599);
    EXPECT_EQ(r.start.timescale, 600);
}

TEST(TimeRanges, PiecesOutsideAfterThenBefore)
{
    const MediaTimeRange second(MediaTime(0, 600), MediaTime(6000, 600));
    // Covering seconds 2 to 4 of 0 to 10 leaves 4 to 10, then 0 to 2.
    const QList<MediaTimeRange> pieces = QKTimeRangePiecesOutside(MediaTimeRange(MediaTime(2, 1), MediaTime(2, 1)), second);
    // The piece after the covered stretch comes first, so callers can't take the list to be in
    // time order.
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces.at(0), MediaTimeRange(MediaTime(2400, 600), MediaTime(3600, 600)));
    EXPECT_EQ(pieces.at(1), MediaTimeRange(MediaTime(0, 600), MediaTime(1200, 600)));
    // The covering range was given in whole seconds; the pieces keep the timescale of the range
    // they are cut from.
    EXPECT_EQ(pieces.at(0).start.timescale, 600);
    // Covering the start leaves only the part after; covering everything leaves nothing; no overlap at
    // all leaves the whole range.
    EXPECT_EQ(QKTimeRangePiecesOutside(MediaTimeRange(MediaTime(0, 1), MediaTime(3, 1)), second).size(), 1);
    // The cover may reach past the end of the range, here to 20 seconds against 10, without
    // leaving a piece of negative length.
    EXPECT_TRUE(QKTimeRangePiecesOutside(MediaTimeRange(MediaTime(0, 1), MediaTime(20, 1)), second).isEmpty());
    const QList<MediaTimeRange> apart = QKTimeRangePiecesOutside(MediaTimeRange(MediaTime(20, 1), MediaTime(1, 1)), second);
    ASSERT_EQ(apart.size(), 1);
    EXPECT_EQ(apart.first(), second);
}
