/*
 * Checks how an elementary stream descriptor, the magic cookie of an AAC track, is turned into
 * attributes and then into passthrough parameters. One builder makes a small valid cookie whose
 * bytes the tests vary: the parser is run on it directly, then again through a fabricated asset
 * track that carries it. In both steps an empty map is the sign of refusal. The last test stands
 * apart and pins the settings of the shared duration formatter.
 */
#include "audiobook/LYRAudioFormats.h"
#include "foundation/QKTimeIntervalFormatter.h"
#include "platform/media/Asset.h"

#include <gtest/gtest.h>

namespace {

// Takes ints so that values above 127, such as 0xF4, can stand in a braced list without a
// narrowing error.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// ES_Descriptor (tag 3, length 25): ES_ID 1, flags 0; DecoderConfigDescriptor (tag 4, length 17): object
// type 0x40, stream type 0x15, buffer size 0; max bit rate 128000, average 64000; DecoderSpecificInfo
// (tag 5, length 2) with the given AudioSpecificConfig; SLConfigDescriptor (tag 6).
QByteArray cookie(int asc0, int asc1, int esTag = 3, int esLength = 25)
{
    // Tests patch this array by offset, so its order must hold: byte 5 is the decoder config tag,
    // bytes 12 to 15 the maximum bit rate (0x0001F400 = 128000), 16 to 19 the average (0x0000FA00
    // = 64000), 22 and 23 the AudioSpecificConfig.
    return bytes({esTag, esLength, 0, 1, 0, 4, 17, 0x40, 0x15, 0, 0, 0, 0, 1, 0xF4, 0, 0, 0, 0xFA, 0, 5, 2, asc0, asc1,
                  6, 1, 2});
}

} // namespace

