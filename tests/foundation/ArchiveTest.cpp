// Zip archives: listing, unpacking into the per-run temporary folder, and archives whose entries would
// land outside the folder they are unpacked into.
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "support/LogCapture.h"
#include "support/ZipFixtures.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <zip.h>

namespace {

using namespace TAVOFileManager_Category;
using namespace ZipFixtures;

// A file that can't be opened reads as an empty array, so a missing file and an empty one look
// alike here. The tests compare the answer with non-empty content, so a missing file fails the
// comparison.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT leaves only this function, which is why it returns void: the calling test goes on
// after the recorded failure. WriteOnly truncates, so writing to an existing path replaces its
// whole content, as the damaged-archive test needs.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Everything below a folder, links not followed, as relative paths.
QStringList treeOf(const QString& folder)
{
    QStringList out;
    QDir dir(folder);
    // Hidden and System bring in dot files and links whose target is missing, so a stray item of
    // either kind shows up in a before-and-after comparison. The sort by name makes two listings
    // of an unchanged folder equal with a plain ==.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        out.append(info.fileName());
        // isDir() looks through a link to its target, so the second test is needed: a link to "."
        // would otherwise make the recursion list the same folder again and again. The link itself
        // is still listed by name.
        if (info.isDir() && !info.isSymLink())
            for (const QString& sub : treeOf(info.absoluteFilePath()))
                out.append(info.fileName() + QLatin1Char('/') + sub);
    }
    return out;
}

class ArchiveTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body. The per-run path has to be
    // non-empty because the tests list it with treeOf, and QDir takes an empty path for the
    // current directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(QKTemporaryDirectory().isEmpty());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Each test gets its own fixture object and so its own folder, which is deleted with its
    // content when the fixture goes. Tests can therefore reuse names such as evil.zip without
    // meeting each other's files.
    QTemporaryDir dir;
};

// --- Not an archive -----------------------------------------------------------------------------------

struct NotAnArchiveCase {
    const char* label;
    QByteArray content; // written to the file; "(missing)" writes nothing
    // Passed on as the unpack argument, so that listing and unpacking are both shown to fail with
    // the same error.
    bool unarchive;
    const char* reason; // what happened; the error's recovery suggestion then says what the user can do
};
// googletest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the structure.
void PrintTo(const NotAnArchiveCase& c, std::ostream* os) { *os << c.label << (c.unarchive ? " unpacking" : " listing"); }

class NotAnArchiveTest : public ArchiveTest, public ::testing::WithParamInterface<NotAnArchiveCase> {};

TEST_P(NotAnArchiveTest, FailsAtTheArchiveTest)
{
    const NotAnArchiveCase& c = GetParam();
    const QString file = path(QStringLiteral("not a zip.zip"));
    // For the missing case the path is handed over without a file behind it. Any other content,
    // the empty one included, creates the file.
    if (c.content != "(missing)")
        writeFile(file, c.content);
    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(file, c.unarchive, &error);
    ASSERT_NE(result, nullptr);
    // A failure is told by the error, not by a null result: the list exists but holds nothing, and
    // its parent folder is empty because no folder was unpacked.
    EXPECT_EQ(result->count(), 0);
    EXPECT_TRUE(result->parentFolder().isEmpty());
    EXPECT_EQ(error.domain(), QString());
    EXPECT_EQ(error.code(), 0);
    // The whole sentence is compared, with its two spaces after the first full stop. Listing and
    // unpacking give the same text here, since both stop at the check that comes before either.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  zipinfo -t returned status code 9.").arg(file));
    EXPECT_EQ(error.localizedFailureReason(), QString::fromUtf8(c.reason));
    EXPECT_FALSE(error.localizedRecoverySuggestion().isEmpty());
    EXPECT_EQ(error.userInfo().size(), 3) << "the description, what happened and what to do";
}

constexpr char kNotAZip[] = "It is not a zip archive, or it was cut short: its list of contents was not found.";
constexpr char kEmpty[] = "It is empty: it holds no list of contents, as every zip archive does.";

