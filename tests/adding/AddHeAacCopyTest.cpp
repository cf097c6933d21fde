// An HE-AAC book that this program built, added as a source: its copy holds every frame the source
// plays in every reader (ffmpeg decodes the very samples of the source, GStreamer and our own reader as
// many frames), and a book built from the copy plays its tone over the whole of its chapters.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "support/Gstreamer.h"

#include <cmath>

namespace {

struct HeAacCase {
    const char* name;
    int rate;
    int channels;
    int bitRate;
};

void PrintTo(const HeAacCase& c, std::ostream* os) { *os << c.name; }

class GoOn : public LYRAudioBookDelegate {};

// The longest run of frames in [from, to) of the first channel within 0.01 of silence: a 440 Hz tone
// crosses zero for a frame or two at a time.
qint64 longestQuietRun(const QVector<float>& samples, int channels, qint64 from, qint64 to)
{
    qint64 run = 0, longest = 0;
    for (qint64 n = from; n < to && n * channels < samples.size(); ++n) {
        run = std::fabs(samples[n * channels]) < 0.01f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class AddHeAacCopy : public AddingTest, public ::testing::WithParamInterface<HeAacCase> {
protected:
    // A tone of five seconds built by the program as an HE-AAC book, in in/he.m4b.
    QString heAacBook(const HeAacCase& c)
    {
        const QString wav = tone(QStringLiteral("tone.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                                              QStringLiteral("-ar"), QString::number(c.rate),
                                                              QStringLiteral("-ac"), QString::number(c.channels)},
                                 5.0);
        LYRAudioBook book;
        book.setTitle(QStringLiteral("He"));
        book.setAudioEncoder(10);
        book.setAudioSampleRate(c.rate);
        book.setAudioChannels(c.channels);
        book.setAudioDataRate(c.bitRate);
        book.setAudioPassthrough(false);
        const QString folder = dir.path() + QStringLiteral("/he");
        QDir().mkpath(folder + QStringLiteral("/Files"));
        EXPECT_TRUE(QFile::copy(wav, folder + QStringLiteral("/Files/tone.wav")));
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(QStringLiteral("Tone"));
        chapter->setResourcePath(folder);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(QStringLiteral("tone.wav"), folder));
        book.addChapter(chapter);
        GoOn delegate;
        book.setDelegate(&delegate);
        if (book.writeToFolder(folder) != 1)
            return {};
        const QString path = source(QStringLiteral("he.m4b"));
        EXPECT_TRUE(QFile::rename(folder + QStringLiteral("/.part0"), path));
        return path;
    }
};

} // namespace

TEST_P(AddHeAacCopy, HoldsEveryFrameTheSourcePlays)
{
    const HeAacCase& c = GetParam();
    const QString path = heAacBook(c);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(Ffprobe::firstStream(Ffprobe::probe(path)).value(QStringLiteral("profile")).toString(), QStringLiteral("HE-AAC"));
    const qint64 played = qint64(c.rate) * 5;
    ASSERT_EQ(framesOurReaderDelivers(path, c.rate, c.channels), played) << "the source";
    QString log;
    ASSERT_NEAR(double(Gstreamer::decodedFrameCount(path, &log)), double(played), 2.0) << log.toStdString();

    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    ASSERT_EQ(chapters.size(), 1) << errorNames().join(QLatin1Char(',')).toStdString();
    const LYRAudioBookFilePtr file = chapters.first()->files().value(0);
    ASSERT_TRUE(file);
    const QString copy = file->absoluteFilePath();
    EXPECT_EQ(file->duration(), platform::MediaTime(played, c.rate)) << file->duration().description().toStdString();
    // ffmpeg decodes the source's last packet whole, and the copy's as well.
    const QVector<float> sourceSamples = Ffprobe::decodedSamples(path, c.rate, c.channels);
    ASSERT_GE(sourceSamples.size(), played * c.channels);
    const QVector<float> copySamples = Ffprobe::decodedSamples(copy, c.rate, c.channels);
    EXPECT_EQ(copySamples.size(), sourceSamples.size()) << "ffmpeg";
    EXPECT_TRUE(copySamples == sourceSamples) << "ffmpeg decodes other samples of the copy";
    EXPECT_NEAR(double(Gstreamer::decodedFrameCount(copy, &log)), double(played), 2.0) << "GStreamer " << log.toStdString();
    EXPECT_EQ(framesOurReaderDelivers(copy, c.rate, c.channels), played) << "our own reader";

    // Built from the copy, twice over: each chapter is as long as the source, and the tone plays throughout.
    EXPECT_EQ(chapterFramesInABuild(file, c.rate), played) << "the chapter in a build";
    const QVector<float> built = Ffprobe::decodedSamples(builtPart(), c.rate, 1);
    EXPECT_GE(built.size(), 2 * played);
    EXPECT_LT(longestQuietRun(built, 1, 1024, 2 * played - 1024), 16) << "silence in the built book";
}

INSTANTIATE_TEST_SUITE_P(Sources, AddHeAacCopy,
                         ::testing::Values(HeAacCase{"Stereo44k", 44100, 2, 80000}, HeAacCase{"Mono32k", 32000, 1, 40000}),
                         [](const ::testing::TestParamInfo<HeAacCase>& p) { return std::string(p.param.name); });
