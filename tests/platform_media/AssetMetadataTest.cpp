// Common metadata and chapter markers of the tag formats of every container.
#include "platform/media/Asset.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;
using namespace AssetFormatTable;

namespace {

// `keySpace` is where the title must be found. When `chapters` is false the markers are left
// unchecked; the test does not demand that there be none.
struct TagCase {
    const char* name;
    const char* fileName;
    QStringList arguments;
    QString keySpace;
    bool chapters; // the container keeps chapter markers
};

// Has to sit beside TagCase in the unnamed namespace for GoogleTest to find it.
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class AssetMetadata : public ::testing::TestWithParam<TagCase> {};

// Each call writes the same text again, so cases can run alone or in any order. The title holds a
// non-ASCII letter on purpose, to exercise the character encoding of every tag format.
QString chapterFile()
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("tags.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(";FFMETADATA1\ntitle=Träume\nartist=Die Autorin\nalbum=Reihe\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1250\ntitle=Anfang\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1250\nEND=2000\ntitle=Ende\n");
    return path;
}

} // namespace

// Puts one set of tags through each container and expects the same common keys back, each labelled
// with the container's native key space.
TEST_P(AssetMetadata, ReadsTitleArtistAlbumInTheirKeySpace)
{
    const TagCase& c = GetParam();
    const QString path = AudioFixtures::fixturePath(QString::fromLatin1(c.fileName));
    QString log;
    // The case's arguments must follow both -i inputs, since ffmpeg applies options to the next
    // file named, here the output.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=2", "-i"}) << chapterFile()
                                             << args({"-map", "0:a", "-map_metadata", "1", "-map_chapters", "1"}) << c.arguments
                                             << path, &log)) << log.toStdString();
    Error error;
    const std::shared_ptr<Asset> asset = Asset::open(path, &error);
    ASSERT_TRUE(asset) << error.localizedFailureReason().toStdString();
    const QList<MetadataItem> titles = asset->metadataWithCommonKey(MetadataCommonKey::Title);
    ASSERT_FALSE(titles.isEmpty());
    // Decoded as UTF-8 because a Latin-1 reading would turn the "ä" into two characters.
    EXPECT_EQ(titles.first().value.toString(), QString::fromUtf8("Träume"));
    EXPECT_EQ(titles.first().keySpace, c.keySpace);
    // Filtering by the right key space must keep exactly one title, and filtering by a foreign one
    // must leave nothing, which shows that the filter is really applied.
    EXPECT_EQ(asset->metadataWithCommonKey(MetadataCommonKey::Title, c.keySpace).size(), 1);
    EXPECT_TRUE(asset->metadataWithCommonKey(MetadataCommonKey::Title, MetadataKeySpace::APE).isEmpty());
    // A missing tag makes value(0) return a default item, so the line fails without ending the
    // program.
    EXPECT_EQ(asset->metadataWithCommonKey(MetadataCommonKey::Artist).value(0).value.toString(), QStringLiteral("Die Autorin"));
    EXPECT_EQ(asset->metadataWithCommonKey(MetadataCommonKey::AlbumName).value(0).value.toString(), QStringLiteral("Reihe"));
    if (c.chapters) {
        // Stops the test on a wrong count, as the at() calls below need both entries.
        ASSERT_EQ(asset->chapters().size(), 2);
        EXPECT_EQ(asset->chapters().at(0).title, QStringLiteral("Anfang"));
        // 1250 ms is 1250/1000 = 5/4 s.
        EXPECT_EQ(asset->chapters().at(1).timeRange.start, MediaTime(5, 4));
        // Vorbis comments state chapter starts only; the last one ends with the audio.
        if (c.keySpace != MetadataKeySpace::VorbisComment) {
            // The last chapter ends at 2000 ms, which is 2/1 s and also the length of the tone.
            EXPECT_EQ(asset->chapters().at(1).timeRange.end(), MediaTime(2, 1));
        }
    }
}

// The container decides the key space, not the codec: the M4A and MOV rows both hold AAC but
// expect iTunes and QuickTime user data. Opus is the one Vorbis comment row that checks chapters,
// so it alone skips the end time above.
INSTANTIATE_TEST_SUITE_P(
    Tags, AssetMetadata,
    ::testing::Values(TagCase{"Mp3Id3", "tags.mp3", args({"-c:a", "libmp3lame"}), MetadataKeySpace::ID3, true},
                      TagCase{"M4aITunes", "tags.m4a", args({"-c:a", "aac"}), MetadataKeySpace::iTunes, true},
                      TagCase{"MovUserData", "tags.mov", args({"-c:a", "aac"}), MetadataKeySpace::QuickTimeUserData, true},
                      TagCase{"FlacVorbisComment", "tags.flac", args({"-c:a", "flac"}), MetadataKeySpace::VorbisComment, false},
                      TagCase{"OggVorbisComment", "tags.ogg", args({"-c:a", "libvorbis"}), MetadataKeySpace::VorbisComment, false},
                      TagCase{"OpusVorbisComment", "tags.opus", args({"-c:a", "libopus"}), MetadataKeySpace::VorbisComment, true},
                      TagCase{"WmaAsf", "tags.wma", args({"-c:a", "wmav2"}), MetadataKeySpace::ASF, false}),
    [](const ::testing::TestParamInfo<TagCase>& p) { return std::string(p.param.name); });

// An MP3 keeps its cover in the ID3 tag, although ffmpeg takes it as a mapped video stream. The
// asset must report it as artwork only and not list a video track.
TEST(AssetMetadataArtwork, Id3PictureIsArtworkNotATrack)
{
    const QString cover = AudioFixtures::fixturePath(QStringLiteral("id3cover.png"));
    QString log;
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "testsrc=s=40x30:d=1", "-frames:v", "1"}) << cover, &log))
        << log.toStdString();
    const QString path = AudioFixtures::fixturePath(QStringLiteral("cover.mp3"));
    // The cover is copied, not encoded again, so the PNG type and the 40x30 size checked below
    // must survive unchanged.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=1", "-i"}) << cover
                                             << args({"-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "copy",
                                                      "-id3v2_version", "3"}) << path, &log)) << log.toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(path);
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Video).isEmpty());
    const QList<MetadataItem> art = asset->metadataWithCommonKey(MetadataCommonKey::Artwork);
    ASSERT_EQ(art.size(), 1);
    EXPECT_EQ(art.first().keySpace, MetadataKeySpace::ID3);
    EXPECT_EQ(art.first().dataType, QStringLiteral("png"));
    EXPECT_EQ(QImage::fromData(art.first().value.toByteArray()).size(), QSize(40, 30));
    // Without a picture track there is no picture at a time: the artwork is for the caller to use.
    EXPECT_TRUE(asset->imageAtTime(MediaTime::zero()).isNull());
}
