// The part files' metadata item list, byte for byte, and as ffprobe and AtomicParsley read it from a file.
#include "PartFileFixtures.h"

#include "audiobook/LYRAudioBook.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include <QSysInfo>
#include "foundation/TAVOPreferences.h"
#include "support/Ffprobe.h"
#include "support/ScopedBundleValue.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One entry of an 'ilst': its four-byte type, the type code in its 'data' box and the payload
// after that box's header words. Equality compares all three, so comparing two lists checks order,
// type codes and bytes at once.
struct Item {
    QByteArray type;
    quint32 dataType = 0;
    QByteArray value;
    bool operator==(const Item&) const = default;
};

// Prints type and value in hex, because types such as A9 6E 61 6D and binary values are not
// readable text in a failure message.
std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << i.type.toHex().constData() << "/" << i.dataType << "/" << i.value.toHex().constData();
}

// Each byte goes through quint8 first: where char is signed, a byte such as 0xA9 would otherwise
// widen to a negative number and spoil the higher bits.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint8(b[at + 3]);
}

// The items of a 'udta' of the fixed layout; an empty list when a size does not add up.
QList<Item> itemsOf(const QByteArray& udta)
{
    // The smallest accepted length is 62 bytes: 16 for the 'udta' and 'meta' headers, 4 for
    // version and flags, 34 for 'hdlr', 8 for the 'ilst' header. This test stands first so that
    // the reads after it stay inside the array.
    if (udta.size() < 16 + 4 + 34 + 8 || be32(udta, 0) != quint32(udta.size()) || udta.mid(4, 4) != "udta"
        || be32(udta, 8) != quint32(udta.size() - 8) || udta.mid(12, 4) != "meta" || udta.mid(24, 4) != "hdlr")
        return {};
    const qsizetype ilst = 16 + 4 + 34;
    // 'ilst' must reach exactly to the end of the 'udta'. In the smallest book that is 173 - 54 =
    // 119 bytes, or 0x77. A 'hdlr' of another length would put other bytes here and fail the type
    // check.
    if (udta.mid(ilst + 4, 4) != "ilst" || be32(udta, ilst) != quint32(udta.size() - ilst))
        return {};
    QList<Item> items;
    for (qsizetype p = ilst + 8; p < udta.size();) {
        const quint32 size = be32(udta, p);
        // An item has 24 bytes in front of its value: its own header, the 'data' header, the type
        // code and one more word. Size 24 is thus an empty value, and refusing less also keeps the
        // loop moving forward. The 'data' box must fill the item: 27 and 19 bytes for "abc".
        if (size < 24 || p + size > quint32(udta.size()) || be32(udta, p + 8) != size - 8 || udta.mid(p + 12, 4) != "data")
            return {};
        // The word at p + 20 is left out of the Item, so only the byte-for-byte test notices a
        // change in it.
        items.append({udta.mid(p + 4, 4), be32(udta, p + 16), udta.mid(p + 24, size - 24)});
        p += size;
    }
    return items;
}

Item text(const char* type, const QString& value)
{
    return {QByteArray(type), 1, value.toUtf8()};
}

// Eight bytes: two zeros, the part number and the part count as big-endian 16-bit values, two
// zeros. Part 3 of 12 gives 0000 0003 000c 0000.
QByteArray trkn(int part, int parts)
{
    return QByteArray::fromHex("0000") + QByteArray(1, char(part >> 8)) + char(part) + char(parts >> 8) + char(parts)
           + QByteArray::fromHex("0000");
}

