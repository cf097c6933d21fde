// The checked, atomic write that every saved file goes through, and reads that refuse what is not a
// regular file.
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "support/FaultFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::Error;
using platform::FileManager;
using platform::PropertyList;

namespace {

// Writes and reads real files in temporary folders while something goes wrong: the volume is full,
// the writer is killed, a link leads out of the package or a FIFO stands in for the file. After
// each attempt the tests look at the disk itself, through `contents` and `entries`, as well as at
// the returned result and error. The old file has to stay whole until the new one replaces it. A
// file that cannot be opened reads as "<missing>", so it is not mistaken for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    // Hidden and System are asked for so that a left-over with a dot name or a dangling link is
    // listed too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A property list of about `bytes` bytes.
QVariantMap dictionaryOfSize(int bytes)
{
    QVariantMap map;
    // Each x is one byte in the XML, so the file is this long plus the markup around it.
    map.insert(QStringLiteral("text"), QString(bytes, u'x'));
    return map;
}

} // namespace

// Sizes below and above the 16 KB that buffered writers keep before they write anything.
class FullVolumeWrite : public testing::TestWithParam<int> {};

TEST_P(FullVolumeWrite, FailsNamingTheFileAndLeavesTheOldOneWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Audiobook.plist"));
    ASSERT_TRUE(PropertyList::writeFile(path, dictionaryOfSize(100)));
    const QByteArray before = contents(path);

    Error error;
    // Starts as true so that only a false returned by writeFile can pass the check below.
    bool written = true;
    {
        // Lives only to the end of this block, so the old file is written before it and the checks
        // run after it is gone.
        FullVolume full(1024);
        written = PropertyList::writeFile(path, dictionaryOfSize(GetParam()), PropertyList::Format::XML, &error);
    }
    EXPECT_FALSE(written) << "a save that did not reach the disk reports success";
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(error.code(), platform::NSFileWriteOutOfSpaceError);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“Audiobook.plist”"))) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(dir.path())) << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Audiobook.plist")}) << "nothing of the attempt is left";
}

// The first two fit in a 16384-byte buffer, so a refusal may show only when it is flushed; 40000
// overflows it, so the refusal can come in mid-write.
INSTANTIATE_TEST_SUITE_P(Sizes, FullVolumeWrite, testing::Values(2000, 15000, 40000));

TEST(FileWrite, KeepsThePermissionsOfTheFileItReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.plist"));
    ASSERT_TRUE(FileManager::writeData("one", path, true));
    // Under the common umask 022 a new file would get 0644, and a private temporary file has 0600,
    // so finding 0640 afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(FileManager::writeData("two", path, true));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(path), QByteArray("two"));
}

TEST(FileWrite, AKilledWriteLeavesTheOldFileAndARecognisableLeftOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Audiobook.plist"));
    ASSERT_TRUE(FileManager::writeData("old", path, true));
    QStringList reached;
    // Each round kills the write one step later, and the loop ends when the step lies past the
    // last one and the write finishes. Left-overs of earlier rounds stay in the folder, so every
    // round checks their names again.
    for (int step = 1;; ++step) {
        const int killed = KillAtStep::run(step, [&] { FileManager::writeData("new", path, true); }, &reached);
        // A negative result must end the test here, as the loop has no other bound.
        ASSERT_GE(killed, 0);
        if (killed == KillAtStep::kFinished)
            break;
        EXPECT_EQ(contents(path), QByteArray("old")) << "killed at " << reached.value(step - 1).toStdString();
        for (const QString& name : entries(dir.path()))
            EXPECT_TRUE(name == QStringLiteral("Audiobook.plist")
                        || FileManager::isInterruptedWriteName(name, QStringLiteral("Audiobook.plist")))
                << name.toStdString();
        // The message above looks up step - 1 within a single round, so names from an earlier
        // round must not stay in the list.
        reached.clear();
    }
    EXPECT_EQ(contents(path), QByteArray("new"));
    // The real name must not count as a left-over, or the check in the loop could not tell the two
    // apart.
    EXPECT_FALSE(FileManager::isInterruptedWriteName(QStringLiteral("Audiobook.plist"), QStringLiteral("Audiobook.plist")));
}

