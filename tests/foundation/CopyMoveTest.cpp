// Copies and moves: when they become data copies, what a data copy makes, and that a failed copy or
// move keeps the source whole and leaves nothing half-written at the destination.
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/core/FileManager.h"
#include "platform/system/SystemVersion.h"
#include "platform/system/Volumes.h"
#include "support/FaultFixtures.h"
#include "support/LogCapture.h"

#include "support/QtPrinters.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace TAVOFileManager_Category;
using platform::FileManager;

// Creates missing parent folders and replaces an existing file. The assertion leaves this helper
// but not the calling test, which goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Answers a marker text for a file that cannot be opened, so that a missing file does not compare
// equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Identifies the file behind a path, to tell a rename or a write in place, which keep the number,
// from a file made anew. A link answers its own inode, not its target's, and a missing item
// answers 0.
quint64 inodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every item below a folder with its kind and, for files, a digest of their bytes: two trees compare
// equal when they hold the same items with the same contents. Links show the text they hold.
QStringList describeTree(const QString& folder)
{
    QStringList out;
    // A folder that cannot be listed describes as an empty tree.
    for (const QString& sub : FileManager::subpathsOfDirectoryAtPath(folder).value_or(QStringList())) {
        const QString path = folder + QLatin1Char('/') + sub;
        const QFileInfo info(path);
        // Links must be recognised first, because isDir() follows a link and would list a link to
        // a folder as a folder.
        if (info.isSymLink()) {
            char target[4096];
            // readlink adds no terminating zero, so the length it returns bounds the text; on
            // failure the -1 becomes an empty target.
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            out.append(sub + QStringLiteral(" -> ") + QString::fromUtf8(target, n > 0 ? n : 0));
        } else if (info.isDir()) {
            out.append(sub + QLatin1Char('/'));
        } else {
            // The digest is cut to 12 hex digits, as in digest() below. Expected lists are put
            // together from that function, so both must keep the same form.
            out.append(sub + QStringLiteral(" = ")
                       + QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Md5).toHex().left(12)));
        }
    }
    return out;
}

// The names in a folder, hidden ones included, in code-point order.
QStringList entriesOf(const QString& folder)
{
    // Hidden items are listed because a leftover working file could have a name with a leading
    // dot, and the tests for leftovers must see it.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The short form that describeTree writes for a file's bytes, for expectations built by hand.
QString digest(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().left(12));
}

// Tries a real attribute, since support depends on the file system that holds the test folder. The
// probe file is removed again so that later folder listings do not contain it.
bool userAttributesWork(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/.probe");
    writeFile(probe, "p");
    const bool ok = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "", 0, 0) == 0;
    QFile::remove(probe);
    return ok;
}

// Makes writes beyond `bytes` fail in this process while it lives: a real failure of the destination
// in the middle of a copy.
using FileSizeLimit = FullVolume;

// Describes a folder as the root of a volume of the given type. Nothing is mounted: a ScopedVolume
// made from this changes what the code is told about the folder, while the files stay on the real
// file system.
platform::FileSystemStatistics volumeAt(const QString& root, const char* type, bool local = true)
{
    platform::FileSystemStatistics s;
    s.typeName = QString::fromLatin1(type);
    s.mountPoint = root;
    s.device = QStringLiteral("/dev/sdz1");
    s.isLocal = local;
    return s;
}

// Both folders lie in one temporary directory and so on one real file system. They count as
// different volumes just where a test declares stick to be one, which lets the tests compare
// inodes between them.
class CopyMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        local = dir.filePath(QStringLiteral("local"));
        stick = dir.filePath(QStringLiteral("STICK"));
        QDir().mkpath(local);
        QDir().mkpath(stick);
    }
    // A source tree: nested folders, an empty folder, an executable, a dated file and a link to a file.
    QString makeTree(const QString& name)
    {
        const QString root = local + QLatin1Char('/') + name;
        writeFile(root + QStringLiteral("/01 Intro.mp3"), "intro");
        // At 300000 bytes this file exceeds the 100000-byte limit of the failure tests, while the
        // other files fit. A copy of the tree therefore breaks off in the middle and not at the
        // start.
        writeFile(root + QStringLiteral("/Part 1/02.mp3"), QByteArray(300000, 'x'));
        writeFile(root + QStringLiteral("/Part 1/Deeper/03.mp3"), "three");
        QDir().mkpath(root + QStringLiteral("/Empty"));
        QFile::setPermissions(root + QStringLiteral("/01 Intro.mp3"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The date is set after the files below are written, because adding an entry to a folder
        // updates its modification date.
        FileManager::setAttributes({{platform::NSFileModificationDate, QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6))}},
                                   root + QStringLiteral("/Part 1"));
        // The link text is relative, so a copied link points at the copied file beside it and not
        // back into the source.
        QFile::link(QStringLiteral("01 Intro.mp3"), root + QStringLiteral("/link.mp3"));
        return root;
    }
    QTemporaryDir dir;
    QString local;
    QString stick; // declared a FAT volume where a test says so
};

// --- When copies and moves become data copies ---------------------------------------------------------

struct DecisionCase {
    // Also used as the test's name, so it may hold letters, digits and underscores but no dots,
    // hence 11_5.
    const char* label;
    platform::OSVersion system;
    const char* destinationType; // nullptr: the real file system of the test folder
    bool fromSameVolume;         // the move's source on the destination's volume
    bool copyIsDataCopy;
    bool moveIsDataCopy;
};
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.label; }

// CopyMoveTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DecisionTest : public CopyMoveTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, FollowsSystemFileSystemAndVolume)
{
    const DecisionCase& c = GetParam();
    // Replaces the system version seen by the code for the length of this test.
    platform::ScopedSystemVersion system(c.system);
    // The optional lets the volume be declared for some cases and still stay in force to the end
    // of the test.
    std::optional<platform::ScopedVolume> volume;
    if (c.destinationType)
        volume.emplace(volumeAt(stick, c.destinationType));
    const QString source = c.fromSameVolume ? stick + QStringLiteral("/a.mp3") : local + QStringLiteral("/a.mp3");
    // The Book folder is missing too, so the decision cannot be read from the destination itself
    // and has to come from the volume it would lie on.
    const QString destination = stick + QStringLiteral("/Book/a.mp3"); // does not exist yet
    EXPECT_EQ(shouldMoreCompatibleCopyItemAtPath(source, destination), c.copyIsDataCopy);
    // The path and URL forms get the same strings and must agree.
    EXPECT_EQ(shouldMoreCompatibleCopyItemAtURL(source, destination), c.copyIsDataCopy);
    EXPECT_EQ(shouldMoreCompatibleMoveItemAtPath(source, destination), c.moveIsDataCopy);
    EXPECT_EQ(shouldMoreCompatibleMoveItemAtURL(source, destination), c.moveIsDataCopy);
}

// The rows change one condition at a time. For vfat, 11.4 gives no data copy and 11.5 gives one,
// which fixes the threshold. Within one FAT volume a copy is still a data copy but a move is not,
// since a rename writes no file data. The native types ext4 and apfs stay with the platform's copy
// even on system 14, and the last row declares no volume at all.
INSTANTIATE_TEST_SUITE_P(
    , DecisionTest,
    ::testing::Values(DecisionCase{"FatBefore11_5", {11, 4, 0}, "vfat", false, false, false},
                      DecisionCase{"FatFrom11_5", {11, 5, 0}, "vfat", false, true, true},
                      DecisionCase{"MsdosNow", {14, 0, 0}, "msdos", false, true, true},
                      DecisionCase{"ExfatNow", {14, 0, 0}, "exfat", false, true, true},
                      DecisionCase{"NetworkNow", {14, 0, 0}, "nfs4", false, true, true},
                      DecisionCase{"WithinOneFatVolume", {14, 0, 0}, "vfat", true, true, false},
                      DecisionCase{"NativeVolume", {14, 0, 0}, "ext4", false, false, false},
                      DecisionCase{"AppleNative", {14, 0, 0}, "apfs", false, false, false},
                      DecisionCase{"TestFolder", {14, 0, 0}, nullptr, false, false, false}),
    [](const ::testing::TestParamInfo<DecisionCase>& p) { return std::string(p.param.label); });

// --- Data copies ----------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, CopyOntoAFatVolumeIsADataCopyOfTheWholeTree)
{
    platform::ScopedVolume volume(volumeAt(stick, "vfat"));
    const QString source = makeTree(QStringLiteral("Book"));
    const QString destination = stick + QStringLiteral("/Book");
    platform::Error error;
    ASSERT_TRUE(moreCompatibleCopyItemAtPath(source, destination, &error)) << error.description().toStdString();

    // A data copy writes files anew: the link becomes a file with its target's bytes.
    QStringList expected = describeTree(source);
    // The list is edited in place and not built anew, so the order of the entries remains that of
    // the source.
    expected.replaceInStrings(QStringLiteral("link.mp3 -> 01 Intro.mp3"),
                              QStringLiteral("link.mp3 = ") + digest("intro"));
    EXPECT_EQ(describeTree(destination), expected);
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/Empty")).isDir());
    // The permissions have to be carried over separately, since writing the bytes anew does not
    // make a file executable.
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/01 Intro.mp3")).isExecutable());
    // Files are written into this folder during the copy, which touches its date. The old date can
    // survive only if it is set after the contents are in place.
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/Part 1")).lastModified(),
              QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6)));
    // The seven items are three files, three folders and the link.
    EXPECT_EQ(describeTree(source).size(), 7) << "the source stays";
}

TEST_F(CopyMoveTest, CopyToANativeFolderIsThePlatformsCopy)
{
    const QString source = makeTree(QStringLiteral("Book"));
    // No volume is declared here, so the destination counts as the native file system it is. The
    // link that stays a link below tells the platform's copy from a data copy, which would have
    // turned it into a file.
    const QString destination = local + QStringLiteral("/Copy");
    ASSERT_TRUE(moreCompatibleCopyItemAtURL(source, destination));
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/link.mp3")).isSymLink());
    EXPECT_EQ(describeTree(destination).size(), describeTree(source).size());
}

