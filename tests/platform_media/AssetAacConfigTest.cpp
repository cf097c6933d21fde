// The MPEG-4 audio configuration: telling AAC-LC from HE-AAC, and the elementary stream descriptor.
#include "platform/media/AacConfig.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct ConfigCase {
    const char* name;
    QByteArray asc;
    FourCharCode code;
    int objectType;
    int sampleRate;
    int extensionSampleRate;
    int channels;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class AssetAacConfig : public ::testing::TestWithParam<ConfigCase> {};

} // namespace

TEST_P(AssetAacConfig, ParsesObjectTypeRatesAndCode)
{
    const ConfigCase& c = GetParam();
    const AacConfigInfo info = AacConfig::parse(c.asc);
    if (c.code == 0) {
        EXPECT_FALSE(info.valid);
        EXPECT_EQ(AacConfig::formatCode(info), 0u);
        return;
    }
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(fourCharCodeString(AacConfig::formatCode(info)), fourCharCodeString(c.code));
    EXPECT_EQ(info.objectType, c.objectType);
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.extensionSampleRate, c.extensionSampleRate);
    EXPECT_EQ(info.channelConfiguration, c.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, AssetAacConfig,
    ::testing::Values(
        // LC, 44.1 kHz, stereo.
        ConfigCase{"Lc", QByteArray::fromHex("1210"), AudioFormat::MPEG4AAC, 2, 44100, 0, 2},
        // LC mono with a backward-compatible extension that says "no SBR".
        ConfigCase{"LcWithSyncExtension", QByteArray::fromHex("120856e500"), AudioFormat::MPEG4AAC, 2, 44100, 0, 1},
        // HE-AAC, explicit hierarchical signalling: SBR at 22.05 kHz core, 44.1 kHz output, stereo.
        ConfigCase{"HeExplicit", QByteArray::fromHex("2b920800"), AudioFormat::MPEG4AAC_HE, 5, 22050, 44100, 2},
        // HE-AAC, backward-compatible signalling: LC core 22.05 kHz, then 0x2B7, SBR, present, 44.1 kHz.
        ConfigCase{"HeBackwardCompatible", QByteArray::fromHex("139056e5a0"), AudioFormat::MPEG4AAC_HE, 2, 22050, 44100, 2},
        // HE-AAC v2 (PS), explicit: object type 29.
        ConfigCase{"HeV2Explicit", QByteArray::fromHex("eb8a0800"), AudioFormat::MPEG4AAC_HE_V2, 29, 22050, 44100, 1},
        ConfigCase{"TooShort", QByteArray::fromHex("12"), 0, 0, 0, 0, 0},
        ConfigCase{"BadRateIndex", QByteArray::fromHex("1690"), 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ConfigCase>& p) { return std::string(p.param.name); });

// Configurations that describe one stream share a key, however they word it: an MPEG-4 file's encoder
// may say that there is no SBR where the configuration made from an ADTS header says nothing.
TEST(AssetAacConfigStream, ConfigurationsOfOneStreamShareAKey)
{
    const auto key = [](const char* hex) { return AacConfig::streamKey(QByteArray::fromHex(hex)).toStdString(); };
    EXPECT_EQ(key("1210"), key("121056e500")) << "an explicit word that there is no SBR";
    EXPECT_EQ(key("1188"), key("118856e500"));
    for (const char* other : {"1208", "1190", "1214", "139056e5a0", "2b920800", "1310"})
        EXPECT_NE(key("1210"), key(other)) << other;
    // What is not taken apart stands for itself.
    EXPECT_NE(key("12"), key("1210"));
    EXPECT_EQ(key("1690"), key("1690"));
}

TEST(AssetAacConfigDescriptor, BuildsAndParsesTheElementaryStreamDescriptor)
{
    const QByteArray asc = AacConfig::makeAudioSpecificConfig(2, 44100, 2);
    EXPECT_EQ(asc, QByteArray::fromHex("1210"));
    const QByteArray esds = AacConfig::makeElementaryStreamDescriptor(asc, 64000, 70000, 1536);
    EXPECT_EQ(quint8(esds.at(0)), 0x03);
    QByteArray parsed;
    quint32 avg = 0, max = 0;
    ASSERT_TRUE(AacConfig::parseElementaryStreamDescriptor(esds, &parsed, &avg, &max));
    EXPECT_EQ(parsed, asc);
    EXPECT_EQ(avg, 64000u);
    EXPECT_EQ(max, 70000u);
    EXPECT_TRUE(AacConfig::makeAudioSpecificConfig(2, 44000, 2).isEmpty());
}

TEST(AssetAacConfigDescriptor, ReadsACookieWithShortLengths)
{
    // ES descriptor tag 3, length 25; decoder configuration tag 4, length 17; decoder-specific 12 10.
    const QByteArray cookie = QByteArray::fromHex("0319" "000000" "0411" "4015" "000600" "0001f400" "0000fa00" "0502" "1210" "060102");
    QByteArray asc;
    quint32 avg = 0, max = 0;
    ASSERT_TRUE(AacConfig::parseElementaryStreamDescriptor(cookie, &asc, &avg, &max));
    EXPECT_EQ(asc, QByteArray::fromHex("1210"));
    EXPECT_EQ(max, 128000u);
    EXPECT_EQ(avg, 64000u);
    EXPECT_FALSE(AacConfig::parseElementaryStreamDescriptor(QByteArray::fromHex("0402"), &asc, &avg, &max));
    EXPECT_FALSE(AacConfig::parseElementaryStreamDescriptor(cookie.left(12), &asc, &avg, &max));
}
