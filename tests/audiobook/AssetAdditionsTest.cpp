/*
 * Checks the free functions that describe an asset: its codec, format, length, title, pictures and
 * track associations, and whether its AAC can be passed through unencoded. The tests open small
 * generated files, or take a composition, and compare the answers with what the fixture was made
 * from. Titles get the most cases, since they may come from metadata, from an ID3v1 tag at the end
 * of the file or from the file name, and a title once found is cached by path. Tests that write
 * tags therefore use file names of their own.
 */
#include "AssetFixtures.h"
#include "audiobook/LYRAVAssetAdditions.h"
#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRAudioFormats.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace LYRAVAssetAdditions;

namespace {

// A failure is recorded here with its error text, but the test goes on with a null pointer, so
// callers that need several answers assert the result before dereferencing it.
std::shared_ptr<LYRAsset> open(const QString& path)
{
    platform::Error error;
    std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(path, {}, &error);
    EXPECT_TRUE(asset) << error.description().toStdString();
    return asset;
}

} // namespace

TEST(AssetAdditions, AacLcFileCanBePassedThrough)
{
    const auto asset = open(AssetFixtures::aacLC());
    ASSERT_TRUE(asset);
    EXPECT_TRUE(canPassthroughAAC(*asset));
    // The code for AAC is padded with a space to four characters.
    EXPECT_EQ(audioCodec(*asset), LYRFourCharCode("aac "));
    EXPECT_EQ(audioCodecDescription(*asset), QStringLiteral("AAC-LC"));
    EXPECT_TRUE(audioFormatDescription(*asset).endsWith(QStringLiteral("Stereo, 44.1 kHz")))
        << audioFormatDescription(*asset).toStdString();
    EXPECT_EQ(lengthDescription(*asset), QStringLiteral("00:00:03"));
    // 3 seconds at 44100 Hz, within one AAC frame.
    EXPECT_NEAR(double(approximateNumberOfAudioSamples(*asset)), 3.0 * 44100, 1024.0);
    // Only the encoded samples count, so the sum stays below the file size, which includes the
    // container. At 64 kbit/s, 3 seconds are nominally 24000 bytes, which makes 3000 a loose
    // floor.
    const quint64 bytes = totalSampleDataLength(*asset);
    EXPECT_GT(bytes, 3000u);
    EXPECT_LT(bytes, QFileInfo(AssetFixtures::aacLC()).size());
    const QVariantMap p = LYRAACPassthroughParametersOfTrack(asset->audibleTracks().first());
    EXPECT_EQ(p.value(QStringLiteral("sampleRate")).toLongLong(), 44100);
    EXPECT_EQ(p.value(QStringLiteral("channels")).toLongLong(), 2);
}

TEST(AssetAdditions, AssetsThatCannotBePassedThrough)
{
    // The first two are AAC like the file that passes, but differ in having two audio tracks or
    // three channels. The WAV and the MP3 are not AAC at all.
    for (const QString& path : {AssetFixtures::twoAudioTracks(), AssetFixtures::aacThreeChannels(), AssetFixtures::wav(),
                                AssetFixtures::mp3()}) {
        const auto asset = open(path);
        ASSERT_TRUE(asset);
        EXPECT_FALSE(canPassthroughAAC(*asset)) << path.toStdString();
    }
}

TEST(AssetAdditions, CodecNamesOfOtherFormats)
{
    EXPECT_EQ(audioCodecDescription(*open(AssetFixtures::wav())), QStringLiteral("Linear PCM"));
    EXPECT_EQ(audioCodecDescription(*open(AssetFixtures::mp3())), QStringLiteral("MPEG Layer 3"));
    // A code without a known name gives the same text as an asset without audio, not an empty
    // string.
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("zzzz")), QStringLiteral("Not available"));
}

TEST(AssetAdditions, AnAssetWithoutAudibleTracks)
{
    // A new composition has no tracks. Numbers come back as 0 and descriptions as a text fit to
    // show, so callers need not check for tracks first.
    const auto composition = std::make_shared<LYRComposition>();
    EXPECT_EQ(approximateNumberOfAudioSamples(*composition), 0u);
    EXPECT_EQ(audioCodec(*composition), 0u);
    EXPECT_EQ(audioCodecDescription(*composition), QStringLiteral("Not available"));
    EXPECT_EQ(audioFormatDescription(*composition), QStringLiteral("Not available"));
    EXPECT_FALSE(canPassthroughAAC(*composition));
    EXPECT_EQ(totalSampleDataLength(*composition), 0u);
}

