// The headers of the parts real builds write, as our writer leaves them with no patch after writing: the
// brand "M4A " as major and first compatible brand, and a 32-bit 'mdat' header behind the movie with the
// writer's spare 'wide' box in front of it; and the chapter-title track's bytes. Read with the tests' own box
// reader and with ffprobe.
#include "BuildFixtures.h"
#include "support/Mp4BoxReader.h"

#include <QFile>

namespace {

struct HeaderCase {
    const char* name;
    bool passthrough;
    bool images;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class PartHeaders : public BuildTest, public ::testing::WithParamInterface<HeaderCase> {};

} // namespace

TEST_P(PartHeaders, BrandAndMediaDataHeaderAsTheWriterLeavesThem)
{
    const HeaderCase& c = GetParam();
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Headers"));
    book.setPartsStyle(20); // a part per chapter
    if (c.passthrough) {
        book.setAudioPassthrough(true);
        book.setAudioSampleRate(48000);
        book.setAudioChannels(1);
        addChapter(book, QStringLiteral("One"), {{QStringLiteral("aac"), 0.9, 48000}});
        addChapter(book, QStringLiteral("Two"), {{QStringLiteral("aac"), 0.6, 48000}, {QStringLiteral("aac"), 0.5, 48000}});
    } else {
        encodeWith(book, 0, 32000, 1, 64000);
        auto one = addChapter(book, QStringLiteral("One"), {{QStringLiteral("wav"), 1.0, 22050}});
        addChapter(book, QStringLiteral("Two"), {{QStringLiteral("mp3"), 0.8, 44100}});
        if (c.images) {
            book.setImage(picture(64, 64, Qt::darkCyan));
            one->setImage(picture(60, 40, Qt::red));
        }
    }
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 2) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    for (int i = 0; i < 2; ++i) {
        const QString part = partPath(folder, i);
        QString error;
        const std::optional<Mp4Box> tree = Mp4BoxReader::readFile(part, &error);
        ASSERT_TRUE(tree) << error.toStdString();
        // The header was written into the room kept for it; a 'free' box fills what it left.
        ASSERT_EQ(tree->children.size(), 5) << Mp4BoxReader::dump(*tree).toStdString();
        const Mp4Box& ftyp = tree->children[0];
        EXPECT_EQ(ftyp.type, "ftyp");
        EXPECT_EQ(ftyp.payload.left(4), "M4A ");
        EXPECT_EQ(ftyp.payload.mid(8, 4), "M4A ");
        EXPECT_EQ(tree->children[1].type, "moov");
        EXPECT_EQ(tree->children[2].type, "free");
        EXPECT_EQ(tree->children[3].type, "wide");
        EXPECT_EQ(tree->children[3].size, 8u);
        EXPECT_EQ(tree->children[4].type, "mdat");
        EXPECT_EQ(tree->children[4].headerSize, 8);

        const QJsonObject tags = Ffprobe::formatTags(Ffprobe::probe(part));
        EXPECT_EQ(tags.value(QStringLiteral("major_brand")).toString(), QStringLiteral("M4A ")) << i;
        EXPECT_TRUE(tags.value(QStringLiteral("compatible_brands")).toString().startsWith(QStringLiteral("M4A ")))
            << tags.value(QStringLiteral("compatible_brands")).toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PartHeaders,
                         ::testing::Values(HeaderCase{"Encoded", false, false}, HeaderCase{"EncodedWithImages", false, true},
                                           HeaderCase{"PassedThrough", true, false}),
                         [](const ::testing::TestParamInfo<HeaderCase>& param) { return std::string(param.param.name); });

// The chapter-title track as players read it, byte for byte: its description (size 64, 'text', zeros but
// for the data reference the writer points at the file itself) and a title sample closed by the 'encd'
// box naming UTF-8.
TEST_F(BuildTest, ChapterTitleDescriptionAndSampleByteForByte)
{
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Titles"));
    encodeWith(book, 0, 32000, 1, 64000);
    addChapter(book, QStringLiteral("One"), {{QStringLiteral("wav"), 0.5, 22050}});
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    const QString part = partPath(folder, 0);
    QString error;
    const std::optional<Mp4Box> tree = Mp4BoxReader::readFile(part, &error);
    ASSERT_TRUE(tree) << error.toStdString();
    const Mp4Box* stbl = nullptr;
    for (const Mp4Box* trak : tree->find(QStringLiteral("moov"))->childrenOfType("trak"))
        if (trak->find(QStringLiteral("mdia/minf/stbl/stsd/text")))
            stbl = trak->find(QStringLiteral("mdia/minf/stbl"));
    ASSERT_TRUE(stbl) << Mp4BoxReader::dump(*tree).toStdString();
    const Mp4Box* text = stbl->find(QStringLiteral("stsd/text"));
    EXPECT_EQ(text->size, 64u);
    EXPECT_EQ(text->payload.toHex(), QByteArray("0000000000000001") + QByteArray(96, '0'));

    const Mp4Box* offsets = stbl->find(QStringLiteral("stco"));
    const Mp4Box* sizes = stbl->find(QStringLiteral("stsz"));
    ASSERT_TRUE(offsets && sizes);
    const quint32 firstSize = sizes->u32(4) != 0 ? sizes->u32(4) : sizes->u32(12); // one for all, or one by one
    QFile file(part);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(offsets->u32(8)));
    EXPECT_EQ(file.read(firstSize).toHex(), QByteArray("00034f6e65" "0000000c656e636400000100"));
}
