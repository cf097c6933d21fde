// Every common kind of source becomes one chapter whose project file is a pass-through movie in the
// package's "Files" folder, as long as the source.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

namespace {

// Each row of the table at the end is encoded by tone() into a source, added through the
// controller, then checked from the outside in: the returned chapter and the book, the file list
// of the package, and what ffprobe reads from the project file. The codec expected there is the
// one the source was encoded with, so a re-encode to another codec fails the row.
struct Format {
    const char* name;
    const char* file;
    // Handed to tone() for ffmpeg. The video row adds a second input here and maps 0:a and 1:v, so
    // these must follow tone()'s own input.
    QStringList arguments;
    const char* codec; // what ffprobe reports in the project file
    // Rows that leave this out expect a movie; the flac, vorbis and opus rows override it.
    const char* extension = "mov"; // of the project file
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Format.
void PrintTo(const Format& f, std::ostream* os)
{
    *os << f.name;
}

class AddFormatTest : public AddingTest, public ::testing::WithParamInterface<Format> {};

TEST_P(AddFormatTest, BecomesOneChapterWithAPassThroughMovie)
{
    const Format& f = GetParam();
    const QString path = tone(QString::fromLatin1(f.file), f.arguments);
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    // Stops here on failure, because first() below must not be called on an empty list.
    ASSERT_EQ(chapters.size(), 1) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(project->audioBook()->chapters().size(), 1);
    EXPECT_EQ(chapters.first()->name(), QFileInfo(path).completeBaseName());
    // value(0) yields a null pointer if the chapter has no files, which the next check reports.
    const LYRAudioBookFilePtr file = chapters.first()->files().value(0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filePath(), QFileInfo(path).completeBaseName() + QLatin1Char('.') + QString::fromLatin1(f.extension));
    // Comparing whole lists also rules out leftovers: tone.mp3 must leave Files/tone.mov and
    // nothing else there.
    EXPECT_EQ(filesInPackage().filter(QStringLiteral("Files/")), QStringList(QStringLiteral("Files/") + file->filePath()));

    const QJsonObject probe = Ffprobe::probe(file->absoluteFilePath());
    EXPECT_EQ(Ffprobe::firstStream(probe).value(QStringLiteral("codec_name")).toString(), QString::fromLatin1(f.codec));
    // Measured against the source's probed length, since lossy encoders work in whole frames and
    // may miss the requested one.
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probe)),
                Ffprobe::streamDuration(Ffprobe::firstStream(Ffprobe::probe(path))), 0.06);
    EXPECT_TRUE(project->isDocumentEdited());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AddFormatTest,
    ::testing::Values(Format{"mp3", "tone.mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k")}, "mp3"},
                      Format{"m4a", "tone.m4a", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")}, "aac"},
                      Format{"alac", "lossless.m4a", {QStringLiteral("-c:a"), QStringLiteral("alac")}, "alac"},
                      Format{"flac", "tone.flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}, "flac", "flac"},
                      Format{"vorbis", "tone.ogg", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}, "vorbis", "ogg"},
                      Format{"opus", "tone.opus", {QStringLiteral("-c:a"), QStringLiteral("libopus")}, "opus", "opus"},
                      Format{"wav", "tone.wav", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, "pcm_s16le"},
                      Format{"aiff", "tone.aiff", {QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")}, "pcm_s16be"},
                      Format{"video", "movie.mp4",
                             {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=64x48:rate=5:duration=1.5"), QStringLiteral("-map"), QStringLiteral("0:a"),
                              QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:a"),
                              QStringLiteral("aac"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-shortest")},
                              "aac"}),
    [](const ::testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

} // namespace
