// Books built on several encoder threads, of short files, of long files and of one file: the audio
// packets of each part, byte for byte, are those the parallel encoder makes of the book's serial decode
// (segments of the same grid, each hearing the same pre-roll), whatever the number of threads. The
// packets' digest of each book is pinned, so that a change in how the build reads, cuts or encodes the
// audio shows here even when the serial decode and the encoder change with it.
#include "BuildFixtures.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRReadAheadAudio.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/ParallelAacEncoder.h"
#include "support/ToolRun.h"

#include <QCryptographicHash>
#include <QThread>
#include <QtEndian>

namespace {

struct File {
    const char* kind; // as BuildTest::Source
    double seconds;
    int rate;
};

struct PacketsCase {
    const char* name;
    QList<File> files; // a chapter each
    qint32 encoder;                 // 0 AAC-LC, 10 HE-AAC
    int rate, channels, bitRate;
    const char* digest;             // of the part's packets: SHA-256, in hex
};

void PrintTo(const PacketsCase& c, std::ostream* os) { *os << c.name; }

// Each packet's size, big-endian in four bytes, then its bytes, in the order of the track.
QByteArray digestOf(const QList<QByteArray>& packets)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& packet : packets) {
        char size[4];
        qToBigEndian<quint32>(quint32(packet.size()), size);
        hash.addData(QByteArrayView(size, 4));
        hash.addData(packet);
    }
    return hash.result().toHex();
}

// The part's audio packets as ffmpeg reads them from the file, every one it stores.
QList<QByteArray> storedPackets(const QString& part)
{
    QString log;
    const QJsonArray packets = Ffprobe::packets(part, QStringLiteral("a:0"), &log, true);
    bool ok = false;
    const QByteArray data = runTool(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ignore_editlist"),
                                          QStringLiteral("1"), QStringLiteral("-i"), part, QStringLiteral("-map"),
                                          QStringLiteral("0:a:0"), QStringLiteral("-c"), QStringLiteral("copy"),
                                          QStringLiteral("-f"), QStringLiteral("data"), QStringLiteral("-")},
                                         &log, &ok);
    EXPECT_TRUE(ok) << log.toStdString();
    QList<QByteArray> list;
    qsizetype at = 0;
    for (const QJsonValue& packet : packets) {
        const qsizetype size = qsizetype(Ffprobe::intField(packet.toObject(), QStringLiteral("size")));
        list.append(data.mid(at, size));
        at += size;
    }
    EXPECT_EQ(at, data.size()) << "the packets' sizes and their bytes disagree";
    return list;
}

class BuildPackets : public BuildTest, public ::testing::WithParamInterface<PacketsCase> {
protected:
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
        BuildTest::TearDown();
    }

    void fill(LYRAudioBook& book, const PacketsCase& c)
    {
        encodeWith(book, c.encoder, c.rate, c.channels, c.bitRate);
        book.setPartsStyle(0);
        double start = 0;
        for (int i = 0; i < c.files.size(); ++i) {
            const File& f = c.files.at(i);
            // One tone running on through the book, so that a file out of place or a join off by a frame
            // changes the packets.
            addChapter(book, QStringLiteral("C%1").arg(i), {{QString::fromLatin1(f.kind), f.seconds, f.rate, start, 330.0}});
            start += f.seconds;
        }
    }

    // The book built on `threads` encoder threads: its one part.
    QString build(LYRAudioBook& book, int threads, const QString& name)
    {
        platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, threads);
        RecordingDelegate delegate;
        book.setDelegate(&delegate);
        const QString folder = buildFolder() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        EXPECT_EQ(book.writeToFolder(folder), 1);
        book.setDelegate(nullptr);
        return partPath(folder, 0);
    }

    // The serial decode of the part the book last built, as the part writer reads it, encoded by the
    // parallel encoder on its own.
    static QList<QByteArray> expectedPackets(LYRAudioBook& book, const PacketsCase& c)
    {
        const QVariantMap part = book.runningProcessDictionary().value(QStringLiteral("parts")).toList().value(0).toMap();
        const std::shared_ptr<LYRAudioComposition> composition = book.audioCompositionForPart(part, nullptr);
        EXPECT_TRUE(composition);
        if (!composition)
            return {};
        const QList<platform::AudioSegment> segments = composition->audioSegments(composition->audibleTracks().first().trackID);
        platform::Error error;
        const auto audio = LYRReadAheadAudio::createDecoding({segments}, {c.rate, c.channels, platform::SampleFormat::Int16},
                                                             &error, 1);
        const platform::AacEncoder::Settings settings{c.encoder ? platform::AacEncoder::Profile::HeAac
                                                                : platform::AacEncoder::Profile::AacLc,
                                                      c.bitRate, c.channels, c.rate};
        const auto encoder = platform::ParallelAacEncoder::create(settings, {4}, &error);
        EXPECT_TRUE(audio && encoder && audio->startReading(&error)) << error.description().toStdString();
        if (!audio || !encoder)
            return {};
        QList<QByteArray> packets;
        const platform::AacEncoder::PacketHandler keep = [&](const uchar* data, int size) {
            packets.append(QByteArray(reinterpret_cast<const char*>(data), size));
            return true;
        };
        LYRReadAheadAudio::Chunk chunk;
        while (audio->copyNext(&chunk))
            EXPECT_TRUE(encoder->encode(reinterpret_cast<const qint16*>(chunk.pcm.data.constData()), chunk.pcm.frameCount,
                                        keep, &error))
                << error.description().toStdString();
        EXPECT_EQ(audio->status(), platform::AssetReader::Status::Completed);
        EXPECT_TRUE(encoder->flush(keep, &error)) << error.description().toStdString();
        return packets;
    }
};

} // namespace

