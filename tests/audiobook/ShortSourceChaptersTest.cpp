// Books of sources that hold a little less audio than they state (an MP3 whose last frame is missing, a
// WAV whose data stops short of its header's size; too little to count as damage): the chapter marks,
// the chapter-image samples and the part's lengths follow the audio as it is written, to the tick, in
// ffprobe, in our own box reader and as ffmpeg and GStreamer decode the parts; the chapter track never
// outlasts the audio. On every core and on one, in one part and a part per chapter, AAC-LC and HE-AAC.
#include "BuildFixtures.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "support/Gstreamer.h"
#include "support/Mp4BoxReader.h"

#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr int kRate = 44100;

struct ShortCase {
    const char* name;
    qint32 partsStyle;
    qint32 encoder;           // 0 AAC-LC, 10 HE-AAC
    int threads;              // 0: every core
    QList<QList<int>> parts;  // the chapters each part holds
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

// A track's boxes by its handler ('soun', 'text', 'vide').
const Mp4Box* trackOf(const Mp4Box& root, const char* handler)
{
    const Mp4Box* moov = root.find(QStringLiteral("moov"));
    if (!moov)
        return nullptr;
    for (const Mp4Box* trak : moov->childrenOfType("trak")) {
        const Mp4Box* hdlr = trak->find(QStringLiteral("mdia/hdlr"));
        if (hdlr && hdlr->u32(8) == qFromBigEndian<quint32>(handler))
            return trak;
    }
    return nullptr;
}

// ISO/IEC 14496-12 8.4.2 and 8.3.2: the duration behind the times (and, for tkhd, the track ID and a
// reserved field).
quint64 durationIn(const Mp4Box* box, bool tkhd)
{
    if (!box)
        return 0;
    const int at = box->version() == 1 ? (tkhd ? 28 : 24) : (tkhd ? 20 : 16);
    return box->version() == 1 ? box->u64(at) : box->u32(at);
}

// The start of every sample of a track and its end last, in ticks of its media timescale (8.6.1.2).
QList<qint64> sampleStarts(const Mp4Box* trak)
{
    QList<qint64> starts{0};
    const Mp4Box* stts = trak ? trak->find(QStringLiteral("mdia/minf/stbl/stts")) : nullptr;
    if (!stts)
        return {};
    for (quint32 e = 0; e < stts->u32(4); ++e)
        for (quint32 n = 0; n < stts->u32(8 + 8 * int(e)); ++n)
            starts.append(starts.last() + stts->u32(12 + 8 * int(e)));
    return starts;
}

class ShortSourceBuild : public BuildTest, public ::testing::WithParamInterface<ShortCase> {
protected:
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::maximumEncoderThreads);
        BuildTest::TearDown();
    }

    // An MP3 that states one frame more than it holds: its last frame cut off. The frames ffmpeg decodes.
    qint64 mp3WithoutItsLastFrame(const QString& name, double seconds, double start)
    {
        const QString path = m_package + QStringLiteral("/Files/") + addSource(name, {QStringLiteral("mp3"), seconds, kRate, start});
        const QJsonArray packets = Ffprobe::packets(path);
        EXPECT_FALSE(packets.isEmpty());
        const qint64 last = packets.isEmpty() ? 0 : packets.last().toObject().value(QStringLiteral("pos")).toString().toLongLong();
        EXPECT_TRUE(AudioFixtures::truncateFile(path, last));
        return Ffprobe::decodedSampleCount(path);
    }

    // A WAV whose data stops `bytes` before its header's size.
    qint64 wavCutShort(const QString& name, double seconds, double start, qint64 bytes)
    {
        const QString path = m_package + QStringLiteral("/Files/") + addSource(name, {QStringLiteral("wav"), seconds, kRate, start});
        EXPECT_TRUE(AudioFixtures::truncateFile(path, QFileInfo(path).size() - bytes));
        return Ffprobe::decodedSampleCount(path);
    }

    qint64 whole(const QString& kind, const QString& name, double seconds, double start)
    {
        return Ffprobe::decodedSampleCount(m_package + QStringLiteral("/Files/") + addSource(name, {kind, seconds, kRate, start}));
    }

    LYRAudioBookChapterPtr chapterOf(LYRAudioBook& book, const QString& name, const QStringList& files)
    {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(name);
        chapter->setResourcePath(m_package);
        for (const QString& file : files) {
            const LYRAudioBookFilePtr f = LYRAudioBookFile::fileWithFilePath(file, m_package);
            EXPECT_TRUE(f && f->duration().isNumeric()) << file.toStdString();
            if (f)
                chapter->addFile(f);
        }
        book.addChapter(chapter);
        return chapter;
    }
};

} // namespace