namespace {

struct EsdsCase {
    const char* name;
    QByteArray cookie;
    bool parses;
    // Compared only when `parses` is true; refused cases leave them at 0.
    qint64 objectType, sampleRate, channels;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EsdsCase.
void PrintTo(const EsdsCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class Esds : public testing::TestWithParam<EsdsCase> {};

TEST_P(Esds, Attributes)
{
    const EsdsCase& c = GetParam();
    const QVariantMap a = LYRESDSAttributesFromMagicCookie(c.cookie);
    ASSERT_EQ(!a.isEmpty(), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(a.value(LYRESDSObjectTypeAttribute).toLongLong(), c.objectType);
    EXPECT_EQ(a.value(LYRESDSSampleFrequencyAttribute).toLongLong(), c.sampleRate);
    EXPECT_EQ(a.value(LYRESDSChannelCountAttribute).toLongLong(), c.channels);
    // The bit rates are fixed here because every case that parses takes them unchanged from
    // cookie().
    EXPECT_EQ(a.value(LYRESDSMaxBitrateAttribute).toLongLong(), 128000);
    EXPECT_EQ(a.value(LYRESDSAverageBitrateAttribute).toLongLong(), 64000);
}

// The config packs 5 bits of object type, 4 of frequency index and 4 of channel configuration:
// 0x12 0x10 is 00010 0100 0010, giving 2, 4 and 2. Case names become test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cookies, Esds,
    testing::Values(
        // 0x12 0x10: object type 2, index 4 (44100 Hz), configuration 2.
        EsdsCase{"LcStereo44100", cookie(0x12, 0x10), true, 2, 44100, 2},
        // 0x2B 0x88: object type 5, index 7 (22050 Hz), configuration 1.
        EsdsCase{"SbrMono22050", cookie(0x2B, 0x88), true, 5, 22050, 1},
        // configuration 7 stands for 8 channels.
        EsdsCase{"SevenIsEight", cookie(0x11, 0xB8), true, 2, 48000, 8},
        // Index 13 and configuration 0 are refused.
        EsdsCase{"FrequencyIndex13", cookie(0x16, 0x90), false, 0, 0, 0},
        EsdsCase{"ChannelConfiguration0", cookie(0x12, 0x00), false, 0, 0, 0},
        // Without the ES tag the first byte is taken as the start of the stream identifier.
        EsdsCase{"WithoutEsTag", cookie(0x12, 0x10).mid(2), true, 2, 44100, 2},
        EsdsCase{"EsLengthBelow20", cookie(0x12, 0x10, 3, 19), false, 0, 0, 0},
        EsdsCase{"WrongDecoderConfigTag", [] { QByteArray c = cookie(0x12, 0x10); c[5] = 9; return c; }(), false, 0, 0, 0},
        EsdsCase{"Truncated", cookie(0x12, 0x10).left(12), false, 0, 0, 0},
        EsdsCase{"Empty", QByteArray(), false, 0, 0, 0},
        EsdsCase{"FourBytes", bytes({3, 25, 0, 1}), false, 0, 0, 0}),
    [](const testing::TestParamInfo<EsdsCase>& p) { return std::string(p.param.name); });

TEST(Esds, MultiByteDescriptorLengths)
{
    // Lengths written as 0x80 0x80 0x80 0x19 read as 25.
    const QByteArray c = bytes({3, 0x80, 0x80, 0x80, 25, 0, 1, 0, 4, 0x80, 0x80, 0x80, 17, 0x40, 0x15, 0, 0, 0, 0, 1, 0xF4,
                                0, 0, 0, 0xFA, 0, 5, 0x80, 0x80, 0x80, 2, 0x12, 0x10, 6, 1, 2});
    // The sample rate lies in the innermost descriptor, so reading it needs all three long lengths
    // to be stepped over.
    const QVariantMap a = LYRESDSAttributesFromMagicCookie(c);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.value(LYRESDSSampleFrequencyAttribute).toLongLong(), 44100);
}

namespace {

// The defaults describe a track that is accepted with an AAC-LC cookie, so a refusal test needs to
// change just one argument or field.
platform::AssetTrack aacTrack(const QByteArray& esds, quint32 code = LYRFourCharCode("aac "), int channels = 2)
{
    platform::AssetTrack t;
    t.mediaType = platform::MediaType::Audio;
    t.isAudible = true;
    t.formatCode = code;
    t.formatDescriptionCount = 1;
    t.channels = channels;
    t.elementaryStreamDescriptor = esds;
    return t;
}

} // namespace

TEST(PassthroughParameters, OfAnAacLcTrack)
{
    const QVariantMap p = LYRAACPassthroughParametersOfTrack(aacTrack(cookie(0x12, 0x10)));
    EXPECT_EQ(p.value(QStringLiteral("dataRate")).toLongLong(), 64000);
    EXPECT_EQ(p.value(QStringLiteral("maxDataRate")).toLongLong(), 128000);
    EXPECT_EQ(p.value(QStringLiteral("sampleRate")).toLongLong(), 44100);
    EXPECT_EQ(p.value(QStringLiteral("channels")).toLongLong(), 2);
}

TEST(PassthroughParameters, AverageZeroFallsBackToMaximum)
{
    QByteArray c = cookie(0x12, 0x10);
    // Bytes 12 to 15 stay as they were, so the maximum of 128000 is what remains to fall back on.
    c[16] = c[17] = c[18] = c[19] = 0; // average bit rate 0
    EXPECT_EQ(LYRAACPassthroughParametersOfTrack(aacTrack(c)).value(QStringLiteral("dataRate")).toLongLong(), 128000);
}

TEST(PassthroughParameters, RefusedTracks)
{
    // This cookie parses in the suite above, so the refusal does not come from an unreadable
    // descriptor.
    EXPECT_TRUE(LYRAACPassthroughParametersOfTrack(aacTrack(cookie(0x2B, 0x88))).isEmpty()) << "SBR object type";
    EXPECT_TRUE(LYRAACPassthroughParametersOfTrack(aacTrack(cookie(0x12, 0x10), LYRFourCharCode("aach"))).isEmpty());
    EXPECT_TRUE(LYRAACPassthroughParametersOfTrack(aacTrack(cookie(0x12, 0x10), LYRFourCharCode("aac "), 3)).isEmpty());
    EXPECT_TRUE(LYRAACPassthroughParametersOfTrack(aacTrack(QByteArray())).isEmpty());
    platform::AssetTrack two = aacTrack(cookie(0x12, 0x10));
    two.formatDescriptionCount = 2;
    EXPECT_TRUE(LYRAACPassthroughParametersOfTrack(two).isEmpty());
}

TEST(SharedDurationFormatter, OneInstanceGivingHoursMinutesSeconds)
{
    QKTimeIntervalFormatter* f = LYRSharedDurationFormatter();
    ASSERT_NE(f, nullptr);
    // The same pointer must come back on a second call.
    EXPECT_EQ(f, LYRSharedDurationFormatter());
    EXPECT_EQ(f->minimumComponent(), 0);
    EXPECT_EQ(f->maximumComponent(), 2);
    EXPECT_EQ(f->minimumTimeInterval(), 0.0);
    EXPECT_EQ(f->maximumTimeInterval(), 4294967295.0);
    // 3723 = 1 * 3600 + 2 * 60 + 3; minutes and seconds are padded to two digits, hours are not.
    EXPECT_EQ(f->stringForObjectValue(3723.0), QStringLiteral("1:02:03"));
}
