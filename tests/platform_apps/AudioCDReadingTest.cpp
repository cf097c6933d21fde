#include "support/AudioCDImage.h"
#include "platform/apps/AudioCDDisc.h"
#include "platform/apps/AudioCDTrackFile.h"
#include "platform/apps/AudioCDTrackReader.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "support/Ffprobe.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

namespace {

class AudioCDReading : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AudioCDImage image = AudioCDImage::write(dir.path(), QStringLiteral("disc"),
                                             {{75, QStringLiteral("Prologue")}, {113, QStringLiteral("Chapter/One")}, {40, {}}},
                                             QStringLiteral("My Book"));

    QByteArray readAll(AudioCDTrackReader& reader, int chunkFrames)
    {
        QByteArray out;
        QByteArray chunk(chunkFrames * 4, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = reader.read(chunk.data(), chunkFrames)) > 0)
            out += chunk.left(n * 4);
        EXPECT_EQ(n, 0) << qPrintable(reader.error().localizedDescription());
        return out;
    }
};

} // namespace

TEST_F(AudioCDReading, TableOfContentsGivesTracksSectorsAndTitles)
{
    Error error;
    const auto disc = AudioCDDisc::read(image.cuePath, &error);
    ASSERT_TRUE(disc) << qPrintable(error.localizedDescription());
    EXPECT_TRUE(disc->isImage);
    EXPECT_EQ(disc->title, QStringLiteral("My Book"));
    ASSERT_EQ(disc->tracks.size(), 3);
    const int starts[] = {0, 75, 188};
    const int counts[] = {75, 113, 40};
    const QString titles[] = {QStringLiteral("Prologue"), QStringLiteral("Chapter/One"), QString()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(disc->tracks[i].number, i + 1);
        EXPECT_EQ(disc->tracks[i].firstSector, starts[i]);
        EXPECT_EQ(disc->tracks[i].sectorCount, counts[i]);
        EXPECT_EQ(disc->tracks[i].title, titles[i]);
        EXPECT_EQ(disc->tracks[i].byteCount(), quint64(image.trackAudio[i].size()));
    }
    EXPECT_EQ(disc->leadOutSector, 228);
    EXPECT_DOUBLE_EQ(disc->tracks[1].durationInSeconds(), 113.0 / 75);
}

TEST_F(AudioCDReading, IdentityFollowsTheTableOfContents)
{
    const auto first = AudioCDDisc::read(image.cuePath);
    const auto again = AudioCDDisc::read(image.cuePath);
    // The same layout with other tones and titles is the same table of contents.
    const AudioCDImage sameLayout = AudioCDImage::write(dir.path(), QStringLiteral("copy"), {{75, {}}, {113, {}}, {40, {}}});
    const AudioCDImage otherLength = AudioCDImage::write(dir.path(), QStringLiteral("other"), {{75, {}}, {114, {}}, {40, {}}});
    const AudioCDImage fewerTracks = AudioCDImage::write(dir.path(), QStringLiteral("fewer"), {{75, {}}, {153, {}}});
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->identity, again->identity);
    EXPECT_EQ(AudioCDDisc::read(sameLayout.cuePath)->identity, first->identity);
    EXPECT_NE(AudioCDDisc::read(otherLength.cuePath)->identity, first->identity);
    EXPECT_NE(AudioCDDisc::read(fewerTracks.cuePath)->identity, first->identity);
}

TEST_F(AudioCDReading, TracksReadBackSampleExactInAnyChunking)
{
    for (int track = 1; track <= 3; ++track) {
        for (int chunk : {1, 587, 4096}) {
            Error error;
            auto reader = AudioCDTrackReader::open(image.cuePath, track, &error);
            ASSERT_TRUE(reader) << qPrintable(error.localizedDescription());
            EXPECT_EQ(reader->frameCount(), image.trackAudio[track - 1].size() / 4);
            EXPECT_TRUE(readAll(*reader, chunk) == image.trackAudio[track - 1]) << "track " << track << " chunk " << chunk;
        }
    }
}

TEST_F(AudioCDReading, SeekingReadsFromTheFrameAskedFor)
{
    auto reader = AudioCDTrackReader::open(image.cuePath, 2);
    ASSERT_TRUE(reader);
    const QByteArray& audio = image.trackAudio[1];
    for (qint64 frame : {qint64(12345), qint64(3), qint64(588 * 100 + 17)}) {
        reader->seek(frame);
        QByteArray chunk(1000 * 4, Qt::Uninitialized);
        const qint64 n = reader->read(chunk.data(), 1000);
        ASSERT_EQ(n, qMin<qint64>(1000, audio.size() / 4 - frame));
        EXPECT_TRUE(chunk.left(n * 4) == audio.mid(frame * 4, n * 4)) << frame;
    }
    reader->seek(reader->frameCount() + 5);
    char frame[4];
    EXPECT_EQ(reader->read(frame, 1), 0);
}