// The truncated case begins like a zip entry but ends before any list of contents, so it gets the
// same reason as plain text. Its length is given explicitly because the literal holds a zero byte,
// at which QByteArray would otherwise stop, leaving 5 bytes instead of 6.
INSTANTIATE_TEST_SUITE_P(, NotAnArchiveTest,
                         ::testing::Values(NotAnArchiveCase{"text", "just some words\n", false, kNotAZip},
                                           NotAnArchiveCase{"text", "just some words\n", true, kNotAZip},
                                           NotAnArchiveCase{"empty", "", false, kEmpty},
                                           NotAnArchiveCase{"empty", "", true, kEmpty},
                                           NotAnArchiveCase{"missing", "(missing)", false, "It is not a file that can be read."},
                                           NotAnArchiveCase{"truncated", QByteArray("PK\x03\x04\x14\x00", 6), true, kNotAZip}));

// The error argument is optional: a caller that leaves it out still gets a list it can use without
// a null check.
TEST_F(ArchiveTest, WithoutAnErrorArgumentStillAnswersAnEmptyList)
{
    const auto result = contentsOfFileArchiveAtPath(path(QStringLiteral("nothing.zip")), true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count(), 0);
}

// --- Listing ----------------------------------------------------------------------------------------

TEST_F(ArchiveTest, ListsEveryEntryInArchiveOrderFoldersIncluded)
{
    const QString zip = path(QStringLiteral("book.zip"));
    makeZip(zip, {{QStringLiteral("Book/"), {}, kFolder},
                  {QStringLiteral("Book/01 Intro.mp3"), "intro"},
                  {QStringLiteral("Book/Ünïcode.m4a"), "u"},
                  {QStringLiteral("notes.txt"), "n"}});
    platform::Error error = platform::Error::make(QStringLiteral("stale"), 1, QStringLiteral("stale"));
    const auto result = contentsOfFileArchiveAtPath(zip, false, &error);
    // Names come back as they are stored: the folder entry keeps its trailing slash, and the
    // non-ASCII name survives unchanged. The parent folder stays empty because listing unpacks
    // nothing.
    EXPECT_EQ(result->filePaths(), (QStringList{QStringLiteral("Book/"), QStringLiteral("Book/01 Intro.mp3"),
                                                QStringLiteral("Book/Ünïcode.m4a"), QStringLiteral("notes.txt")}));
    EXPECT_TRUE(result->parentFolder().isEmpty());
}

