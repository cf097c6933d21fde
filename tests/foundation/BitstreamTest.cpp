/*
 * Checks a bit reader that walks a byte buffer from the most significant bit, through single bits,
 * groups of bits, big-endian words and Exp-Golomb codes. All of these share one location, counted
 * in bits, so the tests mix reads, skips and jumps and then look at where the reader stands. Much
 * of the code pins down the edges: no data, a length beyond the buffer, locations outside it and
 * codes cut off by the end, all of which have to answer 0 without failing.
 */
#include "foundation/QKBitstream.h"

#include <gtest/gtest.h>

namespace {

// Takes int values because braces would reject 0xA5 as a narrowing conversion where char is
// signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values)
        data.append(char(v));
    return data;
}

} // namespace

TEST(Bitstream, ReadsBitsMostSignificantFirstThenZeroAtTheEnd)
{
    QKBitstream reader(bytes({0xA5, 0x0F}));
    const int expected[] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    for (int bit : expected)
        EXPECT_EQ(reader.readBit(), bit);
    EXPECT_EQ(reader.location(), 16);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.location(), 16);
}

TEST(Bitstream, ReadBitsStopsAtTheLength)
{
    QKBitstream reader(bytes({0xA5, 0x0F}));
    EXPECT_EQ(reader.readBits(12), 0xA50u);
    // Only 4 of the 12 bits are left. They come back right-aligned as 0xF and are not padded to
    // 0xF00.
    EXPECT_EQ(reader.readBits(12), 0xFu);
    EXPECT_EQ(reader.readBits(12), 0u);
    EXPECT_EQ(reader.readBits(0), 0u);
    EXPECT_EQ(reader.readBits(-3), 0u);
}

TEST(Bitstream, ReadBitsKeepsTheLastSixtyFourOfMore)
{
    QKBitstream reader(bytes({0xFF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(reader.readBits(72), 0x0123456789ABCDEFull);
    EXPECT_EQ(reader.location(), 72);
}

TEST(Bitstream, WithoutDataEverythingAnswersTheFailureValue)
{
    QKBitstream reader;
    EXPECT_EQ(reader.location(), -1);
    EXPECT_EQ(reader.length(), -1);
    EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.readBits(8), 0u);
    EXPECT_EQ(reader.readExpGolomb(), 0u);
    reader.setLocation(5);
    // Without data the setters and skips have no effect, so the location still reads -1
    // afterwards.
    reader.setLength(5);
    reader.skipBits(3);
    EXPECT_EQ(reader.location(), -1);

    reader.setData(bytes({0x80}));
    EXPECT_EQ(reader.location(), 0);
    EXPECT_EQ(reader.length(), 8);
    EXPECT_EQ(reader.readBit(), 1);
    reader.setData(std::nullopt);
    EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.location(), -1);
}

TEST(Bitstream, NeverReadsOutsideTheBuffer)
{
    QKBitstream reader(bytes({0xFF}));
    reader.setLength(1000); // longer than the buffer
    EXPECT_EQ(reader.readBits(8), 0xFFu);
    EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.location(), 8);
    reader.setLocation(-5);
    EXPECT_EQ(reader.readBit(), 0);
    reader.setLocation(1 << 30);
    EXPECT_EQ(reader.readBit(), 0);
    EXPECT_EQ(reader.readBytes(4), 0);
    reader.setLocation(0);
    reader.skipBytes(std::numeric_limits<qint64>::max());
    // The skip stops at the last bit of the set length, 1000 - 1, so the huge byte count must not
    // overflow when turned into bits.
    EXPECT_EQ(reader.location(), 999);
    EXPECT_EQ(reader.readBit(), 0);
}

TEST(Bitstream, SkipPastTheEndLandsOnTheLastBit)
{
    QKBitstream reader(bytes({0x01}));
    reader.skipBits(100);
    // Skipping stops on the last bit, which can still be read, whereas reading to the end leaves
    // the location after it, at 8.
    EXPECT_EQ(reader.location(), 7);
    EXPECT_EQ(reader.readBit(), 1);
    EXPECT_EQ(reader.readBit(), 0);
}

