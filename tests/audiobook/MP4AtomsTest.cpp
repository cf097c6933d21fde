// Atom searches in buffers and files, and the ID3v2 tag location.
#include "audiobook/QKMP4Atoms.h"
#include "platform/media/Mp4Boxes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

quint32 type(const char* t)
{
    return QKMP4Atoms::typeFromString(QString::fromLatin1(t));
}

QByteArray box(const char* t, const QByteArray& body)
{
    platform::Mp4BoxWriter w;
    w.begin(t);
    w.bytes(body);
    w.end();
    return w.take();
}

// moov { mvhd(4 bytes), trak { mdia { minf } }, trak { mdia } }, 'free' whose body holds the text "trak".
QByteArray sampleMovie()
{
    const QByteArray trak1 = box("trak", box("mdia", box("minf", QByteArray(4, 'x'))));
    const QByteArray trak2 = box("trak", box("mdia", QByteArray(2, 'y')));
    return box("moov", box("mvhd", QByteArray(4, '\0')) + trak1 + trak2) + box("free", QByteArray("\0\0\0\x10trak", 8));
}

class FileFixture : public ::testing::Test {
protected:
    std::FILE* open(const QByteArray& contents)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        m_paths.append(path);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
        m_files.append(file);
        return file;
    }
    void TearDown() override
    {
        for (std::FILE* f : m_files)
            if (f)
                std::fclose(f);
    }
    QTemporaryDir m_dir;
    QStringList m_paths;
    QList<std::FILE*> m_files;
    int m_count = 0;
};

} // namespace

TEST(AtomsInData, OccurrencesCountEvenInsideOtherBodies)
{
    const QByteArray movie = sampleMovie();
    const QKAtomRange first = QKFindAtomInData(type("trak"), 0, movie);
    ASSERT_TRUE(first.isFound());
    EXPECT_EQ(first.location, 8 + 12);
    EXPECT_EQ(first.length, 8u + 8 + 8 + 4);
    EXPECT_EQ(QKFindAtomInData(type("trak"), 1, movie).location, 8 + 12 + 28);
    // The third occurrence stands inside the body of 'free'.
    const QKAtomRange third = QKFindAtomInData(type("trak"), 2, movie);
    EXPECT_EQ(third.location, movie.size() - 8);
    EXPECT_EQ(third.length, 16u);
    EXPECT_FALSE(QKFindAtomInData(type("trak"), 3, movie).isFound());
    // The occurrence inside 'free' claims more bytes than the buffer holds: no copy.
    EXPECT_TRUE(QKCopyAtomFromData(type("trak"), 2, movie).isNull());
    EXPECT_EQ(QKCopyAtomFromData(type("trak"), 1, movie), box("trak", box("mdia", QByteArray(2, 'y'))));
}

TEST(AtomsInData, NothingForBadArguments)
{
    const QByteArray movie = sampleMovie();
    EXPECT_FALSE(QKFindAtomInData(0, 0, movie).isFound());
    EXPECT_FALSE(QKFindAtomInData(type("moov"), -1, movie).isFound());
    EXPECT_FALSE(QKFindAtomInData(type("moov"), 0, QByteArray()).isFound());
    EXPECT_EQ(QKFindAtomInData(type("free"), 0, box("free", {})).location, 0);
    EXPECT_TRUE(QKCopyAtomFromData(type("udta"), 0, movie).isNull());
    EXPECT_EQ(QKFindAtomInData(type("moov"), 0, movie).location, 0);
}

TEST(AtomsInData, PathsAddUpOffsets)
{
    const QByteArray movie = sampleMovie();
    const QKAtomRange minf = QKFindAtomPathInData(QStringLiteral("moov/trak/mdia/minf"), movie);
    EXPECT_EQ(minf.location, 8 + 12 + 8 + 8);
    EXPECT_EQ(minf.length, 12u);
    EXPECT_FALSE(QKFindAtomPathInData(QStringLiteral("moov/trak/mdia/stbl"), movie).isFound());
    EXPECT_FALSE(QKFindAtomPathInData(QStringLiteral("moov/tra"), movie).isFound());
    // A parent that claims more than the buffer is searched up to the buffer's end.
    const QByteArray cut = box("moov", box("udta", box("meta", {}))).left(20);
    EXPECT_EQ(QKFindAtomPathInData(QStringLiteral("moov/udta"), cut).location, 8);
}

TEST_F(FileFixture, FindInFileLeavesThePositionBehindTheHeader)
{
    // A 64-bit 'mdat': size 1, the type, the 64-bit size 24, 8 body bytes.
    const QByteArray mdat = QByteArray::fromHex("000000016D6461740000000000000018") + QByteArray(8, 'm');
    std::FILE* f = open(box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + mdat + box("free", {}));
    const QKAtomRange found = QKFindAtomInFile(type("mdat"), f);
    EXPECT_EQ(found.location, 16);
    EXPECT_EQ(found.length, 24u);
    EXPECT_EQ(ftello(f), 16 + 8);
    EXPECT_EQ(QKFindAtomInFile(type("free"), f).location, 40);
    EXPECT_FALSE(QKFindAtomInFile(type("moov"), f).isFound());
    EXPECT_FALSE(QKFindAtomInFile(0, f).isFound());
    EXPECT_FALSE(QKFindAtomInFile(type("moov"), nullptr).isFound());
}