// An entry name that unpacking would refuse is returned verbatim when listing. The per-run folder
// is compared before and after, since that is where unpack folders are made.
TEST_F(ArchiveTest, ListingShowsUnsafeNamesWithoutWritingAnything)
{
    const QString zip = path(QStringLiteral("evil.zip"));
    makeZip(zip, {{QStringLiteral("../evil.txt"), "x"}});
    const QStringList before = treeOf(QKTemporaryDirectory());
    const auto result = contentsOfFileArchiveAtPath(zip, false);
    EXPECT_EQ(result->filePaths(), QStringList{QStringLiteral("../evil.txt")});
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

// --- Unpacking --------------------------------------------------------------------------------------

TEST_F(ArchiveTest, OneTopLevelFolderUnpacksAsOnePath)
{
    const QString zip = path(QStringLiteral("book.zip"));
    // The mode 0100755 is a regular file with execute permission, checked again after unpacking.
    // The four entries share one top-level name, so the list answers a single path and not four.
    makeZip(zip, {{QStringLiteral("Book/"), {}, kFolder},
                  {QStringLiteral("Book/Part 1/01.mp3"), "one"},
                  {QStringLiteral("Book/Part 1/02.mp3"), "two", 0100755},
                  {QStringLiteral("Book/cover.jpg"), "jpeg"}});
    platform::Error error;
    auto result = contentsOfFileArchiveAtPath(zip, true, &error);
    ASSERT_EQ(result->count(), 1) << error.localizedDescription().toStdString();
    const QString folder = result->parentFolder();
    // Each unpack folder lies directly in the per-run folder, and the listed paths start with it.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QKTemporaryDirectory());
    EXPECT_EQ(result->filePathAtIndex(0), folder + QStringLiteral("/Book"));
    // The order is that of treeOf: case counts in its sort, so "Part 1" comes before "cover.jpg",
    // and a folder is followed at once by what it holds.
    EXPECT_EQ(treeOf(result->filePathAtIndex(0)),
              (QStringList{QStringLiteral("Part 1"), QStringLiteral("Part 1/01.mp3"), QStringLiteral("Part 1/02.mp3"),
                           QStringLiteral("cover.jpg")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Book/Part 1/02.mp3")), "two");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Book/Part 1/02.mp3")).isExecutable());
    // The fixed date can only come from the archive: a file stamped at the time of unpacking would
    // carry the day of the test run.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Book/cover.jpg")).lastModified().date(), QDate(2024, 5, 6));

    // The list owns the unpacked folder, so dropping the last reference deletes it. Callers have
    // to hold on to the list for as long as they use its paths.
    result.reset();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the unpacked files live as long as the list";
}

TEST_F(ArchiveTest, TopLevelItemsComeInNameOrderWithoutFinderSidecars)
{
    const QString zip = path(QStringLiteral("tracks.zip"));
    // The entries are stored out of order on purpose: b, a and c have to come back as a, b, c. The
    // __MACOSX folder is left out of the list, and "./c/d.mp3" counts as the top-level folder c,
    // so its leading "./" must not become an item of its own.
    makeZip(zip, {{QStringLiteral("b.mp3"), "b"},
                  {QStringLiteral("__MACOSX/"), {}, kFolder},
                  {QStringLiteral("__MACOSX/._b.mp3"), "sidecar"},
                  {QStringLiteral("a.mp3"), "a"},
                  {QStringLiteral("./c/d.mp3"), "d"}});
    const auto result = contentsOfFileArchiveAtPath(zip, true);
    const QString folder = result->parentFolder();
    EXPECT_EQ(result->filePaths(), (QStringList{folder + QStringLiteral("/a.mp3"), folder + QStringLiteral("/b.mp3"),
                                                folder + QStringLiteral("/c")}));
}

TEST_F(ArchiveTest, LinksThatStayInsideAreKept)
{
    const QString zip = path(QStringLiteral("links.zip"));
    // The content of a link entry is its target. From Book/art the target "../cover.jpg" leads to
    // Book/cover.jpg, which is still inside the unpack folder, and "." leads to Book itself. No
    // entry is given for the folders Book and Book/art, so they have to be made on the way.
    makeZip(zip, {{QStringLiteral("Book/cover.jpg"), "jpeg"},
                  {QStringLiteral("Book/art/front.jpg"), "../cover.jpg", kLink},
                  {QStringLiteral("Book/same"), ".", kLink}});
    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(zip, true, &error);
    ASSERT_EQ(result->count(), 1) << error.localizedDescription().toStdString();
    const QString link = result->parentFolder() + QStringLiteral("/Book/art/front.jpg");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Reading goes through the link, so this shows that its target was unpacked too and that the
    // relative path still leads there.
    EXPECT_EQ(readFile(link), "jpeg");
}

TEST_F(ArchiveTest, ReadOnlyFoldersAreStillRemovedWithTheList)
{
    const QString zip = path(QStringLiteral("locked.zip"));
    // 040555 is a folder that nobody may write to. On Unix, adding or removing a name normally
    // needs write permission on the folder, so this entry, which comes before its file, could
    // block both the unpacking of a.mp3 and the later removal.
    makeZip(zip, {{QStringLiteral("Locked/"), {}, 040555}, {QStringLiteral("Locked/a.mp3"), "a", 0100444}});
    auto result = contentsOfFileArchiveAtPath(zip, true);
    ASSERT_EQ(result->count(), 1);
    const QString folder = result->parentFolder();
    EXPECT_EQ(readFile(folder + QStringLiteral("/Locked/a.mp3")), "a");
    result.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ArchiveTest, DamagedEntryFailsTheUnpackAndLeavesNothing)
{
    const QString zip = path(QStringLiteral("damaged.zip"));
    // The last value has to keep the data uncompressed, because the lines below look for the 4000
    // plain bytes inside the archive in order to change one of them.
    makeZip(zip, {{QStringLiteral("a.txt"), QByteArray(4000, 'a'), 0, true}});
    QByteArray bytes = readFile(zip);
    const qsizetype data = bytes.indexOf(QByteArray(4000, 'a'));
    // An index of -1 would mean that the data was compressed after all. An index of 0 can't occur
    // in a sound archive, where the entry's header comes before its data.
    ASSERT_GT(data, 0);
    // Only one byte in the middle changes, so the sizes and the list of contents still fit and the
    // archive opens normally. The damage comes to light only while the entry is read, when part of
    // the file may already be written; hence the comparison of the folder at the end.
    bytes[data + 2000] = 'b'; // the checksum no longer matches
    writeFile(zip, bytes);

    LogCapture log;
    const QStringList before = treeOf(QKTemporaryDirectory());
    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(zip, true, &error);
    EXPECT_EQ(result->count(), 0);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(zip));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("The item “a.txt” can't be read: CRC error."));
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              QStringLiteral("Get a complete copy of the archive (download it again, for example) and add it again."));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't unarchive %1.").arg(zip)));
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

