// Joining files to the sample: a composition of pieces of one continuous sine, in every pair of formats,
// transcoded, plays the sine back with every frame and no seam; with its AAC packets copied, the pieces
// follow one another in one track under one edit, each within half a packet of its place; and a book's
// chapters start where their files' audio does.
#include "PassthroughLayout.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRPassthroughEditList.h"
#include "foundation/QKErrorController.h"
#include "platform/media/AudioSettings.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"
#include "support/Mp4BoxReader.h"
#include "support/SinePieces.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

struct Piece {
    QString path;
    qint64 frames = 0; // played frames at 44.1 kHz
    bool gapless = true;
};

Piece piece(const char* formatName, int index)
{
    const SinePieces::Format& format = SinePieces::format(formatName);
    QString log;
    Piece p;
    p.path = SinePieces::make(format, index, &log);
    EXPECT_FALSE(p.path.isEmpty()) << log.toStdString();
    // Without its header an MP3 keeps its encoder's delay and padding: its own decoded length counts.
    p.gapless = QByteArray(formatName) != "Mp3NoHeader";
    p.frames = p.gapless ? SinePieces::kPieceFrames : Ffprobe::decodedSampleCount(p.path);
    return p;
}

// The pieces one after the other in one composition.
std::shared_ptr<LYRComposition> join(const QList<Piece>& pieces)
{
    platform::Error error;
    auto joined = LYRAudioComposition::compositionWithURL(pieces.first().path, {}, &error);
    EXPECT_TRUE(joined) << error.description().toStdString();
    for (int i = 1; joined && i < pieces.size(); ++i) {
        auto next = LYRAudioComposition::compositionWithURL(pieces.at(i).path, {}, &error);
        EXPECT_TRUE(next && joined->insertTimeRange(MediaTimeRange(MediaTime::zero(), next->duration()), *next,
                                                    joined->duration(), &error))
            << error.description().toStdString();
    }
    return joined;
}

// The written file as ffmpeg plays it: its length from the edit list (ffmpeg decodes the last AAC packet
// whole), every frame and each join's seam.
void expectSineWithoutSeams(const QString& written, const QList<Piece>& pieces)
{
    qint64 total = 0;
    QList<qint64> joins;
    bool gapless = true;
    for (const Piece& p : pieces) {
        if (total > 0)
            joins.append(total);
        total += p.frames;
        gapless = gapless && p.gapless;
    }
    const QJsonObject stream = Ffprobe::firstStream(Ffprobe::probe(written));
    EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("duration_ts")), total) << "frames of the joined audio";
    const QVector<float> samples = Ffprobe::decodedSamples(written, SinePieces::kSampleRate, SinePieces::kChannels);
    ASSERT_GE(samples.size() / SinePieces::kChannels, total);
    if (!gapless)
        return; // the sine does not go on where an MP3's unknown delay and padding lie
    for (qint64 at : joins) {
        EXPECT_EQ(SinePieces::phaseShift(samples, SinePieces::kChannels, at - 1500), 0) << "before the join at " << at;
        EXPECT_EQ(SinePieces::phaseShift(samples, SinePieces::kChannels, at + 100), 0) << "after the join at " << at;
    }
    const SinePieces::Steps steps = SinePieces::steps(samples.mid(0, total * SinePieces::kChannels), SinePieces::kChannels, joins);
    EXPECT_LE(steps.atJoins, steps.elsewhere * SinePieces::kJoinStepMargin) << "a click, gap or repeat at a join";
}

QVariantMap aacSettings()
{
    return {{platform::AVFormatIDKey, platform::AudioFormat::MPEG4AAC},
            {platform::AVSampleRateKey, SinePieces::kSampleRate},
            {platform::AVNumberOfChannelsKey, SinePieces::kChannels},
            {platform::AVEncoderBitRateKey, 256000}};
}

using FormatPair = std::pair<const char*, const char*>;

QList<FormatPair> everyPair()
{
    QList<FormatPair> pairs;
    for (const SinePieces::Format& a : SinePieces::formats())
        for (const SinePieces::Format& b : SinePieces::formats())
            pairs.append(FormatPair(a.name, b.name));
    return pairs;
}

class EncodedJoin : public ::testing::TestWithParam<FormatPair> {};

std::string pairName(const ::testing::TestParamInfo<FormatPair>& p)
{
    return std::string(p.param.first) + "Then" + p.param.second;
}

} // namespace

