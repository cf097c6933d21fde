// Folder listings in their several forms and the clean-up of orphaned AppleDouble files.
#include "foundation/TAVOFileManager_CategoryArchives.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TAVOFileManager_Category;

// Makes the parent folders too, so a case can name "sub/x" without creating "sub" first. A failed
// ASSERT leaves only this helper, not its caller, but the test still counts as failed.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Builds a fresh tree for each test: two files at the top, one of them hidden, and a folder "a"
// holding a file and an empty folder. The expected lists below spell out this tree, so an item
// added here has to be added there as well. gtest skips the test body if SetUp fails fatally.
class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        touch(root + QStringLiteral("/b.mp3"));
        touch(root + QStringLiteral("/.hidden"));
        touch(root + QStringLiteral("/a/c.mp3"));
        QDir().mkpath(root + QStringLiteral("/a/empty"));
    }
    // An error that is already set. Passing it to a call that succeeds shows that the call clears
    // the caller's error, which a fresh one could not show.
    platform::Error staleError() const { return platform::Error::make(QStringLiteral("stale"), 1, QStringLiteral("stale")); }
    QTemporaryDir dir;
    QString root;
    QString missing() const { return root + QStringLiteral("/missing"); }
};

TEST_F(FolderListingTest, SubpathsAreRecursiveRelativeOrAbsolute)
{
    platform::Error error = staleError();
    const auto relative = subpathsOfDirectoryAtPath(root, false, &error);
    ASSERT_TRUE(relative.has_value());
    EXPECT_TRUE(error.isNull());
    // The order is part of the check: a folder comes directly before its contents, and the empty
    // folder is listed too.
    EXPECT_EQ(*relative, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("a/c.mp3"),
                                      QStringLiteral("a/empty"), QStringLiteral("b.mp3")}));
    const auto absolute = subpathsOfDirectoryAtPath(root, true);
    ASSERT_TRUE(absolute.has_value());
    // value(2) gives an empty string when the list is too short, so the test then fails on the
    // comparison and does not index out of range.
    EXPECT_EQ(absolute->value(2), root + QStringLiteral("/a/c.mp3"));
}

TEST_F(FolderListingTest, SubpathsOfAMissingFolderAreNothingWithAnError)
{
    platform::Error error;
    EXPECT_FALSE(subpathsOfDirectoryAtPath(missing(), true, &error).has_value());
    EXPECT_FALSE(error.isNull());
}

TEST_F(FolderListingTest, ContentsAreShallowAndIncludeHiddenItems)
{
    platform::Error error = staleError();
    EXPECT_EQ(contentsOfDirectoryAtPath(root, false, &error),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("b.mp3")}));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(contentsOfDirectoryAtPath(root, true).value(1), root + QStringLiteral("/a"));
}

