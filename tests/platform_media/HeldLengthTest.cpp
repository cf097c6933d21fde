// A file's played length as its data holds it: an MP3 without its last frame and a WAV whose data stops
// short of its header's size hold what the reader delivers (and ffmpeg decodes), a little less than
// they state; a whole file holds what it states; a file cut far shorter is damage, which reading
// reports, and keeps its stated length.
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"

#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

enum class Cut { None, LastFrame, Bytes600, ToAQuarter };

struct HeldCase {
    const char* name;
    const char* kind; // "mp3", "wav"
    Cut cut;
    bool heldLess;  // holds less than it states
    bool damaged;   // reading reports it
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldLength : public ::testing::TestWithParam<HeldCase> {};

QString source(const HeldCase& c, const QString& folder)
{
    const AudioFixtures::Tone tone{1.3, 44100, 1, 440.0, 0.5};
    const QString path = folder + QStringLiteral("/held.") + QLatin1String(c.kind);
    if (QByteArray(c.kind) == "wav") {
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, tone));
    } else {
        QString log;
        const QString made = AudioFixtures::makeTone(QStringLiteral("held.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                                     tone, &log);
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        EXPECT_TRUE(QFile::copy(made, path));
    }
    qint64 size = QFileInfo(path).size();
    if (c.cut == Cut::LastFrame) {
        const QJsonArray packets = Ffprobe::packets(path);
        EXPECT_FALSE(packets.isEmpty());
        size = packets.isEmpty() ? size : packets.last().toObject().value(QStringLiteral("pos")).toString().toLongLong();
    } else if (c.cut == Cut::Bytes600) {
        size -= 600;
    } else if (c.cut == Cut::ToAQuarter) {
        size /= 4;
    }
    EXPECT_TRUE(AudioFixtures::truncateFile(path, size));
    return path;
}

} // namespace

TEST_P(HeldLength, IsWhatReadingDelivers)
{
    const HeldCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = source(c, dir.path());
    Error error;
    const std::optional<AssetReader::HeldLength> length = AssetReader::heldLength(path, &error);
    ASSERT_TRUE(length) << error.description().toStdString();
    const std::shared_ptr<Asset> asset = Asset::open(path, &error);
    ASSERT_TRUE(asset) << error.description().toStdString();
    EXPECT_EQ(length->stated, asset->duration());

    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {44100, 1, SampleFormat::Float32}, &error);
    ASSERT_TRUE(reader && reader->startReading()) << error.description().toStdString();
    PcmBuffer buffer;
    qint64 frames = 0;
    QList<ReadWarning> warnings;
    while (reader->copyNextBuffer(&buffer)) {
        frames += buffer.frameCount;
        warnings += reader->takeWarnings();
    }
    warnings += reader->takeWarnings();
    EXPECT_EQ(!warnings.isEmpty(), c.damaged);
    EXPECT_EQ(length->held < length->stated, c.heldLess);
    if (c.damaged) {
        EXPECT_EQ(length->held, length->stated);
        return;
    }
    EXPECT_EQ(length->held, MediaTime(frames, 44100));
    EXPECT_EQ(length->held, MediaTime(Ffprobe::decodedSampleCount(path), 44100));
}

INSTANTIATE_TEST_SUITE_P(Files, HeldLength,
                         ::testing::Values(HeldCase{"Mp3", "mp3", Cut::None, false, false},
                                           HeldCase{"Mp3WithoutItsLastFrame", "mp3", Cut::LastFrame, true, false},
                                           HeldCase{"Mp3CutToAQuarter", "mp3", Cut::ToAQuarter, false, true},
                                           HeldCase{"Wav", "wav", Cut::None, false, false},
                                           HeldCase{"WavShortOfItsHeader", "wav", Cut::Bytes600, true, false},
                                           HeldCase{"WavCutToAQuarter", "wav", Cut::ToAQuarter, false, true}),
                         [](const ::testing::TestParamInfo<HeldCase>& p) { return std::string(p.param.name); });

// An MP3 whose Xing/Info header counts fewer frames than follow it (one frame, a tenth of them, half
// of them, 60 %), its byte count and table of contents left right: reading goes on past them, as ffmpeg
// and players do, so the file plays as long as its packets. A count far off shows in the file's bytes
// and is counted at opening; one somewhat off is found where the build counts every MP3's packets
// (`heldLength`), and from then on the file's length is what it plays, to the sample, with the length its
// header states kept beside it. A count of 2^32 - 1 frames, more than the file's bytes can hold, is set
// aside the same way: the file plays what its packets hold.
class HeaderCountsTooFew : public ::testing::TestWithParam<AudioFixtures::Mp3Undercount> {};

