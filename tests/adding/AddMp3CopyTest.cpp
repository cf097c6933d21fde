// The add's copy of an MP3 holds the very frames the source plays (ffmpeg's gapless decode), to the
// frame, whatever its encoder's padding leaves of its last frames: its edit list says that length (in
// ffprobe, mediainfo and our own reader), ffmpeg decodes the same samples, GStreamer plays as many, and
// its chapter in a build lasts as long.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "support/Gstreamer.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace {

// The decoder's delay that LAME's padding figure counts in: the end trim is the padding less this.
constexpr qint64 kDecoderDelay = 529;

struct Mp3Case {
    const char* name;
    int rate;
    int channels;
    qint64 frames;          // of the encoded tone
    QStringList arguments;  // ffmpeg's output options
    qint64 endTrim;         // what the demuxer drops of the last frame
    bool gapless;           // with a Xing/Info header that gives the encoder's delay and padding
    qint64 paddingTo = -1;  // the LAME tag's padding figure set to this after encoding
};

void PrintTo(const Mp3Case& c, std::ostream* os) { *os << c.name; }

QStringList lame(const char* quality, std::initializer_list<const char*> more = {})
{
    QStringList a{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
    a << QString::fromLatin1(quality).split(QLatin1Char(' '));
    for (const char* m : more)
        a << QString::fromLatin1(m);
    return a;
}

// What the demuxer drops of the source's last packet.
qint64 endTrimOf(const QString& path)
{
    const QJsonArray packets = Ffprobe::packets(path);
    if (packets.isEmpty())
        return -1;
    for (const QJsonValue& side : packets.last().toObject().value(QStringLiteral("side_data_list")).toArray())
        if (side.toObject().contains(QStringLiteral("discard_padding")))
            return side.toObject().value(QStringLiteral("discard_padding")).toInteger();
    return 0;
}

bool hasGaplessHeader(const QString& path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
    return head.contains("Info") || head.contains("Xing");
}

double mediainfoSeconds(const QString& path)
{
    // mediainfo takes its options by the locale's case rules: in Turkish its "--Output=JSON" is no option.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("mediainfo"), {QStringLiteral("--Output=JSON"), path});
    if (!tool.waitForFinished(120000))
        return -1;
    const QByteArray out = tool.readAllStandardOutput();
    for (const QJsonValue& track : QJsonDocument::fromJson(out).object().value(QStringLiteral("media")).toObject().value(QStringLiteral("track")).toArray())
        if (track.toObject().value(QStringLiteral("@type")).toString() == QLatin1String("Audio"))
            return track.toObject().value(QStringLiteral("Duration")).toString().toDouble();
    return -1;
}

class Mp3CopyTest : public AddingTest {
protected:
    using AddingTest::source;
    QString source(const Mp3Case& c)
    {
        AudioFixtures::Tone t;
        t.seconds = double(c.frames) / c.rate;
        t.sampleRate = c.rate;
        t.channels = c.channels;
        QString log;
        const QString made = AudioFixtures::makeTone(QStringLiteral("exact-%1.mp3").arg(QLatin1String(c.name)), c.arguments, t, &log);
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        const QString path = AddingTest::source(QStringLiteral("%1.mp3").arg(QLatin1String(c.name)));
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(AudioFixtures::copyFile(made, path));
        if (c.paddingTo >= 0) {
            EXPECT_TRUE(AudioFixtures::setMp3Padding(path, int(c.paddingTo)));
        }
        return path;
    }

    // The copy of an added file plays `played` frames: its edit list says so (in ffprobe, mediainfo and
    // our own reader), GStreamer plays as many, and ffmpeg decodes `reference` (the source's audio) and
    // then the rest of the copy's last frame whole (its demuxer trims the start of a QuickTime movie's
    // sound, not the end); the file and its chapter in a build last as long.
    void expectCopyPlays(const LYRAudioBookFilePtr& file, const QVector<float>& reference, qint64 played, int rate, int channels)
    {
        const QString copy = file->absoluteFilePath();
        ASSERT_TRUE(copy.endsWith(QLatin1String(".mov")));
        const QJsonObject stream = Ffprobe::firstStream(Ffprobe::probe(copy));
        EXPECT_EQ(stream.value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(rate));
        EXPECT_EQ(Ffprobe::intField(stream, QStringLiteral("duration_ts")), played) << "ffprobe";
        const QVector<float> copySamples = Ffprobe::decodedSamples(copy, rate, channels);
        ASSERT_GE(copySamples.size(), qMax<qsizetype>(reference.size(), played * channels)) << "the copy's audio is short";
        EXPECT_LT(copySamples.size(), played * channels + 1152 * channels);
        EXPECT_TRUE(std::equal(reference.cbegin(), reference.cend(), copySamples.cbegin())) << "the same samples";
        // GStreamer ends the sound where the edit list does, to its clock's nanosecond at either end.
        QString log;
        EXPECT_NEAR(double(Gstreamer::decodedFrameCount(copy, &log)), double(played), 2.0) << "GStreamer " << log.toStdString();
        EXPECT_NEAR(mediainfoSeconds(copy), double(played) / rate, 0.0015) << "mediainfo";
        EXPECT_EQ(file->duration(), platform::MediaTime(played, rate)) << file->duration().description().toStdString();
        EXPECT_EQ(framesOurReaderDelivers(copy, rate, channels), played);
        EXPECT_EQ(chapterFramesInABuild(file, rate), played) << "the chapter in a build";
    }
};

class AddMp3Copy : public Mp3CopyTest, public ::testing::WithParamInterface<Mp3Case> {};

} // namespace

