// The AAC encoder over the offered settings tables, its stated delay and configuration, and refusals.
#include "audiobook/LYRAudioFormats.h"
#include "platform/media/AacEncoder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

using platform::AacEncoder;

namespace platform {
// Runs the AAC encoder over each combination of the offered tables and checks delay, configuration
// bytes, packet count and bit rate against values worked out from the settings. Further tests
// cover settings that must be refused, float input, a handler that stops the work and input after
// the end. An encoder is made by create(), fed with encode() or encodeFloat() and ended with
// flush(), and packets reach the handler during both steps. A test that counts or compares packets
// therefore has to collect from both.
void PrintTo(const AacEncoder::Settings& s, std::ostream* os)
{
    *os << (s.profile == AacEncoder::Profile::HeAac ? "HE-AAC " : "AAC-LC ") << s.bitRate << " bit/s, " << s.channels
        << " ch, " << s.sampleRate << " Hz";
}
} // namespace platform
using platform::Error;

namespace {

// Every combination the program offers, from its own encoder tables.
std::vector<AacEncoder::Settings> allTableSettings()
{
    // Each level of the loops depends on the one before: the bit rate decides the channels, and
    // both decide the sample rates. New table entries are tested without a change here.
    std::vector<AacEncoder::Settings> out;
    for (const qint64 encoder : {LYREncoderAAC, LYREncoderHEAAC}) {
        const bool aac = encoder == LYREncoderAAC;
        const auto profile = aac ? AacEncoder::Profile::AacLc : AacEncoder::Profile::HeAac;
        for (const qint64 bitRate : aac ? LYRAACDataRates() : LYRHEAACDataRates())
            for (const qint64 channels : aac ? LYRAACChannelsForDataRate(bitRate) : LYRHEAACChannelsForDataRate(bitRate))
                for (const qint64 rate : aac ? LYRAACSampleRatesForDataRateAndChannels(bitRate, channels)
                                             : LYRHEAACSampleRatesForDataRateAndChannels(bitRate, channels))
                    out.push_back({profile, int(bitRate), int(channels), int(rate)});
    }
    return out;
}

// All four fields go into the name, as in AacLc_64000_Stereo_44100, because test names must be
// unique and may hold only letters, digits and underscores.
std::string settingsName(const testing::TestParamInfo<AacEncoder::Settings>& info)
{
    const auto& s = info.param;
    return std::string(s.profile == AacEncoder::Profile::HeAac ? "HeAac" : "AacLc") + "_" + std::to_string(s.bitRate)
        + "_" + (s.channels == 1 ? "Mono" : "Stereo") + "_" + std::to_string(s.sampleRate);
}

// The position in the table is what the configuration stores: 44100 gives 4 and 22050 gives 7. An
// unlisted rate gives -1, which no 4-bit field can equal, so the comparison fails.
int frequencyIndex(int rate)
{
    const int table[] = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };
    for (int i = 0; i < 13; ++i)
        if (table[i] == rate)
            return i;
    return -1;
}

// Reads count bits from bit number from, the highest bit of the first byte being bit 0. For the
// bytes 0x12 0x10, bits 0 to 4 give 2, bits 5 to 8 give 4 across the byte border, and bits 9 to 12
// give 2. It doesn't check the length; the caller must.
quint32 bits(const QByteArray& b, int from, int count)
{
    quint32 v = 0;
    for (int i = 0; i < count; ++i) {
        const int bit = from + i;
        v = (v << 1) | ((quint8(b[bit / 8]) >> (7 - bit % 8)) & 1);
    }
    return v;
}

} // namespace

class EncoderTable : public testing::TestWithParam<AacEncoder::Settings> {};

