// Chapter images: scaled into 1024 × 1024, stored as LZW TIFF files in the package's "Images" folder.
#include "BookFixtures.h"
#include "support/FaultFixtures.h"
#include "support/ToolRun.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <sys/stat.h>

namespace {

// Exercises how a chapter stores, names, reads back and refuses its picture, on real files in a
// package folder. Each test starts with a fresh chapter tied to that package, gives it an image or
// an image name, and compares what the chapter reports with what lies in the Images folder. Later
// tests put links, damaged files, a full volume and FIFOs in the way and check that the chapter's
// state and the files outside stay as they should. Loading from a dictionary is tested through the
// recorded errors, which are cleared between cases.
QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red grows from left to right and green from top to bottom, from 0 to just under 255, so the
    // edges of a scaled copy can be told apart.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// content has to check for it.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of TIFF tag 259 (compression) in the first image directory, or -1.
int tiffCompression(const QByteArray& tiff)
{
    // The TIFF header takes eight bytes: the byte order, the number 42 and the offset of the first
    // directory.
    if (tiff.size() < 8)
        return -1;
    // "II" marks little-endian numbers; whatever else stands there is read as big-endian.
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) -> quint32 {
        const auto* p = reinterpret_cast<const uchar*>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        const auto* p = reinterpret_cast<const uchar*>(tiff.constData() + at);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const quint32 ifd = u32(4);
    if (ifd + 2 > quint32(tiff.size()))
        return -1;
    const quint32 count = u16(ifd);
    // Entries of 12 bytes follow the two-byte count, and the loop ends before an entry that would
    // run past the file. With the directory at 8, the first entry covers bytes 10 to 21 and needs
    // a size of at least 22.
    for (quint32 i = 0; i < count && ifd + 2 + 12 * (i + 1) <= quint32(tiff.size()); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        // An entry holds tag, type, count and value at 0, 2, 4 and 8. A 16-bit value sits in the
        // first two bytes of its field in either byte order, so it is read with u16.
        if (u16(entry) == 259)
            return int(u16(entry + 8));
    }
    return -1;
}

} // namespace

class ChapterImage : public PackageTest {
protected:
    void SetUp() override
    {
        // Comes first, as the chapter below takes its package path from the base fixture.
        PackageTest::SetUp();
        chapter = std::make_shared<LYRAudioBookChapter>();
        // The slash is there on purpose: it cannot stand in a file name, and the tests expect a
        // colon in its place.
        chapter->setName(QStringLiteral("Part 1/2"));
        chapter->setResourcePath(m_package);
    }
    // Ends in a slash, so file names are appended directly.
    QString images() const { return m_package + QStringLiteral("/Images/"); }
    LYRAudioBookChapterPtr chapter;
};

TEST_F(ChapterImage, ALargeImageIsStoredScaledAsLZWTiffNamedAfterTheChapter)
{
    chapter->setImage(gradientImage(3000, 1500));
    // imagePath is the bare file name, with neither folder nor extension; absoluteImagePath adds
    // the package and the Images folder.
    EXPECT_EQ(chapter->imagePath(), QStringLiteral("Part 1:2"));
    EXPECT_EQ(chapter->absoluteImagePath(), images() + QStringLiteral("Part 1:2"));
    // The longer side comes down to 1024 and the other follows: 1500 × 1024 / 3000 = 512.
    EXPECT_EQ(chapter->imageSize(), QSizeF(1024, 512));
    const QByteArray bytes = fileBytes(chapter->absoluteImagePath());
    ASSERT_FALSE(bytes.isEmpty());
    // The big-endian mark is followed by a zero byte, which would end the literal, so only "MM" is
    // compared.
    EXPECT_TRUE(bytes.startsWith("II*") || bytes.startsWith("MM"));
    EXPECT_EQ(tiffCompression(bytes), 5); // LZW
    // A second opinion from another reader, taken only where exiftool is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QProcess exiftool;
        exiftool.setProcessEnvironment(readerEnvironment());
        // With -s3 only the values are printed, one to a line, which lets the output be compared
        // as a list.
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-Compression"),
                                                    QStringLiteral("-ImageWidth"), QStringLiteral("-ImageHeight"),
                                                    chapter->absoluteImagePath()});
        ASSERT_TRUE(exiftool.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(exiftool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("LZW"), QStringLiteral("1024"), QStringLiteral("512")}));
    }
    QImageReader reader(chapter->absoluteImagePath());
    // The name has no extension, so the format has to be recognised from the content.
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    EXPECT_EQ(reader.size(), QSize(1024, 512));
    // The hash is that of the stored file's bytes, not of the picture handed in.
    EXPECT_EQ(chapter->imageHash(), LYRAudioBookChapter::hashOfData(bytes));
    const QImage read = chapter->image();
    EXPECT_EQ(read.size(), QSize(1024, 512));
    // Content kept: the left edge is dark red-free, the right edge red.
    EXPECT_LT(qRed(read.pixel(0, 256)), 10);
    EXPECT_GT(qRed(read.pixel(1023, 256)), 245);
}

