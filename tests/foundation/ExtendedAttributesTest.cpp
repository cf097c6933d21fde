// Extended attributes one by one and in bulk, the diagnostics, and a file system without attributes.
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "support/LogCapture.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace TAVOFileManager_Category;

// Checks extended attributes through real files in temporary folders: single set, read, list and
// remove calls first, then bulk removal, copying and replacing. The fixture gives each test a
// fresh folder with two files, so attributes left behind by one test can't reach the next. Its
// probe skips those tests where user attributes can't be stored, while the parameterized failure
// cases and the diagnostics don't use the fixture and run regardless. The diagnostics compare a
// short permission string and the log messages for an existing and a missing item. The file handle
// here closes on return, which flushes the four bytes before a caller uses the path.
QString makeFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("data");
    return path;
}

// Tests that need attributes run only where the test folder's file system keeps user attributes.
class ExtendedAttributesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        item = makeFile(dir, QStringLiteral("item.mp3"));
        other = makeFile(dir, QStringLiteral("other.mp3"));
        // The probe makes the system call directly, so a skip depends on the file system and not
        // on the functions under test. The probe attribute is removed again because the tests
        // compare complete name lists.
        if (::setxattr(QFile::encodeName(item).constData(), "user.lyrwell.probe", "", 0, 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
        ::removexattr(QFile::encodeName(item).constData(), "user.lyrwell.probe");
    }
    // Deletes the folder and the files in it when the fixture object is destroyed after each test.
    QTemporaryDir dir;
    QString item;
    QString other;
};

TEST_F(ExtendedAttributesTest, SetReadListAndRemove)
{
    EXPECT_TRUE(extendedAttributeNamesOfItemAtURL(item).isEmpty());
    EXPECT_TRUE(setExtendedAttribute("hello", QStringLiteral("com.example.greeting"), item));
    // The length is passed explicitly because the value starts with a zero byte; built from the
    // bare literal, the array would be empty.
    EXPECT_TRUE(setExtendedAttribute(QByteArray("\x00\x01\x02", 3), QStringLiteral("binary"), item));
    EXPECT_EQ(extendedAttribute(QStringLiteral("com.example.greeting"), item), "hello");
    EXPECT_EQ(extendedAttribute(QStringLiteral("binary"), item), QByteArray("\x00\x01\x02", 3));
    QStringList names = extendedAttributeNamesOfItemAtURL(item);
    // The file system promises no order for the names, so they are sorted before the comparison.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("binary"), QStringLiteral("com.example.greeting")}));
    // Kept in the user namespace of the file system.
    char buffer[16];
    // Reads past the wrappers to show that "user." is put before the given name. The result is the
    // value's size: 5 for "hello", with no terminating zero stored.
    EXPECT_EQ(::getxattr(QFile::encodeName(item).constData(), "user.com.example.greeting", buffer, sizeof buffer), 5);

    EXPECT_TRUE(removeExtendedAttribute(QStringLiteral("binary"), item));
    // The first call already took the attribute away, and removing a single missing name counts as
    // failure.
    EXPECT_FALSE(removeExtendedAttribute(QStringLiteral("binary"), item));
    EXPECT_EQ(extendedAttributeNamesOfItemAtURL(item), QStringList{QStringLiteral("com.example.greeting")});
}

TEST_F(ExtendedAttributesTest, SettingIsCreateOnly)
{
    EXPECT_TRUE(setExtendedAttribute("one", QStringLiteral("tag"), item));
    // A second set under the same name is refused, and the first value stays; changing a value
    // means removing the attribute first.
    EXPECT_FALSE(setExtendedAttribute("two", QStringLiteral("tag"), item));
    EXPECT_EQ(extendedAttribute(QStringLiteral("tag"), item), "one");
}

TEST_F(ExtendedAttributesTest, EmptyAndMissingAttributesReadAsNothing)
{
    EXPECT_TRUE(setExtendedAttribute(QByteArray(), QStringLiteral("empty"), item));
    EXPECT_EQ(extendedAttributeNamesOfItemAtURL(item), QStringList{QStringLiteral("empty")});
    // An empty value reads the same as a missing attribute, so only the name list tells the two
    // apart.
    EXPECT_TRUE(extendedAttribute(QStringLiteral("empty"), item).isEmpty());
    EXPECT_TRUE(extendedAttribute(QStringLiteral("missing"), item).isEmpty());
}