TEST_P(EncoderTable, EncodesWithItsStatedDelayAndConfiguration)
{
    const AacEncoder::Settings s = GetParam();
    const bool he = s.profile == AacEncoder::Profile::HeAac;
    Error error;
    auto encoder = AacEncoder::create(s, &error);
    ASSERT_TRUE(encoder) << error.localizedDescription().toStdString() << " " << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(error.isNull());

    // HE-AAC runs its core at half the output rate, so 1024 core frames are 2048 frames of output.
    EXPECT_EQ(encoder->frameLength(), he ? 2048 : 1024);
    // The delay has to lie between one and three packets: 1024 to 3072 frames for AAC LC, twice
    // that for HE-AAC.
    EXPECT_GT(encoder->encoderDelay(), he ? 2048 : 1024);
    EXPECT_LT(encoder->encoderDelay(), he ? 6144 : 3072);

    // ISO/IEC 14496-3 1.6.2.1: object type, sampling frequency index, channel configuration; with SBR
    // signalled explicitly the core rate is half the output rate, given as the extension rate.
    const QByteArray asc = encoder->audioSpecificConfig();
    // Has to stop the test, since the bits read below reach into the second byte, and into the
    // third for HE-AAC.
    ASSERT_GE(asc.size(), he ? 4 : 2);
    EXPECT_EQ(bits(asc, 0, 5), he ? 5u : 2u);
    EXPECT_EQ(int(bits(asc, 5, 4)), frequencyIndex(he ? s.sampleRate / 2 : s.sampleRate));
    EXPECT_EQ(int(bits(asc, 9, 4)), s.channels);
    if (he) {
        EXPECT_EQ(int(bits(asc, 13, 4)), frequencyIndex(s.sampleRate));
        EXPECT_EQ(bits(asc, 17, 5), 2u); // the core is AAC LC
    }

    // Half a second of sound, in most cases no whole number of packets, so flush() has a partly
    // filled one to deal with.
    const qint64 frames = s.sampleRate / 2;
    const auto pcm = writertest::tone(frames, s.channels, s.sampleRate);
    qint64 packets = 0, bytes = 0;
    // Answers true to keep the encoder going. Its checks are EXPECTs because a lambda that returns
    // a value can't use ASSERT.
    auto collect = [&](const uchar*, int size) {
        ++packets;
        bytes += size;
        EXPECT_GT(size, 0);
        EXPECT_LE(size, encoder->maxPacketSize());
        return true;
    };
    ASSERT_TRUE(encoder->encode(pcm.data(), frames, collect, &error));
    ASSERT_TRUE(encoder->flush(collect, &error));
    EXPECT_EQ(encoder->framesConsumed(), frames);
    EXPECT_EQ(encoder->packetsProduced(), packets);
    // Every source frame behind the priming is covered, with less than one packet of padding.
    const qint64 needed = (frames + encoder->encoderDelay() + encoder->frameLength() - 1) / encoder->frameLength();
    EXPECT_GE(packets, needed);
    EXPECT_LE(packets, needed + 1);
    const double seconds = double(packets * encoder->frameLength()) / s.sampleRate;
    // The time is that of all packets, priming and padding included, as their bytes are counted
    // too. With 64000 bit/s anything from 44800 to 83200 passes, since so short a piece need not
    // meet the rate closely.
    EXPECT_NEAR(double(bytes) * 8 / seconds, double(s.bitRate), 0.3 * s.bitRate);
}

INSTANTIATE_TEST_SUITE_P(Offered, EncoderTable, testing::ValuesIn(allTableSettings()), settingsName);

struct Refused {
    const char* name;
    AacEncoder::Settings settings;
};

void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class EncoderRefusal : public testing::TestWithParam<Refused> {};

// The refusal must come from create(), before any sound is handed over, and carry a domain, a code
// and a reason that the caller can show.
TEST_P(EncoderRefusal, FailsWithAClearError)
{
    Error error;
    auto encoder = AacEncoder::create(GetParam().settings, &error);
    EXPECT_FALSE(encoder);
    EXPECT_EQ(error.domain(), platform::AacEncoderErrorDomain);
    EXPECT_EQ(error.code(), AacEncoder::UnsupportedSettingsError);
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The AAC encoder can't encode")))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
}