TEST_P(EncodedJoin, TranscodedJoinIsTheSineWithEveryFrame)
{
    const QList<Piece> pieces{piece(GetParam().first, 0), piece(GetParam().second, 1)};
    const auto joined = join(pieces);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->duration(), MediaTime(pieces[0].frames + pieces[1].frames, SinePieces::kSampleRate));
    // The estimate counts at the highest rate of the pieces (Opus is at 48 kHz).
    const bool opus = QByteArray(GetParam().first) == "Opus" || QByteArray(GetParam().second) == "Opus";
    EXPECT_NEAR(double(LYRAVAssetAdditions::approximateNumberOfAudioSamples(*joined)),
                double(pieces[0].frames + pieces[1].frames) * (opus ? 48000.0 / 44100.0 : 1.0), 1.0);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("joined.m4a"));
    platform::Error error;
    ASSERT_TRUE(joined->writeToFile(out, platform::AVFileTypeAppleM4A, aacSettings(), nullptr, &error))
        << error.description().toStdString();
    EXPECT_EQ(qint64(joined->numSamplesWritten()), pieces[0].frames + pieces[1].frames);
    expectSineWithoutSeams(out, pieces);
}

INSTANTIATE_TEST_SUITE_P(Formats, EncodedJoin, ::testing::ValuesIn(everyPair()), pairName);

TEST(PassthroughJoin, PiecesFollowOneAnotherUnderOneEdit)
{
    const QList<Piece> pieces{piece("AacM4a", 0), piece("AacM4a", 1), piece("AacM4a", 2)};
    const auto joined = join(pieces);
    ASSERT_TRUE(joined);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("copied.m4a"));
    platform::Error error;
    ASSERT_TRUE(joined->writeToFile(out, platform::AVFileTypeAppleM4A, {}, nullptr, &error)) << error.description().toStdString();
    const std::optional<PassthroughLayout::Track> track = PassthroughLayout::expectPlaysWhole(out, 3 * SinePieces::kPieceFrames);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->movieTimescale, quint32(SinePieces::kSampleRate)) << "edits exact to the frame";

    // The packets are the pieces' own, in order, every one of them that is all audio among them, each
    // as long as it decodes (ffmpeg's own files give their last packet the length of its audio).
    QStringList sources, whole;
    for (const Piece& p : pieces) {
        const QJsonArray own = Ffprobe::packets(p.path, QStringLiteral("a:0"), nullptr, true);
        ASSERT_GT(own.size(), 2);
        for (qsizetype i = 0; i < own.size(); ++i) {
            const QString hash = own.at(i).toObject().value(QStringLiteral("data_hash")).toString();
            sources.append(hash);
            if (i > 0 && i + 1 < own.size()) // not the priming, not the last
                whole.append(hash);
        }
    }
    QStringList written;
    for (const QJsonValue& v : Ffprobe::packets(out, QStringLiteral("a:0"), nullptr, true)) {
        written.append(v.toObject().value(QStringLiteral("data_hash")).toString());
        EXPECT_EQ(Ffprobe::intField(v.toObject(), QStringLiteral("duration")), PassthroughLayout::kPacketFrames);
    }
    qsizetype at = 0;
    for (const QString& hash : written) {
        while (at < sources.size() && sources.at(at) != hash)
            ++at;
        ASSERT_LT(at, sources.size()) << "a packet out of order: " << hash.toStdString();
        ++at;
    }
    for (const QString& hash : whole)
        EXPECT_TRUE(written.contains(hash)) << "a packet of audio left out: " << hash.toStdString();
}

