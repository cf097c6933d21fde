// The track files of a mounted disc open in the media layer like files on disk: inspected, decoded and
// transcoded by the same code that reads every other source.
#include "audiobook/LYRComposition.h"
#include "platform/apps/AudioCDDrives.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AudioSettings.h"
#include "support/AudioCDImage.h"
#include "support/Ffprobe.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace platform;

namespace {

class AudioCDMedia : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AudioCDImage image = AudioCDImage::write(dir.path(), QStringLiteral("disc"), {{150, {}}, {113, {}}});
    AudioCDDrives drives{[this] { return QStringList{image.cuePath}; }, dir.filePath(QStringLiteral("volumes"))};

    void SetUp() override
    {
        drives.poll();
        ASSERT_EQ(drives.volumes().size(), 1);
    }
    QString track(int index) const { return drives.volumes()[0].files[index]; }
};

} // namespace

TEST_F(AudioCDMedia, ATrackFileIsAnAudioAssetOfTheTracksLength)
{
    Error error;
    const auto asset = Asset::open(track(1), &error);
    ASSERT_TRUE(asset) << qPrintable(error.localizedDescription());
    EXPECT_DOUBLE_EQ(asset->duration().seconds(), 113.0 / 75);
    const auto audio = asset->firstAudibleTrack();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->formatCode, AudioFormat::LinearPCM);
}

TEST_F(AudioCDMedia, DecodingATrackFileGivesTheDiscsSamples)
{
    Error error;
    auto reader = AssetReader::createAudioReader({{track(0), {}, 0}}, {44100, 2, SampleFormat::Int16}, &error);
    ASSERT_TRUE(reader) << qPrintable(error.localizedDescription());
    ASSERT_TRUE(reader->startReading(&error));
    QByteArray decoded;
    PcmBuffer buffer;
    while (reader->copyNextBuffer(&buffer))
        decoded += buffer.data;
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    EXPECT_TRUE(decoded == image.trackAudio[0]);
}

TEST_F(AudioCDMedia, ATrackTranscodesToAnAacFile)
{
    Error error;
    const auto composition = LYRComposition::compositionWithURL(track(0), {}, &error);
    ASSERT_TRUE(composition) << qPrintable(error.localizedDescription());
    const QString out = dir.filePath(QStringLiteral("Track.mp4"));
    const QVariantMap settings{{AVFormatIDKey, AudioFormat::MPEG4AAC}, {AVSampleRateKey, 32000},
                               {AVNumberOfChannelsKey, 1}, {AVEncoderBitRateKey, 64000}};
    ASSERT_TRUE(composition->writeToFile(out, AVFileTypeMPEG4, settings, nullptr, &error))
        << qPrintable(error.localizedDescription());
    const QJsonObject probe = Ffprobe::probe(out);
    const QJsonObject stream = Ffprobe::firstStream(probe);
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("32000"));
    EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 1);
    EXPECT_NEAR(Ffprobe::streamDuration(stream), 2.0, 1024.0 / 32000);
    Ffprobe::expectMovieCoversAudio(probe, 2048.0 / 32000);
}

TEST_F(AudioCDMedia, AnUnreadableTrackFailsInsteadOfEndingEarly)
{
    // Long enough that paranoia's first reads (which fill its model of the drive's cache) end before the
    // damage.
    image = AudioCDImage::write(dir.path(), QStringLiteral("disc"), {{2000, {}}});
    drives.poll();
    Error error;
    auto reader = AssetReader::createAudioReader({{track(0), {}, 0}}, {44100, 2, SampleFormat::Int16}, &error);
    ASSERT_TRUE(reader) << qPrintable(error.localizedDescription());
    ASSERT_TRUE(reader->startReading(&error));
    PcmBuffer buffer;
    ASSERT_TRUE(reader->copyNextBuffer(&buffer, 1000));
    qint64 frames = buffer.frameCount;
    // The disc cannot be read past its 1500th sector while the track is being read.
    ASSERT_TRUE(QFile::resize(image.binPath, 1500 * 2352));
    while (reader->copyNextBuffer(&buffer))
        frames += buffer.frameCount;
    EXPECT_EQ(reader->status(), AssetReader::Status::Failed);
    EXPECT_LE(frames, 1501 * 588);
    EXPECT_FALSE(reader->error().isNull());
    // The import tells a scratched disc by the medium's I/O error among the underlying errors.
    const QList<Error> underlying = reader->error().underlyingErrors();
    EXPECT_TRUE(std::any_of(underlying.begin(), underlying.end(), [](const Error& e) {
        return e.domain() == NSPOSIXErrorDomain && e.code() == EIO;
    })) << qPrintable(reader->error().localizedDescription());

}

TEST_F(AudioCDMedia, ATrackFileOfAnExchangedDiscNoLongerOpens)
{
    const QString old = track(1);
    AudioCDImage::write(dir.path(), QStringLiteral("disc"), {{150, {}}, {114, {}}});
    Error error;
    EXPECT_FALSE(Asset::open(old, &error));
    EXPECT_FALSE(error.isNull());
}
