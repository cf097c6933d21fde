/*
 * Temporary folders, hidden names and self-deleting paths are tested on the real file system,
 * below the user's generic data folder. QKTemporaryDirectory() makes one folder per run, named
 * after the bundle identifier, the process identifier and a unique part, and many later tests put
 * their files inside it. The StaleFolders tests plant folders with the same kind of name and check
 * which ones the sweep removes, depending on what is known about the process. The remaining tests
 * check when temporary paths are deleted: at the end of a scope, pool, event loop turn or thread.
 * Whatever must survive a deletion is removed by the test itself.
 */
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKVersion.h"
#include "platform/core/ApplicationNotifications.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/system/Processes.h"
#include "support/QtPrinters.h"
#include "support/ScopedBundleValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// Creates a file with one byte in it. ASSERT_TRUE returns only from this helper, so when the file
// cannot be opened the test is marked as failed but the caller still runs on.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

mode_t permissions(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits, including set-user, set-group and sticky, and drops the file
    // type, so the result can be compared with plain values such as 0700.
    return st.st_mode & 07777;
}

QString bundleIdentifier() { return platform::Bundle::main().bundleIdentifier(); }

} // namespace

// --- Places ---------------------------------------------------------------------------------------------------

TEST(TemporaryFolders, PerRunFolderLivesInTheMakersFolder)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(QKCompanySupportFolder(), data + QStringLiteral("/Quoril Software, Inc."));
    EXPECT_EQ(QKTemporaryItemsFolder(), QKCompanySupportFolder() + QStringLiteral("/Temporary Items"));
    const QString run = QKTemporaryDirectory();
    ASSERT_FALSE(run.isEmpty());
    EXPECT_TRUE(QFileInfo(run).isDir());
    EXPECT_EQ(QFileInfo(run).path(), QKTemporaryItemsFolder());
    // The bundle identifier is escaped because its dots would otherwise match any character. The
    // last part is a UUID in upper case without braces: 32 digits and 4 hyphens make 36
    // characters.
    const QRegularExpression pattern(QStringLiteral("^%1-%2-[0-9A-F-]{36}$")
                                         .arg(QRegularExpression::escape(bundleIdentifier()), QKProcessIdentifierString()));
    EXPECT_TRUE(pattern.match(QFileInfo(run).fileName()).hasMatch()) << qPrintable(run);
    EXPECT_EQ(QKTemporaryDirectory(), run); // made once per run
    EXPECT_EQ(permissions(QKCompanySupportFolder()), mode_t(0700));
}