// --- Entries that would land outside ------------------------------------------------------------------

struct UnsafeCase {
    // Also the suffix of the test's name, so labels have to be unique and may hold only letters,
    // digits and underscores.
    const char* label;
    QList<ZipEntry> entries;
    // The entry name that the failure reason must quote. It is the first entry at fault in the
    // archive, which need not be the first entry: ok.txt comes before it in the first case.
    QString offender;
};
void PrintTo(const UnsafeCase& c, std::ostream* os) { *os << c.label; }

class UnsafeArchiveTest : public ArchiveTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeArchiveTest, IsRefusedAndNothingIsWrittenOutside)
{
    const UnsafeCase& c = GetParam();
    const QString zip = path(QStringLiteral("evil.zip"));
    makeZip(zip, c.entries);
    // The per-run folder holds every unpack folder; the test folder holds the archive. Neither may change.
    const QString temporary = QKTemporaryDirectory();
    const QStringList temporaryBefore = treeOf(temporary);
    // A name that climbs two levels out of an unpack folder lands beside the per-run folder and
    // not in it, so the parent is watched as well. "a/b/../../../../evil.txt" does so: two steps
    // cancel a/b and two more leave.
    const QStringList parentBefore = treeOf(QFileInfo(temporary).absolutePath());
    const QStringList testBefore = treeOf(dir.path());

    LogCapture log;
    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(zip, true, &error);

    EXPECT_EQ(result->count(), 0);
    EXPECT_TRUE(result->parentFolder().isEmpty());
    EXPECT_EQ(error.domain(), QString());
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(zip));
    // Only the quoted name is compared, because the rest of the reason differs with the kind of
    // entry.
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("“%1”").arg(c.offender)))
        << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(error.localizedRecoverySuggestion().startsWith(QStringLiteral("Nothing of it was added. If you trust the archive")))
        << error.localizedRecoverySuggestion().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't unarchive %1.").arg(zip)));
    EXPECT_EQ(treeOf(temporary), temporaryBefore);
    EXPECT_EQ(treeOf(QFileInfo(temporary).absolutePath()), parentBefore);
    EXPECT_EQ(treeOf(dir.path()), testBefore);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/lyrwell-evil.txt")));
}

// "a/up" with "../../.." starts in a: one step reaches the unpack folder, two more leave it.
// "into" points to a folder inside, yet a file written through it is refused. The target "a/../x"
// looks like x, but a is a link to ".", so a/.. is the parent of the unpack folder and x lies
// outside; this shows only once both links are known. In the loop, p and q lead to each other and
// p, the first, is named.
INSTANTIATE_TEST_SUITE_P(
    , UnsafeArchiveTest,
    ::testing::Values(
        UnsafeCase{"ParentName", {{QStringLiteral("ok.txt"), "ok"}, {QStringLiteral("../evil.txt"), "x"}},
                   QStringLiteral("../evil.txt")},
        UnsafeCase{"DeepParentName", {{QStringLiteral("a/b/../../../../evil.txt"), "x"}},
                   QStringLiteral("a/b/../../../../evil.txt")},
        UnsafeCase{"AbsoluteName", {{QStringLiteral("/tmp/lyrwell-evil.txt"), "x"}}, QStringLiteral("/tmp/lyrwell-evil.txt")},
        UnsafeCase{"AbsoluteLink", {{QStringLiteral("etc"), "/etc", kLink}}, QStringLiteral("etc")},
        UnsafeCase{"LinkClimbingOut", {{QStringLiteral("a/up"), "../../..", kLink}}, QStringLiteral("a/up")},
        UnsafeCase{"WriteThroughLink",
                   {{QStringLiteral("sub/"), {}, kFolder}, {QStringLiteral("into"), "sub", kLink},
                    {QStringLiteral("into/file.txt"), "x", kFile}},
                   QStringLiteral("into/file.txt")},
        UnsafeCase{"LinkOutThroughAnotherLink",
                   {{QStringLiteral("l"), "a/../x", kLink}, {QStringLiteral("a"), ".", kLink}},
                   QStringLiteral("l")},
        UnsafeCase{"LinkLoop", {{QStringLiteral("p"), "q", kLink}, {QStringLiteral("q"), "p", kLink}},
                   QStringLiteral("p")}),
    [](const ::testing::TestParamInfo<UnsafeCase>& p) { return std::string(p.param.label); });

} // namespace

