// A copied part's track and movie last as long as its one edit when the writer closes the file, so that
// nothing has to open the part again to set them.
#include "BuildFixtures.h"
#include "support/Mp4BoxReader.h"

namespace {

class PassthroughDurations : public BuildTest {};

// ISO/IEC 14496-12 8.2.2, 8.3.2, 8.6.6: version 1 widens the durations to 64 bits.
quint64 field(const Mp4Box& box, int narrowAt, int wideAt)
{
    return box.version() == 1 ? box.u64(wideAt) : box.u32(narrowAt);
}

} // namespace

TEST_F(PassthroughDurations, TheTrackLastsItsEditAndTheMovieAtLeastAsLong)
{
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Copied"));
    book.setAudioPassthrough(true);
    book.setAudioSampleRate(48000);
    book.setAudioChannels(1);
    book.setPartsStyle(20);
    addChapter(book, QStringLiteral("First"), {{QStringLiteral("aac"), 0.9, 48000}});
    addChapter(book, QStringLiteral("Second"), {{QStringLiteral("aac"), 1.2, 48000}, {QStringLiteral("aac"), 0.7, 48000}});
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 2) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    const QList<double> lengths{0.9, 1.9};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::optional<Mp4Box> root = Mp4BoxReader::readFile(partPath(folder, i));
        ASSERT_TRUE(root);
        const Mp4Box* movie = root->find(QStringLiteral("moov/mvhd"));
        const Mp4Box* track = root->find(QStringLiteral("moov/trak/tkhd"));
        const Mp4Box* edits = root->find(QStringLiteral("moov/trak/edts/elst"));
        ASSERT_TRUE(movie && track && edits);
        ASSERT_EQ(edits->u32(4), 1u) << "one edit";
        const quint64 edit = field(*edits, 8, 8);
        const quint64 timescale = movie->u32(movie->version() == 1 ? 20 : 12);
        EXPECT_NEAR(double(edit) / double(timescale), lengths.at(i), 0.01);
        EXPECT_EQ(field(*track, 20, 28), edit);
        EXPECT_GE(field(*movie, 16, 24), edit);
    }
}