// The image's file takes the chapter's name without what could make it show another extension; the
// chapter keeps its name.
TEST_F(ChapterImage, TheFileNameLeavesOutBidirectionalControlsAndDelete)
{
    // U+202E turns the display of what follows around, so "gnp.exe" would look like "exe.png".
    const QString name = QStringLiteral("Part\u202Egnp.exe\u2066 1\u2069\u200F\x7F");
    chapter->setName(name);
    chapter->setImage(gradientImage(40, 30));
    EXPECT_EQ(chapter->imagePath(), QStringLiteral("Partgnp.exe 1"));
    EXPECT_TRUE(QFileInfo::exists(images() + QStringLiteral("Partgnp.exe 1")));
    EXPECT_EQ(chapter->name(), name);
    // Nothing left of the name: the usual name for a chapter without one.
    chapter->setImage(QImage());
    // The image was dropped first so that the next one is named afresh; this name consists of
    // nothing but controls.
    chapter->setName(QStringLiteral("\u202E\u200E"));
    chapter->setImage(gradientImage(40, 30));
    EXPECT_EQ(chapter->imagePath(), QStringLiteral("Untitled Chapter"));
}

TEST_F(ChapterImage, ASmallImageIsWrittenAtItsOwnSize)
{
    // Both sides are under 1024, and a small picture is not enlarged.
    chapter->setImage(gradientImage(500, 500));
    EXPECT_EQ(chapter->imageSize(), QSizeF(500, 500));
    EXPECT_EQ(QImageReader(chapter->absoluteImagePath()).size(), QSize(500, 500));
}

TEST_F(ChapterImage, ScaledSizesRoundUp)
{
    chapter->setImage(gradientImage(1025, 333));
    // 333 × 1024 / 1025 = 332.67, rounded up.
    EXPECT_EQ(chapter->imageSize(), QSizeF(1024, 333));
    // Here the height is the longer side: 1000 × 1024 / 2000 = 512.
    chapter->setImage(gradientImage(1000, 2000));
    EXPECT_EQ(chapter->imageSize(), QSizeF(512, 1024));
}

