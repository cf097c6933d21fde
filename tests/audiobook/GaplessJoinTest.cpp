// Joining files to the sample: a composition of pieces of one continuous sine, in every pair of formats,
// transcoded or with its AAC packets copied, plays the sine back with every frame and no seam; and a
// book's chapters start where their files' audio does.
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

TEST(PassthroughJoin, EachPieceSkipsItsOwnPrimingAndPadding)
{
    const QList<Piece> pieces{piece("AacM4a", 0), piece("AacM4a", 1), piece("AacM4a", 2)};
    const auto joined = join(pieces);
    ASSERT_TRUE(joined);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("copied.m4a"));
    platform::Error error;
    ASSERT_TRUE(joined->writeToFile(out, platform::AVFileTypeAppleM4A, {}, nullptr, &error)) << error.description().toStdString();
    EXPECT_EQ(Ffprobe::intField(Ffprobe::firstStream(Ffprobe::probe(out)), QStringLiteral("duration_ts")),
              3 * SinePieces::kPieceFrames) << "frames of the joined audio";

    // ffmpeg decodes the last packet of a piece whole where an edit ends inside it, so its decoding of
    // the joins is not the reference here; the file's structure is: the packets are the pieces' own, in
    // order, and one edit per piece (ISO/IEC 14496-12 8.6.6), in the media's timescale, skips exactly that
    // piece's priming (what its own file's edit list skips) and lasts its played frames.
    const std::optional<Mp4Box> file = Mp4BoxReader::readFile(out);
    ASSERT_TRUE(file);
    const Mp4Box* elst = file->find(QStringLiteral("moov/trak[0]/edts/elst"));
    const Mp4Box* mvhd = file->find(QStringLiteral("moov/mvhd"));
    ASSERT_TRUE(elst && mvhd);
    EXPECT_EQ(mvhd->u32(12), quint32(SinePieces::kSampleRate));
    ASSERT_EQ(elst->u32(4), 3u);
    const auto packetList = [](const QString& path) {
        QStringList list;
        for (const QJsonValue& v : Ffprobe::packets(path, QStringLiteral("a:0"), nullptr, true))
            list.append(v.toObject().value(QStringLiteral("data_hash")).toString() + u'/'
                        + QString::number(Ffprobe::intField(v.toObject(), QStringLiteral("duration"))));
        return list;
    };
    QStringList expectedPackets;
    qint64 mediaStart = 0;
    for (int i = 0; i < 3; ++i) {
        const QJsonArray own = Ffprobe::packets(pieces[i].path);
        ASSERT_FALSE(own.isEmpty());
        const qint64 priming = -Ffprobe::intField(own.first().toObject(), QStringLiteral("pts"));
        EXPECT_EQ(priming, 1024);
        EXPECT_EQ(elst->u32(8 + 12 * i), quint32(SinePieces::kPieceFrames)) << "edit " << i;
        EXPECT_EQ(elst->u32(12 + 12 * i), quint32(mediaStart + priming)) << "edit " << i;
        for (const QJsonValue& v : own)
            mediaStart += Ffprobe::intField(v.toObject(), QStringLiteral("duration"));
        expectedPackets += packetList(pieces[i].path);
    }
    const QStringList written = packetList(out);
    EXPECT_EQ(written.size(), expectedPackets.size());
    for (qsizetype i = 0; i < qMin(written.size(), expectedPackets.size()); ++i)
        ASSERT_EQ(written[i].toStdString(), expectedPackets[i].toStdString()) << "packet " << i;
}

TEST(PassthroughJoin, EditsSkipPrimingOverSeveralPacketsAndCutRanges)
{
    // Piece 0: 2048 frames of priming over two packets, 3000 played, 72 of padding in the last packet.
    // Piece 1: a range from the middle of a file: a pre-roll packet and 100 frames before the range.
    LYRPassthroughEditList list(1.0);
    const auto packet = [](int segment, qint64 trimStart, qint64 trimEnd) {
        platform::MediaPacket p;
        p.segmentIndex = segment;
        p.trimAtStart = trimStart;
        p.trimAtEnd = trimEnd;
        return p;
    };
    list.addPacket(packet(0, 2048, 0), 1024);
    list.addPacket(packet(0, 1024, 0), 1024);
    list.addPacket(packet(0, 0, 0), 1024);
    list.addPacket(packet(0, 0, 0), 1024);
    list.addPacket(packet(0, 0, 72), 1024);
    list.addPacket(packet(1, 1124, 0), 1024);
    list.addPacket(packet(1, 100, 0), 1024);
    list.addPacket(packet(1, 0, 500), 1024);
    const QList<platform::Mp4Edit> expected{{3000, 2048}, {1024 - 100 + 1024 - 500, 5 * 1024 + 1024 + 100}};
    EXPECT_EQ(list.edits(), expected);
}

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