TEST_F(ExtendedAttributesTest, RemoveAll)
{
    setExtendedAttribute("1", QStringLiteral("a"), item);
    setExtendedAttribute("2", QStringLiteral("b"), item);
    EXPECT_TRUE(removeExtendedAttributesFromItemAtURL(item));
    EXPECT_TRUE(extendedAttributeNamesOfItemAtURL(item).isEmpty());
    // Bulk removal with nothing left still succeeds, unlike removing one missing name.
    EXPECT_TRUE(removeExtendedAttributesFromItemAtURL(item));
}

TEST_F(ExtendedAttributesTest, CopyCreatesEveryAttributeIncludingEmptyOnes)
{
    setExtendedAttribute("1", QStringLiteral("a"), item);
    setExtendedAttribute(QByteArray(), QStringLiteral("b"), item);
    EXPECT_TRUE(copyExtendedAttributesFromItemAtURL(item, other));
    QStringList names = extendedAttributeNamesOfItemAtURL(other);
    names.sort();
    // The names are compared because reading "b" would give an empty result even if the copy had
    // left it out.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(extendedAttribute(QStringLiteral("a"), other), "1");
}

TEST_F(ExtendedAttributesTest, CopyOntoAnExistingNameFails)
{
    setExtendedAttribute("mine", QStringLiteral("a"), item);
    setExtendedAttribute("theirs", QStringLiteral("a"), other);
    // Copying takes the source first and the destination second. Both items hold "a", so the copy
    // reports failure and leaves the destination's value alone.
    EXPECT_FALSE(copyExtendedAttributesFromItemAtURL(item, other));
    EXPECT_EQ(extendedAttribute(QStringLiteral("a"), other), "theirs");
}

TEST_F(ExtendedAttributesTest, CopyOfAnItemWithoutAttributesDoesNothing)
{
    EXPECT_TRUE(copyExtendedAttributesFromItemAtURL(item, other));
    EXPECT_TRUE(extendedAttributeNamesOfItemAtURL(other).isEmpty());
}

TEST_F(ExtendedAttributesTest, ReplaceTakesTheSourcesAttributesOnly)
{
    setExtendedAttribute("old", QStringLiteral("a"), item);
    setExtendedAttribute("old", QStringLiteral("gone"), item);
    setExtendedAttribute("new", QStringLiteral("a"), other);
    // The argument order is the reverse of copying: the item to change comes first, the source
    // second. Here "a" goes from "old" to "new" although a plain set refuses an existing name, and
    // "gone" disappears because the source lacks it.
    EXPECT_TRUE(replaceExtendedAttributesOfItemAtURL(item, other));
    EXPECT_EQ(extendedAttributeNamesOfItemAtURL(item), QStringList{QStringLiteral("a")});
    EXPECT_EQ(extendedAttribute(QStringLiteral("a"), item), "new");
}

TEST_F(ExtendedAttributesTest, SymbolicLinksAreFollowed)
{
    const QString link = dir.filePath(QStringLiteral("link.mp3"));
    ASSERT_TRUE(QFile::link(item, link));
    // Written through the link, the value must turn up on the target, and listing through the link
    // must show the target's names.
    EXPECT_TRUE(setExtendedAttribute("via link", QStringLiteral("a"), link));
    EXPECT_EQ(extendedAttribute(QStringLiteral("a"), item), "via link");
    EXPECT_EQ(extendedAttributeNamesOfItemAtURL(link), QStringList{QStringLiteral("a")});
}

TEST_F(ExtendedAttributesTest, FoldersCarryAttributesToo)
{
    EXPECT_TRUE(setExtendedAttribute("f", QStringLiteral("a"), dir.path()));
    EXPECT_EQ(extendedAttribute(QStringLiteral("a"), dir.path()), "f");
}

// --- Where there are no attributes: never skipped ---------------------------------------------------

// The process file system keeps no user attributes; a missing item has none either.
class WithoutAttributesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WithoutAttributesTest, FailsCleanly)
{
    const QString path = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    // A real file as destination, so the copy's result depends only on the source path.
    const QString other = makeFile(dir, QStringLiteral("other"));
    EXPECT_TRUE(extendedAttributeNamesOfItemAtURL(path).isEmpty());
    EXPECT_TRUE(extendedAttribute(QStringLiteral("a"), path).isEmpty());
    EXPECT_FALSE(setExtendedAttribute("x", QStringLiteral("a"), path));
    EXPECT_FALSE(removeExtendedAttribute(QStringLiteral("a"), path));
    // The bulk calls succeed because there is nothing to work on, while setting or removing one
    // named attribute fails.
    EXPECT_TRUE(removeExtendedAttributesFromItemAtURL(path)) << "nothing to remove";
    EXPECT_TRUE(copyExtendedAttributesFromItemAtURL(path, other)) << "nothing to copy";
}