namespace {

TEST_F(ArchiveTest, AnArchiveThatUnpacksToFarMoreThanItsSizeIsRefusedAndLeavesNothing)
{
    // 80 MB of zeros pack into well under a megabyte: more than a hundred times the archive and more
    // than the least every archive may unpack to.
    const QString zip = dir.path() + QStringLiteral("/bomb.zip");
    // The small file comes first and fits, so the refusal arrives when something may already be on
    // disk, and that has to go too.
    makeZip(zip, {{QStringLiteral("small.txt"), "ok"}, {QStringLiteral("zeros.bin"), QByteArray(80 << 20, '\0')}});
    // Confirms the premise of the test: if the zeros were stored uncompressed, the archive would
    // be as large as its content and there would be nothing to refuse.
    ASSERT_LT(QFileInfo(zip).size(), 1 << 20);
    const QString temporary = QKTemporaryDirectory();
    const QStringList temporaryBefore = treeOf(temporary);

    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(zip, true, &error);

    EXPECT_EQ(result->count(), 0);
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("The archive unpacks to far more than its own size or than the free space allows: unpacking "
                             "stopped at the item “zeros.bin”."));
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              QStringLiteral("Nothing of it was added. If you trust the archive, unpack it with another program, look at "
                             "what it holds, and add its audio files."));
    EXPECT_EQ(treeOf(temporary), temporaryBefore);
}

} // namespace

// --- Encrypted archives and the reasons of failed unpacks -----------------------------------------------

namespace {

struct EncryptedCase {
    const char* label;
    // Chooses between the two encryption methods that the labels name. The expected error is the
    // same for both.
    bool traditional;
};
void PrintTo(const EncryptedCase& c, std::ostream* os) { *os << c.label; }

class EncryptedArchiveTest : public ArchiveTest, public ::testing::WithParamInterface<EncryptedCase> {};

TEST_P(EncryptedArchiveTest, SaysItIsEncryptedAndLeavesNothing)
{
    const QString zip = path(QStringLiteral("locked.zip"));
    // Only the file is encrypted. The folder entry before it is plain and could be unpacked, so
    // the final comparison also shows that no half-unpacked Book folder stays behind.
    ZipEntry secret{QStringLiteral("Book/01.mp3"), QByteArray(3000, 'x')};
    secret.password = "secret";
    secret.traditionalEncryption = GetParam().traditional;
    makeZip(zip, {{QStringLiteral("Book/"), {}, kFolder}, secret});
    const QStringList before = treeOf(QKTemporaryDirectory());

    // Listing needs no password, so a caller sees the names and learns of the encryption only from
    // unpacking.
    EXPECT_EQ(contentsOfFileArchiveAtPath(zip, false)->filePaths(),
              (QStringList{QStringLiteral("Book/"), QStringLiteral("Book/01.mp3")}))
        << "the names of an encrypted archive are not encrypted";
    platform::Error error;
    const auto result = contentsOfFileArchiveAtPath(zip, true, &error);
    EXPECT_EQ(result->count(), 0);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(zip));
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("The archive is encrypted: the item “Book/01.mp3” can't be unpacked without its password."));
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              QStringLiteral("Unpack it with its password in another program and add the files it holds."));
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

INSTANTIATE_TEST_SUITE_P(, EncryptedArchiveTest,
                         ::testing::Values(EncryptedCase{"Aes256", false}, EncryptedCase{"TraditionalPkware", true}),
                         [](const ::testing::TestParamInfo<EncryptedCase>& p) { return std::string(p.param.label); });

struct ReasonCase {
    const char* label;
    QList<ZipEntry> entries;
    QString reason;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.label; }

class FailureReasonTest : public ArchiveTest, public ::testing::WithParamInterface<ReasonCase> {};

// These archives can be read but hold entries that contradict each other or a link without a
// target. The advice is therefore to use another program, not to fetch the archive again as for a
// damaged one.
TEST_P(FailureReasonTest, NamesTheArchiveAndTheReason)
{
    const QString zip = path(QStringLiteral("odd.zip"));
    makeZip(zip, GetParam().entries);
    const QStringList before = treeOf(QKTemporaryDirectory());
    platform::Error error;
    EXPECT_EQ(contentsOfFileArchiveAtPath(zip, true, &error)->count(), 0);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(zip));
    EXPECT_EQ(error.localizedFailureReason(), GetParam().reason);
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Unpack it with another program and add the files it holds."));
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

