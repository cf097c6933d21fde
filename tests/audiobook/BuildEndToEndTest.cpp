// Books built end to end into part files, checked with ffprobe: codec and format, chapters with their
// titles and start times, the item list and cover, and every frame of the sources across the parts.
#include "BuildFixtures.h"
#include "support/Gstreamer.h"
#include "support/SinePieces.h"

#include <QFileInfo>
#include <cmath>

namespace {

struct EncodeCase {
    const char* name;
    qint32 partsStyle;
    qint32 encoder; // 0 AAC-LC, 10 HE-AAC
    int channels;
    bool images;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodedBuild : public BuildTest, public ::testing::WithParamInterface<EncodeCase> {};

// Every part's chapters from ffprobe against the part's chapter list: titles and start times.
void expectChapters(const QJsonObject& probe, const QVariantList& expected, const QString& part)
{
    const QJsonArray chapters = Ffprobe::chapters(probe);
    ASSERT_EQ(chapters.size(), expected.size()) << part.toStdString();
    double start = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject chapter = chapters.at(i).toObject();
        const QVariantMap entry = expected.at(i).toMap();
        EXPECT_EQ(chapter.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
                  entry.value(QStringLiteral("name")).toString())
            << part.toStdString() << " chapter " << i;
        EXPECT_NEAR(chapter.value(QStringLiteral("start_time")).toString().toDouble(), start, 0.002)
            << part.toStdString() << " chapter " << i;
        start += entry.value(QStringLiteral("duration")).toDouble();
    }
}

} // namespace

TEST_P(EncodedBuild, PartsPlayWithChaptersTagsAndEveryFrame)
{
    const EncodeCase& c = GetParam();
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Generated Book"));
    book.setAuthor(QStringLiteral("A. Writer"));
    book.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
    book.setImage(picture(64, 64, Qt::darkCyan));
    encodeWith(book, c.encoder, c.encoder ? 44100 : 32000, c.channels, c.encoder ? 48000 : 64000);
    book.setPartsStyle(c.partsStyle);
    book.setPartLength(1.0);
    auto one = addChapter(book, QStringLiteral("Opening"), {{QStringLiteral("wav"), 1.0, 22050}});
    auto two = addChapter(book, QStringLiteral("Middle"), {{QStringLiteral("mp3"), 1.3, 44100}});
    auto three = addChapter(book, QStringLiteral("Closing"),
                            {{QStringLiteral("aac"), 0.9, 48000}, {QStringLiteral("wav"), 0.6, 16000}});
    if (c.images) {
        two->setImage(picture(60, 40, Qt::red));
        three->setImage(picture(30, 50, Qt::blue));
    }
    RecordingDelegate delegate;
    book.setDelegate(&delegate);

    const QString folder = buildFolder();
    const qint64 written = book.writeToFolder(folder);
    const QVariantList parts = book.runningProcessDictionary().value(QStringLiteral("parts")).toList();
    ASSERT_EQ(written, parts.size()) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    ASSERT_GT(written, 0);

    const int rate = book.audioSampleRate();
    qint64 frames = 0, tail = 0, gstFrames = 0, partFrames = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString path = partPath(folder, int(i));
        ASSERT_TRUE(QFileInfo::exists(path));
        const QVariantMap part = parts.at(i).toMap();
        const QJsonObject probe = Ffprobe::probe(path, {QStringLiteral("-show_chapters")});
        const QJsonObject audio = Ffprobe::firstStream(probe);
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), c.encoder ? QStringLiteral("HE-AAC") : QStringLiteral("LC"));
        EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString().toInt(), rate);
        if (!(c.encoder && c.channels == 1)) { // ffmpeg decodes mono HE-AAC as stereo, ready for parametric stereo
            EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("channels")), c.channels);
        }
        const QJsonObject tags = Ffprobe::formatTags(probe);
        EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), part.value(QStringLiteral("name")).toString());
        EXPECT_EQ(tags.value(QStringLiteral("album")).toString(), QStringLiteral("Generated Book"));
        EXPECT_EQ(tags.value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A "));
        // The cover, and the chapter-image track when chapters have pictures (ffmpeg shows both as pictures).
        qint64 pictures = 0;
        for (const QJsonValue& s : Ffprobe::streams(probe))
            pictures += s.toObject().value(QStringLiteral("codec_name")).toString() == QLatin1String("mjpeg");
        EXPECT_EQ(pictures, c.images ? 2 : 1) << path.toStdString();
        expectChapters(probe, book.chapterListForPart(part), path);
        // ffmpeg decodes up to the end of the last AAC frame (less than one frame more than the edit list).
        const qint64 decoded = Ffprobe::decodedSampleCount(path);
        frames += decoded;
        tail += c.encoder ? 2048 : 1024;
        // GStreamer stops where the edit list does: the part's chapters to the frame.
        double chapters = 0;
        for (const QVariant& chapter : book.chapterListForPart(part))
            chapters += chapter.toMap().value(QStringLiteral("duration")).toDouble();
        gstFrames += Gstreamer::decodedFrameCount(path);
        partFrames += std::llround(chapters * rate);
    }
    EXPECT_NEAR(double(gstFrames), double(partFrames), double(parts.size()));
    // Every source frame was read, resampled once to the book's rate (a frame per file for rounding)...
    const double read = book.writtenDuration().seconds() * rate;
    EXPECT_NEAR(read, book.runningProcessDictionary().value(QStringLiteral("duration")).toDouble() * rate, 4.0);
    // ...and the parts together hold it, with no gap or repeat at a boundary.
    EXPECT_GE(double(frames), read - 1.0);
    EXPECT_LT(double(frames), read + double(tail));
    EXPECT_FALSE(delegate.percents.isEmpty());
    EXPECT_LE(*std::max_element(delegate.percents.begin(), delegate.percents.end()), 0.98 + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, EncodedBuild,
    ::testing::Values(EncodeCase{"FilesLcMono", 0, 0, 1, false}, EncodeCase{"ChaptersLcStereoImages", 5, 0, 2, true},
                      EncodeCase{"EqualHeAacImages", 10, 10, 2, true}, EncodeCase{"PerChapterLcImages", 20, 0, 1, true},
                      EncodeCase{"PerChapterHeAac", 20, 10, 1, false}),
    [](const ::testing::TestParamInfo<EncodeCase>& param) { return std::string(param.param.name); });