TEST_F(FileFixture, IndexedSearchSkipsBodiesAndHonoursRewindAndRestore)
{
    // The second 'trak' hides a 'trak' text in its body, which the skip passes over.
    const QByteArray contents = box("trak", "ab") + box("trak", QByteArray("\0\0\0\x08trak", 8)) + box("trak", "c");
    std::FILE* f = open(contents);
    fseeko(f, 3, SEEK_SET);
    EXPECT_EQ(QKFindAtomInWholeFile(type("trak"), 2, f).location, 10 + 16);
    EXPECT_EQ(ftello(f), 3);
    // Without rewinding the search starts at byte 3, so the first atom is missed.
    EXPECT_EQ(QKFindAtomInFileWithOptions(type("trak"), 0, f, false, false).location, 10);
    EXPECT_EQ(ftello(f), 18);
    EXPECT_FALSE(QKFindAtomInWholeFile(type("trak"), 3, f).isFound());
    EXPECT_FALSE(QKFindAtomInWholeFile(type("trak"), -1, f).isFound());
    // A match whose size cannot be an atom's does not send the search backwards.
    std::FILE* g = open(QByteArray::fromHex("00000000") + "trak" + box("trak", "z"));
    EXPECT_EQ(QKFindAtomInWholeFile(type("trak"), 1, g).location, 8);
}

TEST_F(FileFixture, CopiesAcrossReadingPieces)
{
    // The wanted atom straddles the first 1 MiB piece; an empty atom ends the file.
    const QByteArray filler = box("free", QByteArray((1 << 20) - 12, '\0'));
    const QByteArray wanted = box("udta", QByteArray(64, 'u'));
    const QByteArray last = box("skip", {});
    std::FILE* f = open(filler + wanted + last);
    fseeko(f, 5, SEEK_SET);
    QKAtomRange range;
    EXPECT_EQ(QKCopyAtomFromFileWithRange(type("udta"), 0, f, &range), wanted);
    EXPECT_EQ(range, (QKAtomRange{filler.size(), quint64(wanted.size())}));
    EXPECT_EQ(ftello(f), 5);
    EXPECT_EQ(QKCopyAtomFromFile(type("skip"), 0, f), last);
    EXPECT_TRUE(QKCopyAtomFromFile(type("udta"), 1, f).isNull());
    fseeko(f, filler.size() - 4, SEEK_SET);
    EXPECT_EQ(QKCopyNextAtomFromFile(type("udta"), f), wanted);
    EXPECT_TRUE(QKCopyNextAtomFromFile(type("udta"), f).isNull());
}

namespace {

QByteArray id3Header(quint32 size, quint8 major = 3, quint8 sizeByte0 = 0)
{
    QByteArray h("ID3");
    h.append(char(major)).append('\0').append('\0');
    h.append(char(sizeByte0 ? sizeByte0 : (size >> 21) & 0x7F)).append(char((size >> 14) & 0x7F));
    h.append(char((size >> 7) & 0x7F)).append(char(size & 0x7F));
    return h;
}

} // namespace

TEST_F(FileFixture, ID3TagsAreFoundPastInvalidHeaders)
{
    // An "ID3" whose size byte is 0x80 is skipped; the valid tag after it is found, also past the first
    // reading piece.
    QByteArray contents = QByteArray(499995, 'a') + id3Header(0, 3, 0x80) + QByteArray(20, 'b');
    const qint64 tagAt = contents.size();
    contents += id3Header(300) + QByteArray(300, 't') + QByteArray(10, 'e');
    open(contents);
    const QString path = m_paths.last();
    const QKAtomRange range = QKID3TagRangeInFile(path, 0);
    EXPECT_EQ(range, (QKAtomRange{tagAt, 310}));
    EXPECT_EQ(QKID3TagDataInFile(path, 0), contents.mid(tagAt, 310));
    EXPECT_TRUE(QKFileHasID3Tag(path, tagAt));
    EXPECT_FALSE(QKFileHasID3Tag(path, tagAt + 1));
    EXPECT_FALSE(QKID3TagRangeInFile(QStringLiteral("/nonexistent/file"), 0).isFound());
    EXPECT_FALSE(QKID3TagRangeInFile(path, contents.size()).isFound());
}

TEST_F(FileFixture, ID3TagReachingTheEndIsNoRange)
{
    open(id3Header(5) + QByteArray(5, 't'));
    EXPECT_FALSE(QKID3TagRangeInFile(m_paths.last(), 0).isFound());
    EXPECT_TRUE(QKFileHasID3Tag(m_paths.last(), 0));
    open(id3Header(5, 0xFF) + QByteArray(50, 't'));
    EXPECT_FALSE(QKFileHasID3Tag(m_paths.last(), 0));
}