TEST_P(BuildPackets, AreTheParallelEncodeOfTheSerialDecode)
{
    const PacketsCase& c = GetParam();
    LYRAudioBook book;
    fill(book, c);
    const QList<QByteArray> onFour = storedPackets(build(book, 4, QStringLiteral("four")));
    const QList<QByteArray> expected = expectedPackets(book, c);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(onFour.size(), expected.size());
    EXPECT_TRUE(onFour == expected) << "the packets differ from the parallel encode of the serial decode";
    EXPECT_EQ(digestOf(onFour), QByteArray(c.digest));

    // Every core, and more threads than cores: the same packets.
    const int cores = std::max(1, QThread::idealThreadCount());
    for (const int threads : {cores, 2 * cores + 1}) {
        SCOPED_TRACE(threads);
        const QList<QByteArray> packets = storedPackets(build(book, threads, QStringLiteral("on%1").arg(threads)));
        EXPECT_TRUE(packets == expected) << "the packets differ from those of four threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, BuildPackets,
    ::testing::Values(
        // Several files to a segment of the encoder, and joins at every offset inside one.
        PacketsCase{"ShortFiles",
                    {{"mp3", 2.5, 44100}, {"wav", 1.7, 22050}, {"mp3", 3.1, 44100},
                     {"flac", 2.2, 48000}, {"mp3", 2.9, 44100}, {"aac", 2.4, 44100},
                     {"wav", 3.3, 44100}, {"mp3", 1.9, 44100}, {"mp3", 2.6, 44100},
                     {"wav", 2.8, 32000}, {"mp3", 3.0, 44100}, {"flac", 2.1, 44100}},
                    0, 32000, 1, 64000,
                    "4b5fd25d49a96bc21497652ad29e269435603a144224ba3f374b982d0d27ee8f"},
        // Files of several segments each.
        PacketsCase{"LongFiles",
                    {{"mp3", 21.0, 44100}, {"flac", 17.5, 44100}, {"mp3", 23.0, 48000}},
                    0, 32000, 1, 64000,
                    "14f5ad51e5a5c332f9d6b7faadf30f962565fd87a31f7a4171461381aba8cec5"},
        PacketsCase{"OneFile", {{"mp3", 47.0, 44100}}, 0, 32000, 1, 64000,
                    "9eb8fdf72a7959f83f1ea1ea79f8a9f92cbb4f6f10dc52b43198785e7dd2984d"},
        PacketsCase{"LongFilesStereoHeAac",
                    {{"mp3", 19.0, 44100}, {"wav", 14.0, 44100}, {"mp3", 16.0, 44100}},
                    10, 44100, 2, 64000,
                    "496b4ee58be5ab886ae7b9825a63c3b438735af4a80cdb01a4596f9ea3723739"}),
    [](const ::testing::TestParamInfo<PacketsCase>& p) { return std::string(p.param.name); });