TEST(TemporaryFolders, ExistingCompanyFolderKeepsItsPermissions)
{
    // Called for its side effect: the company folder has to exist before its permissions can be
    // changed.
    QKTemporaryDirectory();
    ASSERT_EQ(::chmod(QFile::encodeName(QKCompanySupportFolder()).constData(), 0750), 0);
    QString second;
    platform::Error error;
    // Makes one more folder besides the per-run one and goes through the company folder again. The
    // mode 0750 set above must survive that, so 0700 is given only to a folder that is newly made.
    ASSERT_TRUE(QKTemporaryDirectoryManager::createTemporaryDirectory(&second, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(permissions(QKCompanySupportFolder()), mode_t(0750));
    EXPECT_NE(second, QKTemporaryDirectory());
    QDir(second).removeRecursively();
    ::chmod(QFile::encodeName(QKCompanySupportFolder()).constData(), 0700);
}

TEST(TemporaryFolders, CreationFailureFillsTheError)
{
    // "Temporary Items" blocked by a file: no folder can be made inside it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString blocked = data + QStringLiteral("-blocked");
    QDir().mkpath(blocked + QStringLiteral("/Quoril Software, Inc."));
    touch(blocked + QStringLiteral("/Quoril Software, Inc./Temporary Items"));
    qputenv("XDG_DATA_HOME", blocked.toUtf8());
    QString path;
    platform::Error error;
    EXPECT_FALSE(QKTemporaryDirectoryManager::createTemporaryDirectory(&path, &error));
    // Put back before the checks, so that every later lookup of the data folder leads to the usual
    // place again.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

TEST(TemporaryFolders, ErrorReporterArguments)
{
    const platform::Error error = platform::Error::make(platform::NSPOSIXErrorDomain, 13, QStringLiteral("Permission denied"));
    // Held in an optional so that emplace can change the settings further down. It destroys the
    // first object before it builds the second, so the two never overlap.
    std::optional<ScopedReportSettings> settings(std::in_place, QStringLiteral("support@example.org"), QString());
    const QStringList args = QKTemporaryDirectoryManager::errorReporterArguments(&error);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], QStringLiteral("Lyrwell can't be opened because its temporary folder can't be created."));
    EXPECT_EQ(args[1], QStringLiteral("Error:  Permission denied"));
    // The link is percent-encoded: %20 is a space and %3A a colon. Its subject carries the name
    // and both versions, and its body ends with the error text.
    EXPECT_TRUE(args[3].startsWith(QStringLiteral("mailto:support@example.org?subject=Lyrwell%20"))) << args[3].toStdString();
    const platform::Bundle& bundle = platform::Bundle::main();
    EXPECT_TRUE(args[3].contains(QStringLiteral("%20%1%20(%2)%20Error%20Report&body=")
                                     .arg(bundle.shortVersion(), bundle.bundleVersion())));
    EXPECT_TRUE(args[3].endsWith(QStringLiteral("following%20error%3A%20%20Permission%20denied")));
    // A null error is accepted. The fixed wording stays and only the description after it is
    // empty.
    const QStringList none = QKTemporaryDirectoryManager::errorReporterArguments(nullptr);
    EXPECT_EQ(none[1], QStringLiteral("Error:  "));
    EXPECT_TRUE(none[3].endsWith(QStringLiteral("error%3A%20%20")));
    // Without a report address nothing offers to mail a report to a made-up one.
    settings.emplace(QString(), QString());
    // value(3) gives an empty string when the list is shorter, so the check holds whether the mail
    // link is empty or left out.
    EXPECT_EQ(QKTemporaryDirectoryManager::errorReporterArguments(&error).value(3), QString());
}

TEST(TemporaryFolders, ErrorReporterPrintsWithoutADisplay)
{
    const QString reporter = QKTemporaryDirectoryManager::errorReporterPath();
    if (!QFileInfo::exists(reporter))
        GTEST_SKIP() << "the error reporter is not built";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin lets a Qt program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    const ScopedReportSettings settings(QStringLiteral("support@example.org"), QString());
    // The arguments are built while the settings above are in force, which is why the mail link is
    // expected in the output.
    process.start(reporter, QKTemporaryDirectoryManager::errorReporterArguments(nullptr));
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(out.contains(QStringLiteral("temporary folder can't be created"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("mailto:")));
}

namespace {

// Where the program finds its reporter: beside it in the build folder, in its own folder under libexec
// when installed. A file there that cannot be run is no reporter.
struct ReporterLayout {
    // Also serves as the last part of the test's name, so it must be unique in the list and
    // contain no spaces.
    const char* name;
    std::vector<std::pair<QString, bool>> files; // path under the tree, executable
    QString expected;                            // under the tree
};

QString besideProgram() { return QStringLiteral("bin/lyrwell-error-reporter"); }
QString installedReporter()
{
    // The installed folder is given relative to the program's folder. cleanPath resolves any ".."
    // in it, because the expected path is compared as text.
    return QDir::cleanPath(QStringLiteral("bin/") + QKTemporaryDirectoryManager::installedErrorReporterFolder()
                           + QStringLiteral("/lyrwell-error-reporter"));
}

void PrintTo(const ReporterLayout& layout, std::ostream* os) { *os << layout.name; }

class ErrorReporterLayout : public ::testing::TestWithParam<ReporterLayout> {};

} // namespace

// Builds the layout in an empty folder tree, with "bin" as the program's folder, and asks for the
// reporter. When no file can be run, the answer is still the path beside the program, so callers
// get a path and not an empty string.
TEST_P(ErrorReporterLayout, FindsTheReporterOfItsLayout)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("bin")));
    for (const auto& [path, executable] : GetParam().files) {
        const QString file = tree.filePath(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        touch(file);
        // The permissions are set outright, so only the execute bit tells a usable reporter from
        // an unusable one.
        const auto mode = QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions());
        ASSERT_TRUE(QFile::setPermissions(file, mode));
    }
    EXPECT_EQ(QKTemporaryDirectoryManager::errorReporterPathForProgramFolder(tree.filePath(QStringLiteral("bin"))),
              tree.filePath(GetParam().expected));
}