TEST_F(AudioCDReading, TrackFileIsAnAiffFileOfTheTrack)
{
    auto file = AudioCDTrackFile::open(image.cuePath, 3);
    ASSERT_TRUE(file);
    EXPECT_EQ(quint64(file->size()), 54 + quint64(image.trackAudio[2].size()));
    // Read back to front in odd pieces: random access must give the same bytes as one pass.
    QByteArray bytes(file->size(), 0);
    for (qint64 pos = file->size(); pos > 0;) {
        const qint64 from = qMax<qint64>(0, pos - 1001);
        ASSERT_TRUE(file->seek(from));
        ASSERT_EQ(file->read(bytes.data() + from, pos - from), pos - from);
        pos = from;
    }
    const QString copy = dir.filePath(QStringLiteral("track3.aiff"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const QJsonObject probe = Ffprobe::probe(copy);
    const QJsonObject stream = Ffprobe::firstStream(probe);
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16be"));
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 2);
    EXPECT_EQ(Ffprobe::decodedSampleCount(copy), 40 * 588);

    // Our own reader decodes the same samples that the disc holds.
    Error error;
    auto reader = AssetReader::createAudioReader({{copy, {}, 0}}, {44100, 2, SampleFormat::Int16}, &error);
    ASSERT_TRUE(reader) << qPrintable(error.localizedDescription());
    ASSERT_TRUE(reader->startReading(&error));
    QByteArray decoded;
    PcmBuffer buffer;
    while (reader->copyNextBuffer(&buffer))
        decoded += buffer.data;
    EXPECT_TRUE(decoded == image.trackAudio[2]);
}

TEST_F(AudioCDReading, UnreadableSectorsEndReadingWithAnIOError)
{
    auto reader = AudioCDTrackReader::open(image.cuePath, 2);
    ASSERT_TRUE(reader);
    // The disc loses everything after its first 100 sectors while the track is read.
    ASSERT_TRUE(QFile::resize(image.binPath, 100 * 2352));
    QByteArray chunk(4096 * 4, Qt::Uninitialized);
    qint64 delivered = 0;
    qint64 n = 0;
    while ((n = reader->read(chunk.data(), 4096)) > 0) {
        EXPECT_TRUE(chunk.left(n * 4) == image.trackAudio[1].mid(delivered * 4, n * 4)) << "damaged data passed as good";
        delivered += n;
    }
    EXPECT_EQ(n, -1);
    EXPECT_LE(delivered, 25 * 588) << "sectors past the damage were delivered";
    const Error error = reader->error();
    EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error.code(), EIO);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Track 2 of the disc couldn’t be read."));
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    // It stays failed.
    EXPECT_EQ(reader->read(chunk.data(), 1), -1);
}

TEST_F(AudioCDReading, CancelStopsReading)
{
    auto reader = AudioCDTrackReader::open(image.cuePath, 1);
    ASSERT_TRUE(reader);
    char frames[400];
    ASSERT_EQ(reader->read(frames, 100), 100);
    reader->cancelReading();
    reader->seek(30000);
    EXPECT_EQ(reader->read(frames, 100), -1);
    EXPECT_TRUE(reader->error().isUserCancelled());
}

struct BadDrive {
    const char* name;
    const char* contents; // nullptr: nothing at the path
    const char* cue;      // a cue sheet to write at the path, naming a missing bin
    int code;
};

void PrintTo(const BadDrive& c, std::ostream* os) { *os << c.name; }

class AudioCDBadDrive : public ::testing::TestWithParam<BadDrive> {};

TEST_P(AudioCDBadDrive, GivesAClearError)
{
    QTemporaryDir dir;
    const BadDrive& c = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile bin(dir.filePath(QStringLiteral("data.bin")));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(QByteArray(10 * 2352, '\x11'));
    bin.close();
    if (c.contents || c.cue) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contents ? c.contents : c.cue);
    }
    Error error;
    EXPECT_FALSE(AudioCDDisc::read(path, &error));
    EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(error.userInfo().value(NSFilePathErrorKey).toString(), path);
    EXPECT_FALSE(AudioCDTrackReader::open(path, 1, &error));
    EXPECT_EQ(error.code(), c.code);
}

INSTANTIATE_TEST_SUITE_P(Drives, AudioCDBadDrive, ::testing::Values(
    BadDrive{"missing.cue", nullptr, nullptr, ENOENT},
    BadDrive{"garbage.cue", "not a cue sheet at all\n", nullptr, EIO},
    BadDrive{"nobin.cue", nullptr, "FILE \"absent.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", EIO},
    BadDrive{"data.cue", nullptr, "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", EMEDIUMTYPE}),
    [](const ::testing::TestParamInfo<BadDrive>& p) { const std::string n = p.param.name; return n.substr(0, n.find('.')); });

TEST(AudioCDTrackNumbers, ATrackTheDiscDoesNotHaveIsRefused)
{
    QTemporaryDir dir;
    const AudioCDImage image = AudioCDImage::write(dir.path(), QStringLiteral("one"), {{30, {}}});
    Error error;
    EXPECT_FALSE(AudioCDTrackReader::open(image.cuePath, 2, &error));
    EXPECT_EQ(error.code(), ENOENT);
}
