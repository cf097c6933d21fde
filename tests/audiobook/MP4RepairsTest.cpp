// In-place patches of part files and repaired copies of source files, checked on files our writer made and
// on files ffmpeg made, then read back with ffprobe and AtomicParsley.
#include "PartFileFixtures.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRMP4Repairs.h"
#include "platform/media/Mp4Boxes.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"
#include "support/Mp4BoxReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// AtomicParsley walks the whole atom tree; it fails on sizes that do not add up.
bool atomicParsleyReads(const QString& path, QString* listing = nullptr)
{
    const writertest::ProcessResult r = writertest::run(QStringLiteral("AtomicParsley"), {path, QStringLiteral("-T")});
    if (listing)
        *listing = QString::fromUtf8(r.out + r.err);
    return r.exitCode == 0 && r.out.contains("Atom moov");
}

struct PartOptions {
    QDateTime creation = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    quint64 largeOffsetThreshold = 0;
    QList<platform::Mp4Edit> edits;
};

// One second of AAC-LC at 44.1 kHz, as the build writes a part.
bool writePart(const QString& path, const PartOptions& options)
{
    return writeTonePart(path, {}, 44100, [&](platform::Mp4Writer& writer, platform::Mp4WriterInput& audio) {
        writer.setCreationTime(options.creation);
        if (options.largeOffsetThreshold)
            writer.setLargeOffsetThreshold(options.largeOffsetThreshold);
        if (!options.edits.isEmpty())
            audio.setEditList(options.edits);
    });
}

class Repairs : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// --- Edit lists ----------------------------------------------------------------------------------------------------

