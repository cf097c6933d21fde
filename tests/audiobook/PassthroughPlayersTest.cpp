// Books whose AAC is copied unchanged from several files, as players hear them: GStreamer (its qtdemux
// stops at the movie's length counted in media time), ffmpeg (it plays a packet whole where an edit ends
// inside it) and players that follow the edit list exactly (as GStreamer does for the one edit written).
// The sources are pieces of one continuous low sine, so a gap, a shift or a lost stretch at a join shows
// in the decoded audio, and its period (2205 frames) is longer than any shift worth finding.
#include "BuildFixtures.h"
#include "PassthroughLayout.h"

#include "audiobook/LYRAudioComposition.h"
#include "platform/media/AudioSettings.h"
#include "support/SinePieces.h"

#include <QFileInfo>

#include <cmath>

namespace {

using PassthroughLayout::kPacketFrames;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kFrequency = 20.0; // the second channel plays twice that
constexpr double kAmplitude = 0.5;
// Within this many frames around a join nothing counts as a gap or a shift: its decoder state comes from
// another file, so the frame after the join (or before it) is decoded from the wrong neighbour.
constexpr qint64 kJoinFrames = kPacketFrames + kPacketFrames / 2;

enum class Encoder { Ffmpeg, Own };

struct JoinCase {
    const char* name;
    Encoder encoder;
    QList<qint64> frames; // of each piece, at 44.1 kHz
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

double sine(qint64 frame) { return kAmplitude * std::sin(2.0 * M_PI * kFrequency * double(frame) / kRate); }

// The shift d (within ±1100 frames) for which decoded frame n best matches sine frame n − d over the
// 1024 frames from `from`, on the first channel; the coder's noise leaves it good to a frame.
qint64 shiftAt(const QVector<float>& samples, qint64 from)
{
    double best = std::numeric_limits<double>::max();
    qint64 bestShift = 0;
    for (qint64 d = -1100; d <= 1100; ++d) {
        double error = 0;
        for (qint64 n = from; n < from + 1024 && (n + 1) * kChannels <= samples.size(); ++n)
            error += std::fabs(samples[n * kChannels] - sine(n - d));
        if (error < best) {
            best = error;
            bestShift = d;
        }
    }
    return bestShift;
}

// The longest run of frames in [from, to) in which every channel is within 0.02 of silence. The sine
// itself gives runs of about 14 frames where both channels cross zero together.
qint64 longestQuietRun(const QVector<float>& samples, qint64 from, qint64 to)
{
    qint64 run = 0, longest = 0;
    for (qint64 n = std::max<qint64>(0, from); n < to && (n + 1) * kChannels <= samples.size(); ++n) {
        bool quiet = true;
        for (int c = 0; c < kChannels; ++c)
            quiet = quiet && std::fabs(samples[n * kChannels + c]) < 0.02f;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class PassthroughPlayers : public BuildTest, public ::testing::WithParamInterface<JoinCase> {
protected:
    // Frames [start, start + frames) of the sine as an AAC .m4a with its priming and padding in its own
    // edit list: encoded by ffmpeg (1024 frames of priming) or by our own encoder (2048).
    static QString piece(Encoder encoder, qint64 start, qint64 frames, QString* log)
    {
        const AudioFixtures::Tone tone{4.0, kRate, kChannels, kFrequency, kAmplitude};
        const QStringList cut{QStringLiteral("-af"), QStringLiteral("atrim=start_sample=%1:end_sample=%2,asetpts=PTS-STARTPTS")
                                                         .arg(start)
                                                         .arg(start + frames)};
        const QString name = QStringLiteral("low-sine-%1-%2").arg(start).arg(frames);
        // The movie timescale of the sample rate: the file's edit list plays every frame of the piece.
        if (encoder == Encoder::Ffmpeg)
            return AudioFixtures::makeTone(name + QStringLiteral(".m4a"),
                                           cut + SinePieces::format("AacM4a").arguments
                                               + QStringList{QStringLiteral("-movie_timescale"), QString::number(kRate)},
                                           tone, log);
        const QString wav = AudioFixtures::makeTone(name + QStringLiteral(".wav"), cut + SinePieces::format("Wav").arguments, tone, log);
        if (wav.isEmpty())
            return {};
        const QString out = AudioFixtures::fixturePath(name + QStringLiteral("-own.m4a"));
        QFile::remove(out);
        platform::Error error;
        const auto composition = LYRAudioComposition::compositionWithURL(wav, {}, &error);
        const QVariantMap settings{{platform::AVFormatIDKey, platform::AudioFormat::MPEG4AAC},
                                   {platform::AVSampleRateKey, kRate},
                                   {platform::AVNumberOfChannelsKey, kChannels},
                                   {platform::AVEncoderBitRateKey, 128000}};
        if (!composition || !composition->writeToFile(out, platform::AVFileTypeAppleM4A, settings, nullptr, &error)) {
            *log = error.description();
            return {};
        }
        return out;
    }

    // A book of one chapter per piece, built copied into one part; its path.
    QString buildBook(const JoinCase& c)
    {
        LYRAudioBook book;
        book.setTitle(QStringLiteral("Copied"));
        book.setAudioPassthrough(true);
        book.setPartsStyle(0);
        qint64 start = 0;
        for (int i = 0; i < c.frames.size(); ++i) {
            QString log;
            const QString made = piece(c.encoder, start, c.frames[i], &log);
            EXPECT_FALSE(made.isEmpty()) << log.toStdString();
            const QString name = QStringLiteral("piece%1.m4a").arg(i);
            // The priming frames in the packet where a piece's audio begins play as silence when that
            // packet starts the piece in the book (none with ffmpeg's 1024 frames of priming, 576 with
            // our encoder's 1600); besides them the decoder's change of file may quiet half a packet.
            if (const std::optional<PassthroughLayout::Track> own = PassthroughLayout::readTrack(made);
                own && own->edits.size() == 1)
                m_quietAtJoins = own->edits.first().mediaTime % kPacketFrames + kPacketFrames / 2;
            EXPECT_TRUE(AudioFixtures::copyFile(made, m_package + QStringLiteral("/Files/") + name));
            if (i == 0) {
                m_firstPiece = Ffprobe::decodedSamples(made, kRate, kChannels);
                m_firstPieceGst = Gstreamer::decode(made, &log).samples;
            }
            auto chapter = std::make_shared<LYRAudioBookChapter>();
            chapter->setName(QStringLiteral("Chapter %1").arg(i + 1));
            chapter->setResourcePath(m_package);
            chapter->addFile(LYRAudioBookFile::fileWithFilePath(name, m_package));
            book.addChapter(chapter);
            start += c.frames[i];
        }
        EXPECT_TRUE(book.canPassthroughAAC());
        RecordingDelegate delegate;
        book.setDelegate(&delegate);
        const QString folder = buildFolder();
        EXPECT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
        return partPath(folder, 0);
    }

    qint64 m_quietAtJoins = 0;
    // The first piece's own file decoded by ffmpeg and by GStreamer.
    QVector<float> m_firstPiece;
    QVector<float> m_firstPieceGst;
};

} // namespace

TEST_P(PassthroughPlayers, EveryPlayerHearsTheWholeBookWithItsChaptersWhereTheirAudioBegins)
{
    const JoinCase& c = GetParam();
    const QString part = buildBook(c);
    ASSERT_TRUE(QFileInfo::exists(part));
    qint64 total = 0;
    QList<qint64> joins;
    for (qint64 frames : c.frames) {
        if (total > 0)
            joins.append(total);
        total += frames;
    }
    const std::optional<PassthroughLayout::Track> track = PassthroughLayout::expectPlaysWhole(part, total);
    ASSERT_TRUE(track);

    // The chapter marks lie where the sources put them.
    const QJsonArray chapters = Ffprobe::chapters(Ffprobe::probe(part));
    ASSERT_EQ(chapters.size(), c.frames.size());
    for (qsizetype k = 0; k < joins.size(); ++k) {
        const double start = chapters.at(k + 1).toObject().value(QStringLiteral("start_time")).toString().toDouble();
        EXPECT_NEAR(start * kRate, double(joins[k]), 1.0) << "chapter " << k + 2;
    }

    QString log;
    const Gstreamer::Decoded gst = Gstreamer::decode(part, &log);
    ASSERT_TRUE(gst.isValid()) << log.toStdString();
    ASSERT_EQ(gst.sampleRate, kRate);
    ASSERT_EQ(gst.channels, kChannels);
    const QVector<float> ffmpeg = Ffprobe::decodedSamples(part, kRate, kChannels);
    for (const auto& [player, samples] : {std::pair{"GStreamer", &gst.samples}, std::pair{"ffmpeg", &ffmpeg}}) {
        SCOPED_TRACE(player);
        // Each piece's audio starts within half a packet of its chapter mark, wherever the joins before it
        // put it: no frames are lost or added beyond that, and the error does not build up.
        qint64 shift = shiftAt(*samples, kJoinFrames);
        EXPECT_LE(std::abs(shift), kPacketFrames / 2) << "the first piece is out of place";
        for (qint64 join : joins) {
            EXPECT_NEAR(shiftAt(*samples, join - kJoinFrames - 1024), shift, 1) << "before the join at " << join;
            shift = shiftAt(*samples, join + kJoinFrames);
            EXPECT_LE(std::abs(shift), kPacketFrames / 2) << "the piece from " << join << " is out of place";
            // A packet of priming or padding played at the join would be heard as a gap.
            EXPECT_LT(longestQuietRun(*samples, join - kJoinFrames, join + kJoinFrames), m_quietAtJoins)
                << "a gap at the join at " << join;
        }
        // The edit lasts what the pieces play, as the chapters count it, to a movie tick rounded up; but
        // it plays the last piece to its end where the joins put that later, and ends with the packets
        // where they end sooner.
        const double editFrames = double(track->edits.value(0).duration) * kRate / track->movieTimescale;
        const double tick = double(kRate) / track->movieTimescale;
        const double packetsEnd = double(track->tableFrames - track->edits.value(0).mediaTime);
        const double audioEnd = double(total + shift);
        EXPECT_GE(editFrames, audioEnd - 1) << "the audio is cut short";
        EXPECT_GE(editFrames, std::min(double(total), packetsEnd - tick)) << "shorter than the pieces";
        EXPECT_LE(editFrames, std::max(double(total), audioEnd + 1) + tick) << "longer than the pieces and their audio";
        EXPECT_NEAR(shiftAt(*samples, std::min(qint64(editFrames), total + shift) - kJoinFrames), shift, 1)
            << "the end of the last piece";
        // The part begins as its first piece does in its own file, decoded by the same player: with the
        // packet of priming before its audio, which a decoder needs not to fade the audio in.
        const QVector<float>& first = QByteArray(player) == "ffmpeg" ? m_firstPiece : m_firstPieceGst;
        ASSERT_GE(first.size(), 2048 * kChannels);
        ASSERT_GE(samples->size(), 2048 * kChannels);
        double difference = 0;
        for (qint64 i = 0; i < 2048 * kChannels; ++i)
            difference = std::max(difference, double(std::fabs((*samples)[i] - first[i])));
        EXPECT_LT(difference, 1e-6) << "the first 2048 frames";
    }
    // Both hear the same audio where both play it. GStreamer takes the edit's start in nanoseconds rounded
    // down, and so plays the last frame of the priming: its audio may come a frame later than ffmpeg's.
    const qint64 common = std::min(gst.samples.size(), ffmpeg.size()) - kChannels;
    double difference = std::numeric_limits<double>::max();
    for (qint64 late : {0, 1}) {
        double most = 0;
        for (qint64 i = 0; i < common; ++i)
            most = std::max(most, double(std::fabs(gst.samples[i + late * kChannels] - ffmpeg[i])));
        difference = std::min(difference, most);
    }
    EXPECT_LT(difference, 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PassthroughPlayers,
    ::testing::Values(
        // 20474 and 30025 frames last 278.50 and 408.50 movie ticks of 1/600 s: rounded to the nearest
        // tick their edits ran into the next file's priming. The last packets of the pieces play 1018,
        // 329, 987 and 424 frames of audio; the first piece ends on a whole packet in the second case.
        JoinCase{"FfmpegEncoded", Encoder::Ffmpeg, {20474, 30025, 22491, 25000}},
        JoinCase{"FfmpegEncodedFromAWholePacket", Encoder::Ffmpeg, {21504, 23000, 20000}},
        // 1600 frames of priming: a packet of pre-roll, then 576 more in the packet where the audio begins.
        JoinCase{"OwnEncoder", Encoder::Own, {20474, 30025, 22491}}),
    [](const ::testing::TestParamInfo<JoinCase>& param) { return std::string(param.param.name); });
