// Books whose AAC-LC is copied unchanged: the pieces follow one another in the track under one edit, so
// that every player plays the whole part and the chapters lie where the pieces begin.
#include "BuildFixtures.h"
#include "PassthroughLayout.h"

#include "platform/media/AudioSettings.h"
#include "support/Mp4BoxReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// SHA-256 of the file with the times of 'mvhd', 'tkhd' and 'mdhd' set to zero; empty when unreadable.
QByteArray maskedHash(const QString& path)
{
    QFile file(path);
    const std::optional<Mp4Box> root = Mp4BoxReader::readFile(path);
    if (!root || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    for (const Mp4Box* box : root->descendants()) {
        if (box->type != "mvhd" && box->type != "tkhd" && box->type != "mdhd")
            continue;
        // ISO/IEC 14496-12 8.2.2, 8.3.2, 8.4.2: version and flags, then creation and modification time.
        const qsizetype at = qsizetype(box->offset) + box->headerSize + 4;
        const qsizetype length = box->version() == 1 ? 16 : 8;
        if (at + length > bytes.size())
            return {};
        bytes.replace(at, length, QByteArray(length, '\0'));
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class PassthroughBuild : public BuildTest {
protected:
    void fill(LYRAudioBook& book)
    {
        book.setTitle(QStringLiteral("Copied"));
        book.setAudioPassthrough(true);
        book.setAudioSampleRate(48000);
        book.setAudioChannels(1);
        book.setPartsStyle(20);
        addChapter(book, QStringLiteral("First"), {{QStringLiteral("aac"), 0.9, 48000}});
        addChapter(book, QStringLiteral("Second"), {{QStringLiteral("aac"), 1.2, 48000}, {QStringLiteral("aac"), 0.7, 48000}});
    }
};

} // namespace

TEST_F(PassthroughBuild, CopiesTheAacOfEveryPieceWithItsChapters)
{
    LYRAudioBook book;
    fill(book);
    ASSERT_TRUE(book.canPassthroughAAC());
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 2) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(book.runningProcessDictionary().value(QStringLiteral("passingThrough")), QVariant(true));

    const QList<double> lengths{0.9, 1.9};
    const QStringList titles{QStringLiteral("First"), QStringLiteral("Second")};
    for (int i = 0; i < 2; ++i) {
        const QString path = partPath(folder, i);
        const QJsonObject probe = Ffprobe::probe(path, {QStringLiteral("-show_chapters")});
        const QJsonObject audio = Ffprobe::firstStream(probe);
        EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), QStringLiteral("LC"));
        EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString().toInt(), 48000);
        const QJsonArray chapters = Ffprobe::chapters(probe);
        ASSERT_EQ(chapters.size(), 1);
        EXPECT_EQ(chapters.at(0).toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
                  titles.at(i));
        // No piece's priming or padding is played: the part's sound lasts what its sources last, as
        // GStreamer and ffmpeg decode it; the movie lasts to its edit's end in media time.
        EXPECT_NEAR(Ffprobe::streamDuration(audio), lengths.at(i), 0.01) << path.toStdString();
        Ffprobe::expectMovieCoversAudio(probe, 2048.0 / 48000);
        PassthroughLayout::expectPlaysWhole(path, qRound64(lengths.at(i) * 48000));
    }
}

// A part that begins inside a file starts at the matching offset, copied or encoded.
class PartInsideAFile : public PassthroughBuild, public ::testing::WithParamInterface<bool> {};

TEST_P(PartInsideAFile, StartsAtTheMatchingOffset)
{
    const bool passthrough = GetParam();
    LYRAudioBook book;
    fill(book);
    book.setAudioDataRate(64000);
    QVariantMap plan = book.processDictionary();
    plan.insert(QStringLiteral("passingThrough"), passthrough);
    book.setRunningProcessDictionary(plan);
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QVariantMap part{{QStringLiteral("start"), 0.5}, {QStringLiteral("duration"), 1.0},
                           {QStringLiteral("name"), QStringLiteral("Inside")}};
    const QString path = buildFolder() + QStringLiteral("/inside.m4b");
    ASSERT_TRUE(book.writePart(part, path, passthrough ? QVariantMap() : book.exportSettings()))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    const QJsonObject probe = Ffprobe::probe(path, {QStringLiteral("-show_chapters")});
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probe)), 1.0, 0.01);
    // The encoder's priming, or the pre-roll and priming that the copied track begins with.
    Ffprobe::expectMovieCoversAudio(probe, 2048.0 / book.audioSampleRate());
    // The pieces' ranges in ticks: the second, 0.6 s, comes to 28799 (0.6 × 48000 is just below 28800).
    if (passthrough)
        PassthroughLayout::expectPlaysWhole(path, 47999);
    // "First" for its last 0.4 seconds, then "Second" titled again at its start.
    const QJsonArray chapters = Ffprobe::chapters(probe);
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters.at(1).toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Second"));
    EXPECT_NEAR(chapters.at(1).toObject().value(QStringLiteral("start_time")).toString().toDouble(), 0.4, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Ways, PartInsideAFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Copied" : "Encoded");
                         });

// The writer's way of moving packets may change, what it writes may not: the fixture's book as one part
// (three pieces over two chapters under one edit) and a part that starts inside a file are hashed whole,
// their times masked, against what the writer wrote when these hashes were recorded.
TEST_F(PassthroughBuild, WritesTheBytesRecorded)
{
    LYRAudioBook book;
    fill(book);
    book.setPartsStyle(0);
    book.setPartLength(24.0);
    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), 1) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    // Recorded when the track came to begin with its first piece's packet of priming and the edit after
    // it, lasting what the pieces play (a293ae6b…, ab700051… before: no priming, an edit from media time 0
    // rounded down); before those, when the header went into room kept in front of the media data: taking
    // out the 'free' box that fills the rest of the room, and moving the chunk offsets back by its size,
    // gives the bytes written before (dc6aec82…, f5c7bf4b…).
    EXPECT_EQ(maskedHash(partPath(folder, 0)), QByteArray("30c849757203b5cb7888c10839e62aca8ac9e632c1b77c27f1ef21b766a43184"));

    const QVariantMap part{{QStringLiteral("start"), 0.5}, {QStringLiteral("duration"), 1.9},
                           {QStringLiteral("name"), QStringLiteral("Inside")}};
    const QString inside = folder + QStringLiteral("/inside.m4b");
    ASSERT_TRUE(book.writePart(part, inside, QVariantMap())) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(maskedHash(inside), QByteArray("1a0b9c518bf9804f1aa85553b88b7eac88025613d18d9d346b8ba1cd8004b7c4"));
}