namespace {

struct EditCase {
    const char* name;
    int creationYear;          // after 2040 the headers need version 1
    QList<double> durations;   // seconds
    bool fixes;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditListRepair : public Repairs, public ::testing::WithParamInterface<EditCase> {};

// Overwrites a big-endian duration field of a box in the file's bytes.
void setField(QByteArray& bytes, const Mp4Box& box, int at, quint64 value, bool wide)
{
    const qsizetype offset = qsizetype(box.offset) + box.headerSize + at;
    for (int i = wide ? 7 : 3; i >= 0; --i, value >>= 8)
        bytes[offset + i] = char(value & 0xFF);
}

} // namespace

TEST_P(EditListRepair, NeverLengthensAnEntryAndGivesTheTrackTheirSum)
{
    const EditCase& c = GetParam();
    const QString file = path(QStringLiteral("part.m4b"));
    PartOptions options;
    options.creation = QDateTime(QDate(c.creationYear, 1, 1), QTime(0, 0), Qt::UTC);
    // Three pieces; media times in the 44.1 kHz track, segment durations in the 600 movie ticks. Each
    // entry ends with its piece's audio, however much shorter than the piece's duration in seconds: a
    // longer one would play into the next piece's priming.
    const QList<quint64> segments{100, 200, 300};
    options.edits = {{100, 2048}, {200, 2048 + 11025}, {300, 2048 + 22050}};
    ASSERT_TRUE(writePart(file, options));
    const std::optional<Mp4Box> written = Mp4BoxReader::readFile(file);
    ASSERT_TRUE(written);
    const bool wide = c.creationYear > 2040;
    ASSERT_EQ(written->find(QStringLiteral("moov/mvhd"))->version(), wide ? 1 : 0);
    ASSERT_EQ(written->find(QStringLiteral("moov/trak/tkhd"))->version(), wide ? 1 : 0);
    // Movie and track durations that disagree with the entries, for the repair to set right.
    QByteArray before = readAll(file);
    setField(before, *written->find(QStringLiteral("moov/mvhd")), wide ? 24 : 16, 50, wide);
    setField(before, *written->find(QStringLiteral("moov/trak/tkhd")), wide ? 28 : 20, 50, wide);
    ASSERT_TRUE(writeAll(file, before));
    const std::optional<Mp4Box> original = Mp4BoxReader::parse(before);
    ASSERT_TRUE(original);

    EXPECT_EQ(LYRFixEditListEntryDurations(file, c.durations), c.fixes);
    const QByteArray after = readAll(file);
    EXPECT_EQ(after.size(), before.size());
    if (!c.fixes) {
        EXPECT_EQ(after, before);
        return;
    }
    const std::optional<Mp4Box> fixed = Mp4BoxReader::parse(after);
    ASSERT_TRUE(fixed);
    const Mp4Box* elst = fixed->find(QStringLiteral("moov/trak/edts/elst"));
    ASSERT_TRUE(elst);
    quint64 sum = 0;
    for (int i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(elst->u32(8 + 12 * i), segments.at(i)) << "entry " << i;
        EXPECT_EQ(elst->u32(12 + 12 * i), original->find(QStringLiteral("moov/trak/edts/elst"))->u32(12 + 12 * i));
        sum += segments.at(i);
    }
    const Mp4Box* mvhd = fixed->find(QStringLiteral("moov/mvhd"));
    const Mp4Box* tkhd = fixed->find(QStringLiteral("moov/trak/tkhd"));
    EXPECT_EQ(wide ? mvhd->u64(24) : mvhd->u32(16), sum);
    EXPECT_EQ(wide ? tkhd->u64(28) : tkhd->u32(20), sum);
    // Only the durations changed: the media data and every size stay.
    EXPECT_EQ(Mp4BoxReader::firstDifference(*original, *fixed, {"mvhd", "tkhd"}), QString());

    QString log;
    const QJsonObject probe = Ffprobe::probe(file, {}, &log);
    ASSERT_FALSE(probe.isEmpty()) << log.toStdString();
    EXPECT_NEAR(Ffprobe::formatDuration(probe), double(sum) / 600.0, 0.01);
    QString listing;
    EXPECT_TRUE(atomicParsleyReads(file, &listing)) << listing.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditListRepair,
    ::testing::Values(
        // 0.5 s and 1 s are 300 and 600 ticks, longer than the first and last entries; 0.2 s is shorter
        // than the middle one.
        EditCase{"version0", 2024, {0.5, 0.2, 1.0}, true},
        EditCase{"version1", 2050, {0.5, 0.2, 1.0}, true},
        EditCase{"nothingShorter", 2024, {0.1, 0.1, 0.1}, true},
        EditCase{"countDiffers", 2024, {0.5, 1.0}, false},
        EditCase{"valueTooLarge", 2024, {0.5, 0.2, 1e10}, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Repairs, EditListOfAnFfmpegFile)
{
    QString log;
    const QString made = AudioFixtures::makeTone(QStringLiteral("repair-aac.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                                 {}, &log);
    ASSERT_FALSE(made.isEmpty()) << log.toStdString();
    const QString file = path(QStringLiteral("ffmpeg.m4a"));
    ASSERT_TRUE(AudioFixtures::copyFile(made, file));
    const double seconds = Ffprobe::formatDuration(Ffprobe::probe(file));
    ASSERT_GT(seconds, 1.0);
    const std::optional<Mp4Box> original = Mp4BoxReader::readFile(file);
    ASSERT_TRUE(original);
    const quint32 entry = original->find(QStringLiteral("moov/trak/edts/elst"))->u32(8);
    // A duration a second longer than the file's audio leaves its one entry as it is.
    ASSERT_TRUE(LYRFixEditListEntryDurations(file, {seconds + 1.0}));
    const std::optional<Mp4Box> fixed = Mp4BoxReader::readFile(file);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->find(QStringLiteral("moov/trak/edts/elst"))->u32(8), entry);
    EXPECT_EQ(fixed->find(QStringLiteral("moov/trak/tkhd"))->u32(20), entry);
    const QJsonObject probe = Ffprobe::probe(file, {}, &log);
    ASSERT_FALSE(probe.isEmpty()) << log.toStdString();
    EXPECT_NEAR(Ffprobe::formatDuration(probe), seconds, 0.05);
    EXPECT_TRUE(atomicParsleyReads(file));
    EXPECT_FALSE(LYRFixEditListEntryDurations(path(QStringLiteral("missing.m4a")), {1.0}));
}

// --- Neutralised copies ----------------------------------------------------------------------------------------------

TEST_F(Repairs, SampleGroupsAndTextEntriesAreRenamedInACopy)
{
    const QString srt = path(QStringLiteral("titles.srt"));
    ASSERT_TRUE(writeAll(srt, "1\n00:00:00,000 --> 00:00:01,000\nOne\n"));
    QString log;
    const QString source = path(QStringLiteral("source.mp4"));
    ASSERT_TRUE(AudioFixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=d=1"), QStringLiteral("-i"), srt, QStringLiteral("-c:a"),
                                          QStringLiteral("aac"), QStringLiteral("-c:s"), QStringLiteral("mov_text"), source},
                                         &log))
        << log.toStdString();
    const QByteArray original = readAll(source);
    const std::optional<Mp4Box> tree = Mp4BoxReader::parse(original);
    ASSERT_TRUE(tree);
    QList<quint64> expected; // offsets of the types that must become 'free'
    for (const Mp4Box* trak : tree->find(QStringLiteral("moov"))->childrenOfType("trak")) {
        const Mp4Box* stbl = trak->find(QStringLiteral("mdia/minf/stbl"));
        for (const Mp4Box& b : stbl->children)
            if (b.type == "sgpd" || b.type == "sbgp" || b.type == "ctts")
                expected.append(b.offset);
        for (const Mp4Box& entry : stbl->find(QStringLiteral("stsd"))->children)
            if (entry.type == "tx3g")
                expected.append(entry.offset);
    }
    ASSERT_GE(expected.size(), 3) << Mp4BoxReader::dump(*tree).toStdString();

    const QString copy = LYRCopyOfMovieWithNeutralizedAtoms(source);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(readAll(source), original);
    const QByteArray repaired = readAll(copy);
    ASSERT_EQ(repaired.size(), original.size());
    QByteArray wanted = original;
    for (quint64 at : expected)
        wanted.replace(qsizetype(at + 4), 4, "free");
    EXPECT_EQ(repaired, wanted);
    EXPECT_EQ(Ffprobe::firstStream(Ffprobe::probe(copy)).value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    QFile::remove(copy);
}

TEST_F(Repairs, NothingToNeutraliseOrAnEmptySampleSizeTable)
{
    const QString part = path(QStringLiteral("ours.m4b"));
    ASSERT_TRUE(writePart(part, {}));
    EXPECT_TRUE(LYRCopyOfMovieWithNeutralizedAtoms(part).isNull());
    EXPECT_TRUE(LYRCopyOfMovieWithNeutralizedAtoms(path(QStringLiteral("missing.mov"))).isNull());

    // moov/trak/mdia/minf/stbl/stsz with sample size 0 and sample count 0.
    platform::Mp4BoxWriter w;
    w.begin("ftyp");
    w.fourcc("qt  ");
    w.u32(0);
    w.end();
    for (const char* t : {"moov", "trak", "mdia", "minf", "stbl"})
        w.begin(t);
    w.beginFull("stsz", 0, 0);
    w.u32(0);
    w.u32(0);
    w.end();
    for (int i = 0; i < 5; ++i)
        w.end();
    const QString empty = path(QStringLiteral("empty.mov"));
    ASSERT_TRUE(writeAll(empty, w.data()));
    const QString copy = LYRCopyOfMovieWithNeutralizedAtoms(empty);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".mov")));
    const QByteArray repaired = readAll(copy);
    EXPECT_EQ(repaired.right(4).toHex(), "00000001");
    EXPECT_EQ(repaired.left(repaired.size() - 4), w.data().left(w.data().size() - 4));
    QFile::remove(copy);
}

