// A source replaced after it was added, before the build: a longer or a shorter file, put in place
// under its name or rewritten where it is. The build takes the audio as it is now, all of it: the part
// and its chapter marks follow the new length in ffprobe, and ffmpeg and GStreamer decode it whole.
// A source that did not change is not opened again.
#include "BuildFixtures.h"
#include "support/Gstreamer.h"

#include <QFile>

#include <cstdio>

namespace {

constexpr int kRate = 44100;

struct ChangeCase {
    const char* name;
    const char* kind;   // of the source and of what replaces it
    double replacedBy;  // seconds; the source had 2
    bool inPlace;       // rewritten where it is, else another file renamed over it
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangedSourceBuild : public BuildTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    // The file at `target` becomes the one at `from`.
    static bool replace(const QString& target, const QString& from, bool inPlace)
    {
        if (!inPlace)
            return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0;
        QFile source(from);
        QFile file(target);
        if (!source.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return false;
        return file.write(source.readAll()) == source.size();
    }
};

} // namespace

TEST_P(ChangedSourceBuild, IsBuiltAtItsLengthAsItIsNow)
{
    const ChangeCase& c = GetParam();
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Changed"));
    encodeWith(book, 0, kRate, 1, 64000);
    const LYRAudioBookChapterPtr one = addChapter(book, QStringLiteral("One"), {{QString::fromLatin1(c.kind), 2.0, kRate}});
    addChapter(book, QStringLiteral("Two"), {{QStringLiteral("wav"), 1.0, kRate, 2.0}});
    ASSERT_NEAR(book.duration().seconds(), 3.0, 0.06);

    const QString path = one->files().first()->absoluteFilePath();
    const QString replacement = m_package + QStringLiteral("/Files/") +
        addSource(QStringLiteral("new.%1").arg(extension(QString::fromLatin1(c.kind))),
                  {QString::fromLatin1(c.kind), c.replacedBy, kRate, 0.0, 660.0});
    ASSERT_TRUE(replace(path, replacement, c.inPlace));
    const qint64 first = Ffprobe::decodedSampleCount(path);
    const qint64 second = Ffprobe::decodedSampleCount(book.allFiles().last()->absoluteFilePath());
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const qint64 length = first + second;

    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    const QString part = partPath(folder, 0);

    // The chapter marks: the second chapter starts where the new audio of the first ends.
    const QJsonObject probe = Ffprobe::probe(part, {QStringLiteral("-show_chapters")});
    const QJsonArray chapters = Ffprobe::chapters(probe);
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters.at(0).toObject().value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(kRate));
    EXPECT_NEAR(double(Ffprobe::intField(chapters.at(0).toObject(), QStringLiteral("end"))), double(first), 1.0);
    EXPECT_NEAR(double(Ffprobe::intField(chapters.at(1).toObject(), QStringLiteral("start"))), double(first), 1.0);
    EXPECT_NEAR(double(Ffprobe::intField(chapters.at(1).toObject(), QStringLiteral("end"))), double(length), 1.0);
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probe)) * kRate, double(length), 30.0);

    // Decoded whole: all of it, by both.
    QString log;
    EXPECT_NEAR(double(Gstreamer::decodedFrameCount(part, &log)), double(length), 30.0) << log.toStdString();
    const qint64 decoded = Ffprobe::decodedSampleCount(part);
    EXPECT_GE(decoded, length);
    EXPECT_LT(decoded, length + 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ChangedSourceBuild,
    ::testing::Values(ChangeCase{"WavLongerPutInPlace", "wav", 4.0, false}, ChangeCase{"WavLongerRewritten", "wav", 4.0, true},
                      ChangeCase{"WavShorterPutInPlace", "wav", 1.0, false}, ChangeCase{"WavShorterRewritten", "wav", 1.0, true},
                      ChangeCase{"Mp3LongerPutInPlace", "mp3", 4.0, false}, ChangeCase{"Mp3LongerRewritten", "mp3", 4.0, true},
                      ChangeCase{"Mp3ShorterPutInPlace", "mp3", 1.0, false}, ChangeCase{"Mp3ShorterRewritten", "mp3", 1.0, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

TEST_F(BuildTest, ASourceThatDidNotChangeIsNotOpenedAgainBeforeTheBuild)
{
    LYRAudioBook book;
    addChapter(book, QStringLiteral("One"), {{QStringLiteral("wav"), 0.5, kRate}, {QStringLiteral("mp3"), 0.5, kRate}});
    int opened = 0;
    LYRAudioBookFile::setProbeObserver([&](const QString&) { ++opened; });
    book.learnLengthsOfChangedFiles();
    LYRAudioBookFile::setProbeObserver({});
    EXPECT_EQ(opened, 0);
}
