// What the build hands the writer and what it asks of the disk: encoder settings, the chapter-picture
// canvas and the space estimates; and the part files as other tag readers see them.
#include "BuildFixtures.h"

#include "platform/media/AudioFormat.h"
#include "platform/media/AudioSettings.h"
#include "support/Mp4BoxReader.h"
#include "support/ToolRun.h"

#include <QProcess>

namespace {

// Checks what a book works out before it encodes, then builds small parts and reads them back from
// outside. The first three tests need no build: they set the encoder, the part length or the
// chapter pictures and ask the book for its answers. The last two write one part with
// writeToFolder and open the file that partPath names, one with command-line tools through run,
// the other box by box with Mp4BoxReader. Settings, chapters and delegate are all in place before
// writeToFolder is called.
class BuildSettings : public BuildTest {};

// Puts a crashed tool's exit code at -1, so that it cannot pass for a normal end with code 0.
QString run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessEnvironment(readerEnvironment());
    // Errors and warnings land in the returned text too, where the callers search for them and
    // print them when a check fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The exit status and the output are read only after this wait, which lasts 30 seconds at
    // most.
    process.waitForFinished(30000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

TEST_F(BuildSettings, EncoderSettingsFollowTheBook)
{
    LYRAudioBook book;
    encodeWith(book, 10, 44100, 2, 48000);
    const QVariantMap he = book.exportSettings();
    EXPECT_EQ(he.value(platform::AVFormatIDKey).toUInt(), platform::AudioFormat::MPEG4AAC_HE);
    EXPECT_EQ(he.value(platform::AVSampleRateKey).toInt(), 44100);
    EXPECT_EQ(he.value(platform::AVNumberOfChannelsKey).toInt(), 2);
    EXPECT_EQ(he.value(platform::AVEncoderBitRateKey).toInt(), 48000);
    // The same book is set up anew: 10 as the first value gave HE-AAC above, 0 gives plain AAC.
    encodeWith(book, 0, 32000, 1, 64000);
    EXPECT_EQ(book.exportSettings().value(platform::AVFormatIDKey).toUInt(), platform::AudioFormat::MPEG4AAC);
}

TEST_F(BuildSettings, SpaceForTenHoursInTwoHourParts)
{
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    book.setPartsStyle(10);
    book.setPartLength(2.0);
    addChapter(book, QStringLiteral("Long"), {{QStringLiteral("wav"), 0.2, 22050}});
    // Only the file's stated duration becomes ten hours (36000 s at 22050 units a second); the
    // source on disk keeps its 0.2 s, so the estimates must come from the duration, not from the
    // file's size.
    book.allFiles().first()->setDuration(platform::MediaTime(qint64(36000) * 22050, 22050));
    // 64000 bit/s is 8000 bytes a second, and 36000 s of that make 288000000 bytes.
    EXPECT_EQ(book.recommendedOutputSpace(), 288000000u);
    // Building needs room for two parts on top of the output: a part of 2 h is 7200 s × 8000 =
    // 57600000 bytes.
    EXPECT_EQ(book.recommendedBuildSpace(), 288000000u + 2 * 57600000u);
}

TEST_F(BuildSettings, CanvasIsTheLargestWidthAndHeight)
{
    LYRAudioBook book;
    addChapter(book, QStringLiteral("A"), {{QStringLiteral("wav"), 0.2, 22050}})->setImage(picture(600, 600, Qt::red));
    addChapter(book, QStringLiteral("B"), {{QStringLiteral("wav"), 0.2, 22050}})->setImage(picture(1024, 768, Qt::blue));
    // A chapter without a picture must not disturb the maximum.
    addChapter(book, QStringLiteral("C"), {{QStringLiteral("wav"), 0.2, 22050}});
    EXPECT_EQ(book.largestChapterImageSize(), QSizeF(1024, 768));

    // The square picture fitted and centred over the background.
    const QImage canvas = LYRAudioBook::chapterImageCanvas(picture(600, 600, Qt::red), QSizeF(1024, 768), Qt::green);
    ASSERT_EQ(canvas.size(), QSize(1024, 768));
    // 600 × 600 grows to 768 × 768 and leaves (1024 - 768) / 2 = 128 columns free on each side. So
    // x = 10 and x = 1013 show the background, while the picture reaches up to y = 2 in the
    // middle.
    EXPECT_EQ(QColor(canvas.pixel(10, 384)), QColor(Qt::green));
    EXPECT_EQ(QColor(canvas.pixel(512, 384)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(512, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(canvas.pixel(1013, 384)), QColor(Qt::green));
}

// mediainfo, AtomicParsley and exiftool read a built part without complaint.
TEST_F(BuildSettings, OtherReadersReadAPart)
{
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Read Elsewhere"));
    book.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
    book.setImage(picture(32, 32, Qt::yellow));
    encodeWith(book, 0, 32000, 1, 64000);
    addChapter(book, QStringLiteral("Start"), {{QStringLiteral("wav"), 0.5, 22050}})->setImage(picture(40, 30, Qt::red));
    addChapter(book, QStringLiteral("End"), {{QStringLiteral("mp3"), 0.7, 44100}});
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    // The checks below read this one part, so the test stops here if the build did not make it.
    ASSERT_EQ(book.writeToFolder(folder), 1);
    const QString path = partPath(folder, 0);

    int code = 0;
    const QString mediainfo = run(QStringLiteral("mediainfo"), {path}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(mediainfo.contains(QStringLiteral("Apple audio with iTunes info"))) << mediainfo.toStdString();
    // Object type 2 of MPEG-4 audio is AAC-LC, the format that the encoder value 0 stands for.
    EXPECT_TRUE(mediainfo.contains(QStringLiteral("mp4a-40-2"))) << mediainfo.toStdString();
    EXPECT_TRUE(mediainfo.contains(QStringLiteral("Start"))) << mediainfo.toStdString();

    const QString atoms = run(QStringLiteral("AtomicParsley"), {path, QStringLiteral("-t")}, &code);
    EXPECT_EQ(code, 0);
    // The book's title is expected in the album atom.
    EXPECT_TRUE(atoms.contains(QStringLiteral("Atom \"\u00A9alb\" contains: Read Elsewhere"))) << atoms.toStdString();
    EXPECT_TRUE(atoms.contains(QStringLiteral("Atom \"stik\" contains: Audiobook"))) << atoms.toStdString();
    // Only the book's own picture counts as artwork; the picture of the chapter "Start" must not
    // turn up here as a second piece.
    EXPECT_TRUE(atoms.contains(QStringLiteral("Atom \"covr\" contains: 1 piece of artwork"))) << atoms.toStdString();

    // With -a exiftool also lists repeated tags, and with -G1 it names the group of each.
    const QString exif = run(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), path}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(exif.contains(QStringLiteral("Error"))) << exif.toStdString();
    // Minor warnings are allowed; a warning without that mark fails the test and is printed.
    for (const QString& line : exif.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Warning"))) {
            EXPECT_TRUE(line.contains(QStringLiteral("[minor]"))) << line.toStdString();
        }
    }
    EXPECT_TRUE(exif.contains(QStringLiteral("Chapter List Track ID"))) << exif.toStdString();
}

// Chapters before the first picture show it; chapters with the same picture share one sample; the
// picture changes where a chapter names another.
TEST_F(BuildSettings, ChapterPicturesRunFromChapterToChapter)
{
    LYRAudioBook book;
    encodeWith(book, 0, 32000, 1, 64000);
    addChapter(book, QStringLiteral("Plain"), {{QStringLiteral("wav"), 0.5, 22050}});
    addChapter(book, QStringLiteral("Red"), {{QStringLiteral("wav"), 0.4, 22050}})->setImage(picture(40, 30, Qt::red));
    // Equal in content to the picture before but set by a call of its own, so the two chapters
    // must be matched by what the picture shows.
    addChapter(book, QStringLiteral("Red again"), {{QStringLiteral("wav"), 0.3, 22050}})->setImage(picture(40, 30, Qt::red));
    addChapter(book, QStringLiteral("Blue"), {{QStringLiteral("wav"), 0.6, 22050}})->setImage(picture(40, 30, Qt::blue));
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1);
    EXPECT_TRUE(book.currentChapterImage().isNull()); // cleared when the build ends

    // The picture track's time-to-sample table (ISO/IEC 14496-12 8.6.1.2): one sample of 1.2 s, one of 0.6 s.
    const std::optional<Mp4Box> file = Mp4BoxReader::readFile(partPath(folder, 0));
    ASSERT_TRUE(file);
    const Mp4Box* stts = file->find(QStringLiteral("moov/trak[1]/mdia/minf/stbl/stts"));
    ASSERT_TRUE(stts);
    // The entry count follows four bytes of version and flags. Each entry is then a pair of sample
    // count and duration, at 8 and 12 for the first and at 16 and 20 for the second.
    ASSERT_EQ(stts->u32(4), 2u);
    EXPECT_EQ(stts->u32(8), 1u);
    // Durations count in 1/32000 s: 0.5 + 0.4 + 0.3 = 1.2 s gives 38400, and 0.6 s gives 19200.
    EXPECT_EQ(stts->u32(12), 38400u);
    EXPECT_EQ(stts->u32(16), 1u);
    EXPECT_EQ(stts->u32(20), 19200u);
}