TEST(Bitstream, SkipsBitsBytesAndCodes)
{
    QKBitstream reader(bytes({0x12, 0x34, 0x56, 0x78}));
    reader.skipBit();
    EXPECT_EQ(reader.location(), 1);
    reader.skipByte();
    EXPECT_EQ(reader.location(), 9);
    reader.setLocation(0);
    reader.skipBytes(2);
    EXPECT_EQ(reader.readByte(), 0x56);
}

TEST(Bitstream, ReadsBigEndianSignedWords)
{
    QKBitstream reader(bytes({0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(reader.readBytes(4), -2);
    EXPECT_EQ(reader.readBytes(4), 256);
    QKBitstream longer(bytes({0xAA, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(longer.readBytes(9), 0x12345678); // the first byte is skipped
    // Unlike readBits, the word keeps its full width: 00 01 becomes 00 01 00 00.
    QKBitstream partial(bytes({0x00, 0x01}));
    EXPECT_EQ(partial.readBytes(4), 0x10000); // missing bytes read as 0
}

struct GolombCase {
    const char* bits;
    std::vector<quint64> unsignedValues;
    // Needs as many values as the unsigned list, since the end position after reading these is
    // compared with that after skipping the others.
    std::vector<qint64> signedValues;
};

void PrintTo(const GolombCase& c, std::ostream* os) { *os << c.bits; }

class BitstreamGolomb : public ::testing::TestWithParam<GolombCase> {
protected:
    static QByteArray pack(const char* bits)
    {
        QByteArray data;
        int n = 0;
        quint8 byte = 0;
        for (const char* p = bits; *p; ++p) {
            byte = quint8(byte << 1 | (*p == '1'));
            if (++n % 8 == 0) {
                data.append(char(byte));
                byte = 0;
            }
        }
        // Left-aligns the last partial byte: "00101" becomes 00101000.
        if (n % 8)
            data.append(char(byte << (8 - n % 8)));
        return data;
    }
};

TEST_P(BitstreamGolomb, ReadsUnsignedSignedAndSkips)
{
    const GolombCase& c = GetParam();
    QKBitstream reader(pack(c.bits));
    for (quint64 v : c.unsignedValues)
        EXPECT_EQ(reader.readExpGolomb(), v);
    reader.setLocation(0);
    for (qint64 v : c.signedValues)
        EXPECT_EQ(reader.readSignedExpGolomb(), v);
    const qint64 end = reader.location();
    reader.setLocation(0);
    for (size_t i = 0; i < c.unsignedValues.size(); ++i)
        reader.skipExpGolomb();
    EXPECT_EQ(reader.location(), end);
}

// In "00101" two zeros announce two bits after the 1: 101 is 5, less 1 gives 4. Signed, odd
// numbers turn positive and even ones negative, so 7 gives 4 and 4 gives -2.
INSTANTIATE_TEST_SUITE_P(Codes, BitstreamGolomb,
                         ::testing::Values(GolombCase{"1010011001001", {0, 1, 2, 3}, {0, 1, -1, 2}},
                                           GolombCase{"00101", {4}, {-2}},
                                           GolombCase{"0001000", {7}, {4}},
                                           GolombCase{"0001111", {14}, {-7}}));

// Sixteen zeros hold no 1 to end the prefix, so reading and skipping both stop at the end.
TEST(Bitstream, ACodeCutOffByTheEndReadsZero)
{
    QKBitstream reader(QByteArray(2, '\0'));
    EXPECT_EQ(reader.readExpGolomb(), 0u);
    EXPECT_EQ(reader.location(), 16);
    reader.setLocation(0);
    reader.skipExpGolomb();
    EXPECT_EQ(reader.location(), 16);
}
