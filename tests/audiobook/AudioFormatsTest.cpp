/*
 * Checks the encoder tables, the snapping to a valid setting, the texts for settings and codecs,
 * and the ID3v1 reader against fixed values. The snapping test leans on the validity check: a
 * combination that was accepted must also pass LYRIsValidEncoderSetting. The ID3v1 tests build a
 * 128-byte tag in memory, write it into a temporary folder and read it back by path. The reader
 * also depends on a stored user default, which one test sets and has to remove again.
 */
#include "audiobook/LYRAudioFormats.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(EncoderTables, ShapeOfTheTables)
{
    EXPECT_EQ(LYRAACDataRates().size(), 19);
    EXPECT_EQ(LYRHEAACDataRates().size(), 12);
    EXPECT_EQ(LYRAACDataRates().first(), 8000);
    EXPECT_EQ(LYRAACDataRates().last(), 320000);
    EXPECT_EQ(LYRAACChannelsForDataRate(8000), QList<qint64>{1});
    EXPECT_EQ(LYRAACChannelsForDataRate(320000), QList<qint64>{2});
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(LYRAACChannelsForDataRate(64000), (QList<qint64>{1, 2}));
    // A rate that is not in the table gives an empty list, not the channels of its neighbour
    // 64000.
    EXPECT_TRUE(LYRAACChannelsForDataRate(65000).isEmpty());
    EXPECT_EQ(LYRAACSampleRatesForDataRateAndChannels(16000, 1), (QList<qint64>{8000, 11025, 12000, 16000, 22050, 24000}));
    EXPECT_EQ(LYRAACSampleRatesForDataRateAndChannels(64000, 2),
              (QList<qint64>{11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}));
    EXPECT_TRUE(LYRAACSampleRatesForDataRateAndChannels(8000, 2).isEmpty());
    EXPECT_EQ(LYRHEAACSampleRatesForDataRateAndChannels(10000, 1), (QList<qint64>{16000, 22050}));
    EXPECT_TRUE(LYRHEAACSampleRatesForDataRateAndChannels(48000, 1).isEmpty());
    EXPECT_TRUE(LYRIsValidEncoderSetting(0, 64000, 1, 32000));
    // The sample rate has to fit the channels too: 16000 is offered for 64000 in stereo, as listed
    // above, but not in mono.
    EXPECT_FALSE(LYRIsValidEncoderSetting(0, 64000, 1, 16000));
    EXPECT_TRUE(LYRIsValidEncoderSetting(10, 32000, 2, 48000));
    EXPECT_FALSE(LYRIsValidEncoderSetting(10, 64000, 1, 48000));
}

namespace {
struct SnapCase {
    // The cases below fill these fields by position, and seven of them share one type, so the
    // compiler would not notice two swapped values.
    qint64 encoder, dataRate, channels, sampleRate;
    qint64 wantRate, wantChannels, wantSampleRate;
    bool answer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SnapCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const SnapCase& c, std::ostream* os)
{
    *os << "encoder " << c.encoder << " " << c.dataRate << "/" << c.channels << "/" << c.sampleRate;
}

} // namespace

class EncoderSnap : public testing::TestWithParam<SnapCase> {};

TEST_P(EncoderSnap, MovesToTheNearestOfferedCombination)
{
    const SnapCase& c = GetParam();
    qint64 d = c.dataRate, ch = c.channels, s = c.sampleRate;
    // The three values are read and overwritten through the pointers, so d, ch and s hold the
    // result from here on.
    EXPECT_EQ(LYRSnapToValidEncoderSetting(c.encoder, &d, &ch, &s), c.answer);
    EXPECT_EQ(d, c.wantRate);
    EXPECT_EQ(ch, c.wantChannels);
    EXPECT_EQ(s, c.wantSampleRate);
    // A refused request keeps its values, such as a data rate of -1, so there is no valid
    // combination to confirm.
    if (c.answer) {
        EXPECT_TRUE(LYRIsValidEncoderSetting(c.encoder, d, ch, s));
    }
}