TEST_F(ChapterImage, ATakenNameIsNumberedAndASecondImageOverwritesTheSameFile)
{
    // The file is there before the chapter has any image, so it belongs to someone else and must
    // survive.
    QFile taken(images() + QStringLiteral("Part 1:2"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    chapter->setImage(gradientImage(40, 30));
    EXPECT_EQ(chapter->imagePath(), QStringLiteral("Part 1:2 1"));
    EXPECT_EQ(fileBytes(images() + QStringLiteral("Part 1:2")), QByteArray("someone else's"));
    const quint64 firstHash = chapter->imageHash();
    chapter->setImage(gradientImage(60, 30));
    // The chapter now owns this name, so the second picture goes into the same file instead of
    // taking the next number.
    EXPECT_EQ(chapter->imagePath(), QStringLiteral("Part 1:2 1"));
    EXPECT_NE(chapter->imageHash(), firstHash);
    EXPECT_EQ(chapter->image().size(), QSize(60, 30));
    // The foreign file and the chapter's own: overwriting left no third one behind.
    EXPECT_EQ(QDir(images()).entryList(QDir::Files).size(), 2);
}

TEST_F(ChapterImage, NoImageForgetsTheNameButLeavesTheFile)
{
    chapter->setImage(gradientImage(40, 30));
    // Path and hash are noted before the image is dropped, since the chapter forgets the name with
    // it.
    const QString path = chapter->absoluteImagePath();
    const quint64 hash = chapter->imageHash();
    chapter->setImage(QImage());
    EXPECT_TRUE(chapter->imagePath().isNull());
    EXPECT_EQ(chapter->imageSize(), QSizeF(0, 0));
    // Unlike name and size, the hash outlives the image.
    EXPECT_EQ(chapter->imageHash(), hash);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(chapter->image().isNull());
}

TEST_F(ChapterImage, AnImagePathReadsSizeAndHashOnlyWhileNoSizeIsKnown)
{
    chapter->setImage(gradientImage(40, 30));
    const QString name = chapter->imagePath();
    const quint64 hash = chapter->imageHash();

    // This chapter never saw the picture, so size and hash can only come from the stored file.
    LYRAudioBookChapter other;
    other.setResourcePath(m_package);
    other.setImagePath(name);
    EXPECT_EQ(other.imageSize(), QSizeF(40, 30));
    EXPECT_EQ(other.imageHash(), hash);

    // A name with a folder part is refused.
    other.setImagePath(QStringLiteral("../Audiobook.plist"));
    // A refused name leaves the former one in place rather than clearing it.
    EXPECT_EQ(other.imagePath(), name);
}

TEST_F(ChapterImage, EqualBytesGiveEqualHashes)
{
    EXPECT_EQ(LYRAudioBookChapter::hashOfData("abc"), LYRAudioBookChapter::hashOfData(QByteArray("abc")));
    EXPECT_NE(LYRAudioBookChapter::hashOfData("abc"), LYRAudioBookChapter::hashOfData("abd"));
}

TEST_F(ChapterImage, ImagesMoveWithTheResourcePath)
{
    chapter->setImage(gradientImage(40, 30));
    const QString moved = m_dir.path() + QStringLiteral("/Moved.lyrproj");
    // The folder moves on disk first, and the chapter is then told. As it keeps only the bare file
    // name, the new package path is enough to find the picture again.
    ASSERT_TRUE(QDir().rename(m_package, moved));
    chapter->setResourcePath(moved);
    EXPECT_EQ(chapter->absoluteImagePath(), moved + QStringLiteral("/Images/Part 1:2"));
    EXPECT_EQ(chapter->image().size(), QSize(40, 30));
}

TEST_F(ChapterImage, AnImagesFolderLeadingOutOfThePackageIsNotWritten)
{
    // The real folder has to go, because a link cannot be made under a name that is taken.
    ASSERT_TRUE(QDir(images()).removeRecursively());
    QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(m_dir.path() + QStringLiteral("/elsewhere"), m_package + QStringLiteral("/Images")));
    chapter->setImage(gradientImage(40, 30));
    // Nothing may be written through the link into the folder outside the package.
    EXPECT_TRUE(QDir(m_dir.path() + QStringLiteral("/elsewhere")).entryList(QDir::Files).isEmpty());
}

TEST_F(ChapterImage, ALinkedImageFileLeadingOutIsNeitherReadNorOverwritten)
{
    const QString outside = m_dir.path() + QStringLiteral("/outside.tiff");
    gradientImage(20, 20).save(outside, "tiff");
    const QByteArray before = fileBytes(outside);
    ASSERT_TRUE(QFile::link(outside, images() + QStringLiteral("linked")));
    // The name itself is harmless, without a folder part, so the refusal has to come from where
    // the link leads.
    chapter->setImagePath(QStringLiteral("linked"));
    EXPECT_EQ(chapter->imageSize(), QSizeF(0, 0));
    EXPECT_TRUE(chapter->image().isNull());
    chapter->setImage(gradientImage(40, 30));
    // The new picture gets a file of its own; writing to the linked name would have changed the
    // file outside.
    EXPECT_NE(chapter->imagePath(), QStringLiteral("linked"));
    EXPECT_EQ(fileBytes(outside), before);
}

TEST_F(ChapterImage, LoadingRecordsAMissingOrDamagedImageAndKeepsItsName)
{
    addTone(QStringLiteral("a.wav"));
    QFile damaged(images() + QStringLiteral("damaged"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because a zero byte follows "II*" and would otherwise end the text
    // there. The start looks like a TIFF file, but nothing readable comes after it.
    damaged.write("II*\0garbage garbage garbage", 27);
    damaged.close();
    QVariantMap entry = chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")});
    entry.insert(QStringLiteral("imagePath"), QStringLiteral("damaged"));
    // A bad picture does not stop the chapter from loading; it is recorded as an error, and the
    // name stays so that the entry is not lost.
    auto loaded = LYRAudioBookChapter::initWithDictionary(entry, m_package);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->imagePath(), QStringLiteral("damaged"));
    EXPECT_EQ(loaded->imageSize(), QSizeF(0, 0));
    EXPECT_TRUE(loaded->image().isNull());
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToOpenProjectFile")));

    // Without this the errors of the case before would still be in the list and could satisfy the
    // next check.
    QKErrorController::removeAllErrors();
    entry.insert(QStringLiteral("imagePath"), QStringLiteral("missing"));
    ASSERT_TRUE(LYRAudioBookChapter::initWithDictionary(entry, m_package));
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("fileDoesNotExist")));

    QKErrorController::removeAllErrors();
    entry.insert(QStringLiteral("imagePath"), QStringLiteral("../../outside.tiff"));
    auto refused = LYRAudioBookChapter::initWithDictionary(entry, m_package);
    ASSERT_TRUE(refused);
    // A name that leads out of the folder is dropped, whereas the damaged file above kept its
    // name.
    EXPECT_TRUE(refused->imagePath().isNull());
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToOpenProjectFile")));
}

