// Timing to the sample: an asset's duration, the reader's expected length and what it delivers are the
// played audio (the decoder's samples less the encoder's delay and padding), as ffmpeg decodes it; and
// damage that reading goes past is reported, never silent.
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/ExportSession.h"

#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"
#include "support/SinePieces.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Read {
    qint64 frames = 0;
    AssetReader::Status status = AssetReader::Status::Unknown;
    QList<ReadWarning> warnings;
    QVector<float> samples;
    MediaTime expected;
};

Read readAll(const QList<AudioSegment>& segments, int rate, int channels = SinePieces::kChannels)
{
    Read r;
    Error error;
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader(segments, {rate, channels, SampleFormat::Float32}, &error);
    EXPECT_TRUE(reader) << error.description().toStdString();
    if (!reader)
        return r;
    r.expected = reader->expectedDuration();
    EXPECT_TRUE(reader->startReading());
    PcmBuffer buffer;
    while (reader->copyNextBuffer(&buffer)) {
        r.frames += buffer.frameCount;
        const auto* f = reinterpret_cast<const float*>(buffer.data.constData());
        r.samples.append(QVector<float>(f, f + buffer.frameCount * channels));
        r.warnings += reader->takeWarnings();
    }
    r.warnings += reader->takeWarnings();
    r.status = reader->status();
    return r;
}

// The played length as an independent reader sees it: ffmpeg's decoded samples, except for AAC in
// MPEG-4, whose last packet ffmpeg decodes whole: there ffprobe's length from the edit list.
qint64 independentLength(const SinePieces::Format& format, const QString& path)
{
    if (QByteArray(format.extension) == "m4a")
        return Ffprobe::intField(Ffprobe::firstStream(Ffprobe::probe(path)), QStringLiteral("duration_ts"));
    return Ffprobe::decodedSampleCount(path);
}

class PlayedLength : public ::testing::TestWithParam<SinePieces::Format> {};

std::string formatName(const ::testing::TestParamInfo<SinePieces::Format>& p) { return p.param.name; }

} // namespace