TEST_P(ShortSourceBuild, ChapterMarksAndPartLengthsFollowTheAudioAsWritten)
{
    const ShortCase& c = GetParam();
    if (c.threads > 0)
        platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, c.threads);
    // Each chapter's frames as ffmpeg decodes its sources.
    const qint64 one = mp3WithoutItsLastFrame(QStringLiteral("a.mp3"), 1.3, 0.0);
    const qint64 two = whole(QStringLiteral("wav"), QStringLiteral("b.wav"), 0.8, 1.3);
    const qint64 three = mp3WithoutItsLastFrame(QStringLiteral("c.mp3"), 1.05, 2.1) + wavCutShort(QStringLiteral("d.wav"), 0.7, 3.15, 600);
    const qint64 four = whole(QStringLiteral("mp3"), QStringLiteral("e.mp3"), 0.9, 3.85);
    const QList<qint64> frames{one, two, three, four};

    LYRAudioBook book;
    book.setTitle(QStringLiteral("Short Sources"));
    encodeWith(book, c.encoder, kRate, 1, c.encoder ? 32000 : 64000);
    book.setPartsStyle(c.partsStyle);
    chapterOf(book, QStringLiteral("One"), {QStringLiteral("a.mp3")});
    chapterOf(book, QStringLiteral("Two"), {QStringLiteral("b.wav")})->setImage(picture(40, 30, Qt::red));
    chapterOf(book, QStringLiteral("Three"), {QStringLiteral("c.mp3"), QStringLiteral("d.wav")});
    chapterOf(book, QStringLiteral("Four"), {QStringLiteral("e.mp3")})->setImage(picture(40, 30, Qt::blue));
    // The fixtures: as added, each short source states more than it plays, by less than a frame.
    const QList<LYRAudioBookChapterPtr> chapters = book.allChapters();
    for (int k : {0, 2}) {
        const qint64 stated = chapters.at(k)->duration().convertScale(kRate).value;
        EXPECT_GT(stated, frames.at(k)) << "chapter " << k;
        EXPECT_LT(stated, frames.at(k) + 2 * 1152) << "chapter " << k;
    }

    RecordingDelegate delegate;
    book.setDelegate(&delegate);
    const QString folder = buildFolder();
    ASSERT_EQ(book.writeToFolder(folder), c.parts.size()) << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    const QVariantList planned = book.runningProcessDictionary().value(QStringLiteral("parts")).toList();
    ASSERT_EQ(planned.size(), c.parts.size());

    for (qsizetype p = 0; p < c.parts.size(); ++p) {
        SCOPED_TRACE(p);
        const QString path = partPath(folder, int(p));
        QList<qint64> marks{0};
        for (const int k : c.parts.at(p))
            marks.append(marks.last() + frames.at(k));
        const qint64 length = marks.takeLast();
        EXPECT_EQ(std::llround(planned.at(p).toMap().value(QStringLiteral("duration")).toDouble() * kRate), length);

        // ffprobe's chapters, in ticks of the chapter track (the book's rate), end to end with the audio.
        const QJsonObject probe = Ffprobe::probe(path, {QStringLiteral("-show_chapters")});
        const QJsonArray marked = Ffprobe::chapters(probe);
        ASSERT_EQ(marked.size(), marks.size());
        for (qsizetype i = 0; i < marks.size(); ++i) {
            const QJsonObject chapter = marked.at(i).toObject();
            EXPECT_EQ(chapter.value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(kRate));
            EXPECT_EQ(Ffprobe::intField(chapter, QStringLiteral("start")), marks.at(i)) << "chapter " << i;
            EXPECT_EQ(Ffprobe::intField(chapter, QStringLiteral("end")), i + 1 < marks.size() ? marks.at(i + 1) : length)
                << "chapter " << i;
        }

        // Our own reader: the title samples start on the marks, the pictures change on them, and neither
        // track lasts longer than the audio.
        QString error;
        const std::optional<Mp4Box> root = Mp4BoxReader::readFile(path, &error);
        ASSERT_TRUE(root) << error.toStdString();
        const Mp4Box* audio = trackOf(*root, "soun");
        const Mp4Box* text = trackOf(*root, "text");
        const Mp4Box* video = trackOf(*root, "vide");
        ASSERT_TRUE(audio && text && video);
        EXPECT_EQ(sampleStarts(text), marks + QList<qint64>{length});
        const QList<qint64> pictures = sampleStarts(video);
        ASSERT_FALSE(pictures.isEmpty());
        EXPECT_EQ(pictures.last(), length);
        for (const qint64 start : pictures.mid(0, pictures.size() - 1))
            EXPECT_TRUE(marks.contains(start)) << "a picture starts at " << start;
        for (const Mp4Box* chapterTrack : {text, video}) {
            EXPECT_EQ(durationIn(chapterTrack->find(QStringLiteral("mdia/mdhd")), false), quint64(length));
            EXPECT_LE(durationIn(chapterTrack->find(QStringLiteral("tkhd")), true), durationIn(audio->find(QStringLiteral("tkhd")), true));
        }
        // The audio's edit reaches its last frame in the movie's ticks of 1/600 second; the movie covers
        // every track.
        const quint64 edit = durationIn(audio->find(QStringLiteral("tkhd")), true);
        EXPECT_EQ(edit, quint64((length * 600 + kRate - 1) / kRate));
        for (const Mp4Box* track : {audio, text, video})
            EXPECT_GE(durationIn(root->find(QStringLiteral("moov/mvhd")), false), durationIn(track->find(QStringLiteral("tkhd")), true));
        Ffprobe::expectMovieCoversAudio(probe, (c.encoder ? 6144.0 : 2048.0) / kRate);

        // The audio decoded whole: GStreamer to the edit's end, ffmpeg on to the end of the last frame.
        const qint64 played = std::llround(double(edit) * kRate / 600);
        EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probe)) * kRate, double(played), 1.0);
        QString log;
        EXPECT_NEAR(double(Gstreamer::decodedFrameCount(path, &log)), double(played), 1.0) << log.toStdString();
        const qint64 decoded = Ffprobe::decodedSampleCount(path);
        EXPECT_GE(decoded, length);
        EXPECT_LT(decoded, length + (c.encoder ? 2048 : 1024));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, ShortSourceBuild,
    ::testing::Values(ShortCase{"OnePartOnEveryCore", 0, 0, 0, {{0, 1, 2, 3}}},
                      ShortCase{"OnePartOnOneThread", 0, 0, 1, {{0, 1, 2, 3}}},
                      ShortCase{"OnePartHeAac", 0, 10, 0, {{0, 1, 2, 3}}},
                      ShortCase{"PartPerChapter", 20, 0, 0, {{0}, {1}, {2}, {3}}}),
    [](const ::testing::TestParamInfo<ShortCase>& param) { return std::string(param.param.name); });