// --- stik -------------------------------------------------------------------------------------------------------------

TEST_F(Repairs, StikDataTypeBecomesInteger)
{
    // The build's own item list, its 'stik' data marked as implicit, inside a movie.
    LYRAudioBook book;
    book.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
    QByteArray udta = book.moovUserDataAtomData();
    const qsizetype type = udta.indexOf("stik") + 12;
    udta[type + 3] = 0;
    auto movie = [](const QByteArray& userData) {
        platform::Mp4BoxWriter w;
        w.begin("ftyp");
        w.fourcc("M4A ");
        w.u32(0);
        w.end();
        w.begin("moov");
        w.bytes(userData);
        w.end();
        return w.take();
    };
    const QString file = path(QStringLiteral("stik.m4b"));
    const QByteArray before = movie(udta);
    ASSERT_TRUE(writeAll(file, before));
    ASSERT_TRUE(LYRMarkStikDataAsInteger(file));
    const QByteArray after = readAll(file);
    const qsizetype at = before.indexOf("stik") + 12;
    EXPECT_EQ(after.mid(at, 4).toHex(), "00000015");
    EXPECT_EQ(after.left(at), before.left(at));
    EXPECT_EQ(after.mid(at + 4), before.mid(at + 4));

    const QString other = path(QStringLiteral("nostik.m4b"));
    const QByteArray withoutStik = movie(QByteArray(udta).replace("stik", "xxxx"));
    ASSERT_TRUE(writeAll(other, withoutStik));
    EXPECT_FALSE(LYRMarkStikDataAsInteger(other));
    EXPECT_EQ(readAll(other), withoutStik);
}

