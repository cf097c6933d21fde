// Inspecting files of every input format: tracks, format codes, rates, durations, metadata.
#include "platform/media/Asset.h"

#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"
#include "AssetFormatTable.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using namespace AssetFormatTable;

// Holds no state; it only ties the FormatCase parameter to the tests.
class AssetFormats : public ::testing::TestWithParam<FormatCase> {};

} // namespace

// Works in two stages: what opening the file alone reveals, then the packet counts that
// loadPacketStatistics() adds. Ffprobe serves as the independent second opinion for both.
TEST_P(AssetFormats, InspectsTrackFormatAndDuration)
{
    const FormatCase& c = GetParam();
    QString log;
    const QString path = fixtureFor(c, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();

    Error error;
    const std::shared_ptr<Asset> asset = Asset::open(path, &error);
    ASSERT_TRUE(asset) << error.localizedDescription().toStdString() << " " << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(error.isNull());
    const std::optional<AssetTrack> audio = asset->firstAudibleTrack();
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->mediaType, MediaType::Audio);
    // Compared as text so that a mismatch prints readable codes instead of two integers.
    EXPECT_EQ(fourCharCodeString(audio->formatCode), fourCharCodeString(c.code));
    EXPECT_EQ(audio->sampleRate, c.sampleRate);
    EXPECT_EQ(audio->channels, c.channels);
    EXPECT_EQ(audio->formatDescriptionCount, 1);
    EXPECT_GT(audio->estimatedDataRate, 0.0);
    // The asset is held against the nominal 3 s of the tone, the track against what ffprobe
    // reports for the same file.
    EXPECT_NEAR(asset->duration().seconds(), 3.0, c.toleranceSeconds);
    EXPECT_NEAR(audio->timeRange.duration.seconds(), Ffprobe::formatDuration(Ffprobe::probe(path)), c.toleranceSeconds);

    ASSERT_TRUE(asset->loadPacketStatistics(&error)) << error.localizedFailureReason().toStdString();
    const QJsonArray packets = Ffprobe::packets(path);
    // `audio` is a copy taken before the statistics were loaded, so the track has to be fetched
    // again by its ID to see the counts.
    const std::optional<AssetTrack> counted = asset->trackWithTrackID(audio->trackID);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(counted->packetCount, packets.size());
    // Adds up the packet sizes that ffprobe lists; the track must match this sum to the byte.
    qint64 bytes = 0;
    for (const QJsonValue& p : packets)
        bytes += Ffprobe::intField(p.toObject(), QStringLiteral("size"));
    EXPECT_EQ(counted->totalSampleDataLength, bytes);
    // Only a lower bound, since the asset's total is not tied to this one track.
    EXPECT_GE(asset->totalSampleDataLength(), quint64(bytes));
}

// Each row becomes a test of its own, for example
// Formats/AssetFormats.InspectsTrackFormatAndDuration/Mp3.
INSTANTIATE_TEST_SUITE_P(Formats, AssetFormats, ::testing::ValuesIn(formats()), caseName);

// A plain movie is the counterpart to artwork and chapter pictures: its video must appear as an
// ordinary track that is not audible, and must still yield images by time.
TEST(Asset, MovieHasVideoAndAudibleTracksAndPictures)
{
    QString log;
    const QString path = AudioFixtures::fixturePath(QStringLiteral("movie.mov"));
    // There is no -map here, so ffmpeg picks one audio and one video stream from the two generated
    // inputs by itself.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=2", "-f", "lavfi", "-i",
                                               "testsrc=s=160x120:d=2:r=10", "-c:a", "aac", "-c:v", "mjpeg"})
                                             << path, &log)) << log.toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(path);
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), 1);
    const AssetTrack video = asset->tracksWithMediaType(MediaType::Video).first();
    EXPECT_FALSE(video.isAudible);
    EXPECT_EQ(video.formatCode, VideoFormat::JPEG);
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(asset->audibleTracks().size(), 1);
    // One second lies inside the 2 s movie; the image must come back at the full 160x120 of the
    // track.
    const QImage image = asset->imageAtTime(MediaTime(1, 1));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(160, 120));
}

