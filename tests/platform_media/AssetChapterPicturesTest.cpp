// Chapter pictures of sources: a picture track that the audio refers to with 'chap' is a chapter track,
// not artwork, and gives the picture shown at a time.
#include "platform/media/Asset.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace platform;
using namespace AssetFormatTable;

namespace {

// Does no bounds check, so the caller must know that four bytes exist at `at`; the `pos + 8` test
// in the walk below gives that for file-level boxes.
quint32 be32(const QByteArray& d, qint64 at) { return qFromBigEndian<quint32>(d.constData() + at); }

// Replaces four bytes with four, so the array keeps its length and positions computed earlier stay
// right.
void putBe32(QByteArray& d, qint64 at, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    d.replace(at, 4, b, 4);
}

// Adds tref/chap → `chapterTrackID` to the first trak of a file whose moov comes after its media data
// (so that no chunk offset moves).
bool addChapterReference(const QString& path, quint32 chapterTrackID)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray d = f.readAll();
    f.close();
    // Walks the file-level boxes. Each starts with a 32-bit size that counts its own 8-byte
    // header, then a four-character type.
    qint64 pos = 0, moov = -1;
    while (pos + 8 <= d.size()) {
        if (d.mid(pos + 4, 4) == "moov")
            moov = pos;
        const qint64 size = be32(d, pos);
        // A size of 0 would never advance the walk, and 1 announces a 64-bit size elsewhere; both
        // are refused.
        if (size < 8)
            return false;
        pos += size;
    }
    if (moov < 0)
        return false;
    qint64 trak = moov + 8;
    while (trak + 8 <= moov + be32(d, moov) && d.mid(trak + 4, 4) != "trak")
        trak += be32(d, trak);
    if (d.mid(trak + 4, 4) != "trak")
        return false;
    // 20 bytes: the 8-byte `tref` header, then a 12-byte `chap` box made of its own 8-byte header
    // and one 4-byte track ID.
    QByteArray tref(20, '\0');
    putBe32(tref, 0, 20);
    tref.replace(4, 4, "tref");
    putBe32(tref, 8, 12);
    tref.replace(12, 4, "chap");
    putBe32(tref, 16, chapterTrackID);
    const quint32 trakSize = be32(d, trak);
    // The new box goes in as the last child of the trak, so both enclosing sizes, trak and moov,
    // must grow by the same 20 bytes or a parser would lose its place.
    d.insert(trak + trakSize, tref);
    putBe32(d, trak, trakSize + 20);
    putBe32(d, moov, be32(d, moov) + 20);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(d) == d.size();
}

} // namespace

// Audio is mapped first and video second, so the picture track has ID 2. Without a faststart
// option the mov muxer writes moov after the media data, as addChapterReference needs.
TEST(AssetChapterPictures, PictureTrackGivesThePictureShownAtATime)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("chapter-pictures.m4b"));
    QString log;
    ASSERT_TRUE(AudioFixtures::runFfmpeg(args({"-f", "lavfi", "-i", "sine=d=3", "-f", "lavfi", "-i",
                                               "color=c=red:s=80x60:r=1:d=3,drawbox=x=0:y=0:w=iw:h=ih:color=blue:t=fill:enable='gte(t,1)'",
                                               "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v", "mjpeg", "-f", "mov"})
                                             << path, &log)) << log.toStdString();
    ASSERT_TRUE(addChapterReference(path, 2));

    Error error;
    const std::shared_ptr<Asset> asset = Asset::open(path, &error);
    ASSERT_TRUE(asset) << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(asset->availableTrackAssociationTypes().contains(TrackAssociation::ChapterList));
    const QList<AssetTrack> video = asset->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(video.size(), 1);
    EXPECT_TRUE(video.first().isChapterTrack);
    EXPECT_EQ(video.first().formatCode, VideoFormat::JPEG);
    EXPECT_TRUE(asset->metadataWithCommonKey(MetadataCommonKey::Artwork).isEmpty());

    // The picture turns from red to blue at 1 s, so 1/2 = 0.5 s and 5/2 = 2.5 s lie on either side
    // of the change.
    const QImage first = asset->imageAtTime(MediaTime(1, 2));
    const QImage second = asset->imageAtTime(MediaTime(5, 2));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(first.size(), QSize(80, 60));
    // Samples the centre of the 80x60 picture; the bounds are wide because JPEG does not keep
    // colours exactly.
    const QColor a = first.pixelColor(40, 30), b = second.pixelColor(40, 30);
    EXPECT_GT(a.red(), 200);
    EXPECT_LT(a.blue(), 60);
    EXPECT_GT(b.blue(), 200);
    EXPECT_LT(b.red(), 60);
}