// --- Damaged files ----------------------------------------------------------------------------------------------------

// Every size field of a part set in turn to what damaged files hold: a repair that cannot walk to what it
// changes refuses and leaves the file as it was; none reads or writes outside the file.
TEST_F(Repairs, DamagedBoxesLeaveTheFileAsItWas)
{
    LYRAudioBook book;
    book.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
    QByteArray udta = book.moovUserDataAtomData();
    udta[udta.indexOf("stik") + 12 + 3] = 0; // marked implicit, so that there is something to mark
    const QString part = path(QStringLiteral("part.m4b"));
    ASSERT_TRUE(writeTonePart(part, {}, 44100, [&](platform::Mp4Writer& writer, platform::Mp4WriterInput&) {
        writer.setUserDataBox(udta);
    }));
    const QByteArray original = readAll(part);
    const std::optional<Mp4Box> tree = Mp4BoxReader::parse(original);
    ASSERT_TRUE(tree);
    const QList<const Mp4Box*> boxes = tree->descendants();

    // The boxes each repair walks through to reach what it changes, the siblings in front of each box on
    // the way included; a size no box can have there must stop it.
    auto walkedTo = [&](const QStringList& paths) {
        QSet<const Mp4Box*> walked;
        for (const QString& path : paths) {
            const Mp4Box* level = &*tree;
            for (const QString& type : path.split(u'/')) {
                const Mp4Box* next = nullptr;
                for (const Mp4Box& c : level->children) {
                    walked.insert(&c);
                    if (c.type == type.toLatin1()) {
                        next = &c;
                        break;
                    }
                }
                if (!next)
                    break;
                level = next;
            }
        }
        return walked;
    };
    const QSet<const Mp4Box*> editPath =
        walkedTo({QStringLiteral("moov/mvhd"), QStringLiteral("moov/trak/tkhd"), QStringLiteral("moov/trak/edts/elst")});
    const QSet<const Mp4Box*> stikPath =
        walkedTo({QStringLiteral("moov/udta/meta/hdlr"), QStringLiteral("moov/udta/meta/ilst/stik/data")});
    ASSERT_EQ(editPath.size(), 2 + 2 + 2 + 1); // ftyp moov, mvhd trak, tkhd edts, elst
    const QString damaged = path(QStringLiteral("damaged.m4b"));
    for (const Mp4Box* b : boxes) {
        for (const quint32 size : {1u, 7u, quint32(b->size + 1), 0xFFFFFFFFu}) {
            const QByteArray bytes = Mp4BoxReader::withSizeField(original, *b, size);
            const bool impossible = size == 7u || size == 0xFFFFFFFFu;
            const std::string what = QStringLiteral("'%1' at %2 claiming %3")
                                         .arg(QString::fromLatin1(b->type)).arg(b->offset).arg(size).toStdString();
            ASSERT_TRUE(writeAll(damaged, bytes));
            if (!LYRFixEditListEntryDurations(damaged, {1.0}))
                EXPECT_EQ(readAll(damaged), bytes) << what;
            else
                EXPECT_FALSE(impossible && editPath.contains(b)) << what;
            ASSERT_TRUE(writeAll(damaged, bytes));
            if (!LYRMarkStikDataAsInteger(damaged))
                EXPECT_EQ(readAll(damaged), bytes) << what;
            else
                EXPECT_FALSE(impossible && stikPath.contains(b)) << what;
            const QString copy = LYRCopyOfMovieWithNeutralizedAtoms(damaged);
            if (!copy.isEmpty())
                QFile::remove(copy);
        }
    }
    // The part itself is repaired.
    ASSERT_TRUE(writeAll(damaged, original));
    EXPECT_TRUE(LYRFixEditListEntryDurations(damaged, {1.0}));
    EXPECT_TRUE(LYRMarkStikDataAsInteger(damaged));
}