TEST_P(HeaderCountsTooFew, TheFilePlaysAsLongAsItsPackets)
{
    QTemporaryDir dir;
    const AudioFixtures::Tone tone{6.0, 44100, 2, 440.0, 0.5};
    QString log;
    const QString made = AudioFixtures::makeTone(QStringLiteral("undercounted.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                                 tone, &log);
    ASSERT_FALSE(made.isEmpty()) << log.toStdString();
    const QString path = dir.path() + QStringLiteral("/undercounted.mp3");
    ASSERT_TRUE(QFile::copy(made, path));
    const qint64 frames = Ffprobe::packets(path).size();
    const quint32 count = GetParam().countOf(frames);
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(path, count));
    const qint64 played = Ffprobe::decodedSampleCount(path);
    ASSERT_GT(played, 5 * 44100);

    // What the build learns of every file before it plans.
    Error error;
    std::optional<AssetReader::HeldLength> length = AssetReader::heldLength(path, &error);
    ASSERT_TRUE(length) << error.description().toStdString();
    EXPECT_EQ(length->held, MediaTime(played, 44100)) << length->held.description().toStdString();

    AssetOptions precise;
    precise.preferPreciseDurationAndTiming = true;
    const std::shared_ptr<Asset> asset = Asset::open(path, precise, &error);
    ASSERT_TRUE(asset) << error.description().toStdString();
    EXPECT_EQ(asset->duration(), MediaTime(played, 44100)) << asset->duration().description().toStdString();
    const AssetTrack track = *asset->firstAudibleTrack();
    ASSERT_TRUE(track.statedDuration.isValid());
    // What the header counts, less the encoder's delay and padding (two frames at most).
    EXPECT_NEAR(track.statedDuration.seconds(), double(count) * 1152 / 44100, 3 * 1152.0 / 44100)
        << track.statedDuration.description().toStdString();

    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, {44100, 2, SampleFormat::Float32}, &error);
    ASSERT_TRUE(reader && reader->startReading()) << error.description().toStdString();
    PcmBuffer buffer;
    QVector<float> samples;
    while (reader->copyNextBuffer(&buffer)) {
        const auto* f = reinterpret_cast<const float*>(buffer.data.constData());
        samples.append(QVector<float>(f, f + buffer.frameCount * 2));
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    EXPECT_EQ(samples.size(), played * 2);
    EXPECT_TRUE(reader->takeWarnings().isEmpty());
    // The samples ffmpeg plays: where the header puts the end, the demuxer's padding is dropped by both.
    const QVector<float> ffmpeg = Ffprobe::decodedSamples(path, 44100, 2);
    ASSERT_EQ(ffmpeg.size(), samples.size());
    double most = 0;
    for (qsizetype i = 0; i < samples.size(); ++i)
        most = std::max(most, double(std::fabs(samples[i] - ffmpeg[i])));
    EXPECT_LT(most, 1e-4);

    length = AssetReader::heldLength(path, &error);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->stated, MediaTime(played, 44100));
    EXPECT_EQ(length->held, MediaTime(played, 44100));

    // Pieces decoded side by side, as the build decodes a long file, give the same samples.
    const PcmFormat format{44100, 2, SampleFormat::Float32};
    const QList<AudioPiece> plan = AssetReader::planAudioPieces({path, {}}, format, 4, 44100, &error);
    ASSERT_FALSE(plan.isEmpty()) << error.localizedFailureReason().toStdString();
    QVector<float> pieces;
    for (const AudioPiece& piece : plan) {
        std::unique_ptr<AssetReader> pieceReader = AssetReader::createAudioPieceReader({path, {}}, format, piece, &error);
        ASSERT_TRUE(pieceReader && pieceReader->startReading()) << error.localizedFailureReason().toStdString();
        while (pieceReader->copyNextBuffer(&buffer)) {
            const auto* f = reinterpret_cast<const float*>(buffer.data.constData());
            pieces.append(QVector<float>(f, f + buffer.frameCount * 2));
        }
        EXPECT_EQ(pieceReader->status(), AssetReader::Status::Completed);
    }
    EXPECT_EQ(pieces.size(), samples.size());
    EXPECT_TRUE(pieces == samples) << "the pieces of " << plan.size() << " differ";
}

INSTANTIATE_TEST_SUITE_P(Counts, HeaderCountsTooFew,
                         ::testing::ValuesIn(AudioFixtures::kMp3Undercounts),
                         [](const ::testing::TestParamInfo<AudioFixtures::Mp3Undercount>& p) { return std::string(p.param.name); });
