// The box reader on sound and damaged box layouts: small byte fixtures, a file of our writer and one of
// ffmpeg checked box by box against the tests' own reader, and every size field of those files damaged in
// turn. Damage must give an error text, never a crash or a read outside the bytes (the sanitizer runs say).
#include "WriterTestSupport.h"
#include "platform/media/BoxReader.h"
#include "platform/media/IsoTrackBoxes.h"
#include "platform/media/Mp4Boxes.h"
#include "platform/media/MovieTrackVolume.h"
#include "support/AudioFixtures.h"
#include "support/Mp4BoxReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds small box layouts as bytes, asks BoxReader about them and holds its answers against
// offsets and sizes worked out by hand. The builders nest: a box is the body of the box around it,
// so each size is known from the inside out. Real files then go through the same reader, first
// compared with Mp4BoxReader's tree of the same file, then with one size field overwritten per
// round. Throughout, a missing box is an empty answer with an empty error, and damage is an empty
// answer with a text. The last tests also require a refused volume change to leave the file's
// bytes alone.
QByteArray be32(quint32 v)
{
    return fourCCBytes(v);
}

// The high half comes first, so 0x100000000 becomes the 32-bit fields 1 and 0.
QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

// A box with a 32-bit size over its body.
QByteArray box(const char* type, const QByteArray& body = {})
{
    // The size counts its own 8 header bytes, so an empty body gives 8. Exactly four bytes of the
    // type are taken, without looking for a terminator, so a shorter literal must not be passed.
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A box whose size field says `size`, whatever its body.
QByteArray boxClaiming(quint32 size, const char* type, const QByteArray& body = {})
{
    // Size and body are independent here: a claim of 100 over a 16-byte body, or of 0 or 1, goes
    // into the header as it is.
    return be32(size) + QByteArray(type, 4) + body;
}

// A box in the 64-bit form: the 32-bit field holds 1 and the real size follows the type.
QByteArray largeBox(const char* type, const QByteArray& body)
{
    // The header is 4 + 4 + 8 = 16 bytes and counts in the size, so a body of 5 bytes gives 21.
    return be32(1) + QByteArray(type, 4) + be64(quint64(16 + body.size())) + body;
}

// The 16 bytes that follow the type in a 'uuid' box. They belong to the header, which is why such
// a box has a header of 24 bytes, or 32 with a 64-bit size.
const QByteArray kUserType = QByteArray::fromHex("6b6c6d6e6f707172737475767778797a");

// `levels` boxes of the type, each inside the one before.
QByteArray nested(const char* type, int levels, const QByteArray& inner = {})
{
    // Built from the inside out, each round wrapping what is there in 8 more bytes. With no inner
    // bytes, box number i from the outside starts at offset 8 * i.
    QByteArray bytes = inner;
    for (int i = 0; i < levels; ++i)
        bytes = box(type, bytes);
    return bytes;
}

// The path to the innermost box of nested() with the same type and number of levels: three levels
// of 'moov' give moov/moov/moov.
QString nestedPath(const char* type, int levels)
{
    QStringList parts;
    for (int i = 0; i < levels; ++i)
        parts.append(QString::fromLatin1(type));
    return parts.join(u'/');
}

// One row of the layout table: the bytes, the path asked for and the expected answer. The
// expectation is one of three: a box, no box without an error, or an error.
struct LayoutCase {
    const char* name;
    QByteArray bytes;
    // Types are separated by slashes. An index in brackets counts siblings of the same type from
    // 0, and +n skips n bytes of fields before the children, as in meta+4.
    QString path;
    // Found: the box's offset, size and header size; not found: offset -1. With `error` set the walk must
    // fail with a text holding it.
    qint64 offset;
    // Whole size including the header, and the size worked out by the reader where the field holds
    // 0 or 1.
    qint64 size;
    int headerSize;
    // Left out in the rows that expect no error. When set it wins over the offset, and part of the
    // full text is enough, so a row pins only the numbers that matter to it.
    const char* error = nullptr;
};

// Makes GoogleTest print the row's name in failures in place of a dump of its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The 20 in many expected offsets is this box standing before the one sought.
const QByteArray kFileType = box("ftyp", QByteArray("M4A ") + be32(0) + "M4A ");                 // 20 bytes
// Inside the movie the first 'trak' is at 28 and the second at 44. Their 'tkhd' boxes differ in
// size, 8 and 12 bytes, so an index that picks the wrong track shows in the size as well as in the
// offset.
const QByteArray kMovie = box("moov", box("mvhd", QByteArray(12, '\0')) + box("trak", box("tkhd")) // 8+20+16
                                          + box("trak", box("tkhd", QByteArray(4, 'x'))));          // +20

// 64 headers of size 0, type 'free'.
const QByteArray kZeroSizeChain = QByteArray::fromHex("0000000066726565").repeated(64);

// Built from the constants above during static initialization, which runs in the order of
// definition within a file, so they must stay above it. Offsets are written as sums of what lies
// before the box: 20 + 8 + 20 + 16 + 8 = 72 is the file type, the movie's header, 'mvhd', the
// first track and the second track's header. Depth counts from 0, so kMaxBoxDepth + 1 nested boxes
// are still allowed and one more is refused. The innermost allowed one starts at kMaxBoxDepth * 8.
const QList<LayoutCase> kLayouts = {
    // Sound layouts.
    {"ThirtyTwoBitSizes", kFileType + kMovie, QStringLiteral("moov/trak/tkhd"), 20 + 8 + 20 + 8, 8, 8},
    {"IndexAmongSiblings", kFileType + kMovie, QStringLiteral("moov/trak[1]/tkhd"), 20 + 8 + 20 + 16 + 8, 12, 8},
    {"SixtyFourBitSize", kFileType + largeBox("moov", box("trak", box("tkhd"))), QStringLiteral("moov/trak/tkhd"),
     20 + 16 + 8, 8, 8},
    {"SixtyFourBitSizeItself", kFileType + largeBox("mdat", QByteArray(5, 'a')), QStringLiteral("mdat"), 20, 21, 16},
    {"SizeZeroRunsToTheEndOfTheFile", kFileType + boxClaiming(0, "mdat", QByteArray(100, 'a')), QStringLiteral("mdat"),
     20, 108, 8},
    {"SizeZeroRunsToTheEndOfItsParent", box("moov", boxClaiming(0, "udta", box("free"))) + box("free"),
     QStringLiteral("moov/udta/free"), 16, 8, 8},
    {"UuidBox", box("uuid", kUserType + "data") + box("free"), QStringLiteral("free"), 28, 8, 8},
    {"UuidBoxItself", box("uuid", kUserType + "data"), QStringLiteral("uuid"), 0, 28, 24},
    {"UuidWithSixtyFourBitSize", largeBox("uuid", kUserType), QStringLiteral("uuid"), 0, 32, 32},
    {"FieldsBeforeChildren", box("meta", be32(0) + box("hdlr") + box("ilst", box("\xA9nam"))),
     QStringLiteral("meta+4/ilst/\u00A9nam"), 28, 8, 8},
    {"DeepButWithinTheLimit", nested("moov", kMaxBoxDepth + 1), nestedPath("moov", kMaxBoxDepth + 1),
     kMaxBoxDepth * 8, 8, 8},
    {"ZeroSizeBoxesWithinTheLimit", kZeroSizeChain, nestedPath("free", kMaxBoxDepth + 1), kMaxBoxDepth * 8,
     64 * 8 - kMaxBoxDepth * 8, 8},
    {"MissingBox", kFileType + kMovie, QStringLiteral("moov/trak[2]"), -1, 0, 0},
    {"MissingBoxInAnEmptyFile", QByteArray(), QStringLiteral("moov"), -1, 0, 0},
    // Damage behind the box sought is not looked at.
    {"DamageBehindTheBoxSought", kFileType + boxClaiming(4, "free"), QStringLiteral("ftyp"), 0, 20, 8},

    // Damaged layouts.
    {"SizePastTheEndOfTheFile", kFileType + boxClaiming(100, "moov", box("trak")), QStringLiteral("moov"), -1, 0, 0,
     "claims 100 bytes"},
    {"ChildPastItsParent", box("moov", boxClaiming(64, "trak", box("tkhd"))) + QByteArray(64, '\0'),
     QStringLiteral("moov/trak"), -1, 0, 0, "claims 64 bytes, but 16 are left in its parent"},
    {"SizeBelowTheHeader", boxClaiming(7, "free") + kMovie, QStringLiteral("moov"), -1, 0, 0,
     "claims 7 bytes, but 8 are its header alone"},
    {"SixtyFourBitSizeBelowItsHeader", be32(1) + "moov" + be64(12) + kMovie, QStringLiteral("moov/trak"), -1, 0, 0,
     "claims 12 bytes, but 16 are its header alone"},
    {"SixtyFourBitSizeOfAllOnes", be32(1) + "free" + be64(~quint64(0)) + kMovie, QStringLiteral("moov"), -1, 0, 0,
     "claims 18446744073709551615 bytes"},
    {"HeaderCutShort", kFileType + QByteArray::fromHex("000000"), QStringLiteral("moov"), -1, 0, 0,
     "offset 20 is cut short: 3 bytes of 8"},
    {"SixtyFourBitHeaderCutShort", kFileType + be32(1) + "mdat" + QByteArray(3, '\0'), QStringLiteral("mdat"), -1, 0, 0,
     "cut short: 11 bytes of 16"},
    {"UuidSizeBelowItsHeader", box("uuid", kUserType.left(10)) + box("free", QByteArray(8, '\0')),
     QStringLiteral("free"), -1, 0, 0, "claims 18 bytes, but 24 are its header alone"},
    {"UuidTypeCutShortAtTheEnd", be32(0) + "uuid" + kUserType.left(10), QStringLiteral("uuid"), -1, 0, 0,
     "cut short: 18 bytes of 24"},
    {"HeaderCutShortInsideAParent", box("moov", QByteArray(5, '\0')), QStringLiteral("moov/trak"), -1, 0, 0,
     "offset 8 is cut short: 5 bytes of 8"},
    {"TooDeep", nested("moov", kMaxBoxDepth + 2), nestedPath("moov", kMaxBoxDepth + 2), -1, 0, 0,
     "nested more than 32 deep"},
    // Each box of size 0 runs to the end of the one around it: nesting, not a loop, and bounded.
    {"ZeroSizeBoxesTooDeep", kZeroSizeChain, nestedPath("free", kMaxBoxDepth + 2), -1, 0, 0, "nested more than 32 deep"},
    {"FieldsLongerThanTheBody", box("meta", be32(0)), QStringLiteral("meta+8/hdlr"), -1, 0, 0, "too short for its fields"},
    {"MalformedPath", kMovie, QStringLiteral("moov/tra"), -1, 0, 0, "is no box path"},
    {"MalformedIndex", kMovie, QStringLiteral("moov/trak[x]"), -1, 0, 0, "is no box path"},
};

// Carries no state of its own; each row is a test with its own name.
class BoxLayouts : public testing::TestWithParam<LayoutCase> {};

} // namespace