// When both places hold a reporter, the one beside the program wins. The last argument names each
// case after its layout, so failures read "Installed" instead of an index.
INSTANTIATE_TEST_SUITE_P(
    TemporaryFolders, ErrorReporterLayout,
    ::testing::Values(ReporterLayout{"BuildFolder", {{besideProgram(), true}}, besideProgram()},
                      ReporterLayout{"Installed", {{installedReporter(), true}}, installedReporter()},
                      ReporterLayout{"BothBesideFirst", {{besideProgram(), true}, {installedReporter(), true}}, besideProgram()},
                      ReporterLayout{"InstalledNotExecutable", {{installedReporter(), false}}, besideProgram()},
                      ReporterLayout{"Neither", {}, besideProgram()}),
    [](const ::testing::TestParamInfo<ReporterLayout>& layout) { return std::string(layout.param.name); });

TEST(TemporaryFoldersDeathTest, LoadExitsWithStatusZeroWhenTheFolderCannotBeMade)
{
    // The threadsafe style starts the test program again for the child instead of only forking
    // this process, which already has a per-run folder from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The child looks for its data folder below this plain file, and a file cannot contain
    // folders, so creation has to fail. If load() returned, the child would end with status 7 and
    // the test would fail.
    const QString blocked = data + QStringLiteral("-file");
    touch(blocked);
    // Runs in a fresh child process, where the per-run folder has not been made yet.
    EXPECT_EXIT(
        {
            qputenv("XDG_DATA_HOME", (blocked + QStringLiteral("/sub")).toUtf8());
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QKTemporaryDirectoryManager::load();
            std::fputs("still running", stderr);
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Stale folders ---------------------------------------------------------------------------------------------

namespace {

class StaleFolders : public ::testing::Test {
protected:
    // Makes the per-run folder first. This also creates the folder that holds the planted ones,
    // and the tests can check that the sweep leaves the folder of the running program alone.
    void SetUp() override { ASSERT_FALSE(QKTemporaryDirectory().isEmpty()); }
    QString make(const QString& name)
    {
        const QString path = QDir(QKTemporaryItemsFolder()).filePath(name);
        // The inner folder makes sure that the planted folder is not empty, so a sweep that could
        // only remove empty folders would fail.
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
        return path;
    }
    // Follows the naming of real per-run folders. The last part contains a hyphen itself, as a
    // UUID does, so the sweep cannot count on exactly three parts.
    QString runFolder(qint64 pid) { return make(QStringLiteral("%1-%2-%3").arg(bundleIdentifier()).arg(pid).arg(QStringLiteral("ABCD-EF"))); }
};

} // namespace

TEST_F(StaleFolders, FoldersOfEndedRunsAreRemoved)
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    // Waiting also collects the ended child, so its process identifier no longer belongs to a
    // process when the sweep looks it up.
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString crashed = runFolder(pid);
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_TRUE(QFileInfo(QKTemporaryDirectory()).isDir());
}

TEST_F(StaleFolders, RunningInstanceKeepsItsFolder)
{
    const qint64 pid = 4000001;
    // The process is given the path of this test program, which /proc/self/exe points to, so it
    // counts as another running copy of the same program.
    platform::ScopedProcess other(pid, true, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    const QString folder = runFolder(pid);
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The sweep kept the folder, so the test has to remove it.
    QDir(folder).removeRecursively();
}

TEST_F(StaleFolders, ReusedProcessIdentifierOfAnotherProgramLosesTheFolder)
{
    const qint64 pid = 4000002;
    // The number is in use but by a different executable. The run that made the folder must have
    // ended, so a live process identifier alone does not protect it.
    platform::ScopedProcess other(pid, true, QStringLiteral("/usr/bin/some-editor"));
    const QString folder = runFolder(pid);
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(StaleFolders, UnknownProgramKeepsTheFolder)
{
    const qint64 pid = 4000003;
    // With no executable path to compare, the owner may still be a running copy, so the folder is
    // kept. Deleting it could take files away from a live program.
    platform::ScopedProcess hidden(pid, true); // another user's process: its executable cannot be read
    const QString folder = runFolder(pid);
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QDir(folder).removeRecursively();
}

TEST_F(StaleFolders, StaleLinkIsRemovedWithoutTouchingItsTarget)
{
    // The target lies in this run's own folder, which the sweep must keep, while the link to it
    // has the name of a stale folder.
    const QString target = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(target));
    touch(target + QStringLiteral("/keep"));
    const QString link = QDir(QKTemporaryItemsFolder()).filePath(bundleIdentifier() + QStringLiteral("-4000005-AB"));
    ASSERT_TRUE(QFile::link(target, link));
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    // isSymLink looks at the link itself. exists() would follow it and could not tell a removed
    // link from one whose target is gone.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/keep")));
}

TEST_F(StaleFolders, OtherApplicationsAndOddNamesAreNotTouched)
{
    const QString foreign = make(QStringLiteral("com.example.Other-999999-AAAA"));
    // The name has the right identifier and a number but no third part, so it does not match the
    // pattern and is left alone.
    const QString onePart = make(bundleIdentifier() + QStringLiteral("-999999"));
    QKTemporaryDirectoryManager::removeStaleTemporaryDirectories();
    EXPECT_TRUE(QFileInfo(foreign).isDir());
    EXPECT_TRUE(QFileInfo(onePart).isDir());
    QDir(foreign).removeRecursively();
    QDir(onePart).removeRecursively();
}

TEST_F(StaleFolders, SweepRunsWhenLaunchingHasFinished)
{
    QKTemporaryDirectoryManager::load(); // the folder exists already, so this only registers
    const QString crashed = runFolder(4000004);
    // The planted folder is checked straight after this call, so the sweep has to run while the
    // notification is being posted, not later from an event loop.
    platform::NotificationCenter::defaultCenter().post(platform::NSApplicationDidFinishLaunchingNotification);
    EXPECT_FALSE(QFileInfo::exists(crashed));
    QKTemporaryDirectoryManager::theEnd();
    // After theEnd() the function must still answer with a folder that exists, because later tests
    // in the same process use it.
    EXPECT_TRUE(QFileInfo(QKTemporaryDirectory()).isDir());
}

// --- Hidden names ----------------------------------------------------------------------------------------------

TEST(HiddenNames, CounterAndProcessNames)
{
    const QString pid = QKProcessIdentifierString();
    EXPECT_EQ(pid, QString::number(QCoreApplication::applicationPid()));
    const QString machine = QKMachineIdentifier();
    const QString first = QKUniqueHiddenName();
    const QString second = QKUniqueHiddenName();
    ASSERT_TRUE(first.startsWith(QStringLiteral(".%1-%2-").arg(machine, pid)));
    // Takes the text after the last hyphen, counted from the right, so hyphens in the machine
    // identifier do no harm.
    const int n = first.section(u'-', -1).toInt();
    // The start value is left open because other code in the process may already have asked for
    // names. Only the steps from n on are exact.
    EXPECT_GE(n, 1);
    EXPECT_EQ(second, QStringLiteral(".%1-%2-%3").arg(machine, pid).arg(n + 1));
    // Names with and without a prefix share one counter, so this third call gets n + 2.
    EXPECT_EQ(QKUniqueHiddenName(QStringLiteral("log")), QStringLiteral(".log-%1-%2-%3").arg(machine, pid).arg(n + 2));
    // The process name has no counter, so it stays the same for the whole run.
    EXPECT_EQ(QKHiddenProcessName(), QStringLiteral(".%1-%2").arg(machine, pid));
    EXPECT_EQ(QKHiddenProcessName(QStringLiteral("p")), QStringLiteral(".p-%1-%2").arg(machine, pid));
}

// --- Temporary paths -------------------------------------------------------------------------------------------

TEST(TemporaryFilePath, PathIsMadeButNothingIsCreated)
{
    // Declared outside the block so that the path can still be checked after its object is gone.
    QString path;
    {
        QKTemporaryFilePath t(QStringLiteral("Book.m4b"));
        path = t.filePath();
        EXPECT_EQ(QFileInfo(path).path(), QKTemporaryDirectory());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}-Book\\.m4b$")).match(QFileInfo(path).fileName()).hasMatch());
        // Only a name is handed out, and the caller creates the file. The end of the block
        // therefore also covers deletion when there is nothing to delete.
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TemporaryFilePath, FileOrFolderAtThePathIsDeleted)
{
    QString file, folder;
    {
        auto a = QKTemporaryFilePath::temporaryFilePathObjectWithName(QStringLiteral("a.wav"));
        auto b = QKTemporaryFilePath::temporaryFilePathObjectWithName(QStringLiteral("unpacked"));
        file = a->filePath();
        folder = b->filePath();
        touch(file);
        // A folder with contents shows that the deletion goes down through the levels.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/x/y")));
        touch(folder + QStringLiteral("/x/y/z"));
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(TemporaryFilePath, LinkIsDeletedButNotWhatItPointsTo)
{
    const QString target = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("kept-target"));
    ASSERT_TRUE(QDir().mkpath(target));
    touch(target + QStringLiteral("/keep"));
    QString link;
    {
        QKTemporaryFilePath t(QStringLiteral("link"));
        link = t.filePath();
        // The caller has put a link to a folder at the path. Deleting through it would empty the
        // target, so the link itself has to go.
        ASSERT_TRUE(QFile::link(target, link));
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/keep")));
    QDir(target).removeRecursively();
}

TEST(TemporaryFilePath, LinksInsideADeletedFolderAreNotFollowed)
{
    const QString outside = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    touch(outside + QStringLiteral("/keep"));
    {
        QKTemporaryFilePath t(QStringLiteral("tree"));
        ASSERT_TRUE(QDir().mkpath(t.filePath() + QStringLiteral("/sub")));
        // Here the link lies deeper in the tree, so the recursive deletion meets it on its way and
        // must remove it without entering it.
        ASSERT_TRUE(QFile::link(outside, t.filePath() + QStringLiteral("/sub/link")));
    }
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep")));
    QDir(outside).removeRecursively();
}

TEST(TemporaryFilePath, SetPathMovesOwnership)
{
    const QString other = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("moved"));
    touch(other);
    {
        QKTemporaryFilePath t(QStringLiteral("first"));
        // From here on the object deletes the new path, even though that file existed before and
        // was made by someone else.
        t.setFilePath(other);
        EXPECT_EQ(t.filePath(), other);
    }
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST(TemporaryFilePath, PathIsReadableAcrossThreads)
{
    QKTemporaryFilePath t(QStringLiteral("shared"));
    QString seen;
    // The worker reads, changes and reads again while this thread only waits, so both sides must
    // end up with the same value.
    QThread* worker = QThread::create([&] { t.setFilePath(t.filePath() + QStringLiteral(".2")); seen = t.filePath(); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(t.filePath(), seen);
    EXPECT_TRUE(seen.endsWith(QStringLiteral("shared.2")));
}

TEST(TemporaryFilePath, PoolDeletesItsPathsWhenItEnds)
{
    QString inner, outer;
    {
        QKTemporaryFilePathPool pool;
        // This function returns only the text of the path. The object behind it is kept by the
        // innermost pool of the thread, and the file lasts as long as that pool does.
        outer = QKTemporaryFilePath::temporaryFilePathWithName(QStringLiteral("outer"));
        touch(outer);
        {
            QKTemporaryFilePathPool nested;
            inner = QKTemporaryFilePath::temporaryFilePathWithName(QStringLiteral("inner"));
            touch(inner);
        }
        EXPECT_FALSE(QFileInfo::exists(inner));
        EXPECT_TRUE(QFileInfo::exists(outer));
        // drain() deletes the paths at once, before the pool itself goes out of scope.
        pool.drain();
        EXPECT_FALSE(QFileInfo::exists(outer));
    }
}

// With no pool to hold the path, the file stays until control returns to an event loop, so code
// that runs straight through can still use it.
TEST(TemporaryFilePath, WithoutPoolDeletedOnTheNextEventLoopTurn)
{
    const QString path = QKTemporaryFilePath::temporaryFilePathWithName(QStringLiteral("loop"));
    touch(path);
    EXPECT_TRUE(QFileInfo::exists(path));
    QEventLoop loop;
    // Set after the path was made, so the deletion has to come no later than the first turn of the
    // loop. The second timer only keeps a stuck loop from running forever.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    loop.exec();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TemporaryFilePath, WithoutPoolOnAWorkerDeletedWhenTheThreadEnds)
{
    QString path;
    // A thread made this way runs the function without an event loop, so only the end of the
    // thread can trigger the deletion.
    QThread* worker = QThread::create([&] {
        path = QKTemporaryFilePath::temporaryFilePathWithName(QStringLiteral("worker"));
        QFile f(path);
        (void)f.open(QIODevice::WriteOnly);
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TemporaryFilePathArray, ParentFolderGoesWithTheList)
{
    const QString parent = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("unpack"));
    ASSERT_TRUE(QDir().mkpath(parent));
    {
        auto list = QKFileManagerTemporaryFilePathArray::temporaryFilePathArray();
        list->setParentFolder(parent);
        list->addFilePath(parent + QStringLiteral("/a"));
        list->addObject(parent + QStringLiteral("/c"));
        // Index 1 lies between the two entries already there, so the order becomes a, b, c
        // although b was added last.
        list->insertFilePath(parent + QStringLiteral("/b"), 1);
        touch(parent + QStringLiteral("/a"));
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->filePathAtIndex(1), parent + QStringLiteral("/b"));
        list->replaceFilePathAtIndex(2, QStringLiteral("z"));
        EXPECT_EQ(list->objectAtIndex(2), QStringLiteral("z"));
        list->removeFilePathAtIndex(0);
        list->removeLastFilePath();
        // Replacing index 2 gave a, b, z. Removing the first and the last entry leaves b alone.
        EXPECT_EQ(list->filePaths(), QStringList{parent + QStringLiteral("/b")});
        // Out of range: nothing happens.
        list->removeObjectAtIndex(5);
        list->replaceObjectAtIndex(5, QStringLiteral("q"));
        list->insertObject(QStringLiteral("q"), 9);
        EXPECT_EQ(list->count(), 1);
        EXPECT_TRUE(list->objectAtIndex(7).isEmpty());
    }
    // The whole parent folder is deleted, including file "a", whose entry had already been taken
    // off the list. What goes is decided by the folder and not by the entries.
    EXPECT_FALSE(QFileInfo::exists(parent));
}

// The list only records paths. An entry alone does not give it ownership of the file, so the test
// removes the file itself.
TEST(TemporaryFilePathArray, WithoutParentFolderNothingIsDeleted)
{
    const QString file = QDir(QKTemporaryDirectory()).filePath(QStringLiteral("listed"));
    touch(file);
    {
        QKFileManagerTemporaryFilePathArray list;
        list.addFilePath(file);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    QFile::remove(file);
}