// Starts each test from a book that yields just four items: name, track, album and 'stik'. Tests
// then change the book or its plan and read the list back through items().
class ItemList : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        // Empty genre and encoded-with texts produce no item. Without these two calls, values the
        // book already holds could add items to the expected lists.
        m_book.setGenre(QString());
        m_book.setEncodedWith(QString());
        m_book.setAudioFormat(LYRAudioBook::AudioFormat::MusicFile);
        m_book.setTitle(QStringLiteral("abc"));
        plan(QStringLiteral("abc"), 0, 1);
    }
    void TearDown() override
    {
        // Some cases store these preferences in the shared defaults. Left there, they would send
        // the author and narrator of later tests to other items. TearDown also runs after a failed
        // assertion.
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::authorMetadataTag);
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::narratedByMetadataTag);
    }
    // A running plan of `count` parts whose part `index` is being written.
    void plan(const QString& name, int index, int count)
    {
        // Only the part at `index` gets the given name. The others are called "other 0", "other 1"
        // and so on, so a name taken from the wrong part shows up.
        QVariantList parts;
        for (int i = 0; i < count; ++i)
            parts.append(QVariantMap{{QStringLiteral("start"), i * 10.0},
                                     {QStringLiteral("duration"), 10.0},
                                     {QStringLiteral("name"), i == index ? name : QStringLiteral("other %1").arg(i)}});
        // The book gets the whole list and a copy of the current entry, but no index. `index`
        // counts from 0 and must be below `count`.
        m_book.setRunningProcessDictionary(
            {{QStringLiteral("parts"), parts}, {QStringLiteral("currentPart"), parts.at(index)}});
    }
    // Builds the box anew on each call, so changes made between calls are seen. An empty result
    // means that the layout did not add up, not that the book has no tags.
    QList<Item> items() const { return itemsOf(m_book.moovUserDataAtomData()); }
    static QString freshEncodedWith()
    {
        // The display name and the system's own name for people, as More Metadata shows them.
        const QString web = platform::UserDefaultKeys::makerWebAddress();
        return QStringLiteral("Lyrwell ") + platform::Bundle::main().shortVersion()
               + (web.isEmpty() ? QStringLiteral(", ") : QStringLiteral(" (") + web + QStringLiteral("), "))
               + QSysInfo::prettyProductName();
    }

    LYRAudioBook m_book;
};

// Expected for music files and podcasts alike; the audiobook case has 2 in this byte.
const Item kStik0{"stik", 21, QByteArray(1, '\0')};

} // namespace

TEST_F(ItemList, TheSmallestBookByteForByte)
{
    // The sizes nest: the items take 27 + 32 + 27 + 25 = 111 bytes, 'ilst' 119 (0x77), 'meta' 12 +
    // 34 + 119 = 165 (0xa5) and 'udta' 173 (0xad). A longer item changes all three outer sizes.
    const QByteArray expected = QByteArray::fromHex(
        "000000ad75647461"                                              // udta
        "000000a56d65746100000000"                                      // meta, version and flags
        "0000002268646c7200000000000000006d646972" "6170706c00000000000000000000" // hdlr: 34 bytes
        "00000077696c7374"                                              // ilst
        "0000001ba96e616d000000136461746100000001" "00000000616263"     // ©nam "abc"
        "0000002074726b6e000000186461746100000000" "000000000000000100010000" // trkn 1 of 1
        "0000001ba9616c62000000136461746100000001" "00000000616263"     // ©alb "abc"
        "000000197374696b000000116461746100000015" "0000000000");       // stik 0
    const QByteArray& want = expected;
    EXPECT_EQ(m_book.moovUserDataAtomData().toHex(), want.toHex());
    const QList<platform::MetadataItem> metadata = m_book.metadata();
    ASSERT_EQ(metadata.size(), 1);
    EXPECT_EQ(metadata.first().key, QStringLiteral("meta"));
    EXPECT_EQ(metadata.first().keySpace, platform::MetadataKeySpace::ISOUserData);
    // The metadata value is the body of 'meta' alone: dropping both 8-byte headers leaves 157
    // bytes, starting with version and flags.
    EXPECT_EQ(metadata.first().value.toByteArray(), want.mid(16));
}