namespace {

// Packets fed to the layout of copied pieces, and what it writes.
struct FedPacket {
    const char* label;
    int piece;
    qint64 trimStart;
    qint64 trimEnd;
    qint64 ticks = 1024; // as the source file times it
};

struct LayoutCase {
    const char* name;
    int pieces;
    QList<FedPacket> packets;
    const char* written; // labels, in order
    qint64 edit;         // in the movie timescale
    qint64 editStart;    // in media ticks: the pre-roll and priming the track begins with
    qint32 movieTimescale = 44100;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PassthroughLayoutRules : public ::testing::TestWithParam<LayoutCase> {};

// A piece of `frames` played frames after `priming`, as ffmpeg's reader gives it: whole packets of
// priming, then the packet where the audio begins, packets of audio, and the last one timed as long as
// its audio.
QList<FedPacket> ffmpegPiece(int piece, qint64 priming, qint64 frames)
{
    QList<FedPacket> packets;
    qint64 start = -priming;
    for (int i = 0; start < frames; ++i, start += 1024) {
        const qint64 ticks = std::min<qint64>(1024, frames - start);
        packets.append({"", piece, std::max<qint64>(0, -start), 0, ticks});
    }
    return packets;
}

} // namespace

TEST_P(PassthroughLayoutRules, WritesThePacketsThatKeepTheTrackWithItsAudio)
{
    const LayoutCase& c = GetParam();
    LYRPassthroughEditList layout(1.0, 1024, c.pieces);
    QStringList written;
    for (const FedPacket& fed : c.packets) {
        platform::MediaPacket packet;
        packet.data = QByteArray(fed.label);
        packet.segmentIndex = fed.piece;
        packet.trimAtStart = fed.trimStart;
        packet.trimAtEnd = fed.trimEnd;
        for (const LYRPassthroughEditList::Packet& out : layout.addPacket(packet, fed.ticks)) {
            written.append(QString::fromLatin1(out.data));
            EXPECT_EQ(out.ticks, 1024) << "packets are timed as they decode";
        }
    }
    if (QByteArray(c.written) != "*") {
        EXPECT_EQ(written.join(u' ').toStdString(), c.written);
    }
    const QList<platform::Mp4Edit> expected{{c.edit, c.editStart}};
    EXPECT_EQ(layout.edits(c.movieTimescale, 44100), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassthroughLayoutRules,
    ::testing::Values(
        // The track begins as the first piece's file does, with its priming packet, and the edit after
        // it. The first piece's last packet plays 1000 frames: at the join the second piece's pre-roll
        // goes in instead (24 frames ahead rather than 1000 behind); the last packet goes in for its 500
        // frames, and the edit plays them all, 24 frames more than the pieces' 4572.
        LayoutCase{"PreRollRatherThanTheLastPacketOfTheEarlierPiece", 2,
                   {{"a0", 0, 1024, 0}, {"a1", 0, 0, 0}, {"a2", 0, 0, 0}, {"a3", 0, 0, 0, 1000},
                    {"b0", 1, 1024, 0}, {"b1", 1, 0, 0}, {"b2", 1, 0, 0, 500}},
                   "a0 a1 a2 b0 b1 b2", 4096 + 500, 1024},
        // 300 frames of audio in the first piece's last packet: nothing at the join (300 behind rather
        // than 724 ahead). The pieces play 3372 frames, but the last packet is all audio: the edit ends
        // with it.
        LayoutCase{"NothingAtAJoinAfterAPacketOfMostlyPadding", 2,
                   {{"a0", 0, 1024, 0}, {"a1", 0, 0, 0}, {"a2", 0, 0, 0, 300},
                    {"b0", 1, 1024, 0}, {"b1", 1, 0, 0}, {"b2", 1, 0, 0}},
                   "a0 a1 b1 b2", 3072, 1024},
        // The same with 500 frames in the last packet: the edit plays the pieces' 2848 frames, 300 of
        // them the last packet's padding, after the last piece's audio, which the join put 300 early.
        LayoutCase{"EditAsLongAsThePiecesWhereTheLastPacketHoldsIt", 2,
                   {{"a0", 0, 1024, 0}, {"a1", 0, 0, 0}, {"a2", 0, 0, 0, 300},
                    {"b0", 1, 1024, 0}, {"b1", 1, 0, 0}, {"b2", 1, 0, 0, 500}},
                   "a0 a1 b1 b2", 1324 + 1024 + 500, 1024},
        // Priming of 1600 frames: a packet of pre-roll, then 576 in the packet where the audio begins,
        // both at the start of the track. At the join that packet goes in alone (6 ahead rather than 1018
        // behind or 1030 ahead).
        LayoutCase{"PacketsThatBeginBeforeTheirPiecesAudio", 2,
                   {{"a0", 0, 1600, 0}, {"a1", 0, 576, 0}, {"a2", 0, 0, 0}, {"a3", 0, 0, 454},
                    {"b0", 1, 1600, 0}, {"b1", 1, 576, 0}, {"b2", 1, 0, 624}},
                   "a0 a1 a2 b1 b2", 2496 + 400, 1600},
        // Behind by 1600 at the join: the later piece's pre-roll and first packet go in (448 ahead).
        LayoutCase{"PreRollAndFirstPacketWhenTheTrackFallsBehind", 2,
                   {{"a1", 0, 0, 0}, {"a2", 0, 0, 0, 1000},
                    {"b0", 1, 1024, 0}, {"b1", 1, 424, 0}, {"b2", 1, 0, 0}},
                   "a1 b0 b1 b2", 4096, 0},
        // A part that begins inside a file: its pre-roll and the packet with the cut begin the track, the
        // edit starts at the cut; the track ends with the last packet's 500 frames.
        LayoutCase{"CutInsideAPacket", 1,
                   {{"x0", 0, 1324, 0}, {"x1", 0, 300, 0}, {"x2", 0, 0, 0}, {"x3", 0, 0, 524}},
                   "x0 x1 x2 x3", 724 + 1024 + 500, 1324},
        // 22540 frames last 306.67 ticks of 1/600 s: the edit lasts 307, into the last packet's padding.
        LayoutCase{"EditRoundedUpToTheMovieTimescale", 1, ffmpegPiece(0, 1024, 22540), "*", 307, 1024, 600},
        // 22518 frames (306.37 ticks) end 10 frames before the last packet does: rounded up the edit would
        // run past it, so it ends at 306.
        LayoutCase{"EditRoundedDownWhereThePacketsEnd", 1, ffmpegPiece(0, 1024, 22518), "*", 306, 1024, 600}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// --- a book of many files ------------------------------------------------------------------------------------

TEST(BookTiming, ChaptersOfAHundredMp3FilesStartWhereTheirAudioDoes)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Book.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Files")));
    QString log;
    const AudioFixtures::Tone tone{0.1, 44100, 1, 440.0, 0.5};
    const QString mp3 = AudioFixtures::makeTone(QStringLiteral("chapter.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                                tone, &log);
    ASSERT_FALSE(mp3.isEmpty()) << log.toStdString();
    const qint64 length = Ffprobe::decodedSampleCount(mp3);
    ASSERT_EQ(length, 4410);

    MediaTime start = MediaTime::zero();
    for (int k = 0; k < 100; ++k) {
        const QString name = QStringLiteral("%1.mp3").arg(k, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(AudioFixtures::copyFile(mp3, package + QStringLiteral("/Files/") + name));
        const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePath(name, package);
        ASSERT_TRUE(chapter);
        // Within one tick of the audio's timescale of k file lengths.
        const MediaTime expected(k * length, 44100);
        EXPECT_LE(std::abs(start.convertScale(44100).value - expected.value), 1) << "chapter " << k;
        start = start + chapter->duration();
    }
    EXPECT_EQ(start, MediaTime(100 * length, 44100));
}

// --- damage ------------------------------------------------------------------------------------------------------

namespace {
struct WarningRecorder : LYRCompositionDelegate {
    QList<platform::Error> warnings;
    void compositionDidReadPastDamage(LYRComposition*, const platform::Error& warning) override { warnings.append(warning); }
};
} // namespace

TEST(DamagedSource, TranscodeGoesOnAndTheDelegateAndErrorControllerHearOfIt)
{
    QKErrorController::removeAllErrors();
    const Piece good = piece("Wav", 1);
    Piece damaged = piece("Flac", 0);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("damaged.flac"));
    ASSERT_TRUE(AudioFixtures::copyFile(damaged.path, copy));
    ASSERT_TRUE(AudioFixtures::corruptBytes(copy, QFileInfo(copy).size() / 2, QFileInfo(copy).size() / 10));
    damaged.path = copy;

    const auto joined = join({damaged, good});
    ASSERT_TRUE(joined);
    WarningRecorder recorder;
    joined->setDelegate(&recorder);
    platform::Error error;
    ASSERT_TRUE(joined->writeToFile(dir.filePath(QStringLiteral("out.m4a")), platform::AVFileTypeAppleM4A, aacSettings(),
                                    nullptr, &error))
        << error.description().toStdString();
    // Lost audio plays as silence: the timeline, and the good file after it, keep their time.
    EXPECT_EQ(qint64(joined->numSamplesWritten()), 2 * SinePieces::kPieceFrames);

    ASSERT_FALSE(recorder.warnings.isEmpty()) << "damage passed silently";
    const platform::Error& w = recorder.warnings.first();
    EXPECT_TRUE(w.localizedDescription().contains(QStringLiteral("damaged.flac"))) << w.localizedDescription().toStdString();
    EXPECT_TRUE(w.localizedDescription().contains(QStringLiteral("0:00."))) << "the time of the damage";
    EXPECT_FALSE(w.localizedFailureReason().isEmpty());
    EXPECT_EQ(joined->readWarnings().size(), recorder.warnings.size());

    QStringList titles;
    for (const QKErrorItemPtr& item : QKErrorController::errorControllerForCurrentThread()->actualErrors())
        titles.append(item->title());
    EXPECT_TRUE(titles.contains(w.localizedDescription())) << titles.join(u'|').toStdString();
    QKErrorController::removeAllErrors();
}

TEST(DamagedSource, CopyOfAFileCutShortIsReported)
{
    QKErrorController::removeAllErrors();
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.m4a"));
    QString log;
    ASSERT_TRUE(AudioFixtures::runFfmpeg({QStringLiteral("-i"), piece("AacM4a", 0).path, QStringLiteral("-c"), QStringLiteral("copy"),
                                          QStringLiteral("-movflags"), QStringLiteral("+faststart"), whole},
                                         &log))
        << log.toStdString();
    const QString cut = dir.filePath(QStringLiteral("cut.m4a"));
    ASSERT_TRUE(AudioFixtures::copyFile(whole, cut));
    ASSERT_TRUE(AudioFixtures::truncateFile(cut, QFileInfo(cut).size() * 6 / 10));

    platform::Error error;
    const auto composition = LYRAudioComposition::compositionWithURL(cut, {}, &error);
    ASSERT_TRUE(composition) << error.description().toStdString();
    WarningRecorder recorder;
    composition->setDelegate(&recorder);
    bool canceled = false;
    ASSERT_TRUE(composition->flattenToFile(dir.filePath(QStringLiteral("copy.mov")), &canceled, &error))
        << error.description().toStdString();
    ASSERT_EQ(recorder.warnings.size(), 1) << "a copy cut short passed silently";
    EXPECT_TRUE(recorder.warnings.first().localizedDescription().contains(QStringLiteral("cut.m4a")));
    EXPECT_TRUE(recorder.warnings.first().localizedFailureReason().contains(QStringLiteral("truncated")));
    EXPECT_EQ(composition->readWarnings().size(), 1);
    EXPECT_EQ(QKErrorController::errorControllerForCurrentThread()->actualErrors().size(), 1);
    QKErrorController::removeAllErrors();
}

// --- our own files read back -------------------------------------------------------------------------------------

TEST(OwnFiles, TranscodedFilesReadBackWithEveryFrame)
{
    for (const quint32 format : {platform::AudioFormat::MPEG4AAC, platform::AudioFormat::MPEG4AAC_HE}) {
        SCOPED_TRACE(format);
        const Piece source = piece("Wav", 0);
        const auto composition = join({source});
        ASSERT_TRUE(composition);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("own.m4a"));
        QVariantMap settings = aacSettings();
        settings.insert(platform::AVFormatIDKey, format);
        settings.insert(platform::AVEncoderBitRateKey, format == platform::AudioFormat::MPEG4AAC ? 128000 : 64000);
        platform::Error error;
        ASSERT_TRUE(composition->writeToFile(out, platform::AVFileTypeAppleM4A, settings, nullptr, &error))
            << error.description().toStdString();
        // The encoder's priming (2048 frames for AAC-LC, 5058 for HE-AAC) and padding are not played.
        // HE-AAC is timed at its core rate, half the sample rate: its length is exact to one core tick.
        const qint64 tolerance = format == platform::AudioFormat::MPEG4AAC ? 0 : 1;
        const auto written = LYRAudioComposition::compositionWithURL(out, {}, &error);
        ASSERT_TRUE(written) << error.description().toStdString();
        EXPECT_LE(std::abs(written->duration().convertScale(SinePieces::kSampleRate).value - SinePieces::kPieceFrames), tolerance);
        const double seconds = Ffprobe::streamDuration(Ffprobe::firstStream(Ffprobe::probe(out)));
        EXPECT_LE(std::abs(qRound64(seconds * SinePieces::kSampleRate) - SinePieces::kPieceFrames), tolerance);
    }
}