TEST_F(ChapterImage, AnImageThatCannotBeStoredOnAFullVolumeLeavesTheChapterAsItWas)
{
    chapter->setImage(gradientImage(40, 30));
    const QString stored = chapter->imagePath();
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray before = fileBytes(images() + stored);
    const quint64 hash = chapter->imageHash();
    // A picture of a few kilobytes: less than a buffered writer holds before it writes anything.
    QImage plain(300, 300, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    {
        // The inner block ends the full volume before the checks, which then read the folder under
        // normal conditions.
        FullVolume full(512);
        chapter->setImage(plain);
    }
    EXPECT_EQ(fileBytes(images() + stored), before) << "a truncated picture replaced the stored one";
    EXPECT_EQ(chapter->imagePath(), stored);
    EXPECT_EQ(chapter->imageSize(), QSizeF(40, 30));
    EXPECT_EQ(chapter->imageHash(), hash);
    // Hidden entries are listed too, so a half-written temporary file would show up here.
    EXPECT_EQ(QDir(images()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{stored});
}

// A FIFO where the project names a file would block the open forever; it is refused as unreadable.
TEST_F(ChapterImage, AFifoNamedAsImageOrAudioIsRefusedWithoutWaiting)
{
    addTone(QStringLiteral("a.wav"));
    const QString imageFifo = images() + QStringLiteral("fifo.tiff");
    const QString audioFifo = m_package + QStringLiteral("/Files/fifo.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(imageFifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(audioFifo).constData(), 0600), 0);
    // The readable a.wav comes first, so the FIFO is the second file of the chapter, at index 1
    // below.
    QVariantMap entry = chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav"), QStringLiteral("fifo.wav")});
    entry.insert(QStringLiteral("imagePath"), QStringLiteral("fifo.tiff"));

    // Both watchdogs are set up before loading, so that they are there while the files are opened;
    // finish then tells whether an open had to wait.
    FifoWatchdog imageWatchdog(imageFifo);
    FifoWatchdog audioWatchdog(audioFifo);
    auto loaded = LYRAudioBookChapter::initWithDictionary(entry, m_package);
    EXPECT_FALSE(imageWatchdog.finish()) << "opening waited on the image FIFO";
    EXPECT_FALSE(audioWatchdog.finish()) << "opening waited on the audio FIFO";
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->imagePath(), QStringLiteral("fifo.tiff")) << "the entry is kept";
    EXPECT_TRUE(loaded->image().isNull());
    // The FIFO stays in the list as a missing file with its reason instead of being left out.
    ASSERT_EQ(loaded->files().size(), 2);
    EXPECT_TRUE(loaded->files().at(1)->isMissing());
    EXPECT_EQ(loaded->files().at(1)->missingReason(), LYRAudioBookFile::MissingReason::CannotOpen);
    // Reading the picture directly, without a chapter, refuses the FIFO as well.
    EXPECT_TRUE(LYRAudioBookChapter::imageFromFile(imageFifo).isNull());
}