namespace {

// `setUp` runs after the fixture's SetUp, so a case states only what differs from the smallest
// book and may replace its title or plan.
struct ListCase {
    const char* name;
    std::function<void(LYRAudioBook&)> setUp;
    QList<Item> expected; // in order, between the fixed items where they stand
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ItemListCases : public ItemList, public ::testing::WithParamInterface<ListCase> {};

const Item kName = text("\xA9nam", QStringLiteral("abc"));
const Item kTrack{"trkn", 0, trkn(1, 1)};
// The literal is split because a hex escape takes in every hex digit that follows: "\xA9alb" would
// read on into the 'a' and 'b'... the 'n' of "\xA9nam" ends the escape by itself.
const Item kAlbum = text("\xA9" "alb", QStringLiteral("abc"));

} // namespace

TEST_P(ItemListCases, ItemsInTheirOrder)
{
    GetParam().setUp(m_book);
    // Comparing whole lists also catches an item that should be absent, and two items in the wrong
    // order.
    EXPECT_EQ(items(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemListCases,
    ::testing::Values(
        ListCase{"podcast", [](LYRAudioBook& b) { b.setAudioFormat(LYRAudioBook::AudioFormat::Podcast); },
                 {kName, kTrack, kAlbum, {"pcst", 21, QByteArray(1, 1)}, kStik0, {"purl", 0, "abc"}}},
        ListCase{"audiobook", [](LYRAudioBook& b) { b.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook); },
                 {kName, kTrack, kAlbum, {"stik", 21, QByteArray(1, 2)}}},
        ListCase{"everyText",
                 [](LYRAudioBook& b) {
                     b.setGenre(QStringLiteral("Drama"));
                     // The date is a number of the form yyyymmdd. Month and day are written
                     // without leading zeros, so 20150309 becomes 2015-3-9, with a fixed noon time
                     // after it.
                     b.setDate(20150309);
                     b.setCopyright(QStringLiteral("(c) me"));
                     b.setAuthor(QStringLiteral("Au"));
                     b.setNarratedBy(QStringLiteral("Na"));
                     b.setEncodedBy(QStringLiteral("Enc"));
                     b.setEncodedWith(QStringLiteral("my own words"));
                     // One description gives two items with the same text, 'desc' and 'ldes'.
                     b.setDescription(QStringLiteral("Desc"));
                     b.setLyrics(QStringLiteral("Ly"));
                     b.setComments(QStringLiteral("Co"));
                 },
                 {kName, kTrack, kAlbum, text("\xA9gen", QStringLiteral("Drama")),
                  text("\xA9" "day", QStringLiteral("2015-3-9T12:00:00Z")), text("cprt", QStringLiteral("(c) me")),
                  text("\xA9" "ART", QStringLiteral("Au")), text("aART", QStringLiteral("Na")),
                  text("\xA9" "enc", QStringLiteral("Enc")), text("\xA9too", QStringLiteral("my own words")),
                  text("desc", QStringLiteral("Desc")), text("ldes", QStringLiteral("Desc")),
                  text("\xA9lyr", QStringLiteral("Ly")), text("\xA9" "cmt", QStringLiteral("Co")), kStik0}},
        ListCase{"bothWriters",
                 [](LYRAudioBook& b) {
                     // The value 2 sends a name to the writer item. With both preferences at 2 the
                     // list holds two such items, author first, rather than one joined text.
                     platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::authorMetadataTag, 2);
                     platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::narratedByMetadataTag, 2);
                     b.setAuthor(QStringLiteral("Au"));
                     b.setNarratedBy(QStringLiteral("Na"));
                 },
                 {kName, kTrack, kAlbum, text("\xA9wrt", QStringLiteral("Au")), text("\xA9wrt", QStringLiteral("Na")), kStik0}},
        ListCase{"otherTagIsAlbumArtist",
                 [](LYRAudioBook& b) {
                     platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::authorMetadataTag, 7);
                     b.setAuthor(QStringLiteral("Au"));
                 },
                 {kName, kTrack, kAlbum, text("aART", QStringLiteral("Au")), kStik0}},
        ListCase{"nonAsciiAndEmptyName",
                 [](LYRAudioBook& b) {
                     // Nine characters but twelve UTF-8 bytes, so the album item is 24 + 12 = 36
                     // bytes long. Sizes counted in characters would make itemsOf return an empty
                     // list.
                     b.setTitle(QString::fromUtf8("H\xC3\xB6rbuch \xE6\x97\xA5"));
                     // An empty part name still yields a name item, of exactly 24 bytes, unlike an
                     // empty genre, which yields none. The title does not stand in for it.
                     QVariantMap part{{QStringLiteral("start"), 0.0}, {QStringLiteral("duration"), 1.0},
                                      {QStringLiteral("name"), QString(QLatin1String(""))}};
                     b.setRunningProcessDictionary({{QStringLiteral("parts"), QVariantList{part}},
                                                    {QStringLiteral("currentPart"), part}});
                 },
                 {text("\xA9nam", QString()), kTrack, text("\xA9" "alb", QString::fromUtf8("H\xC3\xB6rbuch \xE6\x97\xA5")),
                  kStik0}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ItemList, PartNumberAndCount)
{
    plan(QStringLiteral("Book, Part 3"), 2, 12);
    const QList<Item> list = items();
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list.at(0), text("\xA9nam", QStringLiteral("Book, Part 3")));
    // Index 2 is written as part 3, since numbering starts at 1; the count of 12 is 0x000c.
    EXPECT_EQ(list.at(1).value.toHex(), "00000003000c0000");
}