TEST(FileWrite, ALinkIsWrittenThroughOnlyWhenItStaysInsideTheFolder)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Book.lyrproj"));
    QDir().mkpath(package + QStringLiteral("/Files"));
    const QString outside = dir.filePath(QStringLiteral("precious.txt"));
    ASSERT_TRUE(FileManager::writeData("precious", outside, true));
    const QString link = package + QStringLiteral("/Audiobook.plist");
    ASSERT_TRUE(QFile::link(outside, link));

    Error error;
    // The last argument is the folder the write has to stay inside. The link must survive the
    // refusal too, rather than be replaced by a regular file.
    EXPECT_FALSE(FileManager::writeData("project", link, true, &error, package));
    EXPECT_EQ(contents(outside), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(error.localizedFailureReason().contains(outside)) << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("Audiobook.plist")));

    // A folder on the way that leads out is the same.
    const QString outsideFolder = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(outsideFolder);
    ASSERT_TRUE(QFile::link(outsideFolder, package + QStringLiteral("/Images")));
    // Here the last name is no link but its parent is, so looking at the last part of the path
    // alone would miss it.
    EXPECT_FALSE(FileManager::writeData("image", package + QStringLiteral("/Images/a.tiff"), true, &error, package));
    EXPECT_TRUE(entries(outsideFolder).isEmpty());

    // A link that stays inside is followed, and stays a link.
    QFile::remove(link);
    // The target is relative to the link's own folder and does not exist yet, so the write has to
    // create it through a dangling link.
    ASSERT_TRUE(QFile::link(QStringLiteral("Files/stored.plist"), link));
    ASSERT_TRUE(FileManager::writeData("inside", link, true, &error, package)) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(contents(package + QStringLiteral("/Files/stored.plist")), QByteArray("inside"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(FileRead, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("Audiobook.plist"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO to read normally blocks until a writer comes, so the watchdog has to be in
    // place before the read.
    FifoWatchdog watchdog(fifo);
    Error error;
    EXPECT_FALSE(PropertyList::readFile(fifo, &error).isValid());
    EXPECT_FALSE(watchdog.finish()) << "the read waited on the FIFO";
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("not a regular file")))
        << error.localizedFailureReason().toStdString();
    EXPECT_FALSE(FileManager::isRegularFileAtPath(fifo));

    EXPECT_FALSE(FileManager::contentsOfRegularFileAtPath(dir.path(), &error).has_value());
    const QString file = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(FileManager::writeData("plain", file, true));
    // An empty optional becomes an empty array, which fails the comparison.
    EXPECT_EQ(FileManager::contentsOfRegularFileAtPath(file).value_or(QByteArray()), QByteArray("plain"));
    EXPECT_TRUE(FileManager::isRegularFileAtPath(file));
}

// The data folder, which holds what names the user's projects (the log, the journal of saves), is made
// for its owner alone under any umask, and an existing one is closed to others; a link in its place and
// what it leads to are left as they are.
TEST(PrivateFolder, IsForItsOwnerAloneWhateverTheUmask)
{
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        // lstat reports on a link itself and not on what it leads to; a failure gives 0, which
        // matches none of the modes expected below.
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // The umask belongs to the whole process, so it is put back at the end. With 022 an ordinary
    // folder gets 0777 less 022, which is the 0755 expected of the parent.
    const mode_t previous = ::umask(022);
    const QString made = dir.filePath(QStringLiteral("share/Lyrwell"));
    EXPECT_TRUE(FileManager::createPrivateDirectoryAtPath(made));
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("share"))), 0755u) << "its parents are made as usual";

    const QString existing = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
    EXPECT_TRUE(FileManager::createPrivateDirectoryAtPath(existing));
    EXPECT_EQ(modeOf(existing), 0700u);

    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    // Success is reported although nothing was closed: the target keeps its 0755, so a true result
    // does not prove that the folder is private.
    EXPECT_TRUE(FileManager::createPrivateDirectoryAtPath(link));
    EXPECT_EQ(modeOf(target), 0755u);

    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(FileManager::writeData("x", file, false));
    // A plain file in the folder's place is a failure, unlike the link above.
    EXPECT_FALSE(FileManager::createPrivateDirectoryAtPath(file));
    ::umask(previous);
}
