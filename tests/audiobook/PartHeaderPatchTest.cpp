// What the after-write patch of the part headers (brands and 'mdat' header) does to the parts our own
// writer makes, through real builds: each part is copied at the first joining report, as the writer left
// it, and at the second, after the patch, and the two copies are compared byte for byte.
#include "BuildFixtures.h"
#include "support/Mp4BoxReader.h"

#include <QFile>

#include <array>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SnapshotDelegate : public RecordingDelegate {
public:
    bool audiobookShouldContinueWithPhase(LYRAudioBook* book, qint64 phase, const QString& text, double percent) override
    {
        const bool go = RecordingDelegate::audiobookShouldContinueWithPhase(book, phase, text, percent);
        // Three joining reports per part: before the patch, after it, at the end.
        if (phase == 21) {
            const qint64 part = (joins - 1) / 3, report = (joins - 1) % 3;
            if (report < 2) {
                snapshots.resize(part + 1);
                snapshots[part][report] = readAll(folder + QStringLiteral("/.part%1").arg(part));
            }
        }
        return go;
    }
    QString folder;
    QList<std::array<QByteArray, 2>> snapshots; // per part: as written, as patched
};

struct PatchCase {
    const char* name;
    bool passthrough;
    bool images;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class PartHeaderPatch : public BuildTest, public ::testing::WithParamInterface<PatchCase> {};

} // namespace

TEST_P(PartHeaderPatch, ChangesNoByteOfOurWritersParts)
{
    const PatchCase& c = GetParam();
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Patched"));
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
        auto two = addChapter(book, QStringLiteral("Two"), {{QStringLiteral("mp3"), 0.8, 44100}});
        if (c.images) {
            book.setImage(picture(64, 64, Qt::darkCyan));
            one->setImage(picture(60, 40, Qt::red));
        }
    }
    SnapshotDelegate delegate;
    delegate.folder = buildFolder();
    book.setDelegate(&delegate);
    ASSERT_EQ(book.writeToFolder(delegate.folder), 2) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    ASSERT_EQ(delegate.snapshots.size(), 2);
    for (qsizetype i = 0; i < delegate.snapshots.size(); ++i) {
        const QByteArray& written = delegate.snapshots[i][0];
        const QByteArray& patched = delegate.snapshots[i][1];
        ASSERT_FALSE(written.isEmpty()) << i;
        EXPECT_TRUE(written == patched) << "part " << i << " changed by the patch";
        // What the patch was there to make: brand "M4A " twice, and a 32-bit 'mdat' header behind the movie
        // (the writer's spare 'wide' box in front of it).
        QString error;
        const std::optional<Mp4Box> tree = Mp4BoxReader::parse(written, &error);
        ASSERT_TRUE(tree) << error.toStdString();
        ASSERT_EQ(tree->children.size(), 4) << Mp4BoxReader::dump(*tree).toStdString();
        const Mp4Box& ftyp = tree->children[0];
        EXPECT_EQ(ftyp.type, "ftyp");
        EXPECT_EQ(ftyp.payload.left(4), "M4A ");
        EXPECT_EQ(ftyp.payload.mid(8, 4), "M4A ");
        EXPECT_EQ(tree->children[1].type, "moov");
        EXPECT_EQ(tree->children[2].type, "wide");
        EXPECT_EQ(tree->children[3].type, "mdat");
        EXPECT_EQ(tree->children[3].headerSize, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, PartHeaderPatch,
                         ::testing::Values(PatchCase{"Encoded", false, false}, PatchCase{"EncodedWithImages", false, true},
                                           PatchCase{"PassedThrough", true, false}),
                         [](const ::testing::TestParamInfo<PatchCase>& param) { return std::string(param.param.name); });