// In the first case "a" would have to be a file and a folder at once. The second is the reverse
// clash, where the folder comes first and the file then claims its name. The third is a link entry
// with empty content, hence without a target.
INSTANTIATE_TEST_SUITE_P(
    , FailureReasonTest,
    ::testing::Values(
        ReasonCase{"FileInsideAFile",
                   {{QStringLiteral("a"), "file"}, {QStringLiteral("a/b.mp3"), "x"}},
                   QStringLiteral("The item “a/b.mp3” lies inside “a”, which is a file of the archive, not a folder.")},
        ReasonCase{"FileNamedAsAFolder",
                   {{QStringLiteral("a/"), {}, kFolder}, {QStringLiteral("a"), "file", kFile}},
                   QStringLiteral("The item “a” has the name of a folder of the archive.")},
        ReasonCase{"EmptyLink", {{QStringLiteral("l"), {}, kLink}}, QStringLiteral("The item “l” is a link without a valid target.")}),
    [](const ::testing::TestParamInfo<ReasonCase>& p) { return std::string(p.param.label); });

// --- Nests of archives ----------------------------------------------------------------------------------

// Unpacks an archive and, as the adding of files does, every archive found among its files with the
// same nest one level deeper; each level keeps its files until the levels inside it are done. Answers
// the error of the outermost unpack that failed, or a null error.
platform::Error unpackNest(const QString& zip, ArchiveNest& nest)
{
    platform::Error error;
    // The list is held until this function returns, because its folder contains the inner archives
    // that the loop below still has to read.
    const auto contents = contentsOfFileArchiveAtPath(zip, true, &error, &nest);
    // Returning before the depth is raised keeps it balanced: a failed unpack leaves the nest at
    // the depth it was called with.
    if (!error.isNull())
        return error;
    ++nest.depth;
    // In the order of their names: the order a folder lists its files in is the file system's own.
    QStringList archives;
    QDirIterator files(contents->parentFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (const QString file = files.next(); file.endsWith(QLatin1String(".zip")))
            archives.append(file);
    // Without the sort, the archive at which a shared budget runs out, and so the name in the
    // expected message, would depend on the file system.
    archives.sort();
    for (const QString& file : std::as_const(archives)) {
        // A refusal concerns the whole nest, so the remaining siblings are skipped. After an
        // ordinary failure the loop goes on, and the first error is the one kept.
        if (nest.refusal)
            break;
        if (const platform::Error inner = unpackNest(file, nest); !inner.isNull() && error.isNull())
            error = inner;
    }
    // Reached after a break too, so the depth is back at its starting value when the outermost
    // call ends.
    --nest.depth;
    return error;
}

// A zip holding `count` copies of the archive `inner` (or of `payload` when no inner archive is given).
void makeNestLevel(const QString& zip, const QString& inner, int count, const QByteArray& payload = {})
{
    QList<ZipEntry> entries;
    // The endings matter: unpackNest picks up "inner 0.zip" as a further archive but passes over
    // "zeros 0.bin". The inner archive is read from disk, so it has to be made first.
    for (int i = 0; i < count; ++i)
        entries.append(inner.isEmpty() ? ZipEntry{QStringLiteral("zeros %1.bin").arg(i), payload}
                                       : ZipEntry{QStringLiteral("inner %1.zip").arg(i), readFile(inner)});
    makeZip(zip, entries);
}

TEST_F(ArchiveTest, TheWholeNestSpendsOneBudgetAndIsRefusedAsOneWhenItRunsOut)
{
    // 3 x 4 files of 64 KB: 768 KB in all from an archive of a few kilobytes, no level above 256 KB.
    makeNestLevel(path(QStringLiteral("leaf.zip")), {}, 4, QByteArray(64 << 10, '\0'));
    const QString bomb = path(QStringLiteral("bomb.zip"));
    makeNestLevel(bomb, path(QStringLiteral("leaf.zip")), 3);
    const QStringList before = treeOf(QKTemporaryDirectory());

    ArchiveNest roomy;
    EXPECT_TRUE(unpackNest(bomb, roomy).isNull()) << "the outermost archive's own budget holds the whole nest";
    ASSERT_TRUE(roomy.remainingBytes.has_value());
    // The outermost unpack sets the budget to 67,108,864 bytes. The twelve files take 786,432 of
    // it, and the three copies of leaf.zip count as well, since they are unpacked files of the
    // outer archive.
    EXPECT_EQ(*roomy.remainingBytes, quint64(64 << 20) - 3 * 4 * (64 << 10) - 3 * QFileInfo(path(QStringLiteral("leaf.zip"))).size());
    EXPECT_FALSE(roomy.refusal.has_value());

    // A budget set beforehand is kept. Of 614,400 bytes, the first two inner archives take 262,144
    // each and leave 90,112, less the three small copies of leaf.zip. In the third, "zeros 0.bin"
    // takes 65,536, and the rest, under 24,576, can't hold "zeros 1.bin". That is the item the
    // message names.
    ArchiveNest tight;
    tight.remainingBytes = 600 << 10;
    const platform::Error error = unpackNest(bomb, tight);
    ASSERT_TRUE(tight.refusal.has_value());
    // The description names the outermost archive although the budget ran out in an inner one; the
    // reason then gives the inner item and its archive.
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(bomb));
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("Together with the archives inside it, the archive unpacks to far more than its own size or "
                             "than the free space allows: unpacking stopped at the item “zeros 1.bin” of “inner 2.zip”."));
    EXPECT_TRUE(error.localizedRecoverySuggestion().startsWith(QStringLiteral("Nothing of it was added.")))
        << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(tight.refusal->localizedDescription(), error.localizedDescription());
    EXPECT_EQ(*tight.remainingBytes, 0u);
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before) << "every level's folder goes with its list";

    // Later unpacks of a refused nest answer its refusal without writing.
    tight.depth = 1;
    platform::Error again;
    // The old reason comes back word for word, still naming "inner 2.zip", although the archive
    // asked for is another one.
    EXPECT_EQ(contentsOfFileArchiveAtPath(path(QStringLiteral("leaf.zip")), true, &again, &tight)->count(), 0);
    EXPECT_EQ(again.localizedFailureReason(), error.localizedFailureReason());
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