TEST_P(PlayedLength, AssetReaderAndFfmpegAgree)
{
    const SinePieces::Format& format = GetParam();
    QString log;
    const QString path = SinePieces::make(format, 1, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    const qint64 truth = independentLength(format, path);
    // Without its header an MP3's delay and padding are unknown: they are part of its audio.
    if (QByteArray(format.name) != "Mp3NoHeader") {
        EXPECT_EQ(truth, SinePieces::framesAtRate(format));
    }

    AssetOptions precise;
    precise.preferPreciseDurationAndTiming = true;
    const std::shared_ptr<Asset> asset = Asset::open(path, precise);
    ASSERT_TRUE(asset);
    const AssetTrack track = *asset->firstAudibleTrack();
    EXPECT_TRUE(track.isTimingExact);
    EXPECT_EQ(track.timeRange.start, MediaTime::zero());
    EXPECT_EQ(track.timeRange.duration, MediaTime(truth, format.sampleRate)) << track.timeRange.duration.description().toStdString();
    EXPECT_EQ(asset->duration(), MediaTime(truth, format.sampleRate));

    const Read read = readAll({{path, {}}}, format.sampleRate);
    EXPECT_EQ(read.status, AssetReader::Status::Completed);
    EXPECT_EQ(read.expected, MediaTime(truth, format.sampleRate));
    EXPECT_EQ(read.frames, truth);
    EXPECT_TRUE(read.warnings.isEmpty());

    // A range is measured from the first played sample: the second half of the piece is its last frames.
    const qint64 half = truth / 2;
    const Read tail = readAll({{path, MediaTimeRange(MediaTime(half, format.sampleRate), MediaTime(truth - half, format.sampleRate))}},
                              format.sampleRate);
    ASSERT_EQ(tail.frames, truth - half);
    // Aligned to the sample: the same audio, and not its neighbour (lossy decoders differ a little after a seek).
    const auto difference = [&](int shift) {
        double most = 0;
        for (qint64 i = 64; i < tail.frames - 2; ++i)
            most = std::max(most, double(std::fabs(tail.samples[i * 2] - read.samples[(half + i + shift) * 2])));
        return most;
    };
    EXPECT_LT(difference(0), 0.03);
    EXPECT_LT(difference(0), difference(-1));
    EXPECT_LT(difference(0), difference(1));
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayedLength, ::testing::ValuesIn(SinePieces::formats()), formatName);

TEST(PlayedLength, JoinedPiecesAreTheSineWithoutASeam)
{
    QList<AudioSegment> segments;
    QList<qint64> joins;
    qint64 total = 0;
    int index = 0;
    for (const char* name : {"Mp3Lame", "AacM4a", "Opus", "Flac", "Wav"}) {
        QString log;
        const QString path = SinePieces::make(SinePieces::format(name), index++, &log);
        ASSERT_FALSE(path.isEmpty()) << log.toStdString();
        segments.append({path, {}});
        if (total > 0)
            joins.append(total);
        total += SinePieces::kPieceFrames;
    }
    const Read read = readAll(segments, SinePieces::kSampleRate);
    EXPECT_EQ(read.frames, total);
    const SinePieces::Steps steps = SinePieces::steps(read.samples, SinePieces::kChannels, joins);
    for (qint64 join : joins) {
        EXPECT_EQ(SinePieces::phaseShift(read.samples, SinePieces::kChannels, join - 1500), 0) << "before the join at " << join;
        EXPECT_EQ(SinePieces::phaseShift(read.samples, SinePieces::kChannels, join + 100), 0) << "after the join at " << join;
    }
    EXPECT_LE(steps.atJoins, steps.elsewhere * SinePieces::kJoinStepMargin) << "a click, gap or repeat at a join";
}

// --- joins at several rates ----------------------------------------------------------------------------------

// Consecutive pieces of one sine at 44.1, 48 and 22.05 kHz, none a whole number of output frames long:
// read at any rate, every piece starts within a frame of its time on the timeline, however many joins
// come before it, and the whole is as long as the timeline.
class MixedRateJoins : public ::testing::TestWithParam<int> {};

TEST_P(MixedRateJoins, EveryPieceStartsWithinAFrameOfItsTime)
{
    const int outputRate = GetParam();
    constexpr double kFrequency = 441.0;
    const int rates[] = {44100, 48000, 22050};
    QList<AudioSegment> segments;
    QList<double> starts;
    double time = 0;
    for (int k = 0; k < 21; ++k) {
        AudioFixtures::Tone tone;
        tone.sampleRate = rates[k % 3];
        tone.channels = 1;
        tone.frequency = kFrequency;
        tone.startSeconds = time;
        tone.seconds = double(qint64(0.5123 * tone.sampleRate)) / tone.sampleRate;
        const QString path = AudioFixtures::fixturePath(QStringLiteral("mixed-%1.wav").arg(k));
        ASSERT_TRUE(AudioFixtures::writeToneWav(path, tone));
        segments.append({path, {}});
        starts.append(time);
        time += tone.seconds;
    }
    const Read read = readAll(segments, outputRate, 1);
    EXPECT_EQ(read.status, AssetReader::Status::Completed);
    EXPECT_EQ(read.frames, std::llround(time * outputRate));
    EXPECT_EQ(read.expected, MediaTime(std::llround(time * outputRate), outputRate));
    for (qsizetype k = 0; k < starts.size(); ++k)
        EXPECT_LT(std::fabs(SinePieces::delayInFrames(read.samples, 1, qint64(starts.at(k) * outputRate) + 256, 4096, kFrequency,
                                                      outputRate)),
                  1.0)
            << "piece " << k;
}

INSTANTIATE_TEST_SUITE_P(OutputRates, MixedRateJoins, ::testing::Values(44100, 48000, 32000));

// --- damage -----------------------------------------------------------------------------------------------------

TEST(ReadWarnings, DamageInTheMiddleIsBridgedAndNamed)
{
    for (const char* name : {"Flac", "Mp3Lame"}) {
        SCOPED_TRACE(name);
        const SinePieces::Format& format = SinePieces::format(name);
        QString log;
        const QString source = SinePieces::make(format, 0, &log);
        ASSERT_FALSE(source.isEmpty()) << log.toStdString();
        const QString path = AudioFixtures::fixturePath(QStringLiteral("damaged-") + QFileInfo(source).fileName());
        ASSERT_TRUE(AudioFixtures::copyFile(source, path));
        const qint64 size = QFileInfo(path).size();
        ASSERT_TRUE(AudioFixtures::corruptBytes(path, size / 2, size / 10));

        const Read read = readAll({{path, {}}}, format.sampleRate);
        EXPECT_EQ(read.status, AssetReader::Status::Completed);
        ASSERT_FALSE(read.warnings.isEmpty()) << "damage passed silently";
        const ReadWarning& w = read.warnings.first();
        EXPECT_EQ(w.path, path);
        EXPECT_GT(w.time.seconds(), 0.05);
        EXPECT_LT(w.time.seconds(), 0.5);
        const Error e = w.error();
        EXPECT_TRUE(e.localizedDescription().contains(QFileInfo(path).fileName())) << e.localizedDescription().toStdString();
        EXPECT_FALSE(e.localizedFailureReason().isEmpty());
        // Lost audio is bridged with silence where the packets carry their times, so that what follows
        // keeps its time; an MP3's frames carry none, and it comes out shorter (which the warnings say).
        if (QByteArray(name) == "Flac") {
            EXPECT_NEAR(double(read.frames), double(SinePieces::kPieceFrames), 0.02 * SinePieces::kPieceFrames);
        }
    }
}

TEST(ReadWarnings, FileShorterThanItsHeaderSaysIsReadAndNamed)
{
    QString log;
    const QString source = SinePieces::make(SinePieces::format("Wav"), 0, &log);
    ASSERT_FALSE(source.isEmpty()) << log.toStdString();
    const QString path = AudioFixtures::fixturePath(QStringLiteral("short-sine.wav"));
    ASSERT_TRUE(AudioFixtures::copyFile(source, path));
    ASSERT_TRUE(AudioFixtures::truncateFile(path, QFileInfo(path).size() / 4));

    const Read read = readAll({{path, {}}}, SinePieces::kSampleRate);
    EXPECT_EQ(read.status, AssetReader::Status::Completed);
    EXPECT_GT(read.frames, SinePieces::kPieceFrames / 5);
    EXPECT_LT(read.frames, SinePieces::kPieceFrames / 3);
    ASSERT_EQ(read.warnings.size(), 1);
    EXPECT_NEAR(read.warnings.first().time.seconds(), double(read.frames) / SinePieces::kSampleRate, 0.001);
    EXPECT_TRUE(read.warnings.first().reason.contains(QStringLiteral("truncated")));
}

// An Ogg file states as its length what is left of it: a cut, whether inside a page or just after one,
// shows only in the missing last page, and decoding and packet reading both say so. The whole file
// gives no warning.
TEST(ReadWarnings, OggFileCutShortIsNamedWhereverTheCutFalls)
{
    const QList<std::pair<const char*, QStringList>> codecs{
        {"opus", {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("64k")}},
        {"ogg", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}}};
    for (const auto& [extension, arguments] : codecs) {
        QString log;
        const QString whole = AudioFixtures::makeTone(QStringLiteral("whole.%1").arg(QLatin1String(extension)), arguments,
                                                      {3.0, 48000, 2, 440.0, 0.5}, &log);
        ASSERT_FALSE(whole.isEmpty()) << log.toStdString();
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const qsizetype pageInTheMiddle = bytes.indexOf("OggS", bytes.size() / 2);
        ASSERT_GT(pageInTheMiddle, 0);
        for (const qsizetype cut : {qsizetype(-1), pageInTheMiddle, pageInTheMiddle + 100}) {
            SCOPED_TRACE(std::string(extension) + " cut at " + std::to_string(cut));
            const QString path = AudioFixtures::fixturePath(QStringLiteral("cut-%1.%2").arg(cut).arg(QLatin1String(extension)));
            ASSERT_TRUE(AudioFixtures::copyFile(whole, path));
            if (cut > 0) {
                ASSERT_TRUE(AudioFixtures::truncateFile(path, cut));
            }
            const Read decoded = readAll({{path, {}}}, 48000);
            EXPECT_EQ(decoded.status, AssetReader::Status::Completed);
            std::unique_ptr<AssetReader> packets = AssetReader::createPacketReader({{path, {}}});
            ASSERT_TRUE(packets && packets->startReading());
            MediaPacket packet;
            QList<ReadWarning> packetWarnings;
            while (packets->copyNextPacket(&packet))
                packetWarnings += packets->takeWarnings();
            packetWarnings += packets->takeWarnings();
            for (const QList<ReadWarning>& warnings : {decoded.warnings, packetWarnings}) {
                if (cut < 0) {
                    EXPECT_TRUE(warnings.isEmpty()) << warnings.first().reason.toStdString();
                    continue;
                }
                ASSERT_EQ(warnings.size(), 1);
                EXPECT_TRUE(warnings.first().reason.contains(QStringLiteral("truncated"))) << warnings.first().reason.toStdString();
                EXPECT_NEAR(warnings.first().time.seconds(), double(decoded.frames) / 48000, 0.05);
            }
        }
    }
}

