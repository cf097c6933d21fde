// The one test of "the same file as before": what another program may do to a file, and which of the
// stamp's three tests still take it for the file stamped before (the very file; the same content; not
// changed at all).
#include "platform/core/FileStamp.h"

#include "support/OtherProgramChanges.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using platform::FileStamp;

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Change {
    const char* name;
    // Done to the file at the path; false when it could not be done here (the case is skipped).
    std::function<bool(const QString& path, const QString& folder)> make;
    bool sameFile;
    bool sameContent;
    bool unchanged;
};

class StampAfter : public ::testing::TestWithParam<Change> {};

TEST_P(StampAfter, TellsWhatChanged)
{
    const Change& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("voice.mov"));
    ASSERT_TRUE(write(path, QByteArray(4096, 'a')));
    const FileStamp before = FileStamp::of(path);
    ASSERT_TRUE(before.valid);
    ASSERT_TRUE(OtherProgramChanges::fileClockHasPassed(path));
    if (!c.make(path, dir.path()))
        GTEST_SKIP() << c.name << " cannot be done on this file system";
    const FileStamp after = FileStamp::of(path);
    EXPECT_EQ(after.isSameFileAs(before), c.sameFile);
    EXPECT_EQ(after.hasSameContentAs(before), c.sameContent);
    EXPECT_EQ(after.hasSameContentOnAnyMachineAs(before), c.sameContent);
    EXPECT_EQ(after == before, c.unchanged);
}

bool chmodToTheSameMode(const QString& path, const QString&)
{
    return OtherProgramChanges::chmodToTheSameMode(path);
}

bool giveAnAttribute(const QString& path, const QString&)
{
    return OtherProgramChanges::giveAnAttribute(path);
}

bool touch(const QString& path, const QString&)
{
    return OtherProgramChanges::touch(path);
}

bool rewriteKeepingTheDate(const QString& path, const QString&)
{
    return OtherProgramChanges::rewriteKeepingItsDate(path, QByteArray(4096, 'b'));
}

// Another file of the same bytes put in its place, as a save beside and a rename do.
bool replace(const QString& path, const QString& folder)
{
    const QString other = folder + QStringLiteral("/other");
    return write(other, QByteArray(4096, 'a')) && ::rename(native(other).constData(), native(path).constData()) == 0;
}

bool readWhole(const QString& path, const QString&)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().size() == 4096;
}

bool remove(const QString& path, const QString&)
{
    return QFile::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StampAfter,
    ::testing::Values(Change{"Read", readWhole, true, true, true},
                      Change{"ChmodToTheSameMode", chmodToTheSameMode, true, true, false},
                      Change{"GivenAnAttribute", giveAnAttribute, true, true, false},
                      Change{"Touched", touch, true, false, false},
                      Change{"RewrittenKeepingItsDate", rewriteKeepingTheDate, true, true, false},
                      Change{"Replaced", replace, false, false, false},
                      Change{"Removed", remove, false, false, false}),
    [](const ::testing::TestParamInfo<Change>& p) { return std::string(p.param.name); });

TEST(FileStamp, ALinkIsFollowedOrStampedItself)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(write(target, "audio"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(FileStamp::of(link).isSameFileAs(FileStamp::of(target)));
    const FileStamp itself = FileStamp::of(link, FileStamp::Links::AsThemselves);
    EXPECT_TRUE(itself.valid);
    EXPECT_FALSE(itself.isSameFileAs(FileStamp::of(target)));
    ASSERT_TRUE(QFile::remove(target));
    EXPECT_FALSE(FileStamp::of(link).valid) << "a dangling link stamps as nothing";
    EXPECT_TRUE(FileStamp::of(link, FileStamp::Links::AsThemselves).valid);
}

// A stamp taken on another machine names the shared volume by a device number of its own.
TEST(FileStamp, OnAnotherMachineTheDeviceDoesNotCount)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("voice.mov"));
    ASSERT_TRUE(write(path, "audio"));
    FileStamp there = FileStamp::of(path);
    there.device += 1;
    EXPECT_FALSE(FileStamp::of(path).hasSameContentAs(there));
    EXPECT_TRUE(FileStamp::of(path).hasSameContentOnAnyMachineAs(there));
}

TEST(FileStamp, NothingIsNeverTheSameFileAsNothing)
{
    const FileStamp none = FileStamp::of(QStringLiteral("/nonexistent/voice.mov"));
    EXPECT_FALSE(none.valid);
    EXPECT_FALSE(none.isSameFileAs(none));
    EXPECT_FALSE(none.hasSameContentAs(none));
    EXPECT_FALSE(none.hasSameContentOnAnyMachineAs(none));
    EXPECT_FALSE(FileStamp::ofDescriptor(-1).valid);
}

} // namespace