// Among the cases, 96001 is one above the highest rate in the table, and HE-AAC at 8000 Hz would
// need a core at 4000 Hz, which the table doesn't have. The last two have positive bit rates that
// must be refused, not silently replaced by others.
INSTANTIATE_TEST_SUITE_P(
    Settings, EncoderRefusal,
    testing::Values(Refused { "ThreeChannels", { AacEncoder::Profile::AacLc, 64000, 3, 44100 } },
                    Refused { "NoChannels", { AacEncoder::Profile::AacLc, 64000, 0, 44100 } },
                    Refused { "RateOutsideTheMpegTable", { AacEncoder::Profile::AacLc, 64000, 2, 7000 } },
                    Refused { "OddRate", { AacEncoder::Profile::AacLc, 64000, 2, 96001 } },
                    Refused { "ZeroRate", { AacEncoder::Profile::AacLc, 64000, 2, 0 } },
                    Refused { "ZeroBitRate", { AacEncoder::Profile::AacLc, 0, 2, 44100 } },
                    Refused { "NegativeBitRate", { AacEncoder::Profile::HeAac, -1, 2, 44100 } },
                    Refused { "HeAacAt8kHz", { AacEncoder::Profile::HeAac, 10000, 1, 8000 } },
                    Refused { "BitRateTheLibraryWouldRaise", { AacEncoder::Profile::AacLc, 1000, 2, 44100 } },
                    Refused { "BitRateTheLibraryWouldLower", { AacEncoder::Profile::HeAac, 320000, 2, 48000 } }),
    [](const testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

// Two encoders with the same settings, one for each kind of input, because an encoder carries
// state from call to call and can't be used again after flush().
TEST(Encoder, FloatInputMatchesTheSame16BitInput)
{
    const AacEncoder::Settings s { AacEncoder::Profile::AacLc, 64000, 2, 44100 };
    auto a = AacEncoder::create(s);
    auto b = AacEncoder::create(s);
    ASSERT_TRUE(a && b);
    const qint64 frames = 44100;
    auto pcm = writertest::tone(frames, 2, 44100);
    // Each sample is divided by 32767, so full scale becomes 1.0. The packets can match byte for
    // byte only if encodeFloat() gets back to the same 16-bit values.
    std::vector<float> floats(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        floats[i] = float(pcm[i]) / 32767.0f;
    QByteArray fromInt, fromFloat;
    ASSERT_TRUE(a->encode(pcm.data(), frames, [&](const uchar* d, int n) { fromInt.append(reinterpret_cast<const char*>(d), n); return true; }));
    ASSERT_TRUE(a->flush([&](const uchar* d, int n) { fromInt.append(reinterpret_cast<const char*>(d), n); return true; }));
    ASSERT_TRUE(b->encodeFloat(floats.data(), frames, [&](const uchar* d, int n) { fromFloat.append(reinterpret_cast<const char*>(d), n); return true; }));
    ASSERT_TRUE(b->flush([&](const uchar* d, int n) { fromFloat.append(reinterpret_cast<const char*>(d), n); return true; }));
    EXPECT_EQ(fromInt, fromFloat);
}

// The samples alternate between -1e9 and 4.0, both far outside -1 to 1. Converted to 16 bits
// without clipping they would overflow, which is undefined in C++. The test asks only that
// encoding succeeds and gives packets.
TEST(Encoder, FloatInputIsClipped)
{
    auto encoder = AacEncoder::create({ AacEncoder::Profile::AacLc, 64000, 1, 44100 });
    ASSERT_TRUE(encoder);
    std::vector<float> loud(44100, 4.0f);
    for (size_t i = 0; i < loud.size(); i += 2)
        loud[i] = -1e9f;
    int packets = 0;
    EXPECT_TRUE(encoder->encodeFloat(loud.data(), qint64(loud.size()), [&](const uchar*, int) { ++packets; return true; }));
    EXPECT_GT(packets, 0);
}

// The handler agrees twice and declines the third packet. One second holds about 43 packets, so
// that happens within encode().
TEST(Encoder, AHandlerThatAnswersNoStopsEncoding)
{
    auto encoder = AacEncoder::create({ AacEncoder::Profile::AacLc, 64000, 2, 44100 });
    ASSERT_TRUE(encoder);
    const auto pcm = writertest::tone(44100, 2, 44100);
    int calls = 0;
    Error error;
    EXPECT_FALSE(encoder->encode(pcm.data(), 44100, [&](const uchar*, int) { return ++calls < 3; }, &error));
    // No further packet may be offered after the refusal.
    EXPECT_EQ(calls, 3);
    // A stop by the handler returns false like a failure, but leaves the error null. That is how a
    // caller tells the two apart.
    EXPECT_TRUE(error.isNull());
}

// An encoder can be ended without having had any input, and from then on takes none: encode()
// fails with an error of its own.
TEST(Encoder, NoInputAfterTheEnd)
{
    auto encoder = AacEncoder::create({ AacEncoder::Profile::HeAac, 32000, 2, 44100 });
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(encoder->flush([](const uchar*, int) { return true; }));
    const auto pcm = writertest::tone(1024, 2, 44100);
    Error error;
    EXPECT_FALSE(encoder->encode(pcm.data(), 1024, [](const uchar*, int) { return true; }, &error));
    EXPECT_EQ(error.code(), AacEncoder::BadInputError);
    EXPECT_TRUE(encoder->flush([](const uchar*, int) { return true; })); // a second end is harmless
}