// --- copies ------------------------------------------------------------------------------------------------------

TEST(PlayedLength, CopyIntoAMovieKeepsThePlayedAudio)
{
    for (const char* name : {"Mp3Lame", "AacM4a", "Wav"}) {
        SCOPED_TRACE(name);
        const SinePieces::Format& format = SinePieces::format(name);
        QString log;
        const QString source = SinePieces::make(format, 0, &log);
        ASSERT_FALSE(source.isEmpty()) << log.toStdString();
        const QString copy = AudioFixtures::fixturePath(QStringLiteral("copy-%1.mov").arg(QString::fromLatin1(name)));
        QFile::remove(copy);
        ExportSession session(source, copy);
        session.setAudioOnly(true);
        Error error;
        ASSERT_TRUE(session.exportSynchronously(&error)) << error.description().toStdString();
        // The copy plays the source's audio: its priming and padding skipped, as its own edit list says.
        EXPECT_EQ(Ffprobe::intField(Ffprobe::firstStream(Ffprobe::probe(copy)), QStringLiteral("duration_ts")),
                  SinePieces::kPieceFrames);
        const std::shared_ptr<Asset> asset = Asset::open(copy);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->duration(), MediaTime(SinePieces::kPieceFrames, SinePieces::kSampleRate));
        const Read read = readAll({{copy, {}}}, SinePieces::kSampleRate);
        EXPECT_EQ(read.frames, SinePieces::kPieceFrames);
        EXPECT_EQ(SinePieces::phaseShift(read.samples, SinePieces::kChannels, 0), 0);
    }
}