TEST_P(AddMp3Copy, HoldsTheFramesTheSourcePlays)
{
    const Mp3Case& c = GetParam();
    const QString path = source(c);
    const qint64 played = Ffprobe::decodedSampleCount(path);
    // The fixture is what the case says: its trim, and a gapless header that makes ffmpeg play the tone.
    EXPECT_EQ(endTrimOf(path), c.endTrim);
    EXPECT_EQ(hasGaplessHeader(path), c.gapless);
    if (c.gapless && c.paddingTo < 0) {
        EXPECT_EQ(played, c.frames);
    }

    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    ASSERT_EQ(chapters.size(), 1) << errorNames().join(QLatin1Char(',')).toStdString();
    const LYRAudioBookFilePtr file = chapters.first()->files().value(0);
    ASSERT_TRUE(file);
    const QVector<float> sourceSamples = Ffprobe::decodedSamples(path, c.rate, c.channels);
    ASSERT_EQ(sourceSamples.size(), played * c.channels);
    expectCopyPlays(file, sourceSamples, played, c.rate, c.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Trims, AddMp3Copy,
    ::testing::Values(
        // 78 frames of 1152 hold the 1105 samples of delay and the tone; what is left of the last frame is trimmed.
        // The padding figure set to the decoder's delay alone: LAME never leaves the last frame full.
        Mp3Case{"NoTrim", 44100, 2, 88200, lame("-b:a 128k"), 0, true, kDecoderDelay},
        Mp3Case{"TrimUnderHalfAFrame", 44100, 2, 88200, lame("-b:a 128k"), 551, true},
        Mp3Case{"SmallTrimVbr", 44100, 1, 88704, lame("-q:a 4"), 47, true},
        Mp3Case{"TrimOverHalfAFrame", 44100, 1, 88000, lame("-q:a 2"), 751, true},
        Mp3Case{"LastFrameAllPadding", 44100, 2, 87599, lame("-b:a 96k"), 1152, true},
        Mp3Case{"NoGaplessHeader", 44100, 2, 88200, lame("-b:a 128k", {"-write_xing", "0"}), 0, false},
        // MPEG-2.5: frames of 576, the delay and padding longer than one.
        Mp3Case{"EightKilohertz", 8000, 1, 16000, lame("-b:a 16k"), 175, true},
        Mp3Case{"FortyEightKilohertzVbr", 48000, 2, 96000, lame("-q:a 5"), 815, true}),
    [](const ::testing::TestParamInfo<Mp3Case>& p) { return std::string(p.param.name); });

// An MP3 whose Xing/Info header counts fewer frames than follow it (one, a tenth of them, half of them,
// 60 %) or more than its bytes can hold (2^32 - 1), its byte count left right, is added at the length
// it plays: its copy holds every frame that
// follows, to the frame, and so does its chapter; the log says what its header states. The copy's audio
// is the file's as it was encoded, before its count was changed.
class AddUndercountedMp3 : public Mp3CopyTest, public ::testing::WithParamInterface<AudioFixtures::Mp3Undercount> {};

TEST_P(AddUndercountedMp3, TakesTheLengthItPlaysAndTheLogSaysSo)
{
    AudioFixtures::Tone t;
    t.seconds = 6.0;
    QString log;
    const QString made = AudioFixtures::makeTone(QStringLiteral("undercounted.mp3"), lame("-b:a 128k"), t, &log);
    ASSERT_FALSE(made.isEmpty()) << log.toStdString();
    const QString path = source(QStringLiteral("undercounted.mp3"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(AudioFixtures::copyFile(made, path));
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(path, GetParam().countOf(Ffprobe::packets(path).size())));
    const qint64 played = Ffprobe::decodedSampleCount(path);
    ASSERT_GT(played, 5 * 44100);

    LogCapture logged;
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    ASSERT_EQ(chapters.size(), 1) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char(',')).toStdString();
    const LYRAudioBookFilePtr file = chapters.first()->files().value(0);
    ASSERT_TRUE(file);
    EXPECT_EQ(chapters.first()->duration(), platform::MediaTime(played, 44100)) << chapters.first()->duration().description().toStdString();
    bool said = false;
    for (const QString& line : logged.messages())
        said = said || (line.contains(path) && line.contains(QStringLiteral(" where it states ")));
    EXPECT_TRUE(said) << logged.messages().join(QLatin1Char('\n')).toStdString();
    expectCopyPlays(file, Ffprobe::decodedSamples(made, 44100, 2), played, 44100, 2);
}

INSTANTIATE_TEST_SUITE_P(Counts, AddUndercountedMp3,
                         ::testing::ValuesIn(AudioFixtures::kMp3Undercounts),
                         [](const ::testing::TestParamInfo<AudioFixtures::Mp3Undercount>& p) { return std::string(p.param.name); });

namespace {

// The length of the file up to the end of its Xing/Info frame (MPEG-1 layer III, ISO/IEC 11172-3
// 2.4.2.3: 144 bytes per bit per second at the sampling frequency, and the padding slot); -1 without.
qint64 endOfHeaderFrame(const QString& path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(16384) : QByteArray();
    qsizetype tag = head.indexOf("Xing");
    if (tag < 0)
        tag = head.indexOf("Info");
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int rates[] = {44100, 48000, 32000};
    for (qsizetype at = tag - 4; tag >= 0 && at >= qMax<qsizetype>(0, tag - 40); --at) {
        const auto* b = reinterpret_cast<const uchar*>(head.constData() + at);
        if (b[0] != 0xFF || (b[1] & 0xFE) != 0xFA || (b[2] >> 4) == 0 || (b[2] >> 4) == 15 || ((b[2] >> 2) & 3) == 3)
            continue;
        return at + 144000 * kbps[b[2] >> 4] / rates[(b[2] >> 2) & 3] + ((b[2] >> 1) & 1);
    }
    return -1;
}

} // namespace

// An MP3 of nothing but a header that counts 2^32 - 1 frames, more than its bytes can hold, has no audio
// that could stand in for that count: it is refused, naming the file and saying that it cannot be read as
// audio; nothing of it is left in the package.
TEST_F(AddingTest, AnMp3OfAHeaderThatStatesALengthItCannotHoldAndNoAudioIsRefused)
{
    const QString path = tone(QStringLiteral("impossible.mp3"), lame("-b:a 64k"), 2.0);
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(path, 0xFFFFFFFFu));
    const qint64 headerEnd = endOfHeaderFrame(path);
    ASSERT_GT(headerEnd, 0);
    ASSERT_TRUE(AudioFixtures::truncateFile(path, headerEnd));
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    EXPECT_TRUE(chapters.isEmpty());
    ASSERT_EQ(shownErrors.size(), 1) << errorNames().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownErrors.first().first, QStringLiteral("unableToLoadMovie"));
    const QString& details = shownErrors.first().second;
    EXPECT_TRUE(details.startsWith(QStringLiteral("File:  ") + path)) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("It can’t be read as audio"))) << details.toStdString();
    EXPECT_TRUE(filesInPackage().filter(QStringLiteral("Files/")).isEmpty()) << filesInPackage().join(QLatin1Char(',')).toStdString();
}
