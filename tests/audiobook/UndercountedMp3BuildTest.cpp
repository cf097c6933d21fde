// A book whose MP3 is kept as it is in the package, its Xing/Info header counting fewer frames than follow
// it (half of them, 60 %: too few to show in the file's bytes when it is opened) or 2^32 - 1 (more than
// its bytes can hold), its byte count left right: the build learns what the file plays, as ffmpeg
// decodes it, and builds all of it. The chapter
// after it begins where that ends (ffprobe's chapters), its audio is the tone up to its end, the part
// decodes whole in ffmpeg and GStreamer, and the log says what the header states.
#include "BuildFixtures.h"
#include "support/Gstreamer.h"
#include "support/LogCapture.h"

#include <cmath>

namespace {

constexpr int kRate = 44100;

class UndercountedMp3Build : public BuildTest, public ::testing::WithParamInterface<AudioFixtures::Mp3Undercount> {};

double rms(const QVector<float>& samples, qsizetype from, qsizetype to)
{
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += double(samples.at(i)) * samples.at(i);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

} // namespace

TEST_P(UndercountedMp3Build, BuildsAllTheFilePlays)
{
    const QString kept = m_package + QStringLiteral("/Files/") + addSource(QStringLiteral("kept.mp3"), {QStringLiteral("mp3"), 6.0, kRate});
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(kept, GetParam().countOf(Ffprobe::packets(kept).size())));
    const qint64 played = Ffprobe::decodedSampleCount(kept);
    ASSERT_GT(played, 5 * kRate);
    const qint64 after = Ffprobe::decodedSampleCount(m_package + QStringLiteral("/Files/") +
                                                     addSource(QStringLiteral("after.wav"), {QStringLiteral("wav"), 1.0, kRate}));

    // As a project opens: its files are read where they are.
    const QVariantList chapters{chapterEntry(QStringLiteral("Kept"), {QStringLiteral("kept.mp3")}),
                                chapterEntry(QStringLiteral("After"), {QStringLiteral("after.wav")})};
    const std::shared_ptr<LYRAudioBook> book =
        LYRAudioBook::initWithDictionary(QVariantMap{{QStringLiteral("chapters"), chapters}}, m_package);
    ASSERT_TRUE(book);
    ASSERT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    book->setTitle(QStringLiteral("Undercounted"));
    encodeWith(*book, 0, kRate, 1, 64000);

    LogCapture logged;
    RecordingDelegate delegate;
    book->setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book->writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(book->allFiles().first()->duration(), platform::MediaTime(played, kRate))
        << book->allFiles().first()->duration().description().toStdString();
    bool said = false;
    for (const QString& line : logged.messages())
        said = said || (line.contains(kept) && line.contains(QStringLiteral(" where it states ")));
    EXPECT_TRUE(said) << logged.messages().join(QLatin1Char('\n')).toStdString();

    const QString part = partPath(folder, 0);
    const QJsonObject probe = Ffprobe::probe(part, {QStringLiteral("-show_chapters")});
    const QJsonArray marks = Ffprobe::chapters(probe);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks.at(1).toObject().value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(kRate));
    EXPECT_EQ(Ffprobe::intField(marks.at(1).toObject(), QStringLiteral("start")), played);
    EXPECT_EQ(Ffprobe::intField(marks.at(1).toObject(), QStringLiteral("end")), played + after);

    // The tone goes on to the chapter's end: what follows the header's count was read, not made up.
    const QVector<float> samples = Ffprobe::decodedSamples(part, kRate, 1);
    ASSERT_GE(samples.size(), played + after);
    EXPECT_LT(samples.size(), played + after + 1024);
    EXPECT_GT(rms(samples, played - kRate, played - kRate / 10), 0.2);
    EXPECT_GT(rms(samples, played + kRate / 10, played + after - kRate / 10), 0.2);
    // GStreamer ends it where the edit does, which the movie's ticks of 1/600 second round up.
    QString log;
    EXPECT_NEAR(double(Gstreamer::decodedFrameCount(part, &log)), double(played + after), double(kRate / 600 + 1)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Counts, UndercountedMp3Build, ::testing::Values(AudioFixtures::kMp3Undercounts[2], AudioFixtures::kMp3Undercounts[3],
                                                                           AudioFixtures::kMp3Undercounts[4]),
                         [](const ::testing::TestParamInfo<AudioFixtures::Mp3Undercount>& p) { return std::string(p.param.name); });