TEST(AssetAdditions, MovieHasPicturesAndAudio)
{
    const auto asset = open(AssetFixtures::movie());
    ASSERT_TRUE(asset);
    // Value 1 over timescale 1 is one second, the middle of the two-second movie. The size
    // expected is that of the generated picture track.
    const QImage image = imageAtTime(*asset, platform::MediaTime(1, 1));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 48));
    EXPECT_TRUE(canPassthroughAAC(*asset)) << "one audio track besides the picture track";
    // The audio composition of the movie has no picture left.
    const auto audio = LYRAudioComposition::compositionWithAsset(asset.get());
    ASSERT_TRUE(audio);
    EXPECT_TRUE(imageAtTime(*audio, platform::MediaTime(1, 1)).isNull());
    EXPECT_EQ(audio->tracks().size(), 1);
}

TEST(AssetAdditions, TitleFromTheItemList)
{
    const auto asset = open(AssetFixtures::titled());
    ASSERT_TRUE(asset);
    // The file is called titled.m4a, so a fallback to the file name would give a different answer
    // and fail here.
    EXPECT_EQ(name(*asset), QStringLiteral("The Tale"));
}

TEST(AssetAdditions, TitleFromAnId3v1TagIsCached)
{
    const QString path = AssetFixtures::wavWithId3v1(QStringLiteral("tagged.wav"), "Tagged Title");
    const auto asset = open(path);
    ASSERT_TRUE(asset);
    // Nothing is cached for a path until name() has been asked; opening the asset alone does not
    // fill the cache.
    EXPECT_TRUE(nameForAssetAtPath(path).isNull());
    EXPECT_EQ(name(*asset), QStringLiteral("Tagged Title"));
    EXPECT_EQ(nameForAssetAtPath(path), QStringLiteral("Tagged Title"));
    // A second query answers from the cache without reading the file again.
    QFile::remove(path);
    EXPECT_EQ(name(*asset), QStringLiteral("Tagged Title"));
}

TEST(AssetAdditions, TitleFallsBackToTheFileName)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("Chapter 01.wav"));
    AudioFixtures::copyFile(AssetFixtures::wav(), path);
    // The plain WAV carries no title, so the name is taken from the path with the suffix dropped.
    EXPECT_EQ(name(*open(path)), QStringLiteral("Chapter 01"));
}

// The title an ID3v1 tag gives a WAV or an MP3 (whose demuxer reads the tag too): its field padded
// with spaces or zero bytes, as taggers write it; a field of only padding is no title, and the file's
// name stands in.
namespace {

struct Id3TitleCase {
    const char* name;
    bool mp3;
    QByteArray field;
    // Fills the rest of the 30-byte title field after the given bytes.
    char padding;
    const char* title; // none: the file's name
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then print the case name instead of raw bytes.
void PrintTo(const Id3TitleCase& c, std::ostream* os) { *os << c.name; }

class Id3v1Title : public ::testing::TestWithParam<Id3TitleCase> {};

} // namespace

TEST_P(Id3v1Title, IsTheFieldWithoutItsPadding)
{
    const Id3TitleCase& c = GetParam();
    // The case name is part of the file name, so no case can be answered by a title cached for
    // another.
    const QString fileName = QStringLiteral("Water Drop %1.%2").arg(QString::fromLatin1(c.name), c.mp3 ? QStringLiteral("mp3") : QStringLiteral("wav"));
    const QString path = AssetFixtures::withId3v1(fileName, c.mp3 ? AssetFixtures::mp3() : AssetFixtures::wav(), c.field, c.padding);
    const auto asset = open(path);
    ASSERT_TRUE(asset);
    // Without a title the case AllSpaces expects "Water Drop AllSpaces", the file name less its
    // suffix.
    const QString expected = c.title ? QString::fromLatin1(c.title) : QFileInfo(path).completeBaseName();
    EXPECT_EQ(name(*asset), expected) << "\"" << name(*asset).toStdString() << "\"";
}

// Only trailing padding is cut. "  Old  Town" is 11 characters followed by 19 spaces, and keeps
// its two leading and two inner spaces. SpacesThenZeros has 5 spaces and then 25 zero bytes, so
// both kinds of padding must be stripped before the field counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Fields, Id3v1Title,
    ::testing::Values(Id3TitleCase{"ZeroPadded", false, "Town", '\0', "Town"},
                      Id3TitleCase{"SpacePadded", false, "Town", ' ', "Town"},
                      Id3TitleCase{"SpacePaddedMp3", true, "Town", ' ', "Town"},
                      Id3TitleCase{"InnerSpacesKept", false, "  Old  Town", ' ', "  Old  Town"},
                      Id3TitleCase{"AllSpaces", false, "", ' ', nullptr},
                      Id3TitleCase{"AllSpacesMp3", true, "", ' ', nullptr},
                      Id3TitleCase{"SpacesThenZeros", false, "     ", '\0', nullptr},
                      Id3TitleCase{"AllZeros", false, "", '\0', nullptr}),
    [](const ::testing::TestParamInfo<Id3TitleCase>& p) { return std::string(p.param.name); });