// Builds one audiobook from three inputs and checks that tags, cover and chapters each arrive
// through their own interface. Input 0 is the tone, input 1 the metadata text and input 2 the
// cover, which is what the numbers in the -map options refer to.
TEST(Asset, ReadsCommonMetadataChaptersAndArtwork)
{
    const QString meta = AudioFixtures::fixturePath(QStringLiteral("chapters.txt"));
    QFile f(meta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With a time base of 1/1000 the starts and ends are milliseconds: the second chapter runs
    // from 1000 to 3000, the end of the 3 s tone.
    f.write(";FFMETADATA1\ntitle=The Book\nartist=An Author\nalbum=A Series\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\ntitle=Two\n");
    f.close();
    const QString cover = AudioFixtures::fixturePath(QStringLiteral("cover.jpg"));
    QString log;
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "testsrc=s=64x64:d=1", "-frames:v", "1"}) << cover, &log))
        << log.toStdString();
    const QString path = AudioFixtures::fixturePath(QStringLiteral("book.m4b"));
    // The attached_pic disposition makes the muxer store the cover as a metadata item instead of a
    // video track; without it the artwork query below would have nothing to find.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=3", "-i"}) << meta << QStringLiteral("-i") << cover
                                             << args({"-map", "0:a", "-map", "2:v", "-map_metadata", "1", "-map_chapters", "1",
                                                      "-c:a", "aac", "-c:v", "copy", "-disposition:v", "attached_pic", "-f", "mp4"})
                                             << path, &log)) << log.toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(path);
    ASSERT_TRUE(asset);
    const QList<MetadataItem> titles = asset->metadataWithCommonKey(MetadataCommonKey::Title);
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first().value.toString(), QStringLiteral("The Book"));
    EXPECT_EQ(titles.first().keySpace, MetadataKeySpace::iTunes);
    // value(0) gives a default item for an empty list, so a missing tag fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(asset->metadataWithCommonKey(MetadataCommonKey::Artist).value(0).value.toString(), QStringLiteral("An Author"));
    EXPECT_EQ(asset->metadataWithCommonKey(MetadataCommonKey::AlbumName).value(0).value.toString(), QStringLiteral("A Series"));
    const QList<MetadataItem> art = asset->metadataWithCommonKey(MetadataCommonKey::Artwork);
    // Must stop the test on a wrong count, because first() on an empty list is not allowed.
    ASSERT_EQ(art.size(), 1);
    EXPECT_EQ(QImage::fromData(art.first().value.toByteArray()).size(), QSize(64, 64));

    ASSERT_EQ(asset->chapters().size(), 2);
    EXPECT_EQ(asset->chapters().at(1).title, QStringLiteral("Two"));
    // 1000 ms is 1/1 s, and the length is 3000 - 1000 = 2000 ms, or 2/1 s.
    EXPECT_EQ(asset->chapters().at(1).timeRange.start, MediaTime(1, 1));
    EXPECT_EQ(asset->chapters().at(1).timeRange.duration, MediaTime(2, 1));
    EXPECT_TRUE(asset->availableTrackAssociationTypes().contains(TrackAssociation::ChapterList));
    // The muxer writes the chapters as a text track that the audio refers to. It has to be marked
    // as a chapter track and must not count as audible.
    const QList<AssetTrack> text = asset->tracksWithMediaType(MediaType::Text);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text.first().isChapterTrack);
    EXPECT_EQ(asset->audibleTracks().size(), 1);
    const AssetTrack audio = *asset->firstAudibleTrack();
    // Follows the link from the audio side: its chapter list must name exactly the text track
    // found above.
    EXPECT_EQ(audio.associatedTrackIDs.value(TrackAssociation::ChapterList), QList<int>{text.first().trackID});
    // Object type 2 is AAC-LC, whose configuration takes at least two bytes.
    EXPECT_EQ(audio.aacObjectType, 2);
    EXPECT_GE(audio.audioSpecificConfig.size(), 2);
    EXPECT_EQ(audio.formatCode, AudioFormat::MPEG4AAC);
    // 3 is the tag that opens an elementary stream descriptor.
    EXPECT_EQ(quint8(audio.elementaryStreamDescriptor.at(0)), 3);
}

// Opens the same file twice, without and with the precise option, to show that the option replaces
// a poor estimate with a measured length.
TEST(Asset, PreciseDurationMeasuresAnEstimatedOne)
{
    // VBR MP3 without a frame count: the container only estimates its length from the first frames.
    const QString path = AudioFixtures::fixturePath(QStringLiteral("vbr-no-header.mp3"));
    QString log;
    // Three seconds of sine followed by three of noise make 6 s. The sine needs far fewer bits
    // than the noise, so a bit rate taken from the start misjudges the whole, and -write_xing 0
    // leaves out the header that would state the frame count.
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=f=440:d=3", "-f", "lavfi", "-i", "anoisesrc=d=3:a=0.3",
                                               "-filter_complex", "[0][1]concat=n=2:v=0:a=1", "-c:a", "libmp3lame", "-q:a", "0",
                                               "-write_xing", "0"}) << path, &log)) << log.toStdString();
    const std::shared_ptr<Asset> estimated = Asset::open(path);
    ASSERT_TRUE(estimated);
    EXPECT_TRUE(estimated->isDurationEstimated());
    // The estimate has to be clearly wrong here, or the precise result below would prove nothing.
    EXPECT_GT(std::abs(estimated->duration().seconds() - 6.0), 0.5);

    AssetOptions options;
    options.preferPreciseDurationAndTiming = true;
    const std::shared_ptr<Asset> precise = Asset::open(path, options);
    ASSERT_TRUE(precise);
    EXPECT_FALSE(precise->isDurationEstimated());
    EXPECT_NEAR(precise->duration().seconds(), 6.0, 0.06);
    EXPECT_NEAR(precise->firstAudibleTrack()->timeRange.duration.seconds(), 6.0, 0.06);
    // loadPacketStatistics() is not called in this test: opening with the precise option must
    // already have counted the packets.
    EXPECT_GT(precise->firstAudibleTrack()->packetCount, 0);
}