// For 10/5000/3/96000 the data rate rises to 10000, the channels drop to 1, and 96000 comes down
// to 22050, the highest sample rate the table has for that pair. At 400000 mono the data rate
// falls to 320000, which exists only in stereo, so the channels change as well. Negative input is
// refused, while 0 channels is still moved to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderSnap,
    testing::Values(SnapCase{0, 8000, 2, 44100, 8000, 1, 11025, true},
                    SnapCase{0, 100000, 2, 40000, 96000, 2, 32000, true},
                    SnapCase{0, 400000, 1, 44100, 320000, 2, 44100, true},
                    SnapCase{10, 48000, 1, 32000, 48000, 2, 32000, true},
                    SnapCase{0, 128000, 2, 8000, 128000, 2, 22050, true},
                    SnapCase{0, 64000, 1, 32000, 64000, 1, 32000, true},
                    SnapCase{0, 1, 0, 1, 8000, 1, 8000, true},
                    SnapCase{10, 5000, 3, 96000, 10000, 1, 22050, true},
                    SnapCase{0, -1, 2, 44100, -1, 2, 44100, false},
                    SnapCase{0, 64000, 2, -5, 64000, 2, -5, false}));

TEST(AudioSettingsDescription, Texts)
{
    EXPECT_EQ(LYRAudioSettingsDescription(2, 44100, 128000, false), QStringLiteral("128 Kbps, Stereo, 44.1 kHz"));
    EXPECT_EQ(LYRAudioSettingsDescription(1, 22050, 64000, false), QStringLiteral("64 Kbps, Mono, 22.05 kHz"));
    // The decimals depend on the rate: 22000 keeps two zeros, 11025 needs three digits and 8000
    // has none.
    EXPECT_EQ(LYRAudioSettingsDescription(1, 22000, 64000, false), QStringLiteral("64 Kbps, Mono, 22.00 kHz"));
    EXPECT_EQ(LYRAudioSettingsDescription(1, 11025, 63500, true), QStringLiteral("64 Kbps, Mono, 11.025 kHz, Pass through"));
    // Kbps are rounded to the nearest thousand, so 499 gives 0 and 63500 above gives 64. Six
    // channels still read as Stereo.
    EXPECT_EQ(LYRAudioSettingsDescription(6, 8000, 499, false), QStringLiteral("0 Kbps, Stereo, 8 kHz"));
}

TEST(AudioCodecName, Table)
{
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("lpcm")), QStringLiteral("Linear PCM"));
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("aac ")), QStringLiteral("AAC-LC"));
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("aach")), QStringLiteral("HE-AAC"));
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode(".mp3")), QStringLiteral("MPEG Layer 3"));
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("ulaw")), QStringLiteral("µLaw 2:1"));
    EXPECT_EQ(LYRAudioCodecName(0x6D730011u), QStringLiteral("DVI/Intel IMA"));
    EXPECT_EQ(LYRAudioCodecName(LYRFourCharCode("zzzz")), QStringLiteral("Not available"));
    EXPECT_EQ(LYRAudioCodecName(0), QStringLiteral("Not available"));
}

namespace {
QByteArray id3Tag(const QByteArray& title, quint8 byte125, quint8 byte126, quint8 genre)
{
    // Each replace below overwrites as many bytes as it inserts, so the tag stays 128 bytes long
    // and the offsets hold. A title may take at most 30 bytes, since the artist starts at 33.
    QByteArray tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, title.size(), title);
    tag.replace(33, 6, "Artist");
    tag.replace(63, 5, "Album");
    tag.replace(93, 4, "1999");
    tag.replace(97, 7, "Comment");
    // Bytes 125 and 126 are the end of the 30-byte comment that starts at 97. A zero at 125
    // followed by a nonzero byte makes the latter a track number.
    tag[125] = char(byte125);
    tag[126] = char(byte126);
    tag[127] = char(genre);
    return tag;
}

// The file name is fixed, so a second call with the same folder replaces the first file. The QFile
// closes on return, which puts the content on disk before a reader opens it.
QString writeFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("f.mp3"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
} // namespace