TEST(AssetAdditions, PreferredTitleByKeySpace)
{
    namespace KS = platform::MetadataKeySpace;
    // The items differ only in key space and value, so the key space alone can decide which one
    // wins.
    const auto item = [](const QString& space, const QVariant& value) {
        return platform::MetadataItem{space, QStringLiteral("title"), platform::MetadataCommonKey::Title, value,
                                      QStringLiteral("text")};
    };
    // The iTunes title wins although it stands second: the choice goes by key space, not by place
    // in the list.
    EXPECT_EQ(preferredTitle({item(KS::ID3, QStringLiteral("id3")), item(KS::iTunes, QStringLiteral("itunes"))}),
              QStringLiteral("itunes"));
    EXPECT_EQ(preferredTitle({item(KS::QuickTimeUserData, QStringLiteral("udta")), item(KS::ID3, QStringLiteral("id3"))}),
              QStringLiteral("udta"));
    EXPECT_EQ(preferredTitle({item(KS::VorbisComment, QStringLiteral("vorbis"))}), QStringLiteral("vorbis"));
    // With no items there is no title at all, which a caller can tell from an empty one.
    EXPECT_FALSE(preferredTitle({}).has_value());
}

TEST(AssetAdditions, TrackAssociationsOfAFileWithoutThem)
{
    EXPECT_TRUE(availableTrackAssociationTypes(*open(AssetFixtures::aacLC())).isEmpty());
}

TEST(AssetAdditions, TracksYieldSamples)
{
    const auto asset = open(AssetFixtures::aacLC());
    ASSERT_TRUE(asset);
    EXPECT_TRUE(LYRTrackHasSamples(*asset, asset->audibleTracks().first()));
    // An empty composition track has none.
    platform::AssetTrack none = asset->audibleTracks().first();
    // Everything but the ID is copied from a real track, so the answer has to come from looking up
    // the ID, and the file has no track 99.
    none.trackID = 99;
    EXPECT_FALSE(LYRTrackHasSamples(*asset, none));
}

TEST(AssetAdditions, ChapterTrackAssociations)
{
    const auto asset = open(AssetFixtures::chaptered());
    ASSERT_TRUE(asset);
    EXPECT_EQ(availableTrackAssociationTypes(*asset), QStringList{QStringLiteral("chap")});
    // A composition keeps the association between the tracks it took over, and loses it with the text track.
    const auto composition = LYRComposition::compositionWithAsset(asset.get());
    ASSERT_TRUE(composition);
    EXPECT_EQ(availableTrackAssociationTypes(*composition), QStringList{QStringLiteral("chap")});
    // This changes the composition in place. With the text track gone, the AAC track is alone and
    // can still be passed through.
    composition->removeNonAudioTracks();
    EXPECT_TRUE(availableTrackAssociationTypes(*composition).isEmpty());
    EXPECT_EQ(composition->tracks().size(), 1);
    EXPECT_TRUE(canPassthroughAAC(*composition));
}