namespace {

struct SourceCase {
    const char* name;
    const char* kind;
    double seconds;
    int rate;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SingleSourceBuild : public BuildTest, public ::testing::WithParamInterface<SourceCase> {};

} // namespace

// One source, one part: exactly the source's frames at the book's rate, whatever the source's form.
TEST_P(SingleSourceBuild, KeepsEveryFrameOfTheSource)
{
    const SourceCase& c = GetParam();
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    book.setPartsStyle(0);
    addChapter(book, QStringLiteral("Only"), {{QString::fromLatin1(c.kind), c.seconds, c.rate}});
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    // Exactly the source's frames at the book's rate; ffmpeg decodes on to the end of the last AAC frame.
    EXPECT_NEAR(book.writtenDuration().seconds() * 32000, c.seconds * 32000, 1.0);
    const qint64 decoded = Ffprobe::decodedSampleCount(partPath(folder, 0));
    EXPECT_GE(double(decoded), c.seconds * 32000 - 1.0);
    EXPECT_LT(double(decoded), c.seconds * 32000 + 1024);
    // GStreamer's players stop where the edit list ends: exactly the source's frames, the same samples as
    // ffmpeg's from the first on (the priming skipped by both).
    QString log;
    const Gstreamer::Decoded gst = Gstreamer::decode(partPath(folder, 0), &log);
    ASSERT_TRUE(gst.isValid()) << log.toStdString();
    EXPECT_NEAR(double(gst.frames()), c.seconds * 32000, 1.0);
    const QVector<float> ff = Ffprobe::decodedSamples(partPath(folder, 0), 32000, 1);
    ASSERT_GE(ff.size(), gst.samples.size());
    qsizetype differing = 0;
    for (qsizetype i = 0; i < gst.samples.size(); ++i)
        differing += std::fabs(gst.samples.at(i) - ff.at(i)) > 1e-4f;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, SingleSourceBuild,
                         ::testing::Values(SourceCase{"Wav", "wav", 1.0, 22050}, SourceCase{"Mp3", "mp3", 1.3, 44100},
                                           SourceCase{"Aac", "aac", 0.9, 48000}, SourceCase{"WavOdd", "wav", 0.6, 16000}),
                         [](const ::testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

// Sources at several rates joined: every chapter's audio starts within one frame of its chapter mark,
// after any number of joins. The sources are consecutive pieces of one sine, none a whole number of
// frames at the book's rate, so the decoded book plays the sine on its own timeline throughout.
TEST_F(BuildTest, ChaptersAtSeveralRatesStartOnTheirMarks)
{
    constexpr int kRate = 44100;
    constexpr double kFrequency = 441.0;
    const int rates[] = {44100, 48000, 22050};
    LYRAudioBook book;
    encodeWith(book, 0, kRate, 1, 128000);
    book.setPartsStyle(0);
    QList<double> starts;
    double time = 0;
    for (int k = 0; k < 21; ++k) {
        const int rate = rates[k % 3];
        const double seconds = double(qint64(0.5123 * rate)) / rate;
        addChapter(book, QStringLiteral("Piece %1").arg(k), {{QStringLiteral("wav"), seconds, rate, time, kFrequency}});
        starts.append(time);
        time += seconds;
    }
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    const QJsonArray marks = Ffprobe::chapters(Ffprobe::probe(partPath(folder, 0)));
    ASSERT_EQ(marks.size(), starts.size());
    const QVector<float> samples = Ffprobe::decodedSamples(partPath(folder, 0), kRate, 1);
    ASSERT_GE(samples.size(), qint64(time * kRate));
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const double mark = marks.at(k).toObject().value(QStringLiteral("start_time")).toString().toDouble() * kRate;
        EXPECT_NEAR(mark, starts.at(k) * kRate, 1.0) << "the mark of chapter " << k;
        // Where the chapter's audio starts: its place on the timeline, plus how late the sine plays there.
        const double audio = starts.at(k) * kRate
            + SinePieces::delayInFrames(samples, 1, qint64(mark) + 256, 4096, kFrequency, kRate);
        EXPECT_NEAR(audio, mark, 1.0) << "the audio of chapter " << k;
    }
}