TEST(PlayedLength, ItunSmpbCommentOfAnAacFileWithoutEditList)
{
    // iTunes-style AAC: no edit list; the comment names 1024 frames of priming and the frames played.
    SinePieces::Format format = SinePieces::format("AacM4a");
    format.name = "AacItunSmpb";
    format.arguments << QStringLiteral("-use_editlist") << QStringLiteral("0") << QStringLiteral("-movflags")
                     << QStringLiteral("use_metadata_tags") << QStringLiteral("-metadata")
                     << QStringLiteral("iTunSMPB= 00000000 00000400 00000025 %1 00000000 00000000")
                            .arg(SinePieces::kPieceFrames, 16, 16, QLatin1Char('0'));
    QString log;
    const QString path = SinePieces::make(format, 0, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    ASSERT_GT(Ffprobe::decodedSampleCount(path), SinePieces::kPieceFrames + 1000) << "the file counts its priming";

    const std::shared_ptr<Asset> asset = Asset::open(path);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->duration(), MediaTime(SinePieces::kPieceFrames, SinePieces::kSampleRate));
    EXPECT_EQ(asset->firstAudibleTrack()->encoderDelay, 1024);
    const Read read = readAll({{path, {}}}, SinePieces::kSampleRate);
    EXPECT_EQ(read.frames, SinePieces::kPieceFrames);
    EXPECT_EQ(SinePieces::phaseShift(read.samples, SinePieces::kChannels, 200), 0);

    std::unique_ptr<AssetReader> packets = AssetReader::createPacketReader({{path, {}}});
    ASSERT_TRUE(packets && packets->startReading());
    MediaPacket first;
    ASSERT_TRUE(packets->copyNextPacket(&first));
    EXPECT_EQ(first.trimAtStart, 1024);
}