TEST_F(ItemList, EncodedWithIsMadeAfreshOnlyForOurOwnTexts)
{
    // The maker's web address as a packager sets it.
    const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), QStringLiteral("www.example.org"));
    const QString web = platform::UserDefaultKeys::makerWebAddress();
    const QString fresh = freshEncodedWith();
    // Each pair is the stored text and the text expected in the file. A text is renewed when it
    // has our name in any letter case, a version, the current address and then a system name.
    // Words in place of the system, a missing version, another name or another address leave it as
    // it is.
    const QList<std::pair<QString, QString>> cases = {
        {platform::UserDefaultKeys::encodedWithFormat(), fresh},
        {QStringLiteral("Lyrwell 1.0 (") + web + QStringLiteral("), QuickTime 7.6"), fresh},
        {QStringLiteral("LYRWELL 0.9 (") + web.toUpper() + QStringLiteral("), MACOS 14.1"), fresh},
        {QStringLiteral("lyrwell 1.0 (") + web + QStringLiteral("), Linux 5.10.0"), fresh},
        // Made on an earlier system, whose name has any number of words.
        {QStringLiteral("Lyrwell 1.0 (") + web + QStringLiteral("), Debian GNU/Linux 11 (bullseye)"), fresh},
        {fresh, fresh},
        {QStringLiteral("Lyrwell 1.0 (") + web + QStringLiteral(") for my library"),
         QStringLiteral("Lyrwell 1.0 (") + web + QStringLiteral(") for my library")},
        {QStringLiteral("Lyrwell (") + web + QStringLiteral("), macOS 14.1"), QStringLiteral("Lyrwell (") + web + QStringLiteral("), macOS 14.1")},
        {QStringLiteral("Other 1.0 (") + web + QStringLiteral("), macOS 14.1"),
         QStringLiteral("Other 1.0 (") + web + QStringLiteral("), macOS 14.1")},
        {QStringLiteral("%@ %@ (elsewhere.example), macOS %@"), QStringLiteral("%@ %@ (elsewhere.example), macOS %@")},
    };
    // The stored format names macOS literally, while the fresh text takes the name of the running
    // system. This holds where that name is not macOS.
    EXPECT_FALSE(fresh.contains(QStringLiteral("macOS")));
    for (const auto& [stored, written] : cases) {
        m_book.setEncodedWith(stored);
        const QList<Item> list = items();
        // Five items: name, track, album, encoded-with and 'stik'. The check also guards the
        // access to index 3 below.
        ASSERT_EQ(list.size(), 5) << stored.toStdString();
        EXPECT_EQ(list.at(3), text("\xA9too", written)) << stored.toStdString();
    }
}

TEST_F(ItemList, EncodedWithWithoutAWebAddressCreditsNoAddress)
{
    const ScopedBundleValue address(QStringLiteral("QKMakerWebAddress"), QVariant());
    const QString fresh = freshEncodedWith();
    // Makes sure that the override took effect and the form without an address was built, since
    // the expected texts below rest on it.
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("Lyrwell ") + platform::Bundle::main().shortVersion() + QStringLiteral(", ")))
        << fresh.toStdString();
    const QList<std::pair<QString, QString>> cases = {
        // The default as registered without an address: never written as it stands.
        {platform::UserDefaultKeys::encodedWithFormat(), fresh},
        {QStringLiteral("%@ %@, macOS %@"), fresh},
        {QStringLiteral("Lyrwell 1.0, QuickTime 7.6"), fresh},
        {QStringLiteral("lyrwell 0.9, Debian GNU/Linux 11 (bullseye)"), fresh},
        // Texts that credit an address are someone's own.
        {QStringLiteral("%@ %@ (elsewhere.example), macOS %@"), QStringLiteral("%@ %@ (elsewhere.example), macOS %@")},
        {QStringLiteral("Lyrwell 1.0 (www.example.org), macOS 14.1"), QStringLiteral("Lyrwell 1.0 (www.example.org), macOS 14.1")},
        {QStringLiteral("Lyrwell 1.0 for my library"), QStringLiteral("Lyrwell 1.0 for my library")},
    };
    for (const auto& [stored, written] : cases) {
        m_book.setEncodedWith(stored);
        const QList<Item> list = items();
        ASSERT_EQ(list.size(), 5) << stored.toStdString();
        EXPECT_EQ(list.at(3), text("\xA9too", written)) << stored.toStdString();
    }
}