TEST(ID3v1, Version11WithTrackNumber)
{
    QTemporaryDir dir;
    // The 500 bytes in front show that the tag is looked for at the end of the file.
    const QVariantMap tag = QKID3v1TagAtPath(writeFile(dir, QByteArray(500, 'x') + id3Tag("Caf\xe9", 0, 7, 255)));
    EXPECT_EQ(tag.value(QStringLiteral("title")).toString(), QStringLiteral("Café"));
    EXPECT_EQ(tag.value(QStringLiteral("artist")).toString(), QStringLiteral("Artist"));
    EXPECT_EQ(tag.value(QStringLiteral("album")).toString(), QStringLiteral("Album"));
    EXPECT_EQ(tag.value(QStringLiteral("year")).toString(), QStringLiteral("1999"));
    // The comment runs from 97 to 124 here and keeps its zero padding, unlike the title above.
    EXPECT_EQ(tag.value(QStringLiteral("comments")).toString().size(), 28);
    EXPECT_TRUE(tag.value(QStringLiteral("comments")).toString().startsWith(QStringLiteral("Comment")));
    EXPECT_EQ(tag.value(QStringLiteral("track")).toLongLong(), 7);
    EXPECT_EQ(tag.value(QStringLiteral("genre")).toLongLong(), -1);
}

TEST(ID3v1, Version10HasThirtyByteCommentsAndNoTrack)
{
    QTemporaryDir dir;
    const QVariantMap tag = QKID3v1TagAtPath(writeFile(dir, id3Tag("", 'x', 'y', 12)));
    EXPECT_EQ(tag.value(QStringLiteral("title")).toString(), QString());
    EXPECT_EQ(tag.value(QStringLiteral("comments")).toString().size(), 30);
    // With 'x' at 125 both bytes belong to the comment, so no track is reported and -1 stands for
    // none.
    EXPECT_EQ(tag.value(QStringLiteral("track")).toLongLong(), -1);
    EXPECT_EQ(tag.value(QStringLiteral("genre")).toLongLong(), 12);
}

TEST(ID3v1, NoTagGivesNothing)
{
    QTemporaryDir dir;
    EXPECT_TRUE(QKID3v1TagAtPath(dir.filePath(QStringLiteral("missing"))).isEmpty());
    // One byte too short for a tag; the next case has the length but lacks the "TAG" mark.
    EXPECT_TRUE(QKID3v1TagAtPath(writeFile(dir, QByteArray(127, 'T'))).isEmpty());
    EXPECT_TRUE(QKID3v1TagAtPath(writeFile(dir, QByteArray(128, 'x'))).isEmpty());
    EXPECT_TRUE(QKID3v1TagAtPath(dir.path()).isEmpty());
}

TEST(ID3v1, TextEncodingFromTheUserDefaults)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, id3Tag("\xc3\xa9t\xc3\xa9", 0, 1, 0));
    auto& defaults = platform::UserDefaults::standard();
    // Without the default each byte is read as one Latin-1 character, so the UTF-8 pairs stay
    // apart.
    EXPECT_EQ(QKID3v1TagAtPath(path).value(QStringLiteral("title")).toString(), QString::fromLatin1("\xc3\xa9t\xc3\xa9"));
    defaults.setInteger(QStringLiteral("ID3v1StringEncoding"), 4);
    EXPECT_EQ(QKID3v1TagAtPath(path).value(QStringLiteral("title")).toString(), QStringLiteral("été"));
    // Bytes that are no UTF-8 read as empty text rather than failing the whole tag.
    const QString latin = writeFile(dir, id3Tag("\xe9t\xe9", 0, 1, 0));
    // 0xe9 opens a three-byte UTF-8 sequence, and the 't' after it cannot continue one.
    EXPECT_EQ(QKID3v1TagAtPath(latin).value(QStringLiteral("title")).toString(), QString());
    EXPECT_EQ(QKID3v1TagAtPath(latin).value(QStringLiteral("artist")).toString(), QStringLiteral("Artist"));
    // The defaults are shared by the whole process, so a value left here would change how later
    // tests read their tags.
    defaults.removeObject(QStringLiteral("ID3v1StringEncoding"));
}