// --- iTunSMPB -----------------------------------------------------------------------------------------------------------

namespace {

// An ID3v2.3 tag with one COMM frame "iTunSMPB" whose fourth field is the sample count, then bytes.
QByteArray fileWithSampleCount(quint64 samples)
{
    QByteArray text = " 00000000 00000840 000001CA " + QByteArray::number(samples, 16).toUpper().rightJustified(16, '0')
                      + " 00000000 00000000";
    QByteArray frame = QByteArray("\0eng", 4) + "iTunSMPB" + QByteArray(1, '\0') + text;
    QByteArray body("COMM");
    body.append(char(frame.size() >> 24)).append(char(frame.size() >> 16)).append(char(frame.size() >> 8)).append(char(frame.size()));
    body.append(QByteArray(2, '\0')).append(frame);
    QByteArray tag("ID3\x03\0\0", 6);
    tag.append(char((body.size() >> 21) & 0x7F)).append(char((body.size() >> 14) & 0x7F));
    tag.append(char((body.size() >> 7) & 0x7F)).append(char(body.size() & 0x7F));
    return tag + body + QByteArray(1000, '\xFF');
}

} // namespace

TEST_F(Repairs, InvalidSampleCountIsHiddenInACopy)
{
    const QString source = path(QStringLiteral("gapless.mp3"));
    // 42.9 seconds of samples for a file of 60 seconds: invalid.
    const QByteArray bytes = fileWithSampleCount(0x1CDF28);
    ASSERT_TRUE(writeAll(source, bytes));
    const QString copy = LYRCopyBypassingInvalidITunSMPB(source, platform::MediaTime(60 * 44100, 44100));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".mp3")));
    QByteArray wanted = bytes;
    wanted.replace(bytes.indexOf("iTunSMPB"), 8, "iTunSMP*");
    EXPECT_EQ(readAll(copy), wanted);
    EXPECT_EQ(readAll(source), bytes);
    QFile::remove(copy);

    // 43 seconds of samples fit a file of 47 seconds; no tag, no copy.
    EXPECT_TRUE(LYRCopyBypassingInvalidITunSMPB(source, platform::MediaTime(47 * 44100, 44100)).isNull());
    const QString plain = path(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(writeAll(plain, QByteArray(2000, '\xFF')));
    EXPECT_TRUE(LYRCopyBypassingInvalidITunSMPB(plain, platform::MediaTime(60, 1)).isNull());
    // Without a duration the file is measured; one that does not open gives nothing.
    EXPECT_TRUE(LYRCopyBypassingInvalidITunSMPB(source, platform::MediaTime::invalid()).isNull());
}

TEST_F(Repairs, SampleCountOfARealMp3IsCountedAtItsSampleRate)
{
    if (!AudioFixtures::ffmpegHasEncoder(QStringLiteral("libmp3lame")))
        GTEST_SKIP() << "ffmpeg has no MP3 encoder";
    AudioFixtures::Tone tone;
    tone.seconds = 8;
    QString log;
    const QString made = AudioFixtures::makeTone(QStringLiteral("repair-8s.mp3"),
                                                 {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                  QStringLiteral("-id3v2_version"), QStringLiteral("0")},
                                                 tone, &log);
    ASSERT_FALSE(made.isEmpty()) << log.toStdString();
    const QByteArray audio = readAll(made);
    for (const auto& [samples, bypassed] : {std::pair{quint64(8 * 44100), false}, std::pair{quint64(2 * 44100), true}}) {
        const QString source = path(QStringLiteral("tagged-%1.mp3").arg(samples));
        ASSERT_TRUE(writeAll(source, fileWithSampleCount(samples).chopped(1000) + audio));
        const QString copy = LYRCopyBypassingInvalidITunSMPB(source, platform::MediaTime::invalid());
        EXPECT_EQ(!copy.isEmpty(), bypassed) << samples;
        if (!copy.isEmpty()) {
            EXPECT_GT(Ffprobe::formatDuration(Ffprobe::probe(copy)), 7.5);
            QFile::remove(copy);
        }
    }
}