// With no prefix given, the cases run as WithoutAttributesTest.FailsCleanly/0 to /2.
INSTANTIATE_TEST_SUITE_P(, WithoutAttributesTest,
                         ::testing::Values("/proc/self/status", "/nonexistent-lyrwell-item", ""));

// --- Diagnostics -------------------------------------------------------------------------------------

TEST(PermissionsDescriptionTest, ReadsWritesAndAccess)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, QStringLiteral("f"));
    EXPECT_EQ(permissionsDescriptionOfItemAtPath(file), QStringLiteral("rwa"));
    EXPECT_EQ(permissionsDescriptionOfItemAtPath(dir.filePath(QStringLiteral("missing"))), QStringLiteral("---"));
    if (::geteuid() != 0) { // permission bits do not bind the superuser
        // Setting permissions replaces the whole set, so write access is dropped here and read
        // access in the next step. In both results the third letter comes and goes with the "r".
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        EXPECT_EQ(permissionsDescriptionOfItemAtPath(file), QStringLiteral("r-a"));
        QFile::setPermissions(file, QFileDevice::WriteOwner);
        EXPECT_EQ(permissionsDescriptionOfItemAtPath(file), QStringLiteral("-w-"));
    }
}

TEST(LogDebugInfoTest, DescribesAnExistingItem)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, QStringLiteral("f"));
    // Must exist before the call whose messages it is to hold.
    LogCapture log;
    logDebugInfoForFileAtPath(file);
    const QStringList m = log.messages();
    // Fatal on failure, since first() and last() below need a list that isn't empty.
    ASSERT_GE(m.size(), 12);
    EXPECT_EQ(m.first(), QStringLiteral("DEBUG:  Does %1 exist?").arg(file));
    EXPECT_TRUE(m.contains(QStringLiteral("DEBUG:  Default file manager says yes, %1 exists.").arg(file)));
    EXPECT_TRUE(m.contains(QStringLiteral("DEBUG:  Alternative file manager says yes, %1 exists.").arg(file)));
    // The list matches whole messages, so the prefix and the trailing line breaks count too.
    EXPECT_TRUE(m.contains(QStringLiteral("DEBUG:  Is %1 writable?  Yes.  Accessible?  Yes\n\n").arg(file)));
    EXPECT_TRUE(m.contains(QStringLiteral("DEBUG:  stat() says yes, %1 exists.").arg(file)));
    // Only a fragment is searched for here; the 4 is the length of "data" written by makeFile.
    EXPECT_TRUE(log.contains(QStringLiteral("NSFileSize = 4;")));
    EXPECT_TRUE(log.contains(QStringLiteral("inode:  ")));
    EXPECT_TRUE(m.contains(QStringLiteral("DEBUG:  Is %1 accessible?  Yes").arg(file)));
    EXPECT_EQ(m.last(), QStringLiteral("DEBUG:  Quarantine info for %1\n\n(null)").arg(file));
}

TEST(LogDebugInfoTest, DescribesAMissingItem)
{
    LogCapture log;
    const QString path = QStringLiteral("/nonexistent-lyrwell-item");
    logDebugInfoForFileAtPath(path);
    // Only the first five messages are compared, in order. The quarantine message directly follows
    // the failed stat(), so no size or inode details come between them. With fewer than five
    // messages, mid() returns a shorter list and the comparison fails.
    EXPECT_EQ(log.messages().mid(0, 5),
              (QStringList{QStringLiteral("DEBUG:  Does %1 exist?").arg(path),
                           QStringLiteral("DEBUG:  Default file manager can't access %1\n\n").arg(path),
                           QStringLiteral("DEBUG:  Alternative file manager can't access %1\n\n").arg(path),
                           QStringLiteral("DEBUG:  Can't stat() %1").arg(path),
                           QStringLiteral("DEBUG:  Quarantine info for %1\n\n(null)").arg(path)}));
}

} // namespace