TEST_F(FolderListingTest, ContentsOfAMissingFolderAreEmptyWithAnError)
{
    platform::Error error;
    EXPECT_TRUE(contentsOfDirectoryAtPath(missing(), false, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    // A file in place of a folder also lists as empty, here with no error pointer passed.
    EXPECT_TRUE(contentsOfDirectoryAtPath(root + QStringLiteral("/b.mp3"), false).isEmpty());
}

TEST_F(FolderListingTest, VisibleContentsLeaveOutHiddenItems)
{
    EXPECT_EQ(visibleContentsOfDirectoryAtPath(root, false), (QStringList{QStringLiteral("a"), QStringLiteral("b.mp3")}));
    EXPECT_EQ(visibleContentsOfDirectoryAtPath(root, true),
              (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/b.mp3")}));
    EXPECT_TRUE(visibleContentsOfDirectoryAtPath(missing(), true).isEmpty());
}

TEST_F(FolderListingTest, ReaddirReportsEveryEntryWithItsKind)
{
    auto entries = readdirContentsOfDirectoryAtURL(root);
    ASSERT_TRUE(entries.has_value());
    // readdir promises no order, so the entries are sorted by path before the comparison. "/."
    // precedes "/..", which precedes "/.hidden", because a prefix sorts first and a dot sorts
    // before a letter.
    std::sort(entries->begin(), entries->end(),
              [](const DirectoryEntryURL& x, const DirectoryEntryURL& y) { return x.path < y.path; });
    const QList<DirectoryEntryURL> expected{{root + QStringLiteral("/."), true},
                                            {root + QStringLiteral("/.."), true},
                                            {root + QStringLiteral("/.hidden"), false},
                                            {root + QStringLiteral("/a"), true},
                                            {root + QStringLiteral("/b.mp3"), false}};
    EXPECT_EQ(*entries, expected);
    EXPECT_FALSE(readdirContentsOfDirectoryAtURL(missing()).has_value());
}

// --- AppleDouble files ------------------------------------------------------------------------------

struct AppleDoubleCase {
    const char* label;
    QStringList files;  // made in the folder before the clean-up
    QStringList remain; // left afterwards
};
// gtest prints this label in failure messages in place of the raw bytes of the struct.
void PrintTo(const AppleDoubleCase& c, std::ostream* os) { *os << c.label; }

class AppleDoubleTest : public ::testing::TestWithParam<AppleDoubleCase> {};

TEST_P(AppleDoubleTest, OnlyOrphansOfThisFolderGo)
{
    QTemporaryDir dir;
    for (const QString& f : GetParam().files)
        touch(dir.filePath(f));
    removeOrphanedAppleDoubleFilesInDirectoryAtURL(dir.path());
    QStringList remain;
    // Walks the files in the order they were made, so the remain list of a case must keep that
    // order. Only the listed files are looked at.
    for (const QString& f : GetParam().files)
        if (QFileInfo::exists(dir.filePath(f)))
            remain.append(f);
    EXPECT_EQ(remain, GetParam().remain);
}

// A "._" file goes only when the item named by the rest of its name is absent. "._gone.mp3" has no
// "gone.mp3" and goes; "._sub" stays because a folder "sub" counts as its item; a bare "._" names
// nothing and stays; "sub/._gone" is an orphan but lies below the folder being cleaned. The labels
// become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , AppleDoubleTest,
    ::testing::Values(
        AppleDoubleCase{"WithItsFile", {QStringLiteral("._song.mp3"), QStringLiteral("song.mp3")},
                        {QStringLiteral("._song.mp3"), QStringLiteral("song.mp3")}},
        AppleDoubleCase{"Orphan", {QStringLiteral("._gone.mp3"), QStringLiteral("kept.mp3")}, {QStringLiteral("kept.mp3")}},
        AppleDoubleCase{"PrefixAlone", {QStringLiteral("._")}, {QStringLiteral("._")}},
        AppleDoubleCase{"ForAFolder", {QStringLiteral("._sub"), QStringLiteral("sub/x")},
                        {QStringLiteral("._sub"), QStringLiteral("sub/x")}},
        AppleDoubleCase{"InASubfolder", {QStringLiteral("sub/._gone")}, {QStringLiteral("sub/._gone")}}),
    [](const ::testing::TestParamInfo<AppleDoubleCase>& p) { return std::string(p.param.label); });

// What names no folder that can be opened removes nothing anywhere: not the folder that holds a file
// named instead, nor the working folder for an empty path; and a missing folder is not made.
TEST(AppleDoubleMissingFolderTest, IsLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The bait for the calls below: if one of them strayed into this folder, this file would
    // disappear.
    const QString orphan = dir.filePath(QStringLiteral("._gone.mp3"));
    touch(orphan);
    touch(dir.filePath(QStringLiteral("song.mp3")));

    const QString missing = dir.filePath(QStringLiteral("missing"));
    removeOrphanedAppleDoubleFilesInDirectoryAtURL(missing);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Names a file whose parent folder holds the orphan, so falling back to the parent would show.
    removeOrphanedAppleDoubleFilesInDirectoryAtURL(dir.filePath(QStringLiteral("song.mp3")));
    EXPECT_TRUE(QFileInfo::exists(orphan));

    const QString working = QDir::currentPath();
    // The working folder belongs to the whole process. No assertion stands between this change and
    // the restoring call, so a failed check cannot leave later tests in a folder that is about to
    // be deleted.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    removeOrphanedAppleDoubleFilesInDirectoryAtURL(QString());
    QDir::setCurrent(working);
    EXPECT_TRUE(QFileInfo::exists(orphan));

    // The same folder named is cleaned, so the orphan above was one.
    removeOrphanedAppleDoubleFilesInDirectoryAtURL(dir.path());
    EXPECT_FALSE(QFileInfo::exists(orphan));
}

} // namespace