TEST_F(ItemList, CoverComesFirstAsJpeg)
{
    // Unequal sides, so that swapped width and height would be noticed.
    QImage cover(40, 30, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before use.
    cover.fill(Qt::red);
    m_book.setImage(cover);
    const QList<Item> list = items();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.first().type, "covr");
    EXPECT_EQ(list.first().dataType, 13u);
    // Naming the format makes decoding fail for other image types; the size would then be 0 by 0.
    const QImage decoded = QImage::fromData(list.first().value, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(40, 30));
    EXPECT_TRUE(list.first().value.startsWith("\xFF\xD8"));
}

TEST_F(ItemList, IndependentReadersSeeTheTags)
{
    m_book.setTitle(QString::fromUtf8("H\xC3\xB6rbuch"));
    m_book.setAuthor(QStringLiteral("Ann Author"));
    m_book.setNarratedBy(QStringLiteral("Ned Narrator"));
    m_book.setGenre(QStringLiteral("Audiobooks"));
    m_book.setDate(20150309);
    m_book.setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
    // The part name differs from the book title, which lets the checks tell the title tag from the
    // album tag. Index 1 of 3 must read back as 2/3.
    plan(QString::fromUtf8("H\xC3\xB6rbuch, Part 2"), 1, 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.m4b"));
    // 4410 samples are a tenth of a second at 44.1 kHz; the tags need no more audio than that.
    ASSERT_TRUE(writeTonePart(path, {}, 4410, [this](platform::Mp4Writer& writer, platform::Mp4WriterInput&) {
        writer.setUserDataBox(m_book.moovUserDataAtomData());
    }));
    QString log;
    const QJsonObject tags = Ffprobe::formatTags(Ffprobe::probe(path, {}, &log));
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QString::fromUtf8("H\xC3\xB6rbuch, Part 2")) << log.toStdString();
    EXPECT_EQ(tags.value(QStringLiteral("album")).toString(), QString::fromUtf8("H\xC3\xB6rbuch"));
    EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Ann Author"));
    EXPECT_EQ(tags.value(QStringLiteral("album_artist")).toString(), QStringLiteral("Ned Narrator"));
    EXPECT_EQ(tags.value(QStringLiteral("track")).toString(), QStringLiteral("2/3"));
    EXPECT_EQ(tags.value(QStringLiteral("date")).toString(), QStringLiteral("2015-3-9T12:00:00Z"));
    EXPECT_EQ(tags.value(QStringLiteral("media_type")).toString(), QStringLiteral("2"));

    const writertest::ProcessResult ap = writertest::run(QStringLiteral("AtomicParsley"), {path, QStringLiteral("-t")});
    const QString listing = QString::fromUtf8(ap.out);
    EXPECT_EQ(ap.exitCode, 0) << ap.err.toStdString();
    // AtomicParsley's listing is UTF-8, so the sign that is the single byte A9 in the file is
    // expected here as C2 A9.
    EXPECT_TRUE(listing.contains(QString::fromUtf8("Atom \"\xC2\xA9nam\" contains: H\xC3\xB6rbuch, Part 2"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Atom \"trkn\" contains: 2 of 3"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Atom \"stik\" contains: Audiobook"))) << listing.toStdString();

    // A podcast's items, the untyped 'purl' among them, read as well.
    m_book.setAudioFormat(LYRAudioBook::AudioFormat::Podcast);
    // The same book with only its format changed, written to a second file, so the readers cannot
    // pick up tags of the first.
    const QString podcast = dir.filePath(QStringLiteral("podcast.m4a"));
    ASSERT_TRUE(writeTonePart(podcast, {}, 4410, [this](platform::Mp4Writer& writer, platform::Mp4WriterInput&) {
        writer.setUserDataBox(m_book.moovUserDataAtomData());
    }));
    EXPECT_EQ(Ffprobe::formatTags(Ffprobe::probe(podcast)).value(QStringLiteral("album")).toString(), QString::fromUtf8("H\xC3\xB6rbuch"));
    const writertest::ProcessResult pc = writertest::run(QStringLiteral("AtomicParsley"), {podcast, QStringLiteral("-t")});
    EXPECT_EQ(pc.exitCode, 0) << pc.err.toStdString();
    // Only the presence of the two atoms is checked here; their values are compared in the podcast
    // case of ItemListCases.
    EXPECT_TRUE(pc.out.contains("Atom \"pcst\"")) << pc.out.toStdString();
    EXPECT_TRUE(pc.out.contains("Atom \"purl\"")) << pc.out.toStdString();
}