TEST_F(ArchiveTest, ANestDeeperThanTheLimitIsRefusedNamingTheOutermostArchive)
{
    // Level n holds level n - 1; the innermost holds one small file.
    const auto makeDeepNest = [this](int levels) {
        makeZip(path(QStringLiteral("level0.zip")), {{QStringLiteral("a.txt"), "a"}});
        // Built from the inside out, because each level reads the finished file of the level
        // before it. For 3 levels this makes level0, level1 and level2 and answers level2.
        for (int level = 1; level < levels; ++level)
            makeZip(path(QStringLiteral("level%1.zip").arg(level)),
                    {{QStringLiteral("level%1.zip").arg(level - 1), readFile(path(QStringLiteral("level%1.zip").arg(level - 1)))}});
        return path(QStringLiteral("level%1.zip").arg(levels - 1));
    };
    const QStringList before = treeOf(QKTemporaryDirectory());

    ArchiveNest deepest;
    // The outermost archive is at depth 0, so one archive more than the limit puts level0.zip
    // exactly at the limit. One further level, as below, puts it past the limit.
    EXPECT_TRUE(unpackNest(makeDeepNest(kMaximumArchiveNesting + 1), deepest).isNull()) << "the limit itself is allowed";
    EXPECT_FALSE(deepest.refusal.has_value());

    const QString outermost = makeDeepNest(kMaximumArchiveNesting + 2);
    LogCapture log;
    ArchiveNest tooDeep;
    const platform::Error error = unpackNest(outermost, tooDeep);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Unable to unarchive %1.  ditto -x -k returned status code 1.").arg(outermost));
    // The limit is written out as 16 in this text, so a change of kMaximumArchiveNesting has to be
    // made here as well.
    const QString reason = QStringLiteral("It holds archives nested more than 16 levels deep: the archive “level0.zip” lies deeper.");
    EXPECT_EQ(error.localizedFailureReason(), reason);
    EXPECT_TRUE(log.contains(reason));
    // The depth is back at 0 although the refusal came from the innermost call: every level above
    // it lowered the depth on its way out.
    EXPECT_EQ(tooDeep.depth, 0);
    EXPECT_EQ(treeOf(QKTemporaryDirectory()), before);
}

} // namespace