// Runs one row through find() and checks which of the three outcomes came back, down to the header
// size.
TEST_P(BoxLayouts, FindAnswersTheBoxOrSaysWhatIsDamaged)
{
    const LayoutCase& c = GetParam();
    // The same answers from bytes in memory and from a device read on demand.
    QByteArray bytes = c.bytes;
    // The buffer works on the local copy because QBuffer takes a pointer to a non-const array,
    // while the row is const.
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Both readers must agree with the row, so a difference between the memory path and the device
    // path fails here.
    for (const BoxReader& reader : {BoxReader(c.bytes), BoxReader(&device)}) {
        // Filled beforehand so that the checks for an empty error prove that find() clears old
        // text, both when the box is found and when it is merely missing.
        QString error = QStringLiteral("stale");
        const std::optional<BoxHeader> found = reader.find(c.path, &error);
        if (c.error) {
            EXPECT_FALSE(found);
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        } else if (c.offset < 0) {
            EXPECT_FALSE(found);
            // This is how a caller tells a file without the box from a damaged one: both answer
            // nothing, only the damaged one has a text.
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            // The checks below dereference the answer, so the test has to stop here if there is
            // none.
            ASSERT_TRUE(found) << error.toStdString();
            EXPECT_TRUE(error.isEmpty());
            EXPECT_EQ(found->offset, c.offset);
            EXPECT_EQ(found->size, c.size);
            EXPECT_EQ(found->headerSize, c.headerSize);
        }
    }
}

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BoxReader, BoxLayouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// Covers the conversions of type codes, the field readers at the edges of a body, and child
// lookups in a parent with a damaged child.
TEST(BoxReader, FieldsCodesAndFullBoxesStayInsideTheBox)
{
    EXPECT_EQ(fourCC("moov"), 0x6D6F6F76u);
    // The first byte of this type is above 0x7F. It must not be sign-extended into the other
    // bytes, and the text form below must map the same character to the same single byte.
    EXPECT_EQ(fourCC(QByteArrayView("\xA9nam")), 0xA96E616Du);
    EXPECT_EQ(fourCC(QStringView(u"\u00A9nam")), 0xA96E616Du);
    // A text that is not four characters long, or that holds a character beyond one byte such as
    // U+0100, has no code and gives 0.
    EXPECT_EQ(fourCC(QStringView(u"moo")), 0u);
    EXPECT_EQ(fourCC(QStringView(u"mo\u0100v")), 0u);
    EXPECT_EQ(fourCCBytes(fourCC("stsd")), "stsd");
    // Bytes that can't be shown as plain characters come out as \x escapes, the zero byte
    // included, so an error text stays readable for damaged types.
    EXPECT_EQ(fourCCText(0xA96E6100u), QStringLiteral("\\xa9na\\x00"));

    // A version-1 full box with flags 0x000003 and 8 bytes of fields, then a box behind it.
    const QByteArray bytes = box("tkhd", QByteArray::fromHex("01000003" "0102030405060708")) + box("free");
    // The 'tkhd' box has a body of 12 bytes, the file has 28. Field offsets count from the start
    // of the body: version and flags are at 0 to 3 and the eight fields at 4 to 11.
    const BoxReader reader(bytes);
    const std::optional<BoxHeader> tkhd = reader.find(u"tkhd");
    ASSERT_TRUE(tkhd);
    const std::optional<FullBoxFields> full = reader.fullBox(*tkhd);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, 1);
    EXPECT_EQ(full->flags, 3u);
    // The last byte of the body. The next three reads end on the same byte, at 10 + 2, 8 + 4 and 4
    // + 8.
    EXPECT_EQ(reader.u8(*tkhd, 11), 0x08);
    EXPECT_EQ(reader.u16(*tkhd, 10), 0x0708);
    EXPECT_EQ(reader.u32(*tkhd, 8), 0x05060708u);
    EXPECT_EQ(reader.u64(*tkhd, 4), 0x0102030405060708u);
    // Not one byte past the body, though the file goes on.
    EXPECT_FALSE(reader.u8(*tkhd, 12));
    // From here each read starts inside the body and ends one byte too far, for example 11 + 2 =
    // 13 of 12.
    EXPECT_FALSE(reader.u16(*tkhd, 11));
    EXPECT_FALSE(reader.u32(*tkhd, 9));
    EXPECT_FALSE(reader.u64(*tkhd, 5));
    EXPECT_FALSE(reader.u32(*tkhd, -1));
    // An empty body has no room for the four bytes of version and flags.
    EXPECT_FALSE(reader.fullBox(*reader.find(u"free")));
    // A raw read is bounded by the file, not by a box, and gives what is left: 2 of the 10 bytes
    // asked for. At the end or before the start it gives nothing.
    EXPECT_EQ(reader.read(bytes.size() - 2, 10).size(), 2);
    EXPECT_TRUE(reader.read(bytes.size(), 1).isEmpty());
    EXPECT_TRUE(reader.read(-1, 4).isEmpty());

    const BoxReader uuid(box("uuid", kUserType));
    ASSERT_TRUE(uuid.find(u"uuid"));
    // The user type is handed out in the header, since it is no part of the body.
    EXPECT_EQ(uuid.find(u"uuid")->userType, kUserType);

    // A child found stops the walk; a damaged box before it does not.
    const BoxReader damaged(box("moov", box("mvhd") + boxClaiming(3, "trak") + QByteArray(5, '\0')));
    QString error;
    EXPECT_TRUE(damaged.child(*damaged.find(u"moov"), fourCC("mvhd"), 0, &error));
    EXPECT_TRUE(error.isEmpty());
    // 'udta' is not there, so the search has to pass 'mvhd' and runs into the damaged box. A bare
    // "not found" without a text would hide the damage.
    EXPECT_FALSE(damaged.child(*damaged.find(u"moov"), fourCC("udta"), 0, &error));
    // The offset is counted in the file, not in the parent: 8 bytes of 'moov' header and 8 of
    // 'mvhd' make 16.
    EXPECT_EQ(error, QStringLiteral("The box 'trak' at offset 16 claims 3 bytes, but 8 are its header alone."));
    // A list of children is all or nothing: the sound 'mvhd' before the damage is not handed out
    // as a partial list.
    EXPECT_FALSE(damaged.children(*damaged.find(u"moov"), 0, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The edits of an edit list in either width, signed media times and all; a count the box cannot hold is
// damage, told as such.
TEST(BoxReader, EditListsInEitherWidth)
{
    // Version 0: a count of 2, then 12 bytes for each edit, namely duration, media time and rate
    // with 32 bits each.
    const QByteArray narrow = box("elst", be32(0) + be32(2) + be32(600) + be32(0xFFFFFFFFu) + be32(0x10000) + be32(1200)
                                              + be32(2112) + be32(0x10000));
    // The leading byte 1 is the version. Duration and media time now take 64 bits each and an edit
    // 20 bytes. The duration is one more than 32 bits can hold, so a reader that cuts it would see
    // 0.
    const QByteArray wide = box("elst", be32(0x01000000) + be32(1) + be64(0x100000000ull) + be64(1024) + be32(0x10000));
    const BoxReader reader(narrow + wide);
    // An error becomes an empty list, which the size check below reports instead of a crash on an
    // empty optional.
    const QList<BoxHeader> boxes = reader.topLevel().value_or(QList<BoxHeader>());
    ASSERT_EQ(boxes.size(), 2);
    const auto edits = reader.editList(boxes.at(0));
    ASSERT_TRUE(edits);
    ASSERT_EQ(edits->size(), 2);
    EXPECT_EQ(edits->at(0).segmentDuration, 600u);
    // The stored 0xFFFFFFFF has to be widened as a signed number. Read as unsigned it would be a
    // start some four billion units into the media.
    EXPECT_EQ(edits->at(0).mediaTime, -1) << "an empty edit";
    EXPECT_EQ(edits->at(1).segmentDuration, 1200u);
    EXPECT_EQ(edits->at(1).mediaTime, 2112);
    const auto wideEdits = reader.editList(boxes.at(1));
    ASSERT_TRUE(wideEdits && wideEdits->size() == 1);
    EXPECT_EQ(wideEdits->first().segmentDuration, 0x100000000ull);
    EXPECT_EQ(wideEdits->first().mediaTime, 1024);

    QString error;
    // Three edits would need 36 bytes, but 12 follow the count.
    const BoxReader overcounted(box("elst", be32(0) + be32(3) + be32(600) + be32(0) + be32(0x10000)));
    EXPECT_FALSE(overcounted.editList(*overcounted.find(u"elst"), &error));
    EXPECT_EQ(error, QStringLiteral("Its edit list names more edits than it holds."));
    // The body has 6 bytes, while version, flags and count alone take 8.
    const BoxReader cut(box("elst", be32(0) + QByteArray(2, '\0')));
    EXPECT_FALSE(cut.editList(*cut.find(u"elst"), &error));
    EXPECT_EQ(error, QStringLiteral("Its edit list is cut short."));
}

// --- Real files ------------------------------------------------------------------------------------------------------

namespace {

// Types whose body holds boxes, after the given bytes of fields.
std::optional<qint64> childFields(FourCC type)
{
    // The numbers are the fixed fields before the first child: 4 for version and flags, 8 with an
    // entry count behind them, 28 for the fields of an audio sample entry. A type that is not
    // listed is a leaf, and its body is never read as boxes.
    switch (type) {
    case fourCC("moov"): case fourCC("trak"): case fourCC("mdia"): case fourCC("minf"): case fourCC("stbl"):
    case fourCC("dinf"): case fourCC("edts"): case fourCC("udta"): case fourCC("tref"): case fourCC("ilst"):
        return 0;
    case fourCC("meta"):
        return 4;
    case fourCC("stsd"): case fourCC("dref"):
        return 8;
    case fourCC("mp4a"):
        return 28;
    default:
        return std::nullopt;
    }
}

// Walks every box that holds boxes; false with `error` filled at the first damage.
bool walkAll(const BoxReader& reader, const std::optional<BoxHeader>& parent, int* count, QString* error)
{
    // The parent's type must be one that childFields() knows, because its answer is dereferenced.
    // The recursion below keeps to this by asking first; no parent means the top level.
    const std::optional<QList<BoxHeader>> boxes =
        parent ? reader.children(*parent, *childFields(parent->type), error) : reader.topLevel(error);
    if (!boxes)
        return false;
    for (const BoxHeader& b : *boxes) {
        // Counted before going down, so the count also includes a box whose children turn out to
        // be damaged.
        ++*count;
        if (childFields(b.type) && !walkAll(reader, b, count, error))
            return false;
    }
    return true;
}

// The reader's boxes against the tests' own reader, box by box.
void expectSameBoxes(const BoxReader& reader, const std::optional<BoxHeader>& parent, const Mp4Box& expected,
                     const QString& where)
{
    // Recurses over both trees in step. A failed ASSERT leaves only the current call, so the
    // siblings of a differing branch are still compared.
    QString error;
    // The expected box's payload gives the number of field bytes to skip before its children.
    const std::optional<QList<BoxHeader>> boxes =
        parent ? reader.children(*parent, expected.payload.size(), &error) : reader.topLevel(&error);
    ASSERT_TRUE(boxes) << where.toStdString() << ": " << error.toStdString();
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(boxes->size(), expected.children.size()) << where.toStdString();
    for (qsizetype i = 0; i < boxes->size(); ++i) {
        const BoxHeader& got = boxes->at(i);
        const Mp4Box& want = expected.children.at(i);
        const QString path = where + u'/' + QString::fromLatin1(want.type);
        EXPECT_EQ(fourCCBytes(got.type), want.type) << path.toStdString();
        EXPECT_EQ(quint64(got.offset), want.offset) << path.toStdString();
        EXPECT_EQ(quint64(got.size), want.size) << path.toStdString();
        EXPECT_EQ(got.headerSize, want.headerSize) << path.toStdString();
        EXPECT_EQ(got.depth, parent ? parent->depth + 1 : 0) << path.toStdString();
        // Leaves end the descent. Their bodies are data, and reading those as boxes would report
        // damage that isn't there.
        if (!want.children.isEmpty())
            expectSameBoxes(reader, got, want, path);
    }
}

QByteArray readAll(const QString& path)
{
    // A file that can't be opened reads as empty, which the comparisons with known bytes then
    // report.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure. The file is closed on return, so the next reader sees all
    // the bytes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

enum class Maker { OurWriter, Ffmpeg };

struct RealFileCase {
    const char* name;
    Maker maker;
};

void PrintTo(const RealFileCase& c, std::ostream* os) { *os << c.name; }

// Each test gets a fresh fixture and with it an empty temporary directory, removed when the test
// ends.
class RealFiles : public testing::TestWithParam<RealFileCase> {
protected:
    // Makes the file and answers its path. It uses EXPECT because ASSERT works only in functions
    // that return nothing; the callers stop at their own checks if no usable file came out.
    QString make()
    {
        if (GetParam().maker == Maker::Ffmpeg) {
            QString log;
            const QString made = AudioFixtures::makeTone(QStringLiteral("boxreader.m4a"),
                                                         {QStringLiteral("-c:a"), QStringLiteral("aac")}, {}, &log);
            EXPECT_FALSE(made.isEmpty()) << log.toStdString();
            return made;
        }
        writertest::BookFile book;
        // One second of mono sound: 44100 frames at 44100 Hz, split into two chapters of 22050
        // frames that add up to it.
        book.settings = {AacEncoder::Profile::AacLc, 64000, 1, 44100};
        book.frames = 44100;
        book.chapters = {writertest::Chapter{QStringLiteral("One"), 22050},
                         writertest::Chapter{QStringLiteral("Two"), 22050}};
        book.withImages = true;
        const QString path = m_dir.filePath(QStringLiteral("ours.m4a"));
        Error error;
        EXPECT_TRUE(writertest::writeBook(path, book, &error)) << writertest::describe(error).toStdString();
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace

// Compares the whole tree first, then looks up a few boxes by path whose contents are known for
// both makers.
TEST_P(RealFiles, EveryBoxAsTheTestsOwnReaderSeesIt)
{
    const QString path = make();
    QString error;
    const std::optional<Mp4Box> expected = Mp4BoxReader::readFile(path, &error);
    ASSERT_TRUE(expected) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const BoxReader reader(&file);
    expectSameBoxes(reader, std::nullopt, *expected, QString());

    // Paths and fields as the walkers use them.
    const std::optional<BoxHeader> hdlr = reader.find(u"moov/trak/mdia/hdlr", &error);
    ASSERT_TRUE(hdlr) << error.toStdString();
    // The handler type follows version and flags and a field of 4 bytes, hence offset 8.
    EXPECT_EQ(reader.u32(*hdlr, 8), fourCC("soun"));
    const std::optional<BoxHeader> mdhd = reader.find(u"moov/trak/mdia/mdhd");
    ASSERT_TRUE(mdhd);
    const std::optional<FullBoxFields> header = reader.fullBox(*mdhd);
    ASSERT_TRUE(header);
    // Version 1 stores the two times before the timescale with 64 bits each, so it moves from 4 +
    // 4 + 4 = 12 to 4 + 8 + 8 = 20.
    EXPECT_EQ(reader.u32(*mdhd, header->version == 1 ? 20 : 12), 44100u); // the media timescale
    EXPECT_TRUE(reader.find(u"moov/trak/mdia/minf/stbl/stsd+8/mp4a"));
    EXPECT_TRUE(reader.find(u"mdat"));
}

// Every size field of the file set in turn to what damaged files hold: the walk ends with an error or
// finds boxes that still fit, and the walkers that stand on the reader refuse or answer, never crash or
// read outside the file. A refused volume change leaves the file as it was.
TEST_P(RealFiles, EverySizeFieldDamagedInTurn)
{
    const QString source = make();
    const QByteArray original = readAll(source);
    const std::optional<Mp4Box> tree = Mp4BoxReader::parse(original);
    ASSERT_TRUE(tree);
    const QList<const Mp4Box*> boxes = tree->descendants();
    // Guards against a loop over next to nothing, which would pass without testing much.
    ASSERT_GT(boxes.size(), 20);

    const QString damagedPath = m_dir.filePath(QStringLiteral("damaged.m4a"));
    int refused = 0;
    for (const Mp4Box* b : boxes) {
        // In turn: run to the end of the parent, a 64-bit size follows, less than a header, one
        // byte too many, and far past the end of the file.
        for (const quint32 size : {0u, 1u, 7u, quint32(b->size + 1), 0xFFFFFFFFu}) {
            // Always starts from the untouched bytes, so exactly one field is damaged per round.
            const QByteArray bytes = Mp4BoxReader::withSizeField(original, *b, size);
            const std::string what = QStringLiteral("'%1' at %2 claiming %3")
                                         .arg(QString::fromLatin1(b->type)).arg(b->offset).arg(size).toStdString();
            const BoxReader reader(bytes);
            int count = 0;
            QString error;
            // A walk that succeeds is no failure here: a size of 0 on the last child, for
            // instance, describes the same extent as before.
            if (!walkAll(reader, std::nullopt, &count, &error)) {
                EXPECT_FALSE(error.isEmpty()) << what;
                ++refused;
            }

            // Written anew each round, because an accepted volume change in the round before may
            // have altered the file.
            ASSERT_TRUE(writeAll(damagedPath, bytes));
            (void)media_detail::readIsoTrackBoxes(damagedPath);
            Error volumeError;
            // Either answer is allowed. Only a refusal has to give a reason and leave each byte as
            // it was.
            if (!setSoundTrackVolumes(damagedPath, 0.0, &volumeError)) {
                EXPECT_FALSE(volumeError.localizedFailureReason().isEmpty()) << what;
                EXPECT_EQ(readAll(damagedPath), bytes) << what;
            }
        }
    }
    // Five sizes are tried per box, so with 30 boxes more than 60 of the 150 rounds must be
    // refused. Without this a reader that accepts everything would pass.
    EXPECT_GT(refused, 2 * boxes.size()); // most of the damage is seen
}

INSTANTIATE_TEST_SUITE_P(BoxReader, RealFiles,
                         testing::Values(RealFileCase{"OurWriter", Maker::OurWriter}, RealFileCase{"Ffmpeg", Maker::Ffmpeg}),
                         [](const testing::TestParamInfo<RealFileCase>& param) { return std::string(param.param.name); });

// A movie whose second sound track is damaged is refused whole: no track gets the new volume and the
// failure says what is damaged.
TEST(SoundTrackVolumes, DamagedSecondTrackLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two-tracks.m4a"));
    QString log;
    // One sine of half a second is split in two and both halves are mapped, which gives a file
    // with two sound tracks.
    ASSERT_TRUE(AudioFixtures::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=d=0.5"), QStringLiteral("-filter_complex"),
                                          QStringLiteral("[0:a]asplit[a][b]"), QStringLiteral("-map"), QStringLiteral("[a]"),
                                          QStringLiteral("-map"), QStringLiteral("[b]"), QStringLiteral("-c:a"),
                                          QStringLiteral("aac"), path},
                                         &log))
        << log.toStdString();
    const std::optional<Mp4Box> tree = Mp4BoxReader::readFile(path);
    ASSERT_TRUE(tree);
    // The index counts from 0, so this is the second track. The first stays sound and could be
    // changed if the tracks were handled one by one without checking them all beforehand.
    const Mp4Box* second = tree->find(QStringLiteral("moov/trak[1]"));
    ASSERT_TRUE(second);
    QByteArray bytes = readAll(path);
    // Overwrites the 32-bit size at the start of the box. Four bytes replace four, so nothing
    // behind them moves.
    bytes.replace(qsizetype(second->offset), 4, be32(0xFFFFFFFFu));
    ASSERT_TRUE(writeAll(path, bytes));

    Error error;
    EXPECT_FALSE(setSoundTrackVolumes(path, 0.0, &error));
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("The box 'trak'")))
        << error.localizedFailureReason().toStdString();
    // Compared with the damaged bytes that were written, not with the file as ffmpeg made it.
    EXPECT_EQ(readAll(path), bytes);
}