TEST_F(CopyMoveTest, ReadOnlyFoldersAreCopiedWithTheirContents)
{
    const QString source = local + QStringLiteral("/Locked");
    writeFile(source + QStringLiteral("/inner/a.mp3"), "a");
    // The folder can be read and entered but not written. If the copy took over these permissions
    // before filling the folder, an ordinary user could not create a.mp3 in it.
    QFile::setPermissions(source + QStringLiteral("/inner"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString destination = stick + QStringLiteral("/Locked");
    ASSERT_TRUE(dataCopyItemAtURL(source, destination));
    EXPECT_EQ(readFile(destination + QStringLiteral("/inner/a.mp3")), "a");
    // The mask 0x7000 keeps the three owner bits, read 0x4000, write 0x2000 and execute 0x1000. Qt
    // also reports the bits of the current user, the group and others, which would upset the
    // comparison.
    EXPECT_EQ(QFileInfo(destination + QStringLiteral("/inner")).permissions() & 0x7000,
              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Write permission is given back on both sides so that the temporary directory can delete the
    // files when the fixture goes away.
    QFile::setPermissions(source + QStringLiteral("/inner"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(destination + QStringLiteral("/inner"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(CopyMoveTest, DataCopyIntoAnExistingFolderMerges)
{
    writeFile(local + QStringLiteral("/src/new.mp3"), "new");
    // The existing folder holds a file that the source lacks. It must survive, so the result is
    // the union of both folders.
    writeFile(stick + QStringLiteral("/dst/old.mp3"), "old");
    ASSERT_TRUE(dataCopyItemAtURL(local + QStringLiteral("/src"), stick + QStringLiteral("/dst")));
    EXPECT_EQ(describeTree(stick + QStringLiteral("/dst")),
              (QStringList{QStringLiteral("new.mp3 = ") + digest("new"), QStringLiteral("old.mp3 = ") + digest("old")}));
}

TEST_F(CopyMoveTest, DataCopyOfAMissingSourceLeavesTheErrorAlone)
{
    // The error is filled beforehand with a recognisable value. A missing source is reported by
    // the false answer alone, so a caller cannot expect a fresh error from this function.
    platform::Error error = platform::Error::make(QStringLiteral("earlier"), 7, QStringLiteral("earlier"));
    EXPECT_FALSE(dataCopyItemAtURL(local + QStringLiteral("/missing"), stick + QStringLiteral("/x"), &error));
    EXPECT_EQ(error.domain(), QStringLiteral("earlier"));
    EXPECT_FALSE(FileManager::itemExistsAtPath(stick + QStringLiteral("/x")));
}

TEST_F(CopyMoveTest, DataCopyCarriesExtendedAttributes)
{
    // Without support for user attributes the test could not tell a lost attribute from one that
    // was never stored, so it is skipped.
    if (!userAttributesWork(local))
        GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
    writeFile(local + QStringLiteral("/a.mp3"), "a");
    QDir().mkpath(local + QStringLiteral("/f"));
    setExtendedAttribute("tagged", QStringLiteral("com.example.tag"), local + QStringLiteral("/a.mp3"));
    setExtendedAttribute("folder", QStringLiteral("com.example.tag"), local + QStringLiteral("/f"));
    // Files and folders are tested with separate calls, because a folder is created and not
    // written, and its attributes must be carried all the same.
    ASSERT_TRUE(_dataCopyFileAtURL(local + QStringLiteral("/a.mp3"), stick + QStringLiteral("/a.mp3")));
    ASSERT_TRUE(dataCopyItemAtURL(local + QStringLiteral("/f"), stick + QStringLiteral("/f")));
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.example.tag"), stick + QStringLiteral("/a.mp3")), "tagged");
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.example.tag"), stick + QStringLiteral("/f")), "folder");
}

TEST_F(CopyMoveTest, FileDataCopyReplacesAnExistingFileOnlyWhenWhole)
{
    writeFile(local + QStringLiteral("/big.mp3"), QByteArray(200000, 'n'));
    writeFile(stick + QStringLiteral("/big.mp3"), "the old one");
    platform::Error error;
    {
        // The limit lies inside a block of its own, so it is lifted before the checks and before
        // the second attempt. The 200000-byte file fails after part of it could be written.
        FileSizeLimit limit(100000);
        EXPECT_FALSE(_dataCopyFileAtURL(local + QStringLiteral("/big.mp3"), stick + QStringLiteral("/big.mp3"), &error));
    }
    EXPECT_FALSE(error.isNull());
    // The old content must remain readable after the failure, so the destination may not be
    // truncated or overwritten before the new bytes are complete.
    EXPECT_EQ(readFile(stick + QStringLiteral("/big.mp3")), "the old one");
    EXPECT_EQ(entriesOf(stick),
              QStringList{QStringLiteral("big.mp3")}) << "no half-written file is left";

    // The same call succeeds once the limit is gone, which shows that the limit caused the failure
    // and that the failed attempt left nothing in the way.
    ASSERT_TRUE(_dataCopyFileAtURL(local + QStringLiteral("/big.mp3"), stick + QStringLiteral("/big.mp3"), &error));
    EXPECT_EQ(readFile(stick + QStringLiteral("/big.mp3")), QByteArray(200000, 'n'));
}

// --- A failed copy or move loses nothing -------------------------------------------------------------

struct FailureCase {
    const char* label;
    bool move;
    // With a type, stick is declared a volume of that type and the operation becomes a data copy.
    const char* destinationType; // nullptr: the platform's copy or move
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class FailureTest : public CopyMoveTest, public ::testing::WithParamInterface<FailureCase> {};

// One rule for copies and moves alike: after a failure the source tree is unchanged, and neither a
// partial tree nor a working file remains at the destination.
TEST_P(FailureTest, SourceStaysAndNothingIsLeftAtTheDestination)
{
    const FailureCase& c = GetParam();
    std::optional<platform::ScopedVolume> volume;
    if (c.destinationType)
        volume.emplace(volumeAt(stick, c.destinationType));
    const QString source = makeTree(QStringLiteral("Book"));
    // The description is taken before the attempt, with links and digests, so damage to the source
    // would show and not just the loss of an item.
    const QStringList before = describeTree(source);
    const QString destination = stick + QStringLiteral("/Book");

    LogCapture log;
    platform::Error error;
    bool answer = true;
    {
        // The block restores normal writing before the trees are read and compared.
        FileSizeLimit limit(100000); // "Part 1/02.mp3" is larger
        answer = c.move ? moreCompatibleMoveItemAtPath(source, destination, &error)
                        : moreCompatibleCopyItemAtPath(source, destination, &error);
    }
    EXPECT_FALSE(answer);
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(describeTree(source), before);
    EXPECT_FALSE(FileManager::itemExistsAtPath(destination));
    // Looks at the whole volume folder and not just at the target path, so that a leftover under a
    // temporary name is found as well.
    EXPECT_TRUE(entriesOf(stick).isEmpty());
    // A failed move also writes its error to the log; for copies nothing is claimed here.
    if (c.move) {
        EXPECT_TRUE(log.contains(error.description()));
    }
}

// The platform's move has no row. Between two folders of one file system it can be a plain rename,
// which writes no data for the limit to stop; CrossDeviceMoveTest covers its failure.
INSTANTIATE_TEST_SUITE_P(, FailureTest,
                         ::testing::Values(FailureCase{"DataCopy", false, "vfat"},
                                           FailureCase{"DataCopiedMove", true, "vfat"},
                                           FailureCase{"PlatformCopy", false, nullptr}),
                         [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.label); });

TEST_F(CopyMoveTest, FailedCopyIntoAnExistingFolderRemovesOnlyWhatItMade)
{
    // The small file fits under the limit and the large one does not. Whichever is reached first,
    // folders a and b must both be gone afterwards.
    writeFile(local + QStringLiteral("/src/a/small.mp3"), "s");
    writeFile(local + QStringLiteral("/src/b/large.mp3"), QByteArray(200000, 'l'));
    // Since dst was there before the copy, the clean-up may not delete it as a whole; it has to
    // take away just the items this copy added.
    writeFile(stick + QStringLiteral("/dst/keep.mp3"), "keep");
    {
        FileSizeLimit limit(100000);
        EXPECT_FALSE(dataCopyItemAtURL(local + QStringLiteral("/src"), stick + QStringLiteral("/dst")));
    }
    EXPECT_EQ(describeTree(stick + QStringLiteral("/dst")), QStringList{QStringLiteral("keep.mp3 = ") + digest("keep")});
}

// --- Moves ------------------------------------------------------------------------------------------------

TEST_F(CopyMoveTest, MoveOntoAFatVolumeFromAnotherIsADataCopyThenRemoval)
{
    platform::ScopedVolume volume(volumeAt(stick, "vfat"));
    const QString source = makeTree(QStringLiteral("Book"));
    // Read before the move, because the source is gone afterwards.
    const quint64 inode = inodeOf(source + QStringLiteral("/01 Intro.mp3"));
    ASSERT_TRUE(moreCompatibleMoveItemAtPath(source, stick + QStringLiteral("/Book")));
    EXPECT_FALSE(FileManager::itemExistsAtPath(source));
    EXPECT_EQ(readFile(stick + QStringLiteral("/Book/Part 1/Deeper/03.mp3")), "three");
    // Both folders really share one file system, so a rename would have kept the inode. The copy
    // is made while the source still exists, so the number cannot have been reused either.
    EXPECT_NE(inodeOf(stick + QStringLiteral("/Book/01 Intro.mp3")), inode) << "written anew";
}

TEST_F(CopyMoveTest, MoveWithinOneFatVolumeIsThePlatformsMove)
{
    platform::ScopedVolume volume(volumeAt(stick, "vfat"));
    writeFile(stick + QStringLiteral("/a/song.mp3"), "song");
    // The counterpart of the test above: source and destination are both below stick, so the move
    // must keep this inode although the volume is declared FAT.
    const quint64 inode = inodeOf(stick + QStringLiteral("/a/song.mp3"));
    ASSERT_TRUE(moreCompatibleMoveItemAtURL(stick + QStringLiteral("/a/song.mp3"), stick + QStringLiteral("/song.mp3")));
    EXPECT_EQ(inodeOf(stick + QStringLiteral("/song.mp3")), inode) << "renamed, not copied";
    EXPECT_FALSE(FileManager::itemExistsAtPath(stick + QStringLiteral("/a/song.mp3")));
}

TEST_F(CopyMoveTest, MoveOntoAnExistingItemFailsAndTouchesNeither)
{
    // Across volumes the move would be a data copy, and a data copy into an existing folder
    // merges. A move has to refuse an existing item first, with the error for an existing file.
    platform::ScopedVolume volume(volumeAt(stick, "vfat"));
    writeFile(local + QStringLiteral("/a.mp3"), "mine");
    writeFile(stick + QStringLiteral("/a.mp3"), "theirs");
    platform::Error error;
    EXPECT_FALSE(moreCompatibleMoveItemAtPath(local + QStringLiteral("/a.mp3"), stick + QStringLiteral("/a.mp3"), &error));
    EXPECT_EQ(error.domain(), platform::NSCocoaErrorDomain);
    EXPECT_EQ(error.code(), platform::NSFileWriteFileExistsError);
    // Both contents are checked, since overwriting the destination and removing the source would
    // each lose data.
    EXPECT_EQ(readFile(local + QStringLiteral("/a.mp3")), "mine");
    EXPECT_EQ(readFile(stick + QStringLiteral("/a.mp3")), "theirs");
}

TEST_F(CopyMoveTest, MoveOfAMissingSourceFailsAndLogs)
{
    LogCapture log;
    platform::Error error;
    EXPECT_FALSE(moreCompatibleMoveItemAtPath(local + QStringLiteral("/missing"), stick + QStringLiteral("/x"), &error));
    EXPECT_FALSE(error.isNull());
    // The log must contain the same description the caller receives in the error.
    EXPECT_TRUE(log.contains(error.description()));
    // The error argument may be omitted; the move still answers false.
    EXPECT_FALSE(moreCompatibleMoveItemAtPath(local + QStringLiteral("/missing"), stick + QStringLiteral("/x")));
}

// A real second file system: memory-backed /dev/shm, when this machine has one.
class CrossDeviceMoveTest : public CopyMoveTest {
protected:
    // The base set-up runs first because the comparison below needs the local folder.
    void SetUp() override
    {
        CopyMoveTest::SetUp();
        struct stat here, there;
        // The test needs /dev/shm to exist, to be writable and to have a device number different
        // from the test folder's. If both were one device, the move could be a rename and would
        // prove nothing.
        if (::stat("/dev/shm", &there) != 0 || ::stat(QFile::encodeName(local).constData(), &here) != 0
            || here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
            GTEST_SKIP() << "no second writable file system";
        // Created after the checks, so a skipped test leaves nothing in /dev/shm. The optional
        // removes the folder together with the fixture.
        other.emplace(QStringLiteral("/dev/shm/lyrwell-test-XXXXXX"));
        ASSERT_TRUE(other->isValid());
    }
    std::optional<QTemporaryDir> other;
};

TEST_F(CrossDeviceMoveTest, MovesTheTreeAndRemovesTheSource)
{
    const QString source = makeTree(QStringLiteral("Book"));
    const QStringList before = describeTree(source);
    const QString destination = other->filePath(QStringLiteral("Book"));
    platform::Error error;
    ASSERT_TRUE(moreCompatibleMoveItemAtPath(source, destination, &error)) << error.description().toStdString();
    EXPECT_FALSE(FileManager::itemExistsAtPath(source));
    // The tree must equal the source exactly, so the link arrives as a link here, unlike in a data
    // copy.
    EXPECT_EQ(describeTree(destination), before);
}

TEST_F(CrossDeviceMoveTest, FailedMoveKeepsTheSourceAndLeavesNothing)
{
    const QString source = makeTree(QStringLiteral("Book"));
    const QStringList before = describeTree(source);
    platform::Error error;
    {
        // Crossing to another device forces the bytes to be written, so the 300000-byte file runs
        // into the limit even in the platform's move.
        FileSizeLimit limit(100000);
        EXPECT_FALSE(moreCompatibleMoveItemAtPath(source, other->filePath(QStringLiteral("Book")), &error));
    }
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(describeTree(source), before);
    // The folder on the second device must be empty, hidden names included.
    EXPECT_TRUE(entriesOf(other->path()).isEmpty());
}

// --- Further copies -----------------------------------------------------------------------------------

TEST_F(CopyMoveTest, WriteFileIntoFileKeepsTheDestinationFile)
{
    writeFile(local + QStringLiteral("/new.mp3"), "short");
    const QString destination = stick + QStringLiteral("/song.mp3");
    // The old content is longer than the new one, so a write that did not cut the file would leave
    // old text behind "short".
    writeFile(destination, "a much longer old content");
    const quint64 inode = inodeOf(destination);
    ASSERT_TRUE(writeFileAtPath(local + QStringLiteral("/new.mp3"), destination));
    EXPECT_EQ(readFile(destination), "short");
    // An unchanged inode shows that the bytes were written into the existing file and that no new
    // file took its place.
    EXPECT_EQ(inodeOf(destination), inode);
}

TEST_F(CopyMoveTest, WriteFileIntoAMissingFileFailsAndLogs)
{
    writeFile(local + QStringLiteral("/new.mp3"), "x");
    LogCapture log;
    platform::Error error;
    // This function fills a file that is already there and does not create one, so a missing
    // destination is an error that is also logged.
    EXPECT_FALSE(writeFileAtURL(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/none.mp3"), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(log.contains(error.description()));
    EXPECT_FALSE(FileManager::itemExistsAtPath(stick + QStringLiteral("/none.mp3")));
}

TEST_F(CopyMoveTest, TemporaryFilePathLiesInThePerRunFolder)
{
    const QString path = temporaryFilePathWithName(QStringLiteral("scratch.txt"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QKTemporaryDirectory());
    // The requested name stays at the end, after a hyphen, so something must stand before it and
    // the extension is kept.
    EXPECT_TRUE(path.endsWith(QStringLiteral("-scratch.txt")));
}

struct IntoCase {
    const char* label;
    // Chooses which of the two functions the lambda in the test calls.
    bool moreCompatible;
    const char* destinationType;
};
void PrintTo(const IntoCase& c, std::ostream* os) { *os << c.label; }

class CopyIntoTest : public CopyMoveTest, public ::testing::WithParamInterface<IntoCase> {};

// Runs the same three situations through each way of replacing a file: an existing destination,
// none yet, and a missing source.
TEST_P(CopyIntoTest, ReplacesTheContentsAndLeavesNoWorkingFiles)
{
    const IntoCase& c = GetParam();
    std::optional<platform::ScopedVolume> volume;
    if (c.destinationType)
        volume.emplace(volumeAt(stick, c.destinationType));
    auto copyInto = [&](const QString& from, const QString& to) {
        return c.moreCompatible ? moreCompatibleCopyItemAtPathIntoItemAtPath(from, to)
                                : copyItemAtPathIntoItemAtPath(from, to);
    };
    writeFile(local + QStringLiteral("/new.mp3"), "new");
    const QString destination = stick + QStringLiteral("/Book.lyrproj/song.mp3");
    // Old content longer than the new one would show through if the file were overwritten without
    // being cut.
    writeFile(destination, "old and longer");
    ASSERT_TRUE(copyInto(local + QStringLiteral("/new.mp3"), destination));
    EXPECT_EQ(readFile(destination), "new");
    // The project folder must list the song alone, so backups and working copies beside it have to
    // be removed again on success.
    EXPECT_EQ(entriesOf(stick + QStringLiteral("/Book.lyrproj")),
              QStringList{QStringLiteral("song.mp3")});
    // Nothing there yet: a plain copy.
    ASSERT_TRUE(copyInto(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/fresh.mp3")));
    EXPECT_EQ(readFile(stick + QStringLiteral("/fresh.mp3")), "new");
    // A missing source changes nothing.
    EXPECT_FALSE(copyInto(local + QStringLiteral("/missing.mp3"), destination));
    // The source is missing, so the destination must still hold the result of the first copy; it
    // may not be moved aside and lost.
    EXPECT_EQ(readFile(destination), "new");
    EXPECT_EQ(entriesOf(stick + QStringLiteral("/Book.lyrproj")),
              QStringList{QStringLiteral("song.mp3")});
}

// The rows cover the plain function on the native file system and on a declared FAT volume, and
// the more compatible function without a declared volume.
INSTANTIATE_TEST_SUITE_P(, CopyIntoTest,
                         ::testing::Values(IntoCase{"Replacement", false, nullptr}, IntoCase{"OntoFat", false, "vfat"},
                                           IntoCase{"WorkingCopy", true, nullptr}),
                         [](const ::testing::TestParamInfo<IntoCase>& p) { return std::string(p.param.label); });

TEST_F(CopyMoveTest, CopyIntoLeavesAnItemNamedLikeItsBackupAlone)
{
    writeFile(local + QStringLiteral("/new.mp3"), "new");
    writeFile(stick + QStringLiteral("/song.mp3"), "old");
    // This name is the destination's base name with "temp" before the extension, which a backup
    // might use. A copy that took the name without looking would destroy a file that is not its
    // own.
    writeFile(stick + QStringLiteral("/songtemp.mp3"), "someone else's");
    ASSERT_TRUE(copyItemAtPathIntoItemAtPath(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/song.mp3")));
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")), "new");
    EXPECT_EQ(readFile(stick + QStringLiteral("/songtemp.mp3")), "someone else's");
    EXPECT_EQ(entriesOf(stick), (QStringList{QStringLiteral("song.mp3"), QStringLiteral("songtemp.mp3")}));
}

TEST_F(CopyMoveTest, AtomicCopyReplacesOnlyWhenAsked)
{
    writeFile(local + QStringLiteral("/new.mp3"), "new");
    writeFile(stick + QStringLiteral("/song.mp3"), "old");
    platform::Error error;
    // Without permission to replace, an existing destination is an error and keeps its content.
    EXPECT_FALSE(copyItemAtPathAtomically(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/song.mp3"), false, &error));
    EXPECT_EQ(error.code(), platform::NSFileWriteFileExistsError);
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")), "old");
    // The same copy through the URL form, now with replacement allowed, leaves no second item
    // beside the new one.
    ASSERT_TRUE(copyItemAtURLAtomically(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/song.mp3"), true, &error));
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")), "new");
    EXPECT_EQ(entriesOf(stick), QStringList{QStringLiteral("song.mp3")});
}

TEST_F(CopyMoveTest, AtomicCopyOntoFatPutsTheOldItemBackWhenTheCopyFails)
{
    // On a declared FAT volume the new item is written as a data copy, so a failure can come after
    // the old item has already been set aside. It then has to return under its own name.
    platform::ScopedVolume volume(volumeAt(stick, "vfat"));
    writeFile(local + QStringLiteral("/big.mp3"), QByteArray(200000, 'b'));
    writeFile(stick + QStringLiteral("/song.mp3"), "old");
    LogCapture log;
    {
        FileSizeLimit limit(100000);
        EXPECT_FALSE(copyItemAtPathAtomically(local + QStringLiteral("/big.mp3"), stick + QStringLiteral("/song.mp3"), true));
    }
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")), "old");
    EXPECT_EQ(entriesOf(stick), QStringList{QStringLiteral("song.mp3")});
    // This call passes no error argument, so the log line with both paths is what tells of the
    // failure.
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't copy %1 to %2:  ").arg(local + QStringLiteral("/big.mp3"),
                                                                          stick + QStringLiteral("/song.mp3"))));
    // Repeating the copy without the limit shows that putting the old item back left the
    // destination usable.
    ASSERT_TRUE(copyItemAtPathAtomically(local + QStringLiteral("/big.mp3"), stick + QStringLiteral("/song.mp3"), true));
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")).size(), 200000);
}

TEST_F(CopyMoveTest, CopyWithoutExtendedAttributesKeepsOnlyFinderInfo)
{
    if (!userAttributesWork(local))
        GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
    writeFile(local + QStringLiteral("/src/a.mp3"), "a");
    setExtendedAttribute("private", QStringLiteral("com.example.secret"), local + QStringLiteral("/src/a.mp3"));
    // Finder info is an attribute of 32 bytes. One byte is set to make it recognisable, so the
    // copy must carry the value and not just the name.
    QByteArray finder(32, '\0');
    finder[0] = 'T';
    setExtendedAttribute(finder, QStringLiteral("com.apple.FinderInfo"), local + QStringLiteral("/src/a.mp3"));
    writeFile(local + QStringLiteral("/outside.mp3"), "o");
    setExtendedAttribute("keep", QStringLiteral("com.example.mine"), local + QStringLiteral("/outside.mp3"));
    // The link leads out of the copied folder by an absolute path. Removing attributes through it
    // would strip a file that is not part of the copy.
    QFile::link(local + QStringLiteral("/outside.mp3"), local + QStringLiteral("/src/link.mp3"));

    ASSERT_TRUE(copyItemAtPathRemoveExtendedAttributes(local + QStringLiteral("/src"), stick + QStringLiteral("/dst"), true));
    EXPECT_EQ(extendedAttributeNamesOfItemAtURL(stick + QStringLiteral("/dst/a.mp3")),
              QStringList{QStringLiteral("com.apple.FinderInfo")});
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.apple.FinderInfo"), stick + QStringLiteral("/dst/a.mp3")), finder);
    // The source folder was given no Finder info, yet the copied folder has one: 32 bytes, all
    // zero except byte 9, which is 8.
    QByteArray fresh(32, '\0');
    fresh[9] = 8;
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.apple.FinderInfo"), stick + QStringLiteral("/dst")), fresh);
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.example.mine"), local + QStringLiteral("/outside.mp3")), "keep")
        << "a link's target outside the copy is left alone";
    // The source's parent folder is listed because working folders must not remain there either.
    EXPECT_EQ(entriesOf(local),
              (QStringList{QStringLiteral("outside.mp3"), QStringLiteral("src")}))
        << "no temporary folder is left";
}

TEST_F(CopyMoveTest, ExtremeCopyFallsBackToAWholeFileCopy)
{
    writeFile(local + QStringLiteral("/new.mp3"), "new");
    writeFile(stick + QStringLiteral("/song.mp3"), "old");
    LogCapture log;
    platform::Error error;
    ASSERT_TRUE(extremeCopyItemAtPath(local + QStringLiteral("/new.mp3"), stick + QStringLiteral("/song.mp3"), &error));
    EXPECT_EQ(readFile(stick + QStringLiteral("/song.mp3")), "new");
    // Exactly one message is expected: the first attempt fails on the existing file and is logged,
    // and the next way succeeds without a message.
    EXPECT_EQ(log.messages().size(), 1) << "the platform's copy refused the existing file";
}

TEST_F(CopyMoveTest, ExtremeCopyOfAMissingSourceTriesEverythingAndFails)
{
    const QString missing = local + QStringLiteral("/missing.mp3");
    LogCapture log;
    platform::Error error;
    EXPECT_FALSE(extremeCopyItemAtPath(missing, stick + QStringLiteral("/x.mp3"), &error));
    // Both messages must be present, which shows that the second way was tried after the first had
    // failed. -43 is the file-not-found code of the old file API, and 2 is the errno value ENOENT.
    EXPECT_TRUE(log.contains(QStringLiteral("FSPathMakeRef() failed.  (-43)")));
    EXPECT_TRUE(log.contains(QStringLiteral("copyfile() failed.  (-1) (2)")));
    // The returned error comes from the last attempt: its code is the errno value and its path
    // entry names the source, not the destination.
    EXPECT_EQ(error.domain(), QStringLiteral("QuorilErrorDomain"));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.userInfo().value(platform::NSFilePathErrorKey).toString(), missing);
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("copyfile() couldn't copy \"%1\" to \"%2\".\n\nError:  2").arg(missing, stick + QStringLiteral("/x.mp3")));
    // The same failure without an error argument must be just as harmless to the caller.
    EXPECT_FALSE(extremeCopyItemAtPath(missing, stick + QStringLiteral("/x.mp3")));
}

TEST_F(CopyMoveTest, CopyfileCopyReplacesAndReportsFailures)
{
    const QString source = makeTree(QStringLiteral("Book"));
    // A file that the source lacks. It must be gone afterwards, so an existing folder is replaced
    // here and not merged as in dataCopyItemAtURL.
    writeFile(stick + QStringLiteral("/Book/stale.mp3"), "stale");
    ASSERT_TRUE(copyfileCopyItemAtPath(source, stick + QStringLiteral("/Book")));
    EXPECT_EQ(describeTree(stick + QStringLiteral("/Book")), describeTree(source));

    LogCapture log;
    platform::Error error;
    EXPECT_FALSE(copyfileCopyItemAtPath(local + QStringLiteral("/missing"), stick + QStringLiteral("/Book"), &error));
    EXPECT_TRUE(log.contains(QStringLiteral("copyfile() failed.  (-1) (2)")));
    EXPECT_EQ(error.domain(), QStringLiteral("QuorilErrorDomain"));
    // A missing source must be noticed before the old destination is given up, so the tree from
    // the first copy is still complete.
    EXPECT_EQ(describeTree(stick + QStringLiteral("/Book")), describeTree(source)) << "the destination stays";
}

// --- Asynchronous copy -------------------------------------------------------------------------------

TEST_F(CopyMoveTest, AsyncCopyAnswersFileNotFoundForMissingPieces)
{
    writeFile(local + QStringLiteral("/a.mp3"), "a");
    // An empty source, an empty destination, a source that does not exist and a destination whose
    // folder does not exist all give the same code, -43.
    EXPECT_EQ(asyncCopyPath(QString(), stick + QStringLiteral("/a.mp3")), -43);
    EXPECT_EQ(asyncCopyPath(local + QStringLiteral("/a.mp3"), QString()), -43);
    EXPECT_EQ(asyncCopyPath(local + QStringLiteral("/missing.mp3"), stick + QStringLiteral("/a.mp3")), -43);
    EXPECT_EQ(asyncCopyPath(local + QStringLiteral("/a.mp3"), stick + QStringLiteral("/no folder/a.mp3")), -43);
}

TEST_F(CopyMoveTest, AsyncCopyReplacesTheDestination)
{
    // The size is 3145733 bytes, three mebibytes and five bytes more, so a copy in even blocks
    // ends with a short remainder that must not be lost.
    writeFile(local + QStringLiteral("/a.mp3"), QByteArray(3 * 1048576 + 5, 'a'));
    writeFile(stick + QStringLiteral("/a.mp3"), "old");
    EXPECT_EQ(asyncCopyPath(local + QStringLiteral("/a.mp3"), stick + QStringLiteral("/a.mp3")), 0);
    EXPECT_EQ(readFile(stick + QStringLiteral("/a.mp3")).size(), 3 * 1048576 + 5);
    const QString tree = makeTree(QStringLiteral("Book"));
    // Folders go through the same call. The equal descriptions show that the link stays a link.
    EXPECT_EQ(asyncCopyPath(tree, stick + QStringLiteral("/Book")), 0);
    EXPECT_EQ(describeTree(stick + QStringLiteral("/Book")), describeTree(tree));
    // Capital letters sort before small ones by code point, so Book comes first.
    EXPECT_EQ(entriesOf(stick),
              (QStringList{QStringLiteral("Book"), QStringLiteral("a.mp3")}));
}

// Feeds the copy through a pipe so that the test decides when it moves on.
TEST_F(CopyMoveTest, AsyncCopyCancelledByTheHandlerLeavesTheOldDestination)
{
    // A named pipe as the source never reaches its end while a writer holds it open, so the copy
    // is sure to be still running when the handler is asked.
    const QString pipe = local + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    writeFile(stick + QStringLiteral("/a.mp3"), "old");
    std::atomic<bool> cancelled{false};
    std::thread feeder([&] {
        // Opening for writing waits until the copy opens the pipe for reading, which is why this
        // needs a thread of its own.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (fd < 0)
            return;
        // One chunk gives the copy some progress to report. The handler below expects at least
        // these 4096 bytes.
        const QByteArray chunk(4096, 'p');
        ::write(fd, chunk.constData(), size_t(chunk.size()));
        // Waits while the flag is false and returns at once if it is already true, so it does not
        // matter which thread comes first.
        cancelled.wait(false); // keeps the pipe open until the handler has cancelled
        ::close(fd);
    });
    struct Canceller : AsyncCopyHandler {
        std::atomic<bool>* cancelled = nullptr;
        int asked = 0;
        std::optional<bool> fileManagerShouldContinueCopyingItemAtPath(const QString&, const QString&, int stage,
                                                                      const platform::Error&, const QVariantMap& status) override
        {
            ++asked;
            EXPECT_EQ(stage, kAsyncCopyStageRunning);
            // At least, and not exactly, because the check concerns progress already made and not
            // the size of a step.
            EXPECT_GE(status.value(QStringLiteral("bytesCompleted")).toLongLong(), 4096);
            // The flag is stored before the notification, so the woken feeder finds it true,
            // closes the pipe and ends.
            cancelled->store(true);
            cancelled->notify_all();
            // False stops the copy.
            return false;
        }
    } handler;
    handler.cancelled = &cancelled;
    // A cancelled copy is not an error: the answer is 0, so callers have to look at the
    // destination or their own handler to learn that nothing was replaced.
    EXPECT_EQ(asyncCopyPath(pipe, stick + QStringLiteral("/a.mp3"), &handler), 0);
    // The thread uses local variables by reference and must have ended before they go away.
    feeder.join();
    // After the first refusal the handler may not be asked again.
    EXPECT_EQ(handler.asked, 1);
    // The old file is intact and stands alone, so the partial data was kept apart from it and then
    // removed.
    EXPECT_EQ(readFile(stick + QStringLiteral("/a.mp3")), "old");
    EXPECT_EQ(entriesOf(stick), QStringList{QStringLiteral("a.mp3")});
}

} // namespace
