// Bad input: files that are not audio, cut short or damaged give a clear error naming the file, never a
// crash or a hang; a damaged stretch in the middle is skipped and the rest still reads.
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace platform;
using namespace AssetFormatTable;

namespace {

struct ReadResult {
    bool created = false;
    AssetReader::Status status = AssetReader::Status::Unknown;
    Error error;
    qint64 frames = 0;
    qint64 skipped = 0;
    QList<ReadWarning> warnings;
};

ReadResult decodeAll(const QString& path)
{
    ReadResult r;
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {44100, 2, SampleFormat::Float32}, &r.error);
    r.created = reader != nullptr;
    if (!reader)
        return r;
    EXPECT_TRUE(reader->startReading());
    PcmBuffer buffer;
    int guard = 0;
    while (reader->copyNextBuffer(&buffer, 4096) && ++guard < 100000)
        r.frames += buffer.frameCount;
    EXPECT_LT(guard, 100000) << "reading did not end";
    r.status = reader->status();
    r.error = reader->error();
    r.skipped = reader->skippedPacketCount();
    r.warnings = reader->takeWarnings();
    return r;
}

void expectNamesFile(const Error& error, const QString& path)
{
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(error.localizedDescription().contains(QFileInfo(path).fileName())) << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_EQ(error.userInfo().value(NSFilePathErrorKey).toString(), path);
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = AudioFixtures::fixturePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QString copyOf(const FormatCase& c, const QString& suffix)
{
    QString log;
    const QString source = fixtureFor(c, &log);
    EXPECT_FALSE(source.isEmpty()) << log.toStdString();
    const QString copy = AudioFixtures::fixturePath(suffix + QLatin1Char('-') + QString::fromLatin1(c.fileName));
    EXPECT_TRUE(AudioFixtures::copyFile(source, copy));
    return copy;
}

class ReaderTruncated : public ::testing::TestWithParam<FormatCase> {};
class ReaderDamagedMiddle : public ::testing::TestWithParam<FormatCase> {};
class ReaderDamagedHeader : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST(ReaderDamaged, MissingEmptyAndNonMediaFilesFailWithTheirNames)
{
    const QString missing = AudioFixtures::fixturePath(QStringLiteral("no-such-file.mp3"));
    Error error;
    EXPECT_FALSE(Asset::open(missing, &error));
    expectNamesFile(error, missing);
    EXPECT_EQ(error.code(), NSFileNoSuchFileError);

    const QString empty = writeFile(QStringLiteral("empty.m4a"), {});
    EXPECT_FALSE(Asset::open(empty, &error));
    expectNamesFile(error, empty);

    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "This is a plain text file, not audio. ";
    const QString notAudio = writeFile(QStringLiteral("letter.mp3"), text);
    EXPECT_FALSE(Asset::open(notAudio, &error));
    expectNamesFile(error, notAudio);
    const ReadResult r = decodeAll(notAudio);
    EXPECT_FALSE(r.created);
    expectNamesFile(r.error, notAudio);

    EXPECT_FALSE(Asset::open(AudioFixtures::fixtureDirectory(), &error));
    EXPECT_FALSE(error.isNull());
}

TEST(ReaderDamaged, PictureWithoutAudioHasNoAudibleTrack)
{
    const QString picture = AudioFixtures::fixturePath(QStringLiteral("picture.png"));
    QString log;
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "testsrc=s=32x32:d=1", "-frames:v", "1"}) << picture, &log))
        << log.toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(picture);
    if (asset) {
        EXPECT_TRUE(asset->audibleTracks().isEmpty());
    }
    const ReadResult r = decodeAll(picture);
    EXPECT_FALSE(r.created);
    expectNamesFile(r.error, picture);
}

TEST_P(ReaderTruncated, CutFileFailsClearlyOrReadsWhatIsThere)
{
    const FormatCase& c = GetParam();
    for (const double fraction : {0.5, 0.02}) {
        const QString path = copyOf(c, QStringLiteral("cut%1").arg(int(fraction * 100)));
        const qint64 size = QFileInfo(path).size();
        ASSERT_TRUE(AudioFixtures::truncateFile(path, qint64(double(size) * fraction)));
        Error error;
        const std::shared_ptr<Asset> asset = Asset::open(path, &error);
        if (!asset)
            expectNamesFile(error, path);
        const ReadResult r = decodeAll(path);
        if (!r.created || r.status == AssetReader::Status::Failed) {
            expectNamesFile(r.error, path);
        } else {
            // A format without a stated length: what is there reads, and nothing more.
            EXPECT_EQ(r.status, AssetReader::Status::Completed);
            EXPECT_LT(double(r.frames), 3.0 * 44100 * (fraction + 0.2));
        }
        std::cout << c.name << " cut to " << fraction << ": created " << r.created << " status " << int(r.status)
                  << " frames " << r.frames << " " << r.error.localizedFailureReason().toStdString() << "\n";
    }
}

TEST_P(ReaderDamagedMiddle, DamagedStretchIsSkippedAndTheRestReads)
{
    const FormatCase& c = GetParam();
    const QString path = copyOf(c, QStringLiteral("junk"));
    const qint64 size = QFileInfo(path).size();
    ASSERT_TRUE(AudioFixtures::corruptBytes(path, size / 2, qMin<qint64>(2000, size / 20)));
    const ReadResult r = decodeAll(path);
    ASSERT_TRUE(r.created) << r.error.localizedFailureReason().toStdString();
    // FFmpeg's Vorbis decoding gives up on the rest of a stream after a damaged page (the ffmpeg command
    // does the same): the reader then reports the shortfall, as an error or a warning, instead of passing
    // silently.
    if (QByteArray(c.name) == "OggVorbis" && r.status == AssetReader::Status::Failed) {
        expectNamesFile(r.error, path);
        return;
    }
    if (QByteArray(c.name) == "OggVorbis" && double(r.frames) < 3.0 * 44100 * 0.8) {
        ASSERT_FALSE(r.warnings.isEmpty());
        EXPECT_EQ(r.warnings.last().path, path);
        return;
    }
    EXPECT_EQ(r.status, AssetReader::Status::Completed) << r.error.localizedFailureReason().toStdString();
    // Formats with timestamps keep the timeline (lost audio becomes silence); raw streams lose the stretch.
    EXPECT_GT(double(r.frames), 3.0 * 44100 * 0.8);
    std::cout << c.name << ": frames " << r.frames << " skipped " << r.skipped << " "
              << r.error.localizedFailureReason().toStdString() << "\n";
}

TEST_P(ReaderDamagedHeader, DamagedHeaderFailsClearlyOrReads)
{
    const FormatCase& c = GetParam();
    const QString path = copyOf(c, QStringLiteral("head"));
    ASSERT_TRUE(AudioFixtures::corruptBytes(path, 0, 64));
    const ReadResult r = decodeAll(path);
    if (!r.created || r.status == AssetReader::Status::Failed)
        expectNamesFile(r.error, path);
    std::cout << c.name << ": created " << r.created << " status " << int(r.status) << " frames " << r.frames << " "
              << r.error.localizedFailureReason().toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderTruncated, ::testing::ValuesIn(formats()), caseName);
INSTANTIATE_TEST_SUITE_P(Formats, ReaderDamagedMiddle, ::testing::ValuesIn(formats()), caseName);
INSTANTIATE_TEST_SUITE_P(Formats, ReaderDamagedHeader, ::testing::ValuesIn(formats()), caseName);
